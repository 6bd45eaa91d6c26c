/*
 * Starts external programs with posix_spawnp, handles what they print and turns their wait status
 * into one exit code. RunCapture and RunFiltered get the child's stdout through SpawnWithPipe and
 * reap the child once the reading is over; RunWatched leaves the standard streams alone and reads
 * a separate report pipe, whose number travels in the child's environment. End of file comes only
 * when the last write end is closed, so the parent has to close its own copy before it reads.
 * g_child is the one piece of state shared with the signal handler PassOn.
 */
#include "tools/mencoder/spawn.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qm::mencoder_wrap {
namespace {

// The pointers borrow the strings' own buffers, so argv must outlive the result and stay
// unchanged. The closing null is what posix_spawnp stops at; an empty list gives just that null.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> ptrs;
    ptrs.reserve(argv.size() + 1);
    for (const auto& a : argv) ptrs.push_back(const_cast<char*>(a.c_str()));
    ptrs.push_back(nullptr);
    return ptrs;
}

// Folds a wait status into one number the way shells do: exit(3) gives 3, death by SIGKILL (9)
// gives 128 + 9 = 137.
int ExitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal that interrupts the wait is no failure. Giving up there would leave the child
        // unreaped.
        if (errno != EINTR) return -1;
    }
    return status;
}

// Spawns argv with its stdout on a new pipe; returns the read end, or -1.
int SpawnWithPipe(const std::vector<std::string>& argv, bool quiet, pid_t& pid) {
    if (argv.empty()) return -1;
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child. The dup2 below makes a copy on stdout
    // without that flag, so stdout is the child's only hold on the pipe.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    auto args = ArgvPointers(argv);
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With our write end still open, the callers' read loops would never see end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        // posix_spawnp returns its error instead of setting errno. It is stored after the closes,
        // which could overwrite it, because RunFiltered prints errno.
        errno = rc;
        return -1;
    }
    return fds[0];
}

// A single write may take only part of the data, so this goes on from where the last one stopped.
void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // the reader went away; the encoder still runs to its end
        }
        data += n;
        size -= size_t(n);
    }
}

pid_t g_child = 0;

void PassOn(int sig) {
    // The test matters: kill with pid 0 would signal our whole process group.
    if (g_child > 0) kill(g_child, sig);
}

// Our environment with the watch's two variables; a preload list already there is kept behind ours.
std::vector<std::string> WatchEnvironment(const std::string& library, int reportFd) {
    std::vector<std::string> env;
    std::string preload;
    for (char** e = environ; *e; ++e) {
        std::string var = *e;
        // rfind with position 0 is a prefix test, and 11 is the length of "LD_PRELOAD=". With
        // /a.so already set, the child gets "LD_PRELOAD=<library>:/a.so". An inherited
        // QM_WRITE_WATCH_FD is dropped, so only our number remains.
        if (var.rfind("LD_PRELOAD=", 0) == 0) preload = var.substr(11);
        else if (var.rfind("QM_WRITE_WATCH_FD=", 0) != 0) env.push_back(var);
    }
    env.push_back("LD_PRELOAD=" + library + (preload.empty() ? "" : ":" + preload));
    env.push_back("QM_WRITE_WATCH_FD=" + std::to_string(reportFd));
    return env;
}

}  // namespace

int RunCapture(const std::vector<std::string>& argv, int timeoutSeconds, std::string& output) {
    pid_t pid = 0;
    int fd = SpawnWithPipe(argv, true, pid);
    if (fd < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buf[4096];
    for (;;) {
        // The time left is worked out anew on each turn, so the limit holds for the whole reading
        // and not for each piece of output.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;  // timeout: the loop head kills it
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Output is appended; what the caller's string already held stays in front.
        output.append(buf, size_t(n));
    }
    close(fd);
    int status = WaitFor(pid);
    // -1 is kept for a program that did not start, so a failed wait becomes 1.
    return status < 0 ? 1 : ExitStatus(status);
}

int RunFiltered(const std::vector<std::string>& argv, const std::function<bool(const std::string&)>& keep) {
    pid_t pid = 0;
    int fd = SpawnWithPipe(argv, false, pid);
    if (fd < 0) {
        std::fprintf(stderr, "mencoder.exe: cannot run %s: %s\n", argv.empty() ? "" : argv[0].c_str(),
                     std::strerror(errno));
        return 127;
    }
    // Holds the start of a line whose newline has not arrived yet. After reading "a\nbc", "a" goes
    // to keep() and "bc" waits for the next read.
    std::string pending;
    char buf[8192];
    auto flushLine = [&](const std::string& line, bool ended) {
        if (!keep(line)) return;
        WriteAll(STDOUT_FILENO, line.data(), line.size());
        if (ended) WriteAll(STDOUT_FILENO, "\n", 1);
    };
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, size_t(n));
        size_t start = 0;
        for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
            flushLine(pending.substr(start, nl - start), true);
        pending.erase(0, start);
    }
    // A last line without a newline is filtered too, and is passed on without one.
    if (!pending.empty()) flushLine(pending, false);
    close(fd);
    int status = WaitFor(pid);
    return status < 0 ? 1 : ExitStatus(status);
}

int RunWatched(const std::vector<std::string>& argv, const std::string& watchLibrary,
               std::vector<FailedWrite>& failedWrites) {
    if (argv.empty()) return 127;
    // The report pipe's write end goes to the child; ours is closed after the start, so the read
    // ends when the child and everything it started are gone.
    int fds[2] = {-1, -1};
    int libraryFd = -1;
    std::string preload;
    if (!watchLibrary.empty() && access(watchLibrary.c_str(), R_OK) == 0 && pipe(fds) == 0) {
        // Only the read end is closed on exec. The write end must survive it, since the child
        // finds it by its number.
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        preload = watchLibrary;
        // The loader splits its preload list at blanks and colons: a folder name holding one is
        // handed over as an open descriptor of the library instead.
        if (preload.find_first_of(" :") != std::string::npos) {
            // Opened without close-on-exec, because the path /proc/self/fd/N is resolved inside
            // the child and needs the same descriptor there.
            libraryFd = open(watchLibrary.c_str(), O_RDONLY);
            preload = libraryFd >= 0 ? "/proc/self/fd/" + std::to_string(libraryFd) : std::string();
        }
        if (preload.empty()) {
            close(fds[0]);
            close(fds[1]);
            // From here on fds[1] >= 0 means the run is watched. Without a usable library the
            // program still runs, with our plain environment.
            fds[0] = fds[1] = -1;
        }
    }

    std::vector<std::string> env;
    if (fds[1] >= 0) env = WatchEnvironment(preload, fds[1]);
    auto envp = ArgvPointers(env);

    struct sigaction pass {};
    // No SA_RESTART is set, so a signal can break off the read and the wait below; both retry on
    // EINTR. In the child, exec puts handled signals back to their default action.
    pass.sa_handler = PassOn;
    sigemptyset(&pass.sa_mask);
    sigaction(SIGTERM, &pass, nullptr);
    sigaction(SIGHUP, &pass, nullptr);

    pid_t pid = 0;
    auto args = ArgvPointers(argv);
    int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), fds[1] >= 0 ? envp.data() : environ);
    if (fds[1] >= 0) close(fds[1]);
    if (libraryFd >= 0) close(libraryFd);
    if (rc != 0) {
        if (fds[0] >= 0) close(fds[0]);
        std::fprintf(stderr, "mencoder.exe: cannot run %s: %s\n", argv[0].c_str(), std::strerror(rc));
        return 127;
    }
    g_child = pid;

    if (fds[0] >= 0) {
        std::string text;
        char buf[4096];
        // The report is drained before the wait, so a child with much to report cannot block on a
        // full pipe while we wait for it.
        for (;;) {
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buf, size_t(n));
        }
        close(fds[0]);
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // The first tab splits the line, so a path may hold tabs itself: "28\t/tmp/a.avi"
            // gives error 28 and path /tmp/a.avi.
            auto tab = line.find('\t');
            if (tab == std::string::npos) continue;
            failedWrites.push_back({line.substr(tab + 1), std::atoi(line.substr(0, tab).c_str())});
        }
    }
    int status = WaitFor(pid);
    // Once reaped, the pid may be given to another process, so PassOn must no longer use it.
    g_child = 0;
    return status < 0 ? 1 : ExitStatus(status);
}

}  // namespace qm::mencoder_wrap
