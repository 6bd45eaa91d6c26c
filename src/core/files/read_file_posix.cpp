/*
 * Opens a path only when it proves to be a regular file, and hands it back as a reader of bytes at
 * any offset. OpenRegularFile checks the type on the open descriptor, then gives the descriptor
 * and its size to a PosixFile, which closes it when destroyed. MemoryReader offers the same
 * clipped reads over bytes it does not own.
 */
#include "core/files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qm {

namespace {

class PosixFile : public ByteReader {
public:
    PosixFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~PosixFile() override { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t offset, void* to, size_t size) override {
        size_t done = 0;
        auto* out = static_cast<uint8_t*>(to);
        while (done < size) {
            const ssize_t n = ::pread(fd_, out + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            // Zero is the end of the file, negative an error; both return the bytes read so far.
            if (n <= 0) break;
            done += size_t(n);
        }
        return done;
    }

private:
    int fd_;
    uint64_t size_;
};

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a file";
}

}  // namespace

size_t MemoryReader::ReadAt(uint64_t offset, void* to, size_t size) {
    if (offset >= size_) return 0;
    // Subtracting avoids the overflow that offset + size could have: offset 8 of 10 bytes with
    // size 5 gives 2.
    const size_t n = size_t(std::min<uint64_t>(size, size_ - offset));
    if (n > 0) std::memcpy(to, data_ + offset, n);
    return n;
}

OpenedFile OpenRegularFile(const std::string& path) {
    OpenedFile r;
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer. It changes nothing
    // for a regular file's reads.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            r.problem = OpenedFile::Problem::Missing;
        } else {
            // The error number alone does not tell the type: a socket, for one, cannot be opened,
            // yet stat still names it.
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
                r.problem = OpenedFile::Problem::NotRegular;
                r.why = KindOf(st.st_mode);
            } else {
                r.problem = OpenedFile::Problem::Unreadable;
                r.why = std::strerror(err);
            }
        }
        return r;
    }
    struct stat st {};
    // Asks the descriptor, not the path, so the answer holds for the opened file even if the path
    // has since been replaced.
    if (::fstat(fd, &st) != 0) {
        r.problem = OpenedFile::Problem::Unreadable;
        r.why = std::strerror(errno);
        ::close(fd);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.problem = OpenedFile::Problem::NotRegular;
        r.why = KindOf(st.st_mode);
        ::close(fd);
        return r;
    }
    r.file = std::make_unique<PosixFile>(fd, uint64_t(st.st_size));
    return r;
}

}  // namespace qm
