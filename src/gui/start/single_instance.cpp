/*
 * Receives files from later starts inside the running program's event loop. Claim or Adopt
 * supplies the listening descriptor, and Listen then watches it; Accept enters new connections in
 * connections_, ReadFrom collects their bytes, and Drop closes them. A whole message is
 * acknowledged with one byte and then announced through FileHandedOver. The map is keyed by
 * descriptor, and the callbacks carry only that number and look the connection up again.
 */
#include "gui/start/single_instance.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/instance_socket.h"

namespace qm_gui {

// One accepted connection that has not yet delivered its message. The descriptor is the map key,
// not a member, so destroying this object does not close it.
struct SingleInstance::Connection {
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QTimer> deadline;
    std::string bytes;
    unsigned long long serial = 0;  // the order of arrival: the oldest goes first when too many are open
};

QString InstanceSocketName(const std::string& logsDir, std::string* problem) {
    std::string why;
    const std::string path = qm::InstanceSocketPath(logsDir, why);
    if (problem) *problem = why;
    return QString::fromStdString(path);
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    for (auto& [fd, c] : connections_) {
        // The notifier must be gone before its descriptor is closed; the same order holds for
        // listening_ below.
        c.reset();
        ::close(fd);
    }
    delete listening_;
    if (listenFd_ < 0) return;
    ::close(listenFd_);
    // The socket file goes with the program, unless a later program has put its own there.
    struct stat st {};
    // Comparing inodes spares a socket that a later program has created under the same path.
    if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
}

SingleInstance::Outcome SingleInstance::Claim(const QString& name, const std::string& file, int timeoutMs) {
    if (name.isEmpty()) {
        // Keeps a reason already recorded and fills in a general one only when there is none.
        if (problem_.empty()) problem_ = "the hand-over socket has no place";
        return Outcome::Refused;
    }
    path_ = name.toStdString();
    const qm::InstanceClaim claim = qm::ClaimInstance(path_, file, timeoutMs);
    problem_ = claim.problem;
    switch (claim.outcome) {
        case qm::InstanceClaim::Outcome::HandedOver: return Outcome::HandedOver;
        case qm::InstanceClaim::Outcome::NoAnswer: return Outcome::NoAnswer;
        case qm::InstanceClaim::Outcome::Refused: return Outcome::Refused;
        case qm::InstanceClaim::Outcome::First: break;
    }
    listenFd_ = claim.listenFd;
    struct stat st {};
    // The inode is read through the path, because a socket's descriptor reports a different one
    // from its file. If either call fails, inode_ stays as it was.
    if (::fstat(listenFd_, &st) == 0 && ::lstat(path_.c_str(), &st) == 0) inode_ = st.st_ino;
    return Outcome::First;
}

// Ownership of the descriptor passes to this object, whose destructor closes it. A negative one is
// accepted, and Listen then does nothing.
void SingleInstance::Adopt(int listenFd, const std::string& path) {
    listenFd_ = listenFd;
    path_ = path;
    struct stat st {};
    if (listenFd_ >= 0 && ::lstat(path_.c_str(), &st) == 0) inode_ = st.st_ino;
}

void SingleInstance::Listen() {
    // A second call has no effect, so there is never more than one notifier on the descriptor.
    if (listenFd_ < 0 || listening_) return;
    listening_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read);
    connect(listening_, &QSocketNotifier::activated, this, [this] { Accept(); });
}

// Empties the queue of waiting connections in one go. The loop ends when accept4 fails, so the
// listening descriptor has to be non-blocking.
void SingleInstance::Accept() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the socket stays; connections are taken again a moment later.
                listening_->setEnabled(false);
                // The waiting connection keeps the socket readable, so an enabled notifier would
                // fire without pause; 200 ms gives descriptors or memory time to come free.
                QTimer::singleShot(200, this, [this] {
                    if (listening_) listening_->setEnabled(true);
                });
            }
            return;
        }
        unsigned peer = 0;
        if (!qm::PeerUid(fd, peer) || peer != qm::OwnUid()) {
            ::close(fd);  // another user's program has nothing to hand over here
            continue;
        }
        // Makes room before inserting: with 8 open, a ninth closes the one with the lowest serial.
        // Descriptor numbers cannot show age, since the system reuses them.
        if (int(connections_.size()) >= kMaxConnections) {
            auto oldest = connections_.begin();
            for (auto it = connections_.begin(); it != connections_.end(); ++it)
                if (it->second->serial < oldest->second->serial) oldest = it;
            Drop(oldest->first);
        }
        auto c = std::make_unique<Connection>();
        c->serial = nextSerial_++;
        c->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(c->readable.get(), &QSocketNotifier::activated, this, [this, fd] { ReadFrom(fd); });
        c->deadline = std::make_unique<QTimer>();
        c->deadline->setSingleShot(true);
        connect(c->deadline.get(), &QTimer::timeout, this, [this, fd] { Drop(fd); });
        c->deadline->start(kConnectionMs);
        // The entry must be in the map before the first read, as ReadFrom ignores descriptors it
        // does not find there.
        connections_[fd] = std::move(c);
        // A start writes its message as soon as it is connected: it is often here already.
        ReadFrom(fd);
    }
}

void SingleInstance::ReadFrom(int fd) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    char buffer[qm::kHandOverHeader + qm::kHandOverMaxPath + 1];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;  // the rest is still on its way
        // Zero means the other side closed before its message was whole; what has arrived is
        // discarded.
        if (n <= 0) {
            Drop(fd);
            return;
        }
        // A message may come in pieces, so the parser is given everything received so far, not
        // just the latest part.
        c.bytes.append(buffer, std::size_t(n));
        const qm::HandOverParse parse = qm::ParseHandOver(c.bytes);
        if (parse.state == qm::HandOverParse::State::Bad) {
            Drop(fd);
            return;
        }
        if (parse.state == qm::HandOverParse::State::Whole) {
            ::send(fd, &qm::kHandOverTaken, 1, MSG_NOSIGNAL);
            // Drop destroys the object behind `c`, which must not be used afterwards. The signal
            // comes last, so that slow work in a slot holds up neither the answer nor the closing.
            Drop(fd);
            emit FileHandedOver(parse.file);
            return;
        }
    }
}

// Calling this for a descriptor already dropped is harmless. The deadline is stopped because its
// callback knows only the number, which the next connection may be given.
void SingleInstance::Drop(int fd) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    // The notifier goes before its descriptor is closed; deleted later, as this may run in its own signal.
    it->second->readable->setEnabled(false);
    it->second->readable.release()->deleteLater();
    it->second->deadline->stop();
    it->second->deadline.release()->deleteLater();
    connections_.erase(it);
    ::close(fd);
}

}  // namespace qm_gui
