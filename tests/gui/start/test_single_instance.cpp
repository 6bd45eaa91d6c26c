// One program per queue: a second start hands its file to the program that runs on the same logs
// folder and ends; a socket left by a crashed program is taken over; options need no running program.
// Another user can neither take the file nor keep the program from starting (a squatted socket, lock or
// folder, a listener of another user), and a flood of idle or oversized connections leaves the socket
// listening. The test runs the programs with a runtime folder of its own.
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "gui/start/single_instance.h"
#include "platform/instance_socket.h"

Q_DECLARE_METATYPE(std::string)

namespace {

// The program in a folder of its own, so that its logs folder (and so its socket) is the test's alone.
struct ProgramCopy {
    QTemporaryDir dir;
    QString exe;
    ProgramCopy() {
        exe = dir.path() + "/quillmark";
        // The program and the window library it loads from its own folder.
        for (const char* name : {"quillmark", "libquillmark-window.so"}) {
            const QString to = dir.path() + "/" + name;
            const QByteArray from = QFile::encodeName(QStringLiteral(QM_BUILD_DIR "/") + name);
            if (::link(from.constData(), QFile::encodeName(to).constData()) != 0)
                QFile::copy(QString::fromLocal8Bit(from), to);
        }
    }
    // A program ended by a signal leaves its socket file; the test's own are not left behind.
    ~ProgramCopy() { QLocalServer::removeServer(socketName()); }
    QString socketName() const { return qm_gui::InstanceSocketName((dir.path() + "/logs/").toStdString()); }
    // `env` adds to (or, with an empty value, takes from) the test's environment.
    void start(QProcess& p, const QStringList& args, const QMap<QString, QString>& env = {}) const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        for (auto it = env.begin(); it != env.end(); ++it) {
            if (it.value().isEmpty()) e.remove(it.key());
            else e.insert(it.key(), it.value());
        }
        p.setProcessEnvironment(e);
        p.start(exe, args);
    }
};

sockaddr_un Address(const QString& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof addr.sun_path - 1);
    return addr;
}

// A socket file with no program behind it, as a program killed with SIGKILL leaves it.
bool MakeStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = Address(path);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

// A connection to `path`, or -1.
int Connect(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = Address(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    return -1;
}

// Whether the other end closed `fd` (or answered) within `ms`, while the event loop runs.
QByteArray WaitForClose(int fd, int ms) {
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return got + "<closed>";
        got.append(buffer, n);
    }
    return got;
}

// The user the tests take for another local user.
constexpr uid_t kNobody = 65534;

// Runs `work` in a child process that has become the other user; its pid.
template <class Work>
pid_t AsNobody(Work work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) ::_exit(3);
        work();
        ::_exit(0);
    }
    return pid;
}

// A child process that is stopped when the test ends, however it ends.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

// A runtime folder for the programs of one test, private as a session's is.
struct RuntimeFolder {
    QTemporaryDir dir;
    RuntimeFolder() {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
    ~RuntimeFolder() { qunsetenv("XDG_RUNTIME_DIR"); }
};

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
        RuntimeFolder runtime;
        ProgramCopy program;
        QVERIFY(MakeStaleSocket(program.socketName()));  // a crashed program's socket is taken over
        qm_gui::SingleInstance running;
        QCOMPARE(running.Claim(program.socketName(), ""), qm_gui::SingleInstance::Outcome::First);
        running.Listen();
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
        RuntimeFolder runtime;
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
        RuntimeFolder runtime;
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

    // What another user can leave where the programs look: each start says so on standard error and
    // starts on its own (a window, no hand-over); nobody gets its file.
    void anotherUsersSocketLockOrFolder_data() {
        QTest::addColumn<QString>("squat");
        QTest::addColumn<QString>("said");
        QTest::newRow("socket of another user") << "socket"
                                                << "the socket %1 belongs to another user (uid 65534)";
        QTest::newRow("lock of another user") << "lock"
                                              << "the lock file %1.lock belongs to another user (uid 65534)";
        QTest::newRow("listener of another user") << "listener"
                                                  << "the program listening on %1 runs as another user (uid 65534)";
        QTest::newRow("folder of another user") << "folder"
                                                << "the folder %2 belongs to another user (uid 65534)";
        QTest::newRow("a link in the folder's place") << "link"
                                                      << "%2 is not a folder";
    }
    void anotherUsersSocketLockOrFolder() {
        QFETCH(QString, squat);
        QFETCH(QString, said);
        if (::geteuid() != 0) QSKIP("another user is simulated by the superuser's chown and setresuid");
        QTemporaryDir temp;  // $TMPDIR of the program: the folder is <temp>/quillmark-<uid>
        RuntimeFolder runtime;
        const bool ownFolder = squat == "folder" || squat == "link";
        const QString folder = temp.path() + "/quillmark-" + QString::number(::getuid());
        if (ownFolder) qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        ProgramCopy program;
        const QString socket = ownFolder ? folder + "/x" : program.socketName();
        Child listener;
        if (squat == "socket") {
            QVERIFY(MakeStaleSocket(socket));
            QCOMPARE(::lchown(QFile::encodeName(socket).constData(), kNobody, kNobody), 0);
        } else if (squat == "lock") {
            QVERIFY(QFile(socket + ".lock").open(QIODevice::WriteOnly));
            QCOMPARE(::chown(QFile::encodeName(socket + ".lock").constData(), kNobody, kNobody), 0);
        } else if (squat == "listener") {
            // The other user's program listens there (the folder let it in); the file is then made ours,
            // so that only the peer's user id can tell.
            ::chmod(QFile::encodeName(runtime.dir.path()).constData(), 0777);
            listener.pid = AsNobody([&] {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                const sockaddr_un addr = Address(socket);
                if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0)
                    ::_exit(4);
                for (;;) {
                    const int c = ::accept(fd, nullptr, nullptr);
                    if (c >= 0) ::send(c, "k", 1, MSG_NOSIGNAL);  // "taken", to anybody
                }
            });
            QTRY_VERIFY(QFileInfo::exists(socket));
            QCOMPARE(::lchown(QFile::encodeName(socket).constData(), ::getuid(), ::getgid()), 0);
            ::chmod(QFile::encodeName(runtime.dir.path()).constData(), 0700);
        } else if (squat == "folder") {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
        } else {
            QVERIFY(QDir().mkpath(temp.path() + "/elsewhere"));
            QVERIFY(QFile::link(temp.path() + "/elsewhere", folder));
        }

        QProcess start;
        program.start(start, {}, {{"QUILLMARK_QUIT_WHEN_IDLE", "1"}});
        QVERIFY(start.waitForFinished(30000));
        qunsetenv("TMPDIR");
        const QString err = QString::fromLocal8Bit(start.readAllStandardError());
        const QString expected =
            "Quillmark cannot use its hand-over socket: " + QString(said).replace("%1", socket).replace("%2", folder) +
            ". It starts on its own; a later start will not hand its file to this window.";
        QVERIFY2(err.contains(expected), qPrintable(err));
        QCOMPARE(start.exitCode(), 0);
        QCOMPARE(start.readAllStandardOutput(), QByteArray("idle\n"));  // its own window came up
    }

    // A folder of the user's own that others could use is made private and used.
    void anOpenFolderOfTheUsersIsMadePrivate() {
        QTemporaryDir temp;
        const QString folder = temp.path() + "/quillmark-" + QString::number(::getuid());
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        std::string problem;
        const QString name = qm_gui::InstanceSocketName("/logs/", &problem);
        qunsetenv("TMPDIR");
        QCOMPARE(QString::fromStdString(problem), QString());
        QVERIFY2(name.startsWith(folder + "/quillmark-"), qPrintable(name));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    // A thousand connections that say nothing: the socket stays, and the next start still hands over
    // (the oldest idle connection makes room) instead of becoming a second program.
    void aFloodOfIdleConnections() {
        RuntimeFolder runtime;
        ProgramCopy program;
        qm_gui::SingleInstance running;
        QCOMPARE(running.Claim(program.socketName(), ""), qm_gui::SingleInstance::Outcome::First);
        running.Listen();
        QSignalSpy spy(&running, &qm_gui::SingleInstance::FileHandedOver);

        std::vector<int> idle;
        std::atomic<bool> done{false};
        std::thread flood([&] {
            for (int i = 0; i < 1000; ++i) {
                const int fd = Connect(program.socketName());
                if (fd >= 0) idle.push_back(fd);
            }
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        flood.join();
        QCOMPARE(int(idle.size()), 1000);
        QCoreApplication::processEvents();
        QVERIFY(QFileInfo::exists(program.socketName()));

        QTemporaryDir work;
        QVERIFY(QFile(work.filePath("clip.avi")).open(QIODevice::WriteOnly));
        QProcess second;
        second.setWorkingDirectory(work.path());
        program.start(second, {"clip.avi"});
        QVERIFY(spy.wait(20000));
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(QString::fromStdString(spy.first().first().value<std::string>()), work.filePath("clip.avi"));
        // Every idle connection has been closed: none is held open for long.
        QTest::qWait(qm_gui::SingleInstance::kConnectionMs + 500);
        int open = 0;
        for (const int fd : idle) {
            char c;
            if (::recv(fd, &c, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN) ++open;
            ::close(fd);
        }
        QCOMPARE(open, 0);
        QVERIFY(QFileInfo::exists(program.socketName()));
    }

    // What a connection sends decides whether it is a start's message: the tag, a path's length at
    // most, and nothing more; a stranger who stops half-way is closed after a while.
    void whatIsTakenForAStart_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        const std::string longest(qm::kHandOverMaxPath, 'a');
        auto message = [](const std::string& file) { return QByteArray::fromStdString(qm::HandOverMessage(file)); };
        QTest::newRow("a path of the longest length") << message(longest) << true;
        QTest::newRow("one byte longer") << message(longest + "a") << false;
        QTest::newRow("100 MiB announced") << message("x").left(4) + QByteArray("\x06\x40\x00\x00", 4) + "abc" << false;
        QTest::newRow("another tag") << "QMH2" + message("clip.avi").mid(4) << false;
        QTest::newRow("a stranger's text") << QByteArray("GET / HTTP/1.0\r\n\r\n") << false;
        QTest::newRow("two messages at once") << message("a.avi") + message("b.avi") << false;
        QTest::newRow("half a message") << message("clip.avi").left(11) << false;
    }
    void whatIsTakenForAStart() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        RuntimeFolder runtime;
        const QString path = runtime.dir.path() + "/socket";
        qm_gui::SingleInstance running;
        QCOMPARE(running.Claim(path, ""), qm_gui::SingleInstance::Outcome::First);
        running.Listen();
        QSignalSpy spy(&running, &qm_gui::SingleInstance::FileHandedOver);
        const int fd = Connect(path);
        QVERIFY(fd >= 0);
        QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), ssize_t(bytes.size()));
        QElapsedTimer t;
        t.start();
        const QByteArray answer = WaitForClose(fd, qm_gui::SingleInstance::kConnectionMs + 3000);
        ::close(fd);
        QCOMPARE(answer, taken ? QByteArray("k<closed>") : QByteArray("<closed>"));
        QCOMPARE(spy.count(), taken ? 1 : 0);
        QVERIFY(t.elapsed() < qm_gui::SingleInstance::kConnectionMs + 2000);
        QVERIFY(QFileInfo::exists(path));
    }

    // A program of another user that reaches the socket gets nothing taken.
    void anotherUsersStartIsNotTaken() {
        if (::geteuid() != 0) QSKIP("another user is simulated by the superuser's setresuid");
        QTemporaryDir open;  // a folder the other user may enter, unlike the programs' own
        ::chmod(QFile::encodeName(open.path()).constData(), 0777);
        const QString path = open.path() + "/socket";
        qm_gui::SingleInstance running;
        QCOMPARE(running.Claim(path, ""), qm_gui::SingleInstance::Outcome::First);
        ::chmod(QFile::encodeName(path).constData(), 0777);
        running.Listen();
        QSignalSpy spy(&running, &qm_gui::SingleInstance::FileHandedOver);
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        const pid_t child = AsNobody([&] {
            const int fd = Connect(path);
            const std::string message = qm::HandOverMessage("/tmp/clip.avi");
            char answer = 0;
            const bool sent =
                fd >= 0 && ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == ssize_t(message.size());
            const char result = !sent ? 'n' : ::recv(fd, &answer, 1, 0) == 1 ? answer : 'c';
            (void)!::write(fds[1], &result, 1);
        });
        ::close(fds[1]);
        char result = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) break;
        }
        QCOMPARE(::read(fds[0], &result, 1), ssize_t(1));
        ::close(fds[0]);
        ::waitpid(child, nullptr, 0);
        QCOMPARE(result, 'c');  // closed without an answer
        QCOMPARE(spy.count(), 0);
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
