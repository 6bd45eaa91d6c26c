/*
 * Runs programs and waits for them, passes stop signals on, and wraps the descriptor, pipe and
 * file calls around that. RunAndWait and Capture both start their program through Start, but only
 * RunAndWait gives it a process group, the terminal and a timed stop. The two share their state
 * with the signal handler through g_interrupt and g_childGroup. InstallInterruptForwarding has to
 * come before the first run for a stop between runs to be recorded. g_interrupt is not reset here,
 * so after a stop any further RunAndWait stops its program at once.
 */
#include "platform/cmd/cmd_process.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace qm::cmd {

namespace {

// The pointers lead into argv's own strings, so argv must outlive the result and stay unchanged.
// The null at the end is what marks the end of the list for posix_spawn.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

int SignalOf(Stop how) { return how == Stop::Ask ? SIGTERM : SIGKILL; }

// Written by the signal handler and read by normal code, hence volatile sig_atomic_t.
volatile sig_atomic_t g_interrupt = 0;
volatile sig_atomic_t g_childGroup = 0;  // the group RunAndWait waits for, or 0

void OnInterrupt(int sig) {
    // Keeps the first signal, which decides what InterruptSignal reports; later ones are still
    // passed on.
    if (g_interrupt == 0) g_interrupt = sig;
    // A negative id addresses the whole group. The check matters because an id of 0 would signal
    // our own group.
    if (g_childGroup > 0) kill(-static_cast<pid_t>(g_childGroup), sig);
}

// Starts argv; the descriptors are set up in the child only. Returns the pid or -errno.
pid_t Start(const std::vector<std::string>& argv, const std::vector<ChildFd>& fds, bool ownGroup = false) {
    if (argv.empty() || argv[0].empty()) return -ENOENT;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 stay open across exec, while originals opened with O_CLOEXEC close
    // there.
    for (const ChildFd& f : fds) posix_spawn_file_actions_adddup2(&actions, f.fd, f.handle);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Ignored and blocked signals are inherited across exec. Resetting both lets the program be
    // stopped whatever state we are in.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means a new group whose id is the child's pid; this is why the pid can later be
        // used as a group id.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGTTOU}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    std::vector<char*> args = ArgvOf(argv);
    pid_t pid = -1;
    int rc = argv[0].find('/') != std::string::npos
                 ? posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ)
                 : posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno; negated, it cannot be
    // confused with a pid.
    return rc == 0 ? pid : -rc;
}

// Hands the terminal's foreground to `group`; true when it did. Only when we hold it ourselves.
bool GiveTerminal(pid_t group) {
    // From the background, taking the terminal would pull it away from the job that holds it.
    if (!isatty(0) || tcgetpgrp(0) != getpgrp()) return false;
    sigset_t ttou, saved;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &saved);
    const bool given = tcsetpgrp(0, group) == 0;
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return given;
}

void TakeTerminalBack() {
    sigset_t ttou, saved;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    // At this point we are a background group, and tcsetpgrp would raise SIGTTOU, which stops the
    // process by default. With the signal blocked the call goes through.
    sigprocmask(SIG_BLOCK, &ttou, &saved);
    tcsetpgrp(0, getpgrp());
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // The forwarding handlers are installed without restart, so a signal can break the wait
        // while the child still runs.
        if (errno != EINTR) return 1;
    }
    return ExitCodeOf(status);
}

}  // namespace

int ExitCodeOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // SIGTERM (15) gives 143, SIGKILL (9) gives 137.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return 1;
}

void InstallInterruptForwarding() {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a wait or a read comes back so the caller can stop
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int InterruptSignal() { return g_interrupt; }

RunOutcome RunAndWait(const std::vector<std::string>& argv, const std::vector<ChildFd>& fds,
                      const std::function<void(int pid)>& onStarted) {
    RunOutcome outcome;
    pid_t pid = Start(argv, fds, true);
    if (pid < 0) {
        outcome.error = -pid;
        return outcome;
    }
    outcome.started = true;
    // While waiting, the stop signals and SIGCHLD are taken with sigtimedwait, so that a signal that
    // comes at any moment is seen and the grace before the kill can be timed. A SIGCHLD that came
    // before the block is covered by the WNOHANG check.
    sigset_t waitSet, saved;
    sigemptyset(&waitSet);
    for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&waitSet, sig);
    sigprocmask(SIG_BLOCK, &waitSet, &saved);
    g_childGroup = pid;
    const bool terminal = GiveTerminal(pid);
    // The stop signals are already blocked here, so one that comes during the callback stays
    // pending until the loop below takes it.
    if (onStarted) onStarted(pid);

    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;  // when the group is killed, once a stop came
    auto stop = [&](int sig) {
        if (g_interrupt == 0) g_interrupt = sig;
        kill(-pid, sig);
        // Set by the first stop only: further signals reach the program but do not lengthen its
        // grace.
        if (!deadline) deadline = Clock::now() + std::chrono::milliseconds(kStopGraceMs);
    };
    // A signal that came while the program was being started has not reached it yet.
    if (g_interrupt != 0) stop(g_interrupt);
    int status = 0;
    bool ended = false;
    while (!ended) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            // Waiting failed and there is no real status; 1 << 8 is the wait status of an exit
            // with code 1, which ExitCodeOf turns back into 1.
            if (r < 0) status = 1 << 8;
            ended = true;
            break;
        }
        siginfo_t info;
        int sig;
        if (deadline) {
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                // The grace is over. SIGKILL cannot be caught or ignored, so the wait that follows
                // may block.
                StopGroup(pid, Stop::Force);
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            // tv_nsec must stay below one second: 1500000000 ns becomes 1 s and 500000000 ns.
            const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            sig = sigtimedwait(&waitSet, &info, &timeout);
        } else {
            sig = sigwaitinfo(&waitSet, &info);
        }
        // SIGCHLD and a timeout (-1) fall through: the next round's waitpid or deadline check
        // deals with them.
        if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP) stop(sig);
    }
    // The program has been waited for, so the handler must not signal this group any more.
    g_childGroup = 0;
    if (terminal) {
        TakeTerminalBack();
        // Ctrl-C at the terminal reached only the program: it stops the batch as it would have
        // when it reached us.
        if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT) && g_interrupt == 0)
            g_interrupt = WTERMSIG(status);
    }
    // What the program started in its group goes too: the rest of the grace, then it is killed.
    if (g_interrupt != 0) {
        // No deadline exists yet when the stop was noticed only through the program's own end, as
        // with Ctrl-C at the terminal.
        if (!deadline) deadline = Clock::now() + std::chrono::milliseconds(kStopGraceMs);
        while (kill(-pid, 0) == 0 && Clock::now() < *deadline) usleep(20 * 1000);
        // Signal 0 above sends nothing and only tells whether the group still has a member, so the
        // loop ends early once it is empty.
        StopGroup(pid, Stop::Force);
    }
    // Restored last: a stop that came after the loop is delivered now, and the handler only
    // records it, as g_childGroup is 0.
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    outcome.exitCode = ExitCodeOf(status);
    return outcome;
}

RunOutcome Capture(const std::vector<std::string>& argv, std::string& out) {
    RunOutcome outcome;
    out.clear();
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        outcome.error = errno;
        return outcome;
    }
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<ChildFd> fds{{1, pipeFds[1]}};
    if (devNull >= 0) fds.push_back({2, devNull});
    // The child stays in our process group, and g_childGroup is not set for it.
    pid_t pid = Start(argv, fds);
    // Our copy of the write end must go before reading; while it is open, read would never report
    // the end of the output.
    close(pipeFds[1]);
    if (devNull >= 0) close(devNull);
    if (pid < 0) {
        close(pipeFds[0]);
        outcome.error = -pid;
        return outcome;
    }
    char buffer[4096];
    // Reads to the end before waiting. The other way round, a program that fills the pipe would
    // block on its write while we wait for its exit. The end comes once everyone holding the write
    // end has closed it, including programs the child started.
    for (;;) {
        ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) out.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(pipeFds[0]);
    outcome.started = true;
    outcome.exitCode = Wait(pid);
    return outcome;
}

bool IsProgramFile(const std::string& path) {
    struct stat st {};
    // A folder can carry the execute bit too, so the file type is checked as well.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindOnPath(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsProgramFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    // The default applies only when PATH is unset; a PATH set to empty text is a single empty
    // entry. With "/a::/b" the name x is tried as /a/x, ./x and /b/x, and the first program file
    // wins.
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = dirs.find(':', start);
        // An empty entry means the current folder.
        std::string_view entry = std::string_view(dirs).substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate(entry.empty() ? std::string_view(".") : entry);
        candidate += '/';
        candidate += name;
        if (IsProgramFile(candidate)) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from where it ended. On an
        // error other than an interruption the rest is dropped without a report.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

int ReadWholeFile(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buffer[65536];
    int err = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // Saved before close, which may change errno. What was read up to here stays in text.
            err = errno;
            break;
        }
    }
    close(fd);
    return err;
}

std::string CurrentDir() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

void StopGroup(int group, Stop how) {
    // An id of 0 would turn into a signal to our own group.
    if (group > 0) kill(-static_cast<pid_t>(group), SignalOf(how));
}

void StopProcess(int pid, Stop how) {
    // kill treats 0 as our own group and -1 as every process we may signal, so neither may get
    // through.
    if (pid > 0) kill(static_cast<pid_t>(pid), SignalOf(how));
}

int OpenEventPipe(EventPipe& events) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    // Only the read end stops blocking; the writer's end has flags of its own and still waits when
    // the pipe is full.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    events.readEnd = fds[0];
    events.writeEnd = fds[1];
    return 0;
}

void KeepFdInOwnGroup(int fd) {
    // Clears the close-on-exec flag that OpenEventPipe set.
    fcntl(fd, F_SETFD, 0);
    setpgid(0, 0);
}

// Counts on a non-blocking fd: on a blocking one it would wait for the writer to close. Data may
// have been appended even when it returns false.
bool ReadAvailable(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) into.append(buffer, size_t(n));
        else if (n == 0) return false;
        else if (errno != EINTR) return true;  // nothing more for now
    }
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    // Marking it closed makes a second call harmless; the number may by then belong to another
    // open file.
    fd = -1;
}

}  // namespace qm::cmd
