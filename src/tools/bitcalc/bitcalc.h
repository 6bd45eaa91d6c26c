#pragma once
// The bitrate calculator's arithmetic: how much of a target file size is left for the video once the
// audio and the PMP container's own bytes are counted, and the file size a pair of bitrates gives.
//
// Units: 1 MB = 1,048,576 bytes; bitrates in kbit/s with 1 kbit = 1000 bits (as the encoders count).
//
// PMP container bytes for a clip of S seconds at F video frames per second:
//   56                       header (14 little-endian 32-bit fields)
//   + V x (4 + 13)           per video frame: its index entry and its packet header
//                            (audio frame count 1 + two delays 4 + 4 + video size 4)
//   + A x 4                  per MP3 audio frame: its size entry in the packet header
// with V = ceil(S x F) video frames and A = ceil(S x 44100 / 1152) audio frames (MP3 at 44.1 kHz,
// 1152 samples a frame, the only audio the player takes).
#include "core/device/device_limits.h"
#include "core/pmp/pmp_layout.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::bitcalc {

inline constexpr double kBytesPerMB = 1024.0 * 1024.0;
// The container's sizes and the sound's frame rate are the core's (core/pmp/pmp_layout.h, core/device/device_limits.h).
inline constexpr double kPmpHeaderBytes = double(qm::kPmpHeaderBytes);
inline constexpr double kBytesPerVideoFrame = double(qm::kPmpBytesPerVideoFrame);
inline constexpr double kBytesPerAudioFrame = double(qm::kPmpAudioSizeBytes);
inline constexpr double kMp3FramesPerSecond = double(qm::kDeviceAudioRate) / qm::kMp3FrameSamples;

struct Medium {
    std::string name;
    double megabytes;  // room for the file
};
// The usual targets: memory sticks (nominal decimal size less 2.5 % for the file system) and a CD.
const std::vector<Medium>& Media();

// "hh:mm:ss", "mm:ss" or seconds; the last piece may carry decimals. Minutes and seconds after a colon
// stay below 60. Nothing for an empty or malformed text.
std::optional<double> ParseDuration(std::string_view text);
// "hh:mm:ss" (hours may exceed 99), with the milliseconds after a dot when there are any
// ("00:00:06.04"): the form ParseDuration reads back.
std::string FormatDuration(double seconds);
// A non-negative decimal number; "," is taken for ".".
std::optional<double> ParseNumber(std::string_view text);
// The duration text for an information library's play time in milliseconds ("6040" ->
// "00:00:06.04"); nothing when the play time is no number.
std::optional<std::string> DurationFromPlayTime(std::string_view milliseconds);

double VideoFrames(double seconds, double fps);
double AudioFrames(double seconds);
double ContainerBytes(double seconds, double fps);

// The video bitrate that fills sizeMB, rounded down so the file fits; nothing when the audio and the
// container alone need the room or an input is out of range (no duration, no frame rate).
std::optional<long> VideoBitrateKbps(double seconds, double sizeMB, double audioKbps, double fps);
// The bytes a file with these bitrates takes.
double FileSizeBytes(double seconds, double videoKbps, double audioKbps, double fps);

// The most video bitrate the decoders of a codec are made for at the player's 480 x 272, by the
// standard's level for that picture size; nothing for a codec text it does not know.
struct DecoderLimit {
    double kbps;
    std::string level;   // "MPEG-4 Advanced Simple Profile level 4"
    std::string source;  // where the figure stands
};
std::optional<DecoderLimit> DecoderLimitFor(std::string_view codec);

// The window's fields as typed, and what it shows back. codec: the main window's codec text ("DivX",
// "XviD", "x264 (AVC)"), or empty for none.
struct Input {
    std::string duration, fps, audioKbps, sizeMB, videoKbps;
    std::string codec;
};
struct Result {
    std::string videoKbps;  // for the size: the number to type into the main window, or empty
    std::string fileSize;   // for the video bitrate: "699.8 MB (733781308 bytes)", or empty
    std::string container;  // the container's share, "2.0 MB"
    std::string message;    // what is wrong with the input, or the cautions (a frame rate above the player's, a
                            // result of 2 GiB or 4 GiB or more), one sentence each; empty when all is well
};
Result Calculate(const Input& input);

}  // namespace qm::bitcalc
