#pragma once
// The frame rate a PMP file can hold: each of its packets carries a picture and at least one MP3 frame
// of sound (1152 samples at 44100 Hz), so the video cannot run faster than the sound's frames.
#include <optional>
#include <string>
#include <vector>

#include "core/device/device_limits.h"

namespace qm {

inline constexpr double kMaxPmpFrameRate = kDeviceMaxFrameRate;  // 38.28125

// A frame rate as the fields and the information library write it: "25", "59.940", "30000/1001".
// nullopt for a text that is no positive rate.
std::optional<double> ReadFrameRate(const std::string& text);

bool AbovePmpFrameRate(double rate);

// The rate divided by the smallest whole number that brings it to the limit or below, as text: one of
// the given list items where one stands for the same rate to three decimals, else the number, whole
// ("30") or with three decimals ("33.333").
std::string ReducedFrameRate(double rate, const std::vector<std::string>& listItems);

}  // namespace qm
