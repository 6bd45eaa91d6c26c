// DVD scan benchmark: the DVD window's scan batch line run by quillmark-cmd (the interpreter, the
// mencoder tool and its report, as a scan costs in the program) against a bare scan by the system's
// mencoder of the same folder, paired run by run (the order alternates), with the ratio of each pair.
//   bench_dvd_scan [--runs N] [--dvd FOLDER]
// Without --dvd a one-title folder is made with tests/fixtures/make_dvd.sh (needs ffmpeg and dvdauthor).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

#include "bench_files.h"
namespace {

using qm::bench::Median;

namespace fs = std::filesystem;

// Runs argv (on PATH) with stdout to `out` (or /dev/null) and stderr to /dev/null; returns the wall
// time in seconds, or -1 when it did not end with status 0.
double Timed(const std::vector<std::string>& argv, const std::string& out = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

bool Contains(const std::string& file, const char* text) {
    std::ifstream in(file);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(text) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    std::string dvd;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dvd" && i + 1 < argc) dvd = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--dvd FOLDER]\n", argv[0]);
            return 2;
        }
    }
    // The batch file runs nothing that powers off, but this bench runs a batch file all the same.
    setenv("QUILLMARK_TEST_GUARD", "1", 1);

    // An AppDir of our own: the build's tools and interpreter, and a logs folder for the report.
    char pattern[] = "/tmp/qm-dvd-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path scratch = pattern;
    const std::string appDir = scratch.string() + "/";
    fs::create_directory_symlink(QM_BUILD_DIR "/apps", scratch / "apps");
    fs::create_symlink(QM_BUILD_DIR "/quillmark-cmd", scratch / "quillmark-cmd");
    fs::create_directories(scratch / "logs");
    if (dvd.empty()) {
        dvd = (scratch / "dvd").string();
        if (Timed({"bash", QM_SOURCE_DIR "/tests/fixtures/make_dvd.sh", dvd, "2"}) < 0) {
            std::fprintf(stderr, "make_dvd.sh failed\n");
            fs::remove_all(scratch);
            return 1;
        }
    }

    // The line the DVD window writes for a disc scan (POSIX separators, as quillmark-cmd reads them).
    const std::string report = appDir + "logs/dvdinfo.txt";
    const std::string batch = appDir + "logs/dvdinfo.bat";
    std::ofstream(batch, std::ios::binary)
        << "\"" << appDir << "apps/mencoder/mencoder.exe\" -dvd-device \"" << dvd
        << "\" -ovc frameno -chapter 1-1 -frames 0 -nosound -v dvd://1 -o NUL: 1> \"" << report << "\" 2> nul\r\n";
    const std::vector<std::string> scan{appDir + "quillmark-cmd", batch};
    const std::vector<std::string> bare{"mencoder", "-dvd-device", dvd,       "-ovc",     "frameno",
                                        "-chapter", "1-1",         "-frames", "0",        "-nosound",
                                        "-v",       "dvd://1",     "-o",      "/dev/null"};
    const std::string bareOut = (scratch / "bare.txt").string();

    // One run of each first, outside the figures: the disc's files in the page cache, both programs loaded.
    if (Timed(scan) < 0 || !Contains(report, "titles on this DVD") || Timed(bare, bareOut) < 0 ||
        !Contains(bareOut, "titles on this DVD")) {
        std::fprintf(stderr, "a scan failed or reported no titles\n");
        fs::remove_all(scratch);
        return 1;
    }

    std::vector<double> scans, bares, ratios;
    std::printf("run  quillmark-cmd scan (s)  bare mencoder scan (s)  ratio\n");
    for (int r = 0; r < runs; ++r) {
        double s, b;
        if (r % 2 == 0) {
            s = Timed(scan);
            b = Timed(bare, bareOut);
        } else {
            b = Timed(bare, bareOut);
            s = Timed(scan);
        }
        if (s < 0 || b < 0) {
            std::fprintf(stderr, "run %d failed\n", r + 1);
            fs::remove_all(scratch);
            return 1;
        }
        scans.push_back(s);
        bares.push_back(b);
        ratios.push_back(s / b);
        std::printf("%3d  %22.4f  %22.4f  %5.3f\n", r + 1, s, b, s / b);
    }
    std::printf("median  %18.4f  %22.4f  %5.3f  (median of the paired ratios)\n", Median(scans), Median(bares),
                Median(ratios));
    fs::remove_all(scratch);
    return 0;
}
