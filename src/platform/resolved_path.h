#pragma once
// A path as the system finds it: relative to the working folder, with "." and ".." gone and linked
// folders followed. The file itself need not exist (an output not yet written); its folder is resolved
// as far as it exists.
#include <string>

namespace qm {

std::string ResolvedPath(const std::string& path);

}  // namespace qm
