// A stand-in for the desktop's notification service, for tests on a private session bus: it records
// each Notify call as one line in the file named by its first argument and answers with an id. With
// "--mute" it takes the calls but never answers. Prints "ready" once the service name is its own.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    FakeNotifications(QString record, bool mute) : record_(std::move(record)), mute_(mute) {}

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout, const QDBusMessage& message) {
        QFile file(record_);
        if (file.open(QIODevice::Append)) {
            const QStringList fields{app,
                                     QString::number(replaces),
                                     icon,
                                     summary,
                                     body,
                                     actions.join(','),
                                     hints.value("desktop-entry").toString(),
                                     QString::number(timeout)};
            file.write(fields.join(" | ").toUtf8() + "\n");
        }
        if (mute_) message.setDelayedReply(true);  // and never sent
        return ++last_;
    }
    QStringList GetCapabilities() { return {"body"}; }

private:
    QString record_;
    bool mute_;
    uint last_ = 0;
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) return 2;
    FakeNotifications service(args[1], args.contains("--mute"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots) ||
        !bus.registerService("org.freedesktop.Notifications"))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_notifications.moc"
