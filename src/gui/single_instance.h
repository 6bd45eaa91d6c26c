#pragma once
// One program per queue: a second start hands its file (or nothing) to the program that already runs
// on the same logs folder, through a local socket, and ends. The first start listens on that socket.
#include <QObject>
#include <QString>
#include <string>

class QLocalServer;

namespace qm_gui {

// The socket's name: one per user and logs folder (the queue file the programs would share).
QString InstanceSocketName(const std::string& logsDir);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,       // no program ran: this one listens now
        HandedOver,  // the running program took the file
        NoAnswer,    // a program listens but did not take the file in time
    };
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `file` (the path's bytes; empty for none) to the program listening on `name`, or, when
    // none does, listens there itself. A socket left by a program that crashed is taken over.
    Outcome Claim(const QString& name, const std::string& file, int timeoutMs = 5000);

signals:
    // A later start handed over its file; empty when it named none (the window only comes to the front).
    void FileHandedOver(const std::string& file);

private:
    void TakeConnection();
    QLocalServer* server_ = nullptr;
};

}  // namespace qm_gui
