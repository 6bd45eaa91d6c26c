#pragma once
// What the benchmarks share: a fixed pseudo-random sequence, so that each run writes the same test
// file, and a way to time a read from the disk rather than from the page cache.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace qm::bench {

// xorshift64 from a fixed seed.
inline uint32_t Rand() {
    static uint64_t state = 88172645463325252ull;
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return uint32_t(state);
}

// Asks the kernel to forget the file's cached pages (only this file's: nothing else is touched).
inline void DropFromCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

}  // namespace qm::bench
