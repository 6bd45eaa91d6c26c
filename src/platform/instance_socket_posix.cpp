/*
 * Decides whether this start becomes the listening program or hands its file to one that already
 * listens. ClaimInstance takes a lock beside the socket, tries to connect, and then either sends
 * the message and waits for the one-byte answer, or removes what lies at the path and listens
 * there. A single deadline, fixed on entry, is passed to the lock, connect, send and answer steps.
 * InstanceSocketPath gives the path to claim, and ParseHandOver is the receiving side's
 * counterpart to HandOverMessage.
 */
#include "platform/instance_socket.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

// Cut off at 0, because poll takes a negative timeout as a wait without end; with 0 it only looks
// at the present state.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

std::string ForeignOwner(const char* what, const std::string& path, unsigned uid) {
    return std::string(what) + " " + path + " belongs to another user (uid " + std::to_string(uid) + ")";
}

// Owns one descriptor and closes it on every way out of a function; -1 means none. release gives
// it up without closing, for a descriptor that must outlive the scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool Address(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the closing zero byte, so a path exactly as long as the array is
    // refused rather than cut short.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The lock that makes the check and the listening one step: flock, so that it dies with its holder.
std::string TakeLock(const std::string& path, Fd& lock, Clock::time_point deadline) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a link. The checks below
    // use the open descriptor, so they look at the very file that gets locked, whatever happens to
    // the name meanwhile.
    lock.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.get() < 0) return "the lock file " + path + " cannot be opened: " + std::strerror(errno);
    struct stat st {};
    if (::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode)) return "the lock file " + path + " is not a file";
    if (st.st_uid != OwnUid()) return ForeignOwner("the lock file", path, st.st_uid);
    // A blocking flock knows no deadline, so the lock is tried every 5 ms instead. Empty text from
    // here means "go on", not that the lock is held.
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return {};  // a file system without locks: go on unlocked
        if (MsLeft(deadline) == 0) return {};  // a start stuck under the lock must not keep this one out
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

enum class Connect { Connected, NobodyListens, Failed };

Connect ConnectTo(const sockaddr_un& addr, Fd& fd, Clock::time_point deadline) {
    fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return Connect::Failed;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return Connect::Connected;
    // Only these two errors mean that nobody listens. The difference matters, because on
    // NobodyListens ClaimInstance unlinks the path, while on Failed it leaves the socket alone.
    if (errno == ENOENT || errno == ECONNREFUSED) return Connect::NobodyListens;
    if (errno != EINPROGRESS && errno != EAGAIN) return Connect::Failed;
    // A full queue of connections: a listener that is busy (or flooded) still counts as one.
    for (;;) {
        pollfd p{fd.get(), POLLOUT, 0};
        const int n = ::poll(&p, 1, MsLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Connect::Failed;
        break;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Connect::Failed;
    if (error == ECONNREFUSED || error == ENOENT) return Connect::NobodyListens;
    if (error == EAGAIN) {
        // Linux answers a full queue of a non-blocking connect so: try again until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return MsLeft(deadline) ? ConnectTo(addr, fd, deadline) : Connect::Failed;
    }
    return error == 0 ? Connect::Connected : Connect::Failed;
}

bool WriteAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would end the process by default. send may take only part of the bytes, hence the count
        // in `done`.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, MsLeft(deadline)) <= 0) return false;
    }
    return true;
}

bool ReadAnswer(int fd, Clock::time_point deadline) {
    for (;;) {
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n == 1) return answer == kHandOverTaken;
        // The other end closed the connection without answering, so the file does not count as
        // taken.
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
    }
}

void PutBigEndian(std::string& out, uint32_t v) {
    // The highest byte goes first: 0x00000102 becomes the bytes 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
}

uint32_t GetBigEndian(std::string_view bytes) {
    uint32_t v = 0;
    // The caller must give at least four bytes; further ones are ignored. The cast to uint8_t
    // keeps a byte of 0x80 or more from being widened as a negative number, which would set the
    // higher bits.
    for (int i = 0; i < 4; ++i) v = (v << 8) | uint8_t(bytes[std::size_t(i)]);
    return v;
}

}  // namespace

unsigned OwnUid() { return unsigned(::getuid()); }

bool PeerUid(int fd, unsigned& uid) {
    ucred cred{};
    socklen_t size = sizeof cred;
    // The kernel supplies these credentials, not a message from the peer. On failure `uid` stays
    // as the caller set it.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return false;
    uid = unsigned(cred.uid);
    return true;
}

std::string CheckPrivateFolder(const std::string& path, unsigned uid) {
    struct stat st {};
    // lstat looks at a link itself, where stat would follow it and report on the folder it points
    // to.
    if (::lstat(path.c_str(), &st) != 0) return "the folder " + path + " cannot be used: " + std::strerror(errno);
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return path + " is not a folder";
    if (st.st_uid != uid) return ForeignOwner("the folder", path, st.st_uid);
    // 077 covers the rights of the group and of others. A folder with mode 0755 is set to 0755 &
    // 0700 = 0700; the owner's own bits are not widened.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 0700) != 0)
        return "the folder " + path + " can be used by other users (mode " + OctalMode(st.st_mode) + ")";
    return {};
}

std::string InstanceFolder(std::string& problem) {
    problem.clear();
    const unsigned uid = OwnUid();
    // The session's own folder is the place for such sockets; one that is not private is not used.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        if (::lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0)
            return std::string(runtime) + "/";
    }
    const char* tmp = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over. Closing slashes are dropped below, so "/var/tmp/" and uid
    // 1000 give "/var/tmp/quillmark-1000/".
    std::string folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/quillmark-" + std::to_string(uid);
    // A folder that is already there is no error at this point; CheckPrivateFolder below decides
    // whether it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = "the folder " + folder + " cannot be made: " + std::strerror(errno);
        return {};
    }
    problem = CheckPrivateFolder(folder, uid);
    return problem.empty() ? folder + "/" : std::string();
}

std::string InstanceSocketPath(const std::string& logsDir, std::string& problem) {
    const std::string folder = InstanceFolder(problem);
    if (folder.empty()) return {};
    // FNV-1a: the same name for the same folder in every build of the program.
    uint64_t hash = 0xcbf29ce484222325ull;
    // The path is hashed byte by byte, so programs meet at one socket only if they spell the logs
    // folder alike; a closing slash more or less gives another name. The hash also keeps the name
    // at 10 + 16 characters however long the folder's path is, which matters for the limit in
    // Address.
    for (const unsigned char c : logsDir) hash = (hash ^ c) * 0x100000001b3ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return folder + "quillmark-" + hex;
}

std::string HandOverMessage(const std::string& file) {
    std::string out;
    PutBigEndian(out, kHandOverTag);
    // For "/a" the message is the tag, 00 00 00 02 and the two path bytes, 10 bytes in all.
    PutBigEndian(out, file.empty() ? 0xffffffffu : uint32_t(file.size()));
    return out + file;
}

// Expects all bytes received so far, not just the latest piece, since nothing is kept between
// calls. The state stays More until the header and the whole path are there.
HandOverParse ParseHandOver(std::string_view bytes) {
    HandOverParse p;
    // The tag is checked as early as possible. With fewer than four bytes, they are compared with
    // the start of an empty message: "QM" still waits for more, "QX" is Bad at once, and no bytes
    // at all count as More.
    if (bytes.size() >= 4 && GetBigEndian(bytes) != kHandOverTag) p.state = HandOverParse::State::Bad;
    else if (bytes.size() < 4 && std::string_view(HandOverMessage({})).substr(0, bytes.size()) != bytes)
        p.state = HandOverParse::State::Bad;
    if (p.state == HandOverParse::State::Bad || bytes.size() < kHandOverHeader) return p;
    const uint32_t size = GetBigEndian(bytes.substr(4));
    const std::size_t length = size == 0xffffffffu ? 0 : size;
    // Tested before the wait for the path's bytes, so a length above kHandOverMaxPath is refused
    // on the header alone.
    if (length > kHandOverMaxPath || bytes.size() > kHandOverHeader + length) {
        p.state = HandOverParse::State::Bad;  // too long for a path, or more than one message
        return p;
    }
    if (bytes.size() < kHandOverHeader + length) return p;
    p.state = HandOverParse::State::Whole;
    p.file = std::string(bytes.substr(kHandOverHeader));
    return p;
}

InstanceClaim ClaimInstance(const std::string& socketPath, const std::string& file, int timeoutMs) {
    // The outcome starts as Refused, so the early returns below only need to set `problem`.
    InstanceClaim claim;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const unsigned uid = OwnUid();
    sockaddr_un addr;
    if (!Address(socketPath, addr)) {
        claim.problem = "the socket path " + socketPath + " is too long";
        return claim;
    }
    Fd lock;
    if (std::string problem = TakeLock(socketPath + ".lock", lock, deadline); !problem.empty()) {
        claim.problem = problem;
        return claim;
    }

    struct stat st {};
    const bool exists = ::lstat(socketPath.c_str(), &st) == 0;
    if (exists && st.st_uid != uid) {
        claim.problem = ForeignOwner("the socket", socketPath, st.st_uid);
        return claim;
    }
    Fd fd;
    // Something at the path that is not a socket is not connected to; it counts as nobody
    // listening and is removed further down.
    const Connect connected = exists && S_ISSOCK(st.st_mode) ? ConnectTo(addr, fd, deadline) : Connect::NobodyListens;
    if (connected == Connect::Connected) {
        unsigned peer = 0;
        // Checked before anything is sent, so the file's path does not reach another user's
        // program.
        if (!PeerUid(fd.get(), peer) || peer != uid) {
            claim.problem =
                "the program listening on " + socketPath + " runs as another user (uid " + std::to_string(peer) + ")";
            return claim;
        }
        // HandedOver needs the answer byte, not just a completed send: bytes can lie in the
        // socket's buffer without the other program having read them.
        const bool taken = WriteAll(fd.get(), HandOverMessage(file), deadline) && ReadAnswer(fd.get(), deadline);
        claim.outcome = taken ? InstanceClaim::Outcome::HandedOver : InstanceClaim::Outcome::NoAnswer;
        return claim;
    }
    if (connected == Connect::Failed) {
        claim.outcome = InstanceClaim::Outcome::NoAnswer;  // something listens there but does not take it
        return claim;
    }

    // Nobody answers: what lies there is a crashed program's socket (or another file of the user's).
    if (exists && ::unlink(socketPath.c_str()) != 0) {
        claim.problem = "the socket " + socketPath + " cannot be removed: " + std::strerror(errno);
        return claim;
    }
    // bind makes the socket file and fails when the path exists, which is why the old one had to
    // go first. The lock is still in scope here, so a start that waits for it finds this socket
    // already listening.
    Fd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (server.get() < 0 || ::bind(server.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(server.get(), 64) != 0) {
        claim.problem = "cannot listen on " + socketPath + ": " + std::strerror(errno);
        return claim;
    }
    ::chmod(socketPath.c_str(), 0600);
    claim.outcome = InstanceClaim::Outcome::First;
    // Without release the descriptor would be closed on return. From here on the caller owns it
    // and must close it.
    claim.listenFd = server.release();
    return claim;
}

}  // namespace qm
