#pragma once
// One program per queue: a second start hands its file (or nothing) to the program that already runs
// on the same logs folder, through a local socket in a folder only the user may use, and ends. The
// first start listens on that socket (platform/instance_socket.h has the claim and the message).
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

namespace qm_gui {

// The socket's path: one per user and logs folder (the queue file the programs would share), in the
// user's own folder. Empty, with `problem` set, when that folder is not the user's own.
QString InstanceSocketName(const std::string& logsDir, std::string* problem = nullptr);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,       // no program ran: this one listens now
        HandedOver,  // the running program took the file
        NoAnswer,    // a program listens but did not take the file in time
        Refused,     // the socket is not the user's own (Problem() says why): this one runs on its own
    };
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `file` (the path's bytes; empty for none) to the program listening on `name`, or, when
    // none does, listens there itself. A socket left by a program that crashed is taken over. Needs no
    // application object: a start that hands over ends before the toolkit starts.
    Outcome Claim(const QString& name, const std::string& file, int timeoutMs = 5000);
    const std::string& Problem() const { return problem_; }
    // Takes over the socket a claim made before this object (qm::ClaimInstance's First).
    void Adopt(int listenFd, const std::string& path);
    // Starts taking connections; the application object must exist by then.
    void Listen();

    // At most this many connections are read at once; a further one closes the oldest. A connection
    // that has not sent a whole message within kConnectionMs is closed.
    static constexpr int kMaxConnections = 8;
    static constexpr int kConnectionMs = 2000;

signals:
    // A later start handed over its file; empty when it named none (the window only comes to the front).
    void FileHandedOver(const std::string& file);

private:
    struct Connection;
    void Accept();
    void ReadFrom(int fd);
    void Drop(int fd);

    int listenFd_ = -1;
    std::string path_;
    unsigned long long inode_ = 0;  // of the socket this program made, so that it removes only its own
    std::string problem_;
    QSocketNotifier* listening_ = nullptr;
    std::map<int, std::unique_ptr<Connection>> connections_;
    unsigned long long nextSerial_ = 0;
};

}  // namespace qm_gui
