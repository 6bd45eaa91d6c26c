// apps/mencoder/mencoder.exe: the batch lines' mencoder. It hands its arguments to the system's
// mencoder; for a DVD information run it first prints the DVD report lines (titles, chapters of the
// title, one line per audio stream, frame size) that the system's mencoder does not print in the
// form the DVD window reads. A lavc run with harddup gets a fixpts at the end of its filter chain
// (see StampRepeatedFramesForLavc).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/mencoder/mencoder_wrap.h"
#include "tools/mencoder/spawn.h"

using namespace qm::mencoder_wrap;

namespace {

constexpr const char* kMencoder = "mencoder";
// The player is only asked about the disc; a drive that hangs must not keep the scan forever.
constexpr int kIdentifyTimeoutSeconds = 60;

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    args = MapNullOutput(std::move(args));
    if (StampRepeatedFramesForLavc(args)) {
        // Goes to the video log with mencoder's own lines, so a reader of the log sees the chain it ran.
        std::fprintf(stderr,
                     "mencoder.exe: fixpts added at the end of the filter chain so that lavc takes the frames "
                     "harddup repeats\n");
    }

    std::vector<std::string> command{kMencoder};
    command.insert(command.end(), args.begin(), args.end());

    if (auto scan = FindScanRequest(args)) {
        std::string identify;
        DvdFacts facts;
        // A player that fails still may have told the title count; take whatever it printed.
        if (RunCapture(IdentifyCommand(*scan), kIdentifyTimeoutSeconds, identify) >= 0) facts = ParseIdentify(identify);
        std::string report;
        for (const auto& line : ReportLines(facts)) report += line + "\n";
        std::fwrite(report.data(), 1, report.size(), stdout);
        std::fflush(stdout);
        ReportFilter filter(facts);
        return RunFiltered(command, [&](const std::string& line) { return filter.Keep(line); });
    }

    std::vector<char*> ptrs;
    for (auto& a : command) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    execvp(kMencoder, ptrs.data());
    std::fprintf(stderr, "mencoder.exe: cannot run %s: %s\n", kMencoder, std::strerror(errno));
    return 127;
}
