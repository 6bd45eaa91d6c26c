#pragma once
// What the handheld's players and decoder take, in one place: the geometry and the mencoder tool
// aim at these limits, the muxer and the calculator plan by them, and the PMP check holds files
// against them.
#include <cstdint>

namespace qm {

// The screen, the largest frame the current player takes (in multiples of 16), and the largest the
// older one takes (in multiples of 8).
inline constexpr int kDeviceScreenWidth = 480;
inline constexpr int kDeviceScreenHeight = 272;
inline constexpr int kDeviceFrameStep = 16;
inline constexpr int kOlderPlayerMaxWidth = 720;
inline constexpr int kOlderPlayerMaxHeight = 512;
inline constexpr int kOlderPlayerFrameStep = 8;

// The sound: MPEG-1 Layer III at 44.1 kHz (one player also takes 48 kHz), 1152 samples a frame.
inline constexpr uint32_t kDeviceAudioRate = 44100;
inline constexpr uint32_t kDeviceOtherAudioRate = 48000;
inline constexpr uint32_t kMp3FrameSamples = 1152;
// Each packet carries a picture and at least one MP3 frame, so the video runs at most at the rate
// of the MP3 frames: 44100 / 1152 = 38.28125 frames a second.
inline constexpr double kDeviceMaxFrameRate = double(kDeviceAudioRate) / kMp3FrameSamples;

// H.264 as the device's decoder takes it: Baseline or Main profile at level 3.0 or below, at most
// three reference frames, no weighted P prediction, no B-frames used as references.
inline constexpr int kH264Baseline = 66;
inline constexpr int kH264Main = 77;
inline constexpr int kDeviceH264MaxLevelIdc = 30;
inline constexpr const char* kDeviceH264MaxLevelText = "3.0";
inline constexpr int kDeviceH264MaxRefFrames = 3;

}  // namespace qm
