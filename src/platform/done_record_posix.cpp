/*
 * Keeps the keys of finished jobs in a file of fixed-size slots, so that marking a job is one
 * write in place followed by a sync. Open adds the run's blank slots at the end and sets base_,
 * from which Mark counts its slot numbers; Close reads the whole file back and deletes it when no
 * key is in it. Errors travel as the system's text, with empty text for success.
 */
#include "platform/done_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/queue/done_jobs.h"

namespace qm {

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

// pwrite may take only part of the bytes, so the loop goes on from what was written. A write of
// zero bytes is reported as EIO, since trying it again could loop for ever. Returns 0 or the
// errno.
int WriteAt(int fd, const std::string& bytes, off_t at) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += size_t(n);
    }
    return 0;
}

}  // namespace

std::string DoneRecord::Open(const std::string& path, size_t slots) {
    Close();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return ErrorText(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
        const int e = errno;
        ::close(fd);
        return ErrorText(e);
    }
    // A slot a crash cut short is finished with blanks, so this run's slots start at a slot's border.
    off_t base = st.st_size;
    std::string bytes;
    if (base % off_t(kDoneSlotBytes) != 0) {
        // With slots of, say, 10 bytes and a file of 23, 10 - 3 - 1 = 6 blanks and a newline are
        // added, and the new slots start at 30.
        bytes.assign(size_t(kDoneSlotBytes - base % off_t(kDoneSlotBytes) - 1), ' ');
        bytes += '\n';
    }
    const off_t start = base + off_t(bytes.size());
    for (size_t i = 0; i < slots; ++i) bytes += DoneSlot({});
    int e = WriteAt(fd, bytes, base);
    if (!e && ::fsync(fd) != 0) e = errno;
    if (e) {
        // Cut back: half-made slots would only be blanks, but the file keeps no more than it had.
        [[maybe_unused]] const int cut = ::ftruncate(fd, base);
        ::close(fd);
        return ErrorText(e);
    }
    // Set only after the sync, so a failed Open leaves the record closed and Mark answers EBADF.
    fd_ = fd;
    base_ = start;
    path_ = path;
    return {};
}

std::string DoneRecord::Mark(size_t slot, std::string_view key) {
    if (fd_ < 0) return ErrorText(EBADF);
    int e = WriteAt(fd_, DoneSlot(key), off_t(base_ + (long long)(slot * kDoneSlotBytes)));
    if (!e && ::fdatasync(fd_) != 0) e = errno;
    return e ? ErrorText(e) : std::string();
}

void DoneRecord::Close() {
    if (fd_ < 0) return;
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        at += n;
    }
    if (DoneKeys(text).empty()) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

std::string RemoveDoneRecord(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return ErrorText(errno);
}

}  // namespace qm
