/*
 * Serves byte ranges of an input by absolute offset, from a regular file through pread or from a
 * block of memory. WindowReader sits on either source and keeps one buffer, described by start_
 * and length_: a request inside it is met from memory, and a miss refills it from the requested
 * offset on. Its calls share that buffer, so a refill overwrites what an earlier Peek pointed to.
 */
#include "byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qm::pmp {

FileSource::FileSource(const std::string& path) : name_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw MuxError("cannot open '" + path + "': " + std::strerror(errno));
    struct stat st {};
    // A constructor that throws gets no destructor call, so the descriptor has to be closed here.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw MuxError("'" + path + "' is not a regular file");
    }
    size_ = static_cast<uint64_t>(st.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

size_t FileSource::ReadAt(uint64_t offset, void* buffer, size_t n) const {
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < n) {
        // pread may deliver less than asked, so the loop goes on after the bytes already read; 0
        // means the end of the file and leaves a short count.
        ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw MuxError("cannot read '" + name_ + "': " + std::strerror(errno));
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t MemorySource::ReadAt(uint64_t offset, void* buffer, size_t n) const {
    if (offset >= size_) return 0;
    size_t count = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
    if (count > 0) std::memcpy(buffer, data_ + offset, count);  // an empty read may come with no buffer
    return count;
}

// The buffer matches the source's size within 4096 bytes and the window: with the default of 1
// MiB, a 10,000-byte source gets 10,000 bytes.
WindowReader::WindowReader(const ByteSource& source, size_t window)
    : source_(source),
      buffer_(static_cast<size_t>(std::clamp<uint64_t>(source.Size(), 4096, std::max<size_t>(window, 4096)))) {}

bool WindowReader::Fill(uint64_t offset, size_t n) {
    if (offset >= start_ && offset - start_ + n <= length_) return true;
    start_ = offset;
    length_ = source_.ReadAt(offset, buffer_.data(), buffer_.size());
    return n <= length_;
}

const uint8_t* WindowReader::Peek(uint64_t offset, size_t n) {
    if (n > buffer_.size()) return nullptr;
    if (!Fill(offset, n)) return nullptr;
    return buffer_.data() + (offset - start_);
}

size_t WindowReader::ReadSome(uint64_t offset, void* out, size_t n) {
    auto* dst = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < n) {
        uint64_t at = offset + done;
        // With a 4096-byte window holding offsets 0 to 4095, a read of 10,000 bytes at 4000 takes
        // 96 from the window and asks the source directly for the other 9,904.
        if (at >= start_ && at < start_ + length_) {
            size_t count = std::min<size_t>(n - done, static_cast<size_t>(start_ + length_ - at));
            std::memcpy(dst + done, buffer_.data() + (at - start_), count);
            done += count;
            continue;
        }
        size_t rest = n - done;
        if (rest >= buffer_.size()) {
            // Large pieces go straight to the caller; the window keeps serving small reads.
            size_t got = source_.ReadAt(at, dst + done, rest);
            done += got;
            break;
        }
        start_ = at;
        length_ = source_.ReadAt(at, buffer_.data(), buffer_.size());
        if (length_ == 0) break;
    }
    return done;
}

void WindowReader::Read(uint64_t offset, void* out, size_t n, const char* what) {
    if (ReadSome(offset, out, n) != n) {
        throw MuxError("'" + source_.Name() + "' ends inside " + what + " at byte " + std::to_string(offset) +
                       " (the file is truncated)");
    }
}

}  // namespace qm::pmp
