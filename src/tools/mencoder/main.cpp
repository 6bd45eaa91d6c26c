// apps/mencoder/mencoder.exe: the batch lines' mencoder. It hands its arguments to the system's
// mencoder, with these changes (see README.md): a run that decodes a file's picture reads it with
// FFmpeg's demuxer (ReadFileWithLavf); a lavc run with harddup gets a fixpts at the end of
// its filter chain (StampRepeatedFramesForLavc); an x264 run gets the handheld's H.264 limits for the
// options its line does not set (AddHandheldX264Limits). It fails a run that could not write all of
// its output, which mencoder itself does not notice. The audio line of a source without sound writes
// silence of the picture's length itself (WriteSilence). A DVD scan (-frames 0, dvd://N) is answered from
// the disc's IFO files without starting mencoder.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tools/besweet/audio_encoder.h"
#include "tools/mencoder/codec_threads.h"
#include "tools/mencoder/dvd_read.h"
#include "tools/mencoder/mencoder_wrap.h"
#include "tools/mencoder/source_probe.h"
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
    const DvdReading reading = ReadDvdApart(scan.device, scan.title);
    const DvdFacts& facts = reading.facts;
    const std::string device = scan.device.empty() ? "/dev/dvd" : scan.device;
    std::string report;
    for (const auto& line : ReportLines(facts)) report += line + "\n";
    // In mencoder's words, so the DVD window reads the reason from the report.
    if (!reading.failure.empty()) report += "Couldn't open DVD device: " + device + " (" + reading.failure + ")\n";
    // The report is this run's output: one that cannot be written fails the scan.
    if (!PrintAll(report)) {
        std::fprintf(stderr, "mencoder.exe: cannot write the DVD report: %s\n", std::strerror(errno));
        return 1;
    }
    if (!reading.failure.empty()) {
        std::fprintf(stderr, "mencoder.exe: cannot read the DVD at %s: %s\n", device.c_str(), reading.failure.c_str());
        return 1;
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

// The audio line of a source without sound: mencoder would write nothing ("Ignoring video stream!"),
// and a PMP file needs sound, so the MP3 the line asks for is written here as silence of the picture's
// length.
int WriteSilence(const RawAudioLine& line, const std::string& source, const SourceFacts& facts) {
    if (!(facts.pictureDuration > 0)) {
        std::fprintf(stderr, "mencoder.exe: %s has no audio track and gives no length for its picture\n",
                     source.c_str());
        return 1;
    }
    double seconds = facts.pictureDuration - line.start;
    if (line.length) seconds = std::min(seconds, *line.length);
    if (!(seconds > 0)) {
        std::fprintf(stderr, "mencoder.exe: %s has no audio track, and its picture ends before %.3f s\n",
                     source.c_str(), line.start);
        return 1;
    }
    qm::audio::EncoderOptions options;
    options.output = line.output;
    options.rate_mode = line.abr ? qm::audio::RateMode::Abr : qm::audio::RateMode::Cbr;
    options.bitrate_kbps = line.bitrateKbps;
    options.plain_stereo = line.plainStereo;
    options.quality = line.quality;
    try {
        const auto report = qm::audio::EncodeSilence(options, seconds);
        std::fprintf(stderr,
                     "mencoder.exe: %s has no audio track: %.3f s of silence (%d MP3 frames, %d kbit/s %s) written "
                     "to %s, the length of its picture\n",
                     source.c_str(), seconds, report.mp3_frames, line.bitrateKbps, line.abr ? "ABR" : "CBR",
                     line.output.c_str());
        return 0;
    } catch (const qm::audio::EncodeError& e) {
        std::fprintf(stderr, "mencoder.exe: %s has no audio track, and the silence could not be written: %s\n",
                     source.c_str(), e.what());
        return 1;
    }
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

    // The source file: what the changes below depend on.
    std::string sourcePath;
    std::optional<SourceFacts> source;
    for (const auto& candidate : SourceCandidates(args)) {
        struct stat st {};
        if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        sourcePath = candidate;
        source = ProbeSource(candidate);
        break;
    }
    if (source && source->video && !source->audio) {
        if (const auto line = FindRawAudioLine(args)) return WriteSilence(*line, sourcePath, *source);
    }
    // The notes go to the job's log with mencoder's own lines, so a reader of the log sees what ran.
    if (source && StereoForMonoSound(args, *source)) {
        std::fprintf(stderr, "mencoder.exe: -af-add channels=2 added: the source's sound is mono, the player's stereo\n");
    }
    if (source) {
        const std::string timing = KeepSourceTiming(args, *source);
        if (!timing.empty()) {
            std::fprintf(stderr, "mencoder.exe: %s, so that the picture keeps to the source's time stamps%s\n",
                         timing.c_str(), source->variableRate ? " (the source's frame rate varies)" : "");
        }
    }
    // After the timing: a reader chosen for the time stamps stays.
    if (ReadFileWithLavf(args)) {
        std::fprintf(stderr, "mencoder.exe: -demuxer lavf added so that every frame of the source is decoded\n");
    }
    if (StampRepeatedFramesForLavc(args)) {
        std::fprintf(stderr,
                     "mencoder.exe: fixpts added at the end of the filter chain so that lavc takes the frames "
                     "harddup repeats\n");
    }
    const std::string limits = AddHandheldX264Limits(args);
    if (!limits.empty()) {
        std::fprintf(stderr, "mencoder.exe: x264 options added for the handheld's decoder: %s\n", limits.c_str());
    }
    // The job's share of the cores, as the run told it.
    const std::string threads = AddCodecThreads(args, ThreadsFromEnvironment(std::getenv("QUILLMARK_THREADS")));
    if (!threads.empty()) std::fprintf(stderr, "mencoder.exe: %s added: the job's share of the cores\n", threads.c_str());
    std::fflush(stderr);

    std::vector<std::string> command{kMencoder};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<FailedWrite> failed;
    const int status = RunWatched(command, WatchLibrary(), failed);
    if (status == 0 && !OutputsComplete(args, failed)) return 1;
    if (status != 0) OutputsComplete({}, failed);  // mencoder's own failure stands; still say what failed
    return status;
}
