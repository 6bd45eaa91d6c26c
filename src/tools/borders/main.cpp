// apps/borders/borders.exe: the picture reader of the main window's "Detect". It decodes a few frames at
// each sample point of a file or a DVD title and prints what it found there as the lines of
// core/job/border_report.h; the program decides the cut. It runs as a process of its own so that a damaged
// disc or a crafted file that crashes FFmpeg or libdvdread ends this reader, never the window.
//   borders.exe --file PATH
//   borders.exe --dvd DEVICE TITLE
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "core/job/border_report.h"
#include "core/job/int_text.h"
#include "tools/borders/picture_borders.h"

namespace {

FILE* report = stdout;

bool Put(const std::string& line) {
    // Each line at once: the program's wait for an answer restarts with every line, and after a crash
    // the last stage line tells what broke.
    return std::fputs((line + "\n").c_str(), report) >= 0 && std::fflush(report) == 0;
}

int Usage() {
    std::fputs("usage: borders.exe --file PATH\n       borders.exe --dvd DEVICE TITLE\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    qm::PictureSource source;
    if (argc == 3 && std::strcmp(argv[1], "--file") == 0) {
        source.path = argv[2];
        if (source.path.empty()) return Usage();
    } else if (argc == 4 && std::strcmp(argv[1], "--dvd") == 0) {
        source.dvdDevice = argv[2];
        const std::optional<int32_t> title = qm::StrToInt(argv[3]);
        if (source.dvdDevice.empty() || !title) return Usage();
        source.dvdTitle = *title;
    } else {
        return Usage();
    }
    // The report keeps standard output to itself: what the libraries print there (libdvdread's notes on
    // a disc without its decryption library) goes to standard error.
    const int reportFd = dup(STDOUT_FILENO);
    if (reportFd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0 || !(report = fdopen(reportFd, "w"))) {
        std::perror("borders.exe");
        return 1;
    }
    // A crash on a damaged source leaves no core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    bool written = true;
    qm::BorderScanEvents events;
    events.stage = [&](const char* stage) { written = Put(qm::BorderStageLine(stage)) && written; };
    events.size = [&](int width, int height) { written = Put(qm::BorderSizeLine(width, height)) && written; };
    events.point = [&](int index, int count, const std::optional<qm::EdgeBars>& bars) {
        written = Put(qm::BorderPointLine(index, count, bars)) && written;
    };
    const std::atomic<bool> cancel{false};
    const qm::BorderScan scan = qm::ScanPictureBorders(source, cancel, events);
    if (!scan.error.empty()) written = Put(qm::BorderErrorLine(scan.error)) && written;
    written = Put(qm::kBorderEndLine) && written;
    return written && scan.error.empty() ? 0 : 1;
}
