#pragma once
// The hand-over socket of "one program per logs folder", at the level of the operating system: where it
// lies, the claim a start makes before any window, and the message a later start sends. The socket and
// its lock live in a folder no other user may enter, and both ends check that the other runs as the
// same user, so another local user can neither take a start's file nor keep the program from starting.
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// The folder of the user's sockets: $XDG_RUNTIME_DIR when it is a folder of the user's own that no one
// else may use, else <temp>/quillmark-<uid> ($TMPDIR or /tmp), made with mode 0700 when missing. Empty,
// with `problem` set, when that folder is not the user's own (another user made it first, or it is a
// link) or cannot be made.
std::string InstanceFolder(std::string& problem);

// The socket's path for a logs folder: one per user and logs folder (the queue file the programs would
// share), in InstanceFolder. Empty, with `problem` set, when that folder is not the user's own.
std::string InstanceSocketPath(const std::string& logsDir, std::string& problem);

// Whether `path` is a folder (not a link) owned by `uid` that no one else may use; the reason if not.
// A folder of the user's that others may use is made private first.
std::string CheckPrivateFolder(const std::string& path, unsigned uid);

struct InstanceClaim {
    enum class Outcome {
        First,       // no program listens: this one does, on `listenFd`
        HandedOver,  // the running program took the file
        NoAnswer,    // a program listens but did not take the file in time
        Refused,     // the socket, its lock or its folder is not the user's own: `problem` says why
    } outcome = Outcome::Refused;
    int listenFd = -1;  // First: the listening socket (close-on-exec, non-blocking)
    std::string problem;
};

// Hands `file` (the path's bytes; empty for none) to the program listening at `socketPath`, or, when
// none does, listens there itself. The check and the listening are done under `socketPath`.lock (a
// lock held by a process that died is free). A socket left by a crashed program is taken over.
InstanceClaim ClaimInstance(const std::string& socketPath, const std::string& file, int timeoutMs);

// The user id of the process at the other end of a connected local socket; false when unknown.
bool PeerUid(int fd, unsigned& uid);
unsigned OwnUid();

// The hand-over message: a tag (so that a stranger's bytes are not taken for a start), the length of the
// file's path (0xffffffff: none) and its bytes, big-endian; the answer is one byte once it was taken.
inline constexpr uint32_t kHandOverTag = 0x514d4831;  // "QMH1"
inline constexpr char kHandOverTaken = 'k';
inline constexpr std::size_t kHandOverHeader = 8;
// A path's length at most (PATH_MAX): a longer message is no start's.
inline constexpr std::size_t kHandOverMaxPath = 4096;
std::string HandOverMessage(const std::string& file);

// Reads a message as its bytes arrive.
struct HandOverParse {
    enum class State { More, Whole, Bad } state = State::More;
    std::string file;
};
HandOverParse ParseHandOver(std::string_view bytes);

}  // namespace qm
