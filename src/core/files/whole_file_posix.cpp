#include "core/files/whole_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

std::string ErrorText(int err) { return std::strerror(err ? err : EIO); }

// Writes every byte or gives the error number; 0 on success.
int WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// fsync, treating "this kind of file cannot be synced" (a device, a pipe) as done.
int Sync(int fd) {
    if (::fsync(fd) == 0) return 0;
    return errno == EINVAL || errno == EROFS ? 0 : errno;
}

// close that reports the error close itself finds (a delayed write error on some file systems).
int Close(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A file that only the system could write into is not replaced for a user who could rename over it.
bool HasWriteBit(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

std::string WriteInPlace(const std::string& path, const std::string& contents) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return ErrorText(errno);
    int err = WriteAll(fd, contents);
    if (!err) err = Sync(fd);
    const int closeErr = Close(fd);
    if (!err) err = closeErr;
    return err ? ErrorText(err) : std::string();
}

}  // namespace

std::string WriteWholeFile(const std::string& path, const std::string& contents) {
    std::string target = path;
    struct stat st {};
    bool exists = false;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link that leads nowhere is not replaced by a file of its own.
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) return ErrorText(errno);
        target = resolved;
    }
    if (::stat(target.c_str(), &st) == 0) {
        exists = true;
        if (!S_ISREG(st.st_mode)) {
            if (S_ISDIR(st.st_mode)) return ErrorText(EISDIR);
            return WriteInPlace(target, contents);
        }
        if (!HasWriteBit(st.st_mode)) return ErrorText(EACCES);
        // The user's own permission on the file, which the rename alone would not ask for.
        const int probe = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (probe < 0) return ErrorText(errno);
        ::close(probe);
    } else if (errno != ENOENT) {
        return ErrorText(errno);
    }

    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::ostringstream name;
        name << target << ".~" << std::hex << random() << random();
        temp = name.str();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return ErrorText(errno);
    }
    if (fd < 0) return ErrorText(EEXIST);

    int err = 0;
    if (exists) {
        // The replacement keeps what the user gave the old file; an owner only the system may give is
        // left as the system made it.
        [[maybe_unused]] const int ownerKept = ::fchown(fd, st.st_uid, st.st_gid);
        if (::fchmod(fd, st.st_mode & 07777) != 0) err = errno;
    }
    if (!err) err = WriteAll(fd, contents);
    if (!err) err = Sync(fd);
    const int closeErr = Close(fd);
    if (!err) err = closeErr;
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(temp.c_str());
        return ErrorText(err);
    }
    // The new name lasts only once the folder itself is on the disk.
    const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::string AppendWholeOrNothing(const std::string& path, const std::string& bytes, bool* opened) {
    if (opened) *opened = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return ErrorText(errno);
    if (opened) *opened = true;
    const off_t before = ::lseek(fd, 0, SEEK_END);
    if (before < 0) {
        const int err = errno;
        ::close(fd);
        return ErrorText(err);
    }
    int err = WriteAll(fd, bytes);
    if (!err) err = Sync(fd);
    if (err) {
        // Back to the size before, so the next append does not glue onto a cut line.
        while (::ftruncate(fd, before) != 0 && errno == EINTR) {}
        ::fsync(fd);
    }
    const int closeErr = Close(fd);
    if (!err && closeErr) {
        err = closeErr;
        [[maybe_unused]] const int cut = ::truncate(path.c_str(), before);
    }
    return err ? ErrorText(err) : std::string();
}

}  // namespace qm
