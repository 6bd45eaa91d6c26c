#include "platform/run_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

namespace qm {

namespace {

std::string ReadText(int fd) {
    std::string text;
    char buffer[256];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0 || text.size() > 4096) break;
        text.append(buffer, size_t(n));
        at += n;
    }
    return text;
}

long HolderOf(std::string_view text) {
    long pid = 0;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::from_chars(text.data(), text.data() + text.size(), pid);
    return pid > 0 ? pid : 0;
}

// Whether fd is still the file at path (a holder that let go removes it before it unlocks).
bool StillThere(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void WriteHolder(int fd) {
    const std::string text = RunLockText(::getpid(), ProcessStartTime(::getpid()));
    // Unwritten, the lock still holds: its text only names the holder.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
    }
}

}  // namespace

std::string RunLockText(long pid, long long started) {
    return std::to_string(pid) + " " + std::to_string(started) + "\n";
}

long long ProcessStartTime(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks: the fields are counted after its last ")".
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    // Field 22 of the line; "state" (field 3) is the first after the name.
    for (int i = 3; i <= 22; ++i)
        if (!(rest >> field)) return -1;
    long long ticks = -1;
    std::from_chars(field.data(), field.data() + field.size(), ticks);
    return ticks;
}

bool RecordedHolderLives(std::string_view text, const std::function<int(long pid)>& probe,
                         const std::function<long long(long pid)>& startOf) {
    const long pid = HolderOf(text);
    if (pid <= 0) return false;
    const int error = probe(pid);
    if (error != 0 && error != EPERM) return false;  // ESRCH: gone
    long long recorded = -1;
    const size_t blank = text.find(' ', text.find_first_not_of(' '));
    if (blank != std::string_view::npos) {
        std::string_view rest = text.substr(blank + 1);
        std::from_chars(rest.data(), rest.data() + rest.size(), recorded);
    }
    const long long now = startOf(pid);
    // Without both times the process with that id may be the holder: it counts as one.
    if (recorded < 0 || now < 0) return true;
    return recorded == now;
}

RunLockResult TakeRunLock(const std::string& path, RunLock& lock) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {true, 0};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (!StillThere(fd, path)) {
                ::close(fd);
                continue;
            }
            WriteHolder(fd);
            lock = RunLock{fd, path};
            return {true, 0};
        }
        const int error = errno;
        const std::string text = ReadText(fd);
        if (error == EWOULDBLOCK || error == EINTR) {
            ::close(fd);
            return {false, HolderOf(text)};
        }
        // A file system without locks: the text is all there is.
        const bool lives =
            HolderOf(text) != ::getpid() &&
            RecordedHolderLives(
                text, [](long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 ? 0 : errno; }, ProcessStartTime);
        if (lives) {
            ::close(fd);
            return {false, HolderOf(text)};
        }
        WriteHolder(fd);
        lock = RunLock{fd, path};
        return {true, 0};
    }
    return {true, 0};
}

void ReleaseRunLock(RunLock& lock) {
    if (lock.fd < 0) return;
    // Removed while still held, so a program waiting on this file sees it gone and makes a new one.
    ::unlink(lock.path.c_str());
    ::close(lock.fd);
    lock = RunLock{};
}

}  // namespace qm
