#include "platform/shell_posix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/batch/batch_parse.h"
#include "core/run/stop_grace.h"
#include "platform/process.h"

extern char** environ;

namespace qm {

namespace {

bool IsBatchFile(const std::string& path) {
    return path.size() >= 4 && cmd::EqualsNoCase(std::string_view(path).substr(path.size() - 4), ".bat");
}

// "/x/logs" + "/y/encode.bat" -> "/x/logs/encode.log".
std::string LogFileFor(const std::string& logDir, const std::string& batchPath) {
    std::string name = batchPath.substr(batchPath.find_last_of('/') + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    std::string dir = logDir.empty() ? std::string(".") : logDir;
    if (dir.back() != '/') dir.push_back('/');
    return dir + name + ".log";
}

int OpenLog(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd >= 0 ? fd : open("/dev/null", O_WRONLY | O_CLOEXEC);
}

// Starts argv in a session of its own and forgets it: the middle child exits at once and is reaped
// here, so the program neither waits for the grandchild nor leaves a zombie behind. logFd, when
// given, receives standard output and error; standard input is the null device.
void StartDetached(const std::vector<std::string>& argv, int logFd) {
    if (argv.empty()) return;
    std::string program = proc::FindOnPath(argv[0]);
    if (program.empty()) return;
    // Everything the children use is prepared before fork: after it only async-signal-safe calls.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);

    pid_t middle = fork();
    if (middle < 0) {
        if (devNull >= 0) close(devNull);
        return;
    }
    if (middle == 0) {
        setsid();
        pid_t child = fork();
        if (child != 0) _exit(0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (devNull >= 0) dup2(devNull, 0);
        if (logFd >= 0) {
            dup2(logFd, 1);
            dup2(logFd, 2);
        }
        close_range(3, ~0U, 0);
        execve(program.c_str(), args.data(), environ);
        _exit(127);
    }
    int status;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    if (devNull >= 0) close(devNull);
}

// How long a stopped scan is given to end on its own before it is killed. The interpreter kills a tool
// that ignores the stop a grace after passing it on (the tool runs in a group of its own, which the
// kill of the interpreter's group does not reach), so this is longer.
constexpr int kScanStopGraceMs = kToolStopGraceMs + 1000;

// Polls until pid has ended or timeoutMs have passed; true when it ended. With reap false an ended
// child stays a zombie (waited for later), so its id stays taken.
bool WaitForEnd(pid_t pid, int timeoutMs, bool reap) {
    for (int waited = 0;; waited += 10) {
        siginfo_t info{};
        const int options = WEXITED | WNOHANG | (reap ? 0 : WNOWAIT);
        const int r = waitid(P_PID, static_cast<id_t>(pid), &info, options);
        if (r == 0 && info.si_pid == pid) return true;
        if (r < 0 && errno != EINTR) return true;  // no such child: nothing left to wait for
        if (waited >= timeoutMs) return false;
        usleep(10 * 1000);
    }
}

class PosixShell : public Shell {
public:
    explicit PosixShell(PosixShellConfig config) : config_(std::move(config)) {}

    void Open(const std::string& path) override {
        if (IsBatchFile(path)) {
            RunBatch(path);
        } else if (proc::IsProgramFile(path)) {
            StartDetached({path}, -1);
        } else {
            OpenWithOpener(path);
        }
    }

    bool RunBatchAndWait(const std::string& path, int timeoutMs) override {
        int logFd = OpenLog(LogFileFor(config_.logDir, path));
        int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (devNull >= 0) posix_spawn_file_actions_adddup2(&actions, devNull, 0);
        if (logFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, logFd, 1);
            posix_spawn_file_actions_adddup2(&actions, logFd, 2);
        }
        // A process group of its own, so the interpreter and every tool it started can be stopped together.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        std::string program = config_.interpreterPath;
        std::string batch = path;
        char* args[] = {program.data(), batch.data(), nullptr};
        pid_t pid = -1;
        int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, args, environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        if (logFd >= 0) close(logFd);
        if (devNull >= 0) close(devNull);
        if (rc != 0) return false;

        if (WaitForEnd(pid, timeoutMs, true)) return true;
        // Still running: whatever it writes later would come too late to be read, and would meet the
        // next scan's files. Stop the whole group, asking first and then forcing. The interpreter is
        // only reaped at the end, so its id (the group's) cannot be reused before the last signal.
        proc::StopGroup(pid, proc::Stop::Ask);
        WaitForEnd(pid, kScanStopGraceMs, false);
        proc::StopGroup(pid, proc::Stop::Force);
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return false;
    }

    void OpenUrl(const std::string& url) override { OpenWithOpener(url); }

private:
    void RunBatch(const std::string& path) {
        if (config_.hasDisplay) {
            for (const std::vector<std::string>& terminal : config_.terminals) {
                if (terminal.empty() || proc::FindOnPath(terminal[0]).empty()) continue;
                std::vector<std::string> argv = terminal;
                argv.insert(argv.end(), {config_.interpreterPath, "--cd", proc::CurrentDir(), path});
                StartDetached(argv, -1);
                return;
            }
        }
        int logFd = OpenLog(LogFileFor(config_.logDir, path));
        StartDetached({config_.interpreterPath, path}, logFd);
        if (logFd >= 0) close(logFd);
    }

    void OpenWithOpener(const std::string& target) {
        std::vector<std::string> argv = config_.opener;
        argv.push_back(target);
        StartDetached(argv, -1);
    }

    PosixShellConfig config_;
};

}  // namespace

std::vector<std::vector<std::string>> PosixShellConfig::DefaultTerminals() {
    return {
        {"x-terminal-emulator", "-e"},  // the desktop's chosen terminal on Debian-like systems
        {"gnome-terminal", "--"},
        {"konsole", "-e"},
        {"xfce4-terminal", "-x"},
        {"mate-terminal", "-x"},
        {"alacritty", "-e"},
        {"kitty"},
        {"foot"},
        {"xterm", "-e"},
    };
}

std::unique_ptr<Shell> MakePosixShell(PosixShellConfig config) {
    return std::make_unique<PosixShell>(std::move(config));
}

std::unique_ptr<Shell> MakePlatformShell(const std::string& interpreterPath, const std::string& logDir) {
    PosixShellConfig config;
    config.interpreterPath = interpreterPath;
    config.logDir = logDir;
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    config.hasDisplay = set("DISPLAY") || set("WAYLAND_DISPLAY");
    return MakePosixShell(std::move(config));
}

}  // namespace qm
