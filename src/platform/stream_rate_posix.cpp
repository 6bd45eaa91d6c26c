/*
 * Asks a separate tool for a file's average frame rate and accepts only a well-formed number. The
 * tool's standard output comes back through a pipe, read under one deadline for the whole answer.
 * The text counts only if the pipe reached its end and the tool exited with 0; then
 * RateOfToolAnswer checks its form.
 */
#include "platform/stream_rate.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qm {

namespace {

class ToolRateReader : public StreamRateReader {
public:
    ToolRateReader(std::string tool, int timeoutMs) : tool_(std::move(tool)), timeoutMs_(timeoutMs) {}

    std::string AverageFrameRate(const std::string& path) override {
        int out[2];
        // Close-on-exec keeps both pipe ends out of the tool; the copy that dup2 puts on its
        // standard output does not inherit the flag.
        if (pipe2(out, O_CLOEXEC) != 0) return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string option = "--average-frame-rate";
        char* argv[] = {const_cast<char*>(tool_.c_str()), const_cast<char*>(option.c_str()),
                        const_cast<char*>(path.c_str()), nullptr};
        pid_t child = -1;
        const int spawned = posix_spawn(&child, tool_.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its write end, or the read below would never see the end of the
        // pipe.
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            return {};
        }

        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
        bool ended = false;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The time left is worked out anew each round, so interrupted calls and small pieces
            // of output cannot stretch the limit.
            if (left.count() <= 0) break;
            pollfd p{out[0], POLLIN, 0};
            const int ready = poll(&p, 1, int(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended = true;
                break;
            }
            // An answer is one short line: more is no answer.
            if (output.size() < 4096) output.append(buffer, size_t(n));
        }
        close(out[0]);
        if (!ended) kill(child, SIGKILL);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
        return RateOfToolAnswer(output);
    }

private:
    std::string tool_;
    int timeoutMs_;
};

}  // namespace

// "50.000\n" gives "50.000" and "25" is accepted too, while "1.2.3", ".5", "5." and an empty line
// give nothing. Testing for no digits first keeps front() and back() off an empty line.
std::string RateOfToolAnswer(const std::string& output) {
    const std::string line = output.substr(0, output.find('\n'));
    int points = 0, digits = 0;
    for (char c : line) {
        if (c == '.') ++points;
        else if (c >= '0' && c <= '9') ++digits;
        else return {};
    }
    if (points > 1 || digits == 0 || line.front() == '.' || line.back() == '.') return {};
    return line;
}

std::unique_ptr<StreamRateReader> MakeToolRateReader(const std::string& toolPath, int timeoutMs) {
    return std::make_unique<ToolRateReader>(toolPath, timeoutMs);
}

}  // namespace qm
