// The run lock: held by a live run it blocks, dropped by the system with its holder, and a file whose
// process id now belongs to another process is no lock. On a file system without locks the holder's
// id and start time decide (a process of another user answers EPERM and still lives).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "../core/temp_folder.h"
#include "platform/run_lock.h"

namespace {

class RunLockTest : public qmtest::TempFolderTest {};

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(RunLockTest, HeldBlocksReleasedGoes) {
    const std::string path = (dir_ / ".quillmark-run.lock").string();
    qm::RunLock mine;
    ASSERT_TRUE(qm::TakeRunLock(path, mine).taken);
    EXPECT_GE(mine.fd, 0);
    EXPECT_EQ(Read(path), qm::RunLockText(::getpid(), qm::ProcessStartTime(::getpid())));

    // Another process (a child: its own open file) finds it held and is told by whom.
    const pid_t child = ::fork();
    if (child == 0) {
        qm::RunLock other;
        const qm::RunLockResult r = qm::TakeRunLock(path, other);
        ::_exit(!r.taken && r.holder == ::getppid() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    qm::ReleaseRunLock(mine);
    EXPECT_EQ(mine.fd, -1);
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST_F(RunLockTest, DiesWithItsHolderWhateverItsFileSays) {
    const std::string path = (dir_ / ".quillmark-run.lock").string();
    // A run that was killed: its lock file stays, naming a process id that a live process (here: this
    // test) has now. The lock is not held, so it is taken over.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        qm::RunLock l;
        const bool taken = qm::TakeRunLock(path, l).taken;
        [[maybe_unused]] const ssize_t n = ::write(ready[1], taken ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    qm::RunLock mine;
    EXPECT_FALSE(qm::TakeRunLock(path, mine).taken);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    {
        std::ofstream out(path);
        out << qm::RunLockText(::getppid(), qm::ProcessStartTime(::getppid()));  // a live process's id
    }
    ASSERT_TRUE(qm::TakeRunLock(path, mine).taken);
    EXPECT_EQ(Read(path), qm::RunLockText(::getpid(), qm::ProcessStartTime(::getpid())));
    qm::ReleaseRunLock(mine);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(RunLock, RecordedHolderWithoutLocks) {
    auto answers = [](int error) { return [error](long) { return error; }; };
    auto startedAt = [](long long t) { return [t](long) { return t; }; };
    const struct {
        const char* text;
        int probe;
        long long started;
        bool lives;
    } cases[] = {
        {"4242 1000\n", 0, 1000, true},
        {"4242 1000\n", EPERM, 1000, true},   // another user's process, the holder
        {"4242 1000\n", EPERM, 2000, false},  // another user's process that came later with its id
        {"4242 1000\n", 0, 2000, false},
        {"4242 1000\n", ESRCH, 1000, false},
        {"4242 1000\n", EPERM, -1, true},  // its start time unknown: it may be the holder
        {"4242\n", 0, 2000, true},         // an older lock: the id alone
        {"", 0, 1000, false},
        {"garbage", 0, 1000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::RecordedHolderLives(c.text, answers(c.probe), startedAt(c.started)), c.lives)
            << c.text << " " << c.probe << " " << c.started;
    EXPECT_GT(qm::ProcessStartTime(::getpid()), 0);
    EXPECT_EQ(qm::ProcessStartTime(-5), -1);
}

}  // namespace
