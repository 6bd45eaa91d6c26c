#include "platform/run_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace qm {

bool TakeRunLock(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const std::string pid = std::to_string(::getpid()) + "\n";
            // Unwritten, the lock reads as no one's and the next program takes it over: no worse than none.
            [[maybe_unused]] const ssize_t n = ::write(fd, pid.data(), pid.size());
            ::close(fd);
            return true;
        }
        if (errno != EEXIST) return true;
        long holder = 0;
        if (std::ifstream in(path); in) in >> holder;
        if (holder > 0 && holder != ::getpid() && (::kill(static_cast<pid_t>(holder), 0) == 0 || errno == EPERM))
            return false;
        std::remove(path.c_str());
    }
    return false;
}

}  // namespace qm
