// Line splitter benchmark: what the run window's reading of a tool's output costs.
//   bench_line_splitter [--mb N] [--read-kb N] [--runs N]
// Three cases, each fed in reads of --read-kb (default 64) as a pipe hands them over:
//   - endless: three steps that each print N MB (default 8) without a line end;
//   - progress: mencoder's status line once per frame, 30,000 frames ended by a lone CR;
//   - lines: 30,000 log lines ended by CR LF.
// Prints each run's time, the bytes per second and the most the splitter held at once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/run/tool_output.h"

namespace {

struct Figures {
    double ms = 0;
    size_t lines = 0;
    size_t held = 0;
};

Figures Split(const std::string& bytes, size_t readSize, int steps) {
    Figures f;
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) {
        qm::LineSplitter splitter;
        for (size_t at = 0; at < bytes.size(); at += readSize) {
            f.lines += splitter.Feed(std::string_view(bytes).substr(at, readSize)).size();
            f.held = std::max(f.held, splitter.HeldSize());
        }
        f.lines += splitter.Finish().size();
    }
    f.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    double mb = 8;
    size_t readKb = 64;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mb") == 0) mb = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--read-kb") == 0) readKb = static_cast<size_t>(std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    }
    const size_t readSize = std::max<size_t>(readKb, 1) * 1024;
    const std::string endless(static_cast<size_t>(mb * 1024 * 1024), 'x');
    std::string progress, lines;
    for (int frame = 1; frame <= 30000; ++frame) {
        char line[160];
        std::snprintf(line, sizeof line, "Pos:%6.1fs %6df (%2d%%) 150.23fps Trem:   0min   3mb  A-V:0.000 [1800:128]\r",
                      frame / 25.0, frame, frame * 100 / 30000);
        progress += line;
        std::snprintf(line, sizeof line,
                      "VDec: vo config request - 720 x 576 (preferred colorspace: Planar YV12) %d\r\n", frame);
        lines += line;
    }
    struct Case {
        const char* name;
        const std::string* bytes;
        int steps;
    } cases[] = {{"endless", &endless, 3}, {"progress", &progress, 1}, {"lines", &lines, 1}};
    for (const Case& c : cases) {
        for (int r = 0; r < runs; ++r) {
            const Figures f = Split(*c.bytes, readSize, c.steps);
            const double total = static_cast<double>(c.bytes->size()) * c.steps;
            std::printf("%-8s run %d: %8.1f ms, %7.1f MB/s, %zu lines, held at most %zu bytes\n", c.name, r + 1, f.ms,
                        total / (1024 * 1024) / (f.ms / 1000), f.lines, f.held);
        }
    }
    return 0;
}
