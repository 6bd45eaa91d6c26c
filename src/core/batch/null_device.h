#pragma once
// The null device: batch lines name it in the Windows way, and the interpreter and the mencoder tool hand
// it on to the programs as the POSIX device.
#include <string_view>

namespace qm {

// As the job writer and the DVD scan line write it.
inline constexpr std::string_view kBatchNullDevice = "NUL:";
inline constexpr std::string_view kPosixNullDevice = "/dev/null";

// "NUL" or "NUL:" in any letter case.
bool IsNullDevice(std::string_view word);
// The null device in either form: IsNullDevice, or kPosixNullDevice (a line written in the POSIX form
// by hand, a tool's argument once mapped).
bool IsAnyNullDevice(std::string_view word);

}  // namespace qm
