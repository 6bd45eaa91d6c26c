#include "gui/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace qm_gui {

namespace {

// What a second start sends: a tag, so that a stranger on the socket is not taken for a start, and the
// file's bytes; the running program answers with one byte once it has the file.
constexpr quint32 kTag = 0x514d4831;  // "QMH1"
constexpr char kTaken = 'k';

QString UserPart() {
#if !defined(_WIN32)
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

}  // namespace

QString InstanceSocketName(const std::string& logsDir) {
    const QByteArray key = QCryptographicHash::hash(QByteArray::fromStdString(logsDir), QCryptographicHash::Sha1);
    return QStringLiteral("quillmark-%1-%2").arg(UserPart(), QString::fromLatin1(key.toHex().left(16)));
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::Claim(const QString& name, const std::string& file, int timeoutMs) {
    // Two starts at the same moment must not both become the first: the check and the listening are
    // done under a lock file (a lock of a process that died is taken over).
    QLockFile lock(QDir::temp().filePath(name + QStringLiteral(".lock")));
    lock.tryLock(timeoutMs);

    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(timeoutMs)) {
        QByteArray message;
        QDataStream out(&message, QIODevice::WriteOnly);
        out << kTag << QByteArray::fromStdString(file);
        socket.write(message);
        socket.flush();
        while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(timeoutMs)) {
        }
        char answer = 0;
        const bool taken = socket.read(&answer, 1) == 1 && answer == kTaken;
        socket.disconnectFromServer();
        return taken ? Outcome::HandedOver : Outcome::NoAnswer;
    }

    // Nobody answers: a socket file left behind is stale.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        // Without the socket the program still works; only a later start cannot find it.
        qWarning("cannot listen on %s: %s", qPrintable(name), qPrintable(server_->errorString()));
        return Outcome::First;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] { TakeConnection(); });
    return Outcome::First;
}

void SingleInstance::TakeConnection() {
    while (QLocalSocket* raw = server_->nextPendingConnection()) {
        QPointer<QLocalSocket> socket(raw);
        connect(raw, &QLocalSocket::disconnected, raw, &QObject::deleteLater);
        connect(raw, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket) return;
            QDataStream in(socket.data());
            in.startTransaction();
            quint32 tag = 0;
            QByteArray file;
            in >> tag >> file;
            if (!in.commitTransaction()) return;  // the rest is still on its way
            if (tag != kTag) {
                socket->abort();
                return;
            }
            socket->write(&kTaken, 1);
            socket->flush();
            socket->disconnectFromServer();
            emit FileHandedOver(file.toStdString());
        });
    }
}

}  // namespace qm_gui
