// apps/mencoder/mencoder.exe: the batch lines' mencoder. It hands its arguments to the system's
// mencoder, with these changes (see README.md): a lavc run with harddup gets a fixpts at the end of
// its filter chain (StampRepeatedFramesForLavc); an x264 run gets the handheld's H.264 limits for the
// options its line does not set (AddHandheldX264Limits). It fails a run that could not write all of
// its output, which mencoder itself does not notice. A DVD scan (-frames 0, dvd://N) is answered from
// the disc's IFO files without starting mencoder.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tools/mencoder/dvd_read.h"
#include "tools/mencoder/mencoder_wrap.h"
#include "tools/mencoder/spawn.h"

using namespace qm::mencoder_wrap;

namespace {

constexpr const char* kMencoder = "mencoder";

// The watch library lies beside this program.
std::string WatchLibrary() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + "write_watch.so";
}

bool PrintAll(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

int Scan(const ScanRequest& scan, const std::vector<std::string>& command) {
    const DvdFacts facts = ReadDvd(scan.device, scan.title);
    std::string report;
    for (const auto& line : ReportLines(facts)) report += line + "\n";
    // The report is this run's output: one that cannot be written fails the scan.
    if (!PrintAll(report)) {
        std::fprintf(stderr, "mencoder.exe: cannot write the DVD report: %s\n", std::strerror(errno));
        return 1;
    }
    if (!facts.titles) {
        std::fprintf(stderr, "mencoder.exe: cannot read the DVD at %s\n",
                     scan.device.empty() ? "/dev/dvd" : scan.device.c_str());
    }
    // mencoder fails a disc it cannot read and a title the disc does not have.
    if (scan.writesNothing) return TitleOpened(facts) ? 0 : 1;
    // A scan that also names an output file still gets it from mencoder.
    ReportFilter filter(facts);
    return RunFiltered(command, [&](const std::string& line) { return filter.Keep(line); });
}

// Whether the run wrote all that it should have; tells what is missing on stderr.
bool OutputsComplete(const std::vector<std::string>& args, const std::vector<FailedWrite>& failed) {
    bool complete = failed.empty();
    for (const auto& f : failed) {
        std::fprintf(stderr, "mencoder.exe: writing %s failed: %s\n", f.path.c_str(),
                     f.error ? std::strerror(f.error) : "write error");
    }
    for (const auto& path : ExpectedOutputs(args)) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > 0)) continue;
        std::fprintf(stderr, "mencoder.exe: %s was not written\n", path.c_str());
        complete = false;
    }
    return complete;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    args = MapNullOutput(std::move(args));
    PassLogOfJob(args, std::getenv("QUILLMARK_JOB"));

    if (auto scan = FindScanRequest(args)) {
        std::vector<std::string> command{kMencoder};
        command.insert(command.end(), args.begin(), args.end());
        return Scan(*scan, command);
    }

    // Both notes go to the video log with mencoder's own lines, so a reader of the log sees what ran.
    if (StampRepeatedFramesForLavc(args)) {
        std::fprintf(stderr,
                     "mencoder.exe: fixpts added at the end of the filter chain so that lavc takes the frames "
                     "harddup repeats\n");
    }
    const std::string limits = AddHandheldX264Limits(args);
    if (!limits.empty()) {
        std::fprintf(stderr, "mencoder.exe: x264 options added for the handheld's decoder: %s\n", limits.c_str());
    }
    std::fflush(stderr);

    std::vector<std::string> command{kMencoder};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<FailedWrite> failed;
    const int status = RunWatched(command, WatchLibrary(), failed);
    if (status == 0 && !OutputsComplete(args, failed)) return 1;
    if (status != 0) OutputsComplete({}, failed);  // mencoder's own failure stands; still say what failed
    return status;
}
