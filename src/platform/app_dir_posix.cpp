/*
 * Finds the running program through the /proc/self/exe link; an empty path also gives an empty
 * folder.
 */
#include "platform/app_dir.h"

#include <climits>
#include <unistd.h>

namespace qm {

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink truncates silently and adds no terminator, so a full buffer counts as failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::string ExecutableDir() {
    std::string path = ExecutablePath();
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace qm
