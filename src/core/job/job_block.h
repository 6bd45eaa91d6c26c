#pragma once
// The fixed words of a queue job's block: the job writer writes them and the queue splitter finds the
// jobs and their steps by them, so both take them from here.
#include <string_view>

namespace qm::block {

// The line that starts every job block and every preview body.
inline constexpr std::string_view kJobStart = "rem Encoding starts here...";
// Follows each tool line of a queue job: a failed tool jumps to the error label.
inline constexpr std::string_view kErrorCheck = "if NOT %ERRORLEVEL% == 0 goto err";
// The result lines: the jump past the error message ends a job that worked.
inline constexpr std::string_view kDoneEcho = "echo All done";
inline constexpr std::string_view kGotoNext = "goto next";
inline constexpr std::string_view kFailedEcho = "echo Something went wrong during encoding...";
// The labels, without their ':'.
inline constexpr std::string_view kErrLabel = "err";
inline constexpr std::string_view kNextLabel = "next";

// The work files beside the output: OUTPUT_BASE + suffix, and the muxer's log OUTPUT + kMuxLogSuffix.
inline constexpr std::string_view kTmpVideoSuffix = "_tmp.avi";
inline constexpr std::string_view kTmpAudioSuffix = "_tmp.mp3";
inline constexpr std::string_view kMuxLogSuffix = ".log";

// The tools in the program's folder, in the form's spelling before Rel; the splitter knows a step by
// the file name.
inline constexpr std::string_view kMencoderPath = "apps\\mencoder\\mencoder.exe";
inline constexpr std::string_view kBeSweetPath = "apps\\BeSweet\\BeSweet.exe";
inline constexpr std::string_view kMuxerPath = "apps\\pmp_muxer\\pmp_muxer.exe";
inline constexpr std::string_view kAvcMuxerPath = "apps\\pmp_muxer\\pmp_muxer_avc.exe";
inline constexpr std::string_view kMencoderFile = "mencoder.exe";
inline constexpr std::string_view kBeSweetFile = "BeSweet.exe";
inline constexpr std::string_view kMuxerFilePrefix = "pmp_muxer";
static_assert(kMencoderPath.ends_with(kMencoderFile) && kBeSweetPath.ends_with(kBeSweetFile));
static_assert(kMuxerPath.find(kMuxerFilePrefix) != std::string_view::npos &&
              kAvcMuxerPath.find(kMuxerFilePrefix) != std::string_view::npos);

}  // namespace qm::block
