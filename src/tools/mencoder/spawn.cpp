#include "tools/mencoder/spawn.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qm::mencoder_wrap {
namespace {

std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> ptrs;
    ptrs.reserve(argv.size() + 1);
    for (const auto& a : argv) ptrs.push_back(const_cast<char*>(a.c_str()));
    ptrs.push_back(nullptr);
    return ptrs;
}

int ExitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// Spawns argv with its stdout on a new pipe; returns the read end, or -1.
int SpawnWithPipe(const std::vector<std::string>& argv, bool quiet, pid_t& pid) {
    if (argv.empty()) return -1;
    int fds[2];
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
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        errno = rc;
        return -1;
    }
    return fds[0];
}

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

}  // namespace

int RunCapture(const std::vector<std::string>& argv, int timeoutSeconds, std::string& output) {
    pid_t pid = 0;
    int fd = SpawnWithPipe(argv, true, pid);
    if (fd < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buf[4096];
    for (;;) {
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
        output.append(buf, size_t(n));
    }
    close(fd);
    int status = WaitFor(pid);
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
    if (!pending.empty()) flushLine(pending, false);
    close(fd);
    int status = WaitFor(pid);
    return status < 0 ? 1 : ExitStatus(status);
}

}  // namespace qm::mencoder_wrap
