#pragma once
// Test folders on file systems of the test's own: a small tmpfs that can be filled up, or a folder
// made read-only by a mount, both in a private mount namespace so that nothing is seen outside the
// test process. The superuser gets a plain private namespace; another user gets one inside a user
// namespace of its own where the system allows that. Where the system refuses, the helpers say why,
// for a skip that names the reason.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace qmtest {

inline std::string SystemRefuses(const std::string& what) {
    return "the system refuses " + what + " (" + std::strerror(errno) + "), so this case cannot be set up here";
}

namespace detail {

inline bool WriteProcFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

inline std::string EnterNamespace() {
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return SystemRefuses("a private mount namespace");
    } else {
        // A user namespace mapping this user to itself gives the right to mount inside it.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return SystemRefuses("a user and mount namespace");
        WriteProcFile("/proc/self/setgroups", "deny");
        if (!WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
            return SystemRefuses("a user namespace that maps this user");
    }
    // Mounts made from here on stay in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return SystemRefuses("private mounts");
    return {};
}

}  // namespace detail

// Enters the private mount namespace once per process; empty on success, else the reason it cannot.
inline std::string PrivateMountNamespace() {
    static const std::string result = detail::EnterNamespace();
    return result;
}

// A mount made for one test, undone when it goes out of scope. `why` is empty when it was made.
class TestMount {
public:
    TestMount() = default;
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
    ~TestMount() {
        if (!dir_.empty()) ::umount2(dir_.c_str(), MNT_DETACH);
        if (!restoreMode_.empty()) ::chmod(restoreMode_.c_str(), mode_);
    }

    // A tmpfs of `bytes` bytes (whole pages) over the folder `dir`, which must exist.
    static void SmallTmpfs(TestMount& m, const std::string& dir, std::size_t bytes) {
        m.why = PrivateMountNamespace();
        if (!m.why.empty()) return;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (::mount("qm-test", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m.why = SystemRefuses("mounting a tmpfs");
            return;
        }
        m.dir_ = dir;
    }

    // The folder `dir` and everything in it cannot be written, also by the superuser: a read-only
    // bind mount of the folder over itself. Another user gets the folder's write permission taken.
    static void ReadOnlyFolder(TestMount& m, const std::string& dir) {
        if (::geteuid() != 0) {
            struct stat st {};
            if (::stat(dir.c_str(), &st) != 0 || ::chmod(dir.c_str(), S_IRUSR | S_IXUSR) != 0) {
                m.why = SystemRefuses("taking the folder's write permission");
                return;
            }
            m.restoreMode_ = dir;
            m.mode_ = st.st_mode & 07777;
            return;
        }
        m.why = PrivateMountNamespace();
        if (!m.why.empty()) return;
        if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            m.why = SystemRefuses("a bind mount");
            return;
        }
        m.dir_ = dir;
        if (::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            m.why = SystemRefuses("a read-only bind mount");
    }

    std::string why;

private:
    std::string dir_;          // unmounted at the end
    std::string restoreMode_;  // gets mode_ back at the end
    mode_t mode_ = 0;
};

// Fills the file system that holds `dir` until not one more byte fits; false when it could not.
inline bool FillUp(const std::string& dir) {
    const int fd = ::open((dir + "/.filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {}
    while (::write(fd, block, 1) > 0) {}
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

}  // namespace qmtest
