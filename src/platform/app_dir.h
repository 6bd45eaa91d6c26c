#pragma once
#include <string>

namespace qm {

// The full path of the running executable.
std::string ExecutablePath();
// Its folder with a trailing separator: AppDir.
std::string ExecutableDir();

}  // namespace qm
