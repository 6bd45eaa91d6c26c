// The end-of-run notification through the desktop's notification service, on a private session bus
// (dbus-run-session) with a recording stand-in for the service.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

#include "../require_tools.h"
#include "gui/desktop_notification.h"

namespace {

// A session bus of the test's own, without the system's service files: nothing is started on demand.
const char kBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:tmpdir=/tmp</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

const char kOnPrivateBus[] = "QM_TEST_ON_PRIVATE_BUS";

// The stand-in service, running until the test ends.
struct Service {
    QTemporaryDir dir;
    QProcess process;
    QString record() const { return dir.filePath("calls.txt"); }
    bool start(const QStringList& extra = {}) {
        process.start(QStringLiteral(QM_FAKE_NOTIFICATIONS), QStringList{record()} + extra);
        return process.waitForReadyRead(10000) && process.readLine().trimmed() == "ready";
    }
    QStringList calls() const {
        QFile f(record());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    ~Service() {
        process.kill();
        process.waitForFinished();
    }
};

}  // namespace

class DesktopNotificationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty(kOnPrivateBus)) QM_QTEST_MISSING_TOOL("dbus-run-session is not installed");
    }

    // Tried in this order on one bus: nobody owns the name, a service that answers, one that does not.
    void sentWhereAServiceAnswers() {
        QVERIFY(!SendDesktopNotification("Encoding finished", "nobody listens"));

        {
            Service service;
            QVERIFY(service.start());
            QVERIFY(SendDesktopNotification("Encoding finished", "2 done, 1 failed, 0 cancelled"));
            QCOMPARE(service.calls(),
                     QStringList{QCoreApplication::applicationName() +
                                 " | 0 | org.quillmark.Quillmark | Encoding finished | 2 done, 1 failed, 0 cancelled"
                                 " |  | org.quillmark.Quillmark | -1"});
        }

        Service mute;
        QVERIFY(mute.start({"--mute"}));
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!SendDesktopNotification("Encoding finished", "no answer"));
        QCOMPARE(mute.calls().size(), 1);  // it did reach the service
        QVERIFY(waited.elapsed() < 10000);
    }
};

int main(int argc, char* argv[]) {
    // Run again inside a private session bus, so that no desktop's service is asked.
    if (qEnvironmentVariableIsEmpty(kOnPrivateBus)) {
        const QString runner = QStandardPaths::findExecutable("dbus-run-session");
        if (!runner.isEmpty()) {
            QTemporaryDir dir;
            QFile config(dir.filePath("session.conf"));
            if (!config.open(QIODevice::WriteOnly) || config.write(kBusConfig) < 0) return 1;
            config.close();
            qputenv(kOnPrivateBus, "1");
            QStringList args{"--config-file=" + config.fileName(), "--", QString::fromLocal8Bit(argv[0])};
            for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
            QProcess inner;
            inner.setProcessChannelMode(QProcess::ForwardedChannels);
            inner.start(runner, args);
            if (!inner.waitForFinished(300000)) return 1;
            return inner.exitStatus() == QProcess::NormalExit ? inner.exitCode() : 1;
        }
    }
    QCoreApplication app(argc, argv);
    DesktopNotificationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop_notification.moc"
