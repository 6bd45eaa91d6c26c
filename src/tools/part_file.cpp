/*
 * Writes an output file under a temporary name and gives it the real name as the last step. Create
 * makes the part file and the constructor arms the signal handlers for it. Write collects small
 * pieces in a buffer, which WriteGather, WriteAt and Commit flush first so that bytes land in call
 * order. Without a successful Commit the destructor deletes the part file. The handlers' path and
 * flag are process-wide, so a second live object would overwrite the first one's.
 */
#include "part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace qm::tools {
namespace {

// The path a signal handler removes.
char g_part_path[4096];
volatile sig_atomic_t g_part_set = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The path sits in a fixed array because a handler may not touch a std::string. Raising the signal
// again under its default action lets the parent see a death by that signal.
extern "C" void RemovePartAndExit(int sig) {
    if (g_part_set) ::unlink(g_part_path);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void WatchSignals(const std::string& path) {
    if (path.size() >= sizeof g_part_path) return;
    std::memcpy(g_part_path, path.c_str(), path.size() + 1);
    g_part_set = 1;
    // SIGPIPE too: a reader of our output that goes away must not leave the file behind.
    for (int sig : kSignals) ::signal(sig, RemovePartAndExit);
}

void UnwatchSignals() {
    g_part_set = 0;
    for (int sig : kSignals) ::signal(sig, SIG_DFL);
}

}  // namespace

// The part file shares the target's directory, so the rename in Commit stays within one file
// system.
std::unique_ptr<PartFile> PartFile::Create(const std::string& target, std::string& error) {
    std::string pattern = target + ".part-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create a file beside '" + target + "': " + std::strerror(errno);
        return nullptr;
    }
    // mkstemp makes the file private; the output gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    error.clear();
    return std::unique_ptr<PartFile>(new PartFile(target, name.data(), fd));
}

PartFile::PartFile(std::string target, std::string part, int fd)
    : target_(std::move(target)), part_(std::move(part)), fd_(fd), buffer_(size_t(1) << 20) {
    WatchSignals(part_);
}

PartFile::~PartFile() {
    if (committed_) return;
    if (fd_ >= 0) ::close(fd_);
    ::unlink(part_.c_str());
    // Last, so that a signal arriving before the unlink still removes the file.
    UnwatchSignals();
}

std::string PartFile::Failed(const char* what) const {
    return std::string(what) + " '" + target_ + "': " + std::strerror(errno ? errno : EIO);
}

std::string PartFile::Flush() {
    size_t done = 0;
    while (done < used_) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
        if (n < 0 && errno == EINTR) continue;
        // A return of zero counts as a failure too, since retrying it could loop for ever.
        if (n <= 0) return Failed("cannot write");
        done += size_t(n);
    }
    used_ = 0;
    return {};
}

std::string PartFile::Write(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        // A full buffer is flushed only when more bytes come: with 6 bytes free, a 10-byte piece
        // fills those, flushes, then stores the other 4.
        if (used_ == buffer_.size())
            if (std::string e = Flush(); !e.empty()) return e;
        const size_t k = std::min(n, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, p, k);
        used_ += k;
        p += k;
        n -= k;
    }
    return {};
}

std::string PartFile::WriteGather(const struct iovec* pieces, size_t count) {
    if (std::string e = Flush(); !e.empty()) return e;
    // A copy, because a short write changes the entry it stopped in.
    std::vector<struct iovec> rest(pieces, pieces + count);
    size_t first = 0;
    while (first < rest.size()) {
        const int batch = int(std::min<size_t>(rest.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd_, rest.data() + first, batch);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed("cannot write");
        // A short write: go on from the first byte not written.
        size_t left = size_t(n);
        while (first < rest.size() && left >= rest[first].iov_len) left -= rest[first++].iov_len;
        // With pieces of 10, 20 and 30 bytes and 25 written, the first is passed and the second
        // goes on 15 bytes in, with 5 left.
        if (left > 0) {
            rest[first].iov_base = static_cast<uint8_t*>(rest[first].iov_base) + left;
            rest[first].iov_len -= left;
        }
        if (n == 0 && batch > 0 && rest[first].iov_len > 0) {
            // A zero return sets no errno, and Failed takes its reason from there.
            errno = ENOSPC;
            return Failed("cannot write");
        }
        while (first < rest.size() && rest[first].iov_len == 0) ++first;
    }
    return {};
}

std::string PartFile::WriteAt(uint64_t offset, const void* data, size_t n) {
    // The offset may lie in bytes still buffered. pwrite leaves the file position alone, so later
    // flushes go on at the end.
    if (std::string e = Flush(); !e.empty()) return e;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t done = 0; done < n;) {
        const ssize_t k = ::pwrite(fd_, p + done, n - done, off_t(offset + done));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return Failed("cannot write");
        done += size_t(k);
    }
    return {};
}

std::string PartFile::Rewind() {
    used_ = 0;
    // Truncating does not move the file position; without the seek the next write would leave a
    // hole at the start.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return Failed("cannot write");
    return {};
}

std::string PartFile::Commit() {
    if (std::string e = Flush(); !e.empty()) return e;
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the descriptor again if this
    // one fails.
    fd_ = -1;
    if (::close(fd) != 0) return Failed("cannot write");
    if (::rename(part_.c_str(), target_.c_str()) != 0) return Failed("cannot rename the output to");
    committed_ = true;
    UnwatchSignals();
    return {};
}

}  // namespace qm::tools
