// The hand-over of `quillmark FILE` to a program already running on the same logs folder, against the
// least such a start can cost: `true`'s start plus the hand-over's own socket work (connect, the peer's
// user id, the message, the answer), done by this benchmark itself against the same running program.
//   bench_handover [--runs N]
// The program runs offscreen from a scratch copy of the build's program (so that its logs folder and
// socket are its own), with a runtime folder of its own; FILE is a one-second clip made with ffmpeg.
// Paired run by run, the order alternating; medians and the median of the per-run ratios are printed.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_files.h"
#include "core/batch/conventions.h"
#include "core/batch/work_files.h"
#include "platform/data_places.h"
#include "platform/instance_socket.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

using qm::bench::Median;

using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& args, bool quiet) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Seconds from the start of the process to its end; negative when it failed.
double TimeRun(const std::vector<std::string>& args) {
    const auto start = Clock::now();
    const pid_t pid = Spawn(args, true);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char* argv[]) {
    int runs = 200;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_handover [--runs N]\n");
            return 2;
        }
    }
    const fs::path scratch = fs::temp_directory_path() / ("qm_handover_bench_" + std::to_string(getpid()));
    const fs::path runtime = scratch / "runtime";
    fs::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    for (const char* name : {"quillmark", "libquillmark-window.so"})
        fs::copy_file(fs::path(QM_BUILD_DIR) / name, scratch / name);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string clip = (scratch / "clip.avi").string();
    const std::string make = "ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -t 1 -y '" + clip + "'";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }

    const std::string program = (scratch / "quillmark").string();
    const std::string appDir = scratch.string() + "/";
    const qm::DataPlaces places = qm::DecideDataPlaces(program, appDir);
    std::string problem;
    const std::string socket =
        qm::InstanceSocketPath(qm::LogsFolder(appDir, places.LogsDir, qm::BatchConventions::Native()), problem);
    const pid_t running = Spawn({program}, true);
    int result = 1;
    // The running program is up once its socket takes a hand-over.
    for (int i = 0; i < 200; ++i) {
        struct stat st {};
        if (stat(socket.c_str(), &st) == 0 &&
            qm::ClaimInstance(socket, "", 1000).outcome == qm::InstanceClaim::Outcome::HandedOver) {
            result = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (result != 0) {
        std::fprintf(stderr, "the running program does not answer on %s %s\n", socket.c_str(), problem.c_str());
    } else {
        std::vector<double> handTimes, trueTimes, socketTimes, ratios;
        auto socketRun = [&] {
            const auto start = Clock::now();
            const qm::InstanceClaim claim = qm::ClaimInstance(socket, clip, 5000);
            if (claim.outcome != qm::InstanceClaim::Outcome::HandedOver) return -1.0;
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        for (int i = -5; i < runs && result == 0; ++i) {
            double h, t, s;
            if (i % 2 == 0) {
                h = TimeRun({program, clip});
                t = TimeRun({"/bin/true"});
                s = socketRun();
            } else {
                s = socketRun();
                t = TimeRun({"/bin/true"});
                h = TimeRun({program, clip});
            }
            if (h < 0 || t < 0 || s < 0) {
                std::fprintf(stderr, "a hand-over failed\n");
                result = 1;
                break;
            }
            if (i < 0) continue;  // warm-up
            handTimes.push_back(h);
            trueTimes.push_back(t);
            socketTimes.push_back(s);
            ratios.push_back(h / (t + s));
        }
        if (result == 0)
            std::printf(
                "median of %d: quillmark FILE %.3f ms, true %.3f ms, socket %.3f ms; median ratio %.2f "
                "(min %.2f, max %.2f)\n",
                runs, Median(handTimes) * 1000, Median(trueTimes) * 1000, Median(socketTimes) * 1000, Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    }
    kill(running, SIGTERM);
    waitpid(running, nullptr, 0);
    fs::remove_all(scratch);
    return result;
}
