// Black border search benchmark: the time ScanPictureBorders takes on two-hour sources, and the time of
// the whole picture reader process (apps/borders/borders.exe, what "Detect" starts) on the same sources.
//   bench_black_borders [--runs N] [--dir DIR] [--source FILE]... [--cold]
// Without --source it makes two letterboxed 2.35:1 films of two hours with tests/fixtures/make_bordered.sh
// (cheaply: one frame a second), in DIR when given (and kept there for the next run), else in a scratch
// folder removed afterwards:
//   - pal.avi: 720x576 MPEG-4 Visual, a key frame every 10 s;
//   - hd.mkv: 1920x1080 H.264, a key frame every 250 s (few key frames, long reads between them).
// Each source is searched once unmeasured, then N times (default 5); the median and the range are printed.
// --cold drops the source's pages from the page cache before each run (posix_fadvise), so the reads of
// every seek come from the disk.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_files.h"
#include "tools/borders/picture_borders.h"

namespace fs = std::filesystem;

namespace {

using qm::bench::DropFromCache;

bool Make(const fs::path& out, const std::string& arguments) {
    if (fs::exists(out)) return true;
    const std::string command =
        std::string(QM_SOURCE_DIR) + "/tests/fixtures/make_bordered.sh '" + out.string() + "' " + arguments;
    std::printf("making %s ...\n", out.filename().c_str());
    std::fflush(stdout);
    return std::system(command.c_str()) == 0;
}

// One run of the picture reader on `source`, its report sent nowhere; false when it failed.
bool RunReader(const std::string& source) {
    const std::string tool = std::string(QM_APPS_DIR) + "/borders/borders.exe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {tool.c_str(), "--file", source.c_str(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string dirArg;
    std::vector<std::string> sources;
    bool cold = false;
    for (int i = 1; i < argc; ++i) {
        const bool value = i + 1 < argc;
        if (std::strcmp(argv[i], "--cold") == 0) cold = true;
        else if (value && std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[++i]));
        else if (value && std::strcmp(argv[i], "--dir") == 0) dirArg = argv[++i];
        else if (value && std::strcmp(argv[i], "--source") == 0) sources.push_back(argv[++i]);
    }
    const bool scratch = dirArg.empty() && sources.empty();
    const fs::path dir = dirArg.empty() ? fs::temp_directory_path() / ("qm_borders_bench_" + std::to_string(::getpid()))
                                        : fs::path(dirArg);
    if (sources.empty()) {
        fs::create_directories(dir);
        const fs::path pal = dir / "pal.avi", hd = dir / "hd.mkv";
        if (!Make(pal, "720x576 1 10 7200,720x306,c,c,bright") ||
            !Make(hd, "1920x1080 1 250 7200,1920x816,c,c,bright")) {
            std::fprintf(stderr, "could not make the sources\n");
            return 1;
        }
        sources = {pal.string(), hd.string()};
    }

    const std::atomic<bool> cancel{false};
    for (const std::string& source : sources) {
        std::vector<double> ms;
        qm::BorderScan scan;
        for (int r = 0; r <= runs; ++r) {
            if (cold) DropFromCache(source);
            const auto start = std::chrono::steady_clock::now();
            scan = qm::ScanPictureBorders({source, {}, 0}, cancel);
            const double t =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (r > 0) ms.push_back(t);  // the first run is not counted
        }
        if (!scan.error.empty()) {
            std::fprintf(stderr, "%s: %s\n", source.c_str(), scan.error.c_str());
            return 1;
        }
        std::vector<double> reader;
        for (int r = 0; r <= runs; ++r) {
            if (cold) DropFromCache(source);
            const auto start = std::chrono::steady_clock::now();
            if (!RunReader(source)) {
                std::fprintf(stderr, "%s: the picture reader failed\n", source.c_str());
                return 1;
            }
            const double t =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (r > 0) reader.push_back(t);
        }
        std::sort(reader.begin(), reader.end());
        std::sort(ms.begin(), ms.end());
        std::printf("%s: the picture reader process: median %.1f ms (%.1f - %.1f)\n",
                    fs::path(source).filename().c_str(), reader[reader.size() / 2], reader.front(), reader.back());
        std::printf("%s (%.0f MB): %dx%d, %d points, cut X %d Y %d; median %.1f ms (%.1f - %.1f) over %d runs%s\n",
                    fs::path(source).filename().c_str(), double(fs::file_size(source)) / (1024 * 1024), scan.cut.width,
                    scan.cut.height, scan.pointsRead, scan.cut.cutX, scan.cut.cutY, ms[ms.size() / 2], ms.front(),
                    ms.back(), runs, cold ? ", cache dropped before each" : "");
    }
    if (scratch) fs::remove_all(dir);
    return 0;
}
