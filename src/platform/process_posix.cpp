#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace qm::proc {

namespace {

std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

int SignalOf(Stop how) { return how == Stop::Ask ? SIGTERM : SIGKILL; }

volatile sig_atomic_t g_interrupt = 0;
volatile sig_atomic_t g_childGroup = 0;  // the group RunAndWait waits for, or 0

void OnInterrupt(int sig) {
    if (g_interrupt == 0) g_interrupt = sig;
    if (g_childGroup > 0) kill(-static_cast<pid_t>(g_childGroup), sig);
}

// Starts argv; the descriptors are set up in the child only. Returns the pid or -errno.
pid_t Start(const std::vector<std::string>& argv, const std::vector<ChildFd>& fds, bool ownGroup = false) {
    if (argv.empty() || argv[0].empty()) return -ENOENT;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const ChildFd& f : fds) posix_spawn_file_actions_adddup2(&actions, f.fd, f.handle);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    // SIGPIPE too: we ignore it, our programs must not inherit that.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGTTOU, SIGPIPE}) sigaddset(&defaults, sig);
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
    return rc == 0 ? pid : -rc;
}

// Hands the terminal's foreground to `group`; true when it did. Only when we hold it ourselves.
bool GiveTerminal(pid_t group) {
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
    sigprocmask(SIG_BLOCK, &ttou, &saved);
    tcsetpgrp(0, getpgrp());
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    return ExitCodeOf(status);
}

}  // namespace

int ExitCodeOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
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

void InterruptAs(int sig) {
    if (g_interrupt == 0) g_interrupt = sig;
}

namespace {

// Moves what a copied output's pipe holds now into its file; false once the pipe is closed.
bool Pump(int pipeEnd, CopiedOutput& copy) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(pipeEnd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0) return false;
        if (copy.error == 0) copy.error = WriteAll(copy.file, std::string(buffer, static_cast<size_t>(n)));
    }
}

using Clock = std::chrono::steady_clock;

bool IsStopSignal(int sig) { return sig == SIGTERM || sig == SIGINT || sig == SIGHUP; }

// One program's run from its start to its end: the pipes of its copied outputs, the watched
// descriptors and the signals that stop it.
class ProgramRun {
public:
    explicit ProgramRun(RunWatch* watch) : watch_(watch) {}

    // A copied output reaches the program as the write end of a pipe in place of its file.
    std::vector<ChildFd> PipeCopies(std::vector<ChildFd> childFds) {
        if (!watch_) return childFds;
        for (CopiedOutput& copy : watch_->copies) {
            int p[2];
            if (pipe2(p, O_CLOEXEC) != 0) {
                pipeEnds_.push_back(-1);
                continue;
            }
            fcntl(p[0], F_SETFL, fcntl(p[0], F_GETFL) | O_NONBLOCK);
            for (ChildFd& f : childFds)
                if (f.handle == copy.handle) f.fd = p[1];
            pipeEnds_.push_back(p[0]);
            writeEnds_.push_back(p[1]);
        }
        return childFds;
    }

    // Once the program is started (or could not be), only it holds the write ends.
    void CloseWriteEnds() {
        for (int& w : writeEnds_) CloseFd(w);
    }
    void CloseReadEnds() {
        for (int& r : pipeEnds_) CloseFd(r);
    }

    // While waiting, the stop signals and SIGCHLD are blocked and taken through a signal descriptor,
    // so that a signal that comes at any moment is seen beside the watched descriptors, and the grace
    // before the kill can be timed. A SIGCHLD that came before the block is covered by the WNOHANG
    // check.
    void BlockSignals(pid_t pid) {
        pid_ = pid;
        sigemptyset(&waitSet_);
        for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&waitSet_, sig);
        sigprocmask(SIG_BLOCK, &waitSet_, &saved_);
        signals_ = signalfd(-1, &waitSet_, SFD_NONBLOCK | SFD_CLOEXEC);
    }

    // Returns the program's wait status.
    int WaitForEnd() {
        // A signal that came while the program was being started has not reached it yet.
        if (g_interrupt != 0) StopProgram(g_interrupt);
        watching_ = watch_ && watch_->onReady && !watch_->fds.empty();
        int status = 0;
        for (;;) {
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_ || (r < 0 && errno != EINTR)) {
                if (r < 0) status = 1 << 8;
                return status;
            }
            int timeoutMs = -1;
            if (deadline_) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
                if (left <= 0) {
                    StopGroup(pid_, Stop::Force);
                    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
                    return status;
                }
                timeoutMs = static_cast<int>(left) + 1;
            }
            // Without a signal descriptor the signals are looked for at short intervals.
            if (signals_ < 0) timeoutMs = timeoutMs < 0 ? 20 : std::min(timeoutMs, 20);
            PollOnce(timeoutMs);
        }
    }

    // What the program wrote last; what its group writes from now on finds no reader.
    void DrainCopies() {
        for (size_t i = 0; i < pipeEnds_.size(); ++i) {
            if (pipeEnds_[i] >= 0) Pump(pipeEnds_[i], watch_->copies[i]);
            CloseFd(pipeEnds_[i]);
        }
    }

    // What the program started in its group goes too: the rest of the grace, then it is killed.
    void EndStoppedGroup() {
        if (g_interrupt == 0) return;
        if (!deadline_) deadline_ = Clock::now() + std::chrono::milliseconds(kToolStopGraceMs);
        while (kill(-pid_, 0) == 0 && Clock::now() < *deadline_) usleep(20 * 1000);
        StopGroup(pid_, Stop::Force);
    }

    // Signals still pending in the blocked set (a SIGCHLD, a stop that came as the program ended) are
    // taken now: a stop was already seen by its handler's flag, or is seen here.
    void UnblockSignals() {
        if (signals_ >= 0) close(signals_);
        const timespec now{0, 0};
        siginfo_t info;
        for (int sig; (sig = sigtimedwait(&waitSet_, &info, &now)) > 0;)
            if (IsStopSignal(sig) && g_interrupt == 0) g_interrupt = sig;
        sigprocmask(SIG_SETMASK, &saved_, nullptr);
    }

private:
    void StopProgram(int sig) {
        if (g_interrupt == 0) g_interrupt = sig;
        kill(-pid_, sig);
        if (!deadline_) deadline_ = Clock::now() + std::chrono::milliseconds(kToolStopGraceMs);
    }

    // One wait for a signal, a copied output or a watched descriptor, and what came.
    void PollOnce(int timeoutMs) {
        std::vector<pollfd> polled;
        if (signals_ >= 0) polled.push_back({signals_, POLLIN, 0});
        const size_t firstPipe = polled.size();
        for (int end : pipeEnds_) polled.push_back({end, POLLIN, 0});  // -1 is passed over by poll
        const size_t firstWatch = polled.size();
        if (watching_)
            for (const RunWatch::Fd& w : watch_->fds) polled.push_back({w.fd, w.events, 0});
        if (poll(polled.data(), polled.size(), timeoutMs) < 0 && errno != EINTR) usleep(20 * 1000);

        TakeSignals();
        for (size_t i = 0; i < pipeEnds_.size(); ++i) {
            if (pipeEnds_[i] < 0 || polled[firstPipe + i].revents == 0) continue;
            if (!Pump(pipeEnds_[i], watch_->copies[i])) CloseFd(pipeEnds_[i]);
        }
        if (watching_) AskTheWatch(polled, firstWatch);
    }

    void TakeSignals() {
        if (signals_ >= 0) {
            signalfd_siginfo info;
            while (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                const int sig = static_cast<int>(info.ssi_signo);
                if (IsStopSignal(sig)) StopProgram(sig);
            }
        } else {
            const timespec now{0, 0};
            siginfo_t info;
            for (int sig; (sig = sigtimedwait(&waitSet_, &info, &now)) > 0;)
                if (IsStopSignal(sig)) StopProgram(sig);
        }
    }

    void AskTheWatch(const std::vector<pollfd>& polled, size_t firstWatch) {
        for (size_t i = 0; i < watch_->fds.size(); ++i) {
            const short revents = polled[firstWatch + i].revents;
            if (revents == 0 || !watch_->onReady(watch_->fds[i].fd, revents)) continue;
            watching_ = false;
            StopProgram(SIGTERM);
            return;
        }
    }

    RunWatch* watch_;
    bool watching_ = false;
    pid_t pid_ = -1;
    std::vector<int> pipeEnds_;  // read ends, one per copy, -1 once closed
    std::vector<int> writeEnds_;
    sigset_t waitSet_{};
    sigset_t saved_{};
    int signals_ = -1;
    std::optional<Clock::time_point> deadline_;  // when the group is killed, once a stop came
};

// Ctrl-C at the terminal reached only the program: it stops the batch as it would have when it
// reached us.
void TakeTerminalBackAfter(int status) {
    TakeTerminalBack();
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT) && g_interrupt == 0)
        g_interrupt = WTERMSIG(status);
}

}  // namespace

RunOutcome RunAndWait(const std::vector<std::string>& argv, const std::vector<ChildFd>& fds,
                      const std::function<void(int pid)>& onStarted, RunWatch* watch) {
    RunOutcome outcome;
    ProgramRun run(watch);
    const pid_t pid = Start(argv, run.PipeCopies(fds), true);
    run.CloseWriteEnds();
    if (pid < 0) {
        run.CloseReadEnds();
        outcome.error = -pid;
        return outcome;
    }
    outcome.started = true;
    run.BlockSignals(pid);
    g_childGroup = pid;
    const bool terminal = GiveTerminal(pid);
    if (onStarted) onStarted(pid);

    const int status = run.WaitForEnd();
    run.DrainCopies();
    g_childGroup = 0;
    if (terminal) TakeTerminalBackAfter(status);
    run.EndStoppedGroup();
    run.UnblockSignals();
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
    pid_t pid = Start(argv, fds);
    close(pipeFds[1]);
    if (devNull >= 0) close(devNull);
    if (pid < 0) {
        close(pipeFds[0]);
        outcome.error = -pid;
        return outcome;
    }
    char buffer[4096];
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
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindOnPath(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsProgramFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = dirs.find(':', start);
        // An empty entry means the current folder.
        std::string_view entry =
            std::string_view(dirs).substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate(entry.empty() ? std::string_view(".") : entry);
        candidate += '/';
        candidate += name;
        if (IsProgramFile(candidate)) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

int WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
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
    if (group > 0) kill(-static_cast<pid_t>(group), SignalOf(how));
}

void StopProcess(int pid, Stop how) {
    if (pid > 0) kill(static_cast<pid_t>(pid), SignalOf(how));
}

void HoldGroup(int group) {
    if (group > 0) kill(-static_cast<pid_t>(group), SIGSTOP);
}

void ContinueGroup(int group) {
    if (group > 0) kill(-static_cast<pid_t>(group), SIGCONT);
}

int OpenEventPipe(EventPipe& events) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    events.readEnd = fds[0];
    events.writeEnd = fds[1];
    return 0;
}

void KeepFdInOwnGroup(int fd) {
    fcntl(fd, F_SETFD, 0);
    setpgid(0, 0);
}

void OutputToFd(int fd) {
    dup2(fd, 1);
    dup2(fd, 2);
}

void EnlargePipe(int fd, int bytes) {
#if defined(F_SETPIPE_SZ)
    fcntl(fd, F_SETPIPE_SZ, bytes);
#else
    (void)fd;
    (void)bytes;
#endif
}

ReadState ReadUpTo(int fd, std::string& into, size_t max) {
    char buffer[65536];
    for (size_t got = 0; got < max;) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, max - got));
        if (n > 0) {
            into.append(buffer, size_t(n));
            got += size_t(n);
        } else if (n == 0) {
            return ReadState::Closed;
        } else if (errno != EINTR) {
            return ReadState::Drained;
        }
    }
    return ReadState::More;
}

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
    fd = -1;
}

}  // namespace qm::proc
