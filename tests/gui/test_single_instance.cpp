// One program per queue: a second start hands its file to the program that runs on the same logs
// folder and ends; a socket left by a crashed program is taken over; options need no running program.
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "gui/single_instance.h"

Q_DECLARE_METATYPE(std::string)

namespace {

// The program in a folder of its own, so that its logs folder (and so its socket) is the test's alone.
struct ProgramCopy {
    QTemporaryDir dir;
    QString exe;
    ProgramCopy() {
        exe = dir.path() + "/quillmark";
        const QByteArray from = QFile::encodeName(QStringLiteral(QM_BUILD_DIR "/quillmark"));
        if (::link(from.constData(), QFile::encodeName(exe).constData()) != 0) QFile::copy(QString::fromLocal8Bit(from), exe);
    }
    // A program ended by a signal leaves its socket file; the test's own are not left behind.
    ~ProgramCopy() { QLocalServer::removeServer(socketName()); }
    QString socketName() const { return qm_gui::InstanceSocketName((dir.path() + "/logs/").toStdString()); }
    void start(QProcess& p, const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(exe, args);
    }
};

// A socket file with no program behind it, as a program killed with SIGKILL leaves it.
bool MakeStaleSocket(const QString& name) {
    const QByteArray path = QFile::encodeName(QDir::temp().filePath(name));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(QString::fromLocal8Bit(path));
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qRegisterMetaType<std::string>();
        if (!QFileInfo::exists(QStringLiteral(QM_BUILD_DIR "/quillmark"))) QSKIP("the program is not built");
    }

    // The running program here is this test: it claims the socket as the program does at start.
    void secondStartHandsOverAndEnds_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("handed");  // what the running program receives
        QTest::newRow("a file") << QStringList{"clip.avi"} << "clip.avi";
        QTest::newRow("nothing") << QStringList{} << "";
        QTest::newRow("a name with a blank and a newline") << QStringList{"my\nclip 2.avi"} << "my\nclip 2.avi";
    }
    void secondStartHandsOverAndEnds() {
        QFETCH(QStringList, args);
        QFETCH(QString, handed);
        ProgramCopy program;
        QVERIFY(MakeStaleSocket(program.socketName()));  // a crashed program's socket is taken over
        qm_gui::SingleInstance running;
        QCOMPARE(running.Claim(program.socketName(), ""), qm_gui::SingleInstance::Outcome::First);
        QSignalSpy spy(&running, &qm_gui::SingleInstance::FileHandedOver);

        QTemporaryDir work;
        for (const QString& a : args) QVERIFY(QFile(work.filePath(a)).open(QIODevice::WriteOnly));
        QProcess second;
        second.setWorkingDirectory(work.path());
        program.start(second, args);
        QVERIFY(spy.wait(20000));
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardError().contains("does not answer"), false);
        const QString got = QString::fromStdString(spy.first().first().value<std::string>());
        QCOMPARE(got, handed.isEmpty() ? QString() : work.filePath(handed));
    }

    // A program that listens but takes nothing: the second start says so instead of starting beside it.
    void aProgramThatDoesNotAnswer() {
        ProgramCopy program;
        QLocalServer mute;
        QLocalServer::removeServer(program.socketName());
        QVERIFY(mute.listen(program.socketName()));
        QProcess second;
        program.start(second, {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(second.readAllStandardError().contains("Quillmark is already running on "));
    }

    // Two real programs: the second ends at once, the first runs on; options ask no running program.
    void twoRealStarts() {
        ProgramCopy program;
        QProcess first;
        program.start(first, {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QLocalSocket probe;
                probe.connectToServer(program.socketName());
                return probe.waitForConnected(200);
            }(),
            20000);
        for (const QStringList& args : {QStringList{}, QStringList{"--help"}, QStringList{"--version"}}) {
            QProcess second;
            program.start(second, args);
            QVERIFY(second.waitForFinished(20000));
            QCOMPARE(second.exitCode(), 0);
            if (!args.isEmpty()) QVERIFY(!second.readAllStandardOutput().isEmpty());
        }
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(20000));
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
