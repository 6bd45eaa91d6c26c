// apps/mencoder/mencoder.exe: the batch lines' mencoder. It hands its arguments to the system's
// mencoder, with these changes (see README.md): a run that decodes a file's picture reads it with
// FFmpeg's demuxer (ReadFileWithLavf); a lavc run with harddup gets a fixpts at the end of
// its filter chain (StampRepeatedFramesForLavc); an x264 run gets the handheld's H.264 limits for the
// options its line does not set (AddHandheldX264Limits). It fails a run that could not write all of
// its output, which mencoder itself does not notice. The audio line of a source without sound writes
// silence of the picture's length itself (WriteSilence). A DVD scan (-frames 0, dvd://N) is answered from
// the disc's IFO files without starting mencoder.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <climits>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <dvdread/version.h>
#include <lame/lame.h>
extern "C" {
#include <libavutil/avutil.h>
}

#include "core/job/job_own_path.h"
#include "tools/besweet/audio_encoder.h"
#include "tools/mencoder/codec_threads.h"
#include "tools/mencoder/dvd_read.h"
#include "tools/mencoder/mencoder_wrap.h"
#include "tools/mencoder/source_probe.h"
#include "tools/mencoder/spawn.h"
#include "tools/source_times/source_times.h"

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
    options.rateMode = line.abr ? qm::audio::RateMode::Abr : qm::audio::RateMode::Cbr;
    options.bitrateKbps = line.bitrateKbps;
    options.plainStereo = line.plainStereo;
    options.quality = line.quality;
    try {
        const auto report = qm::audio::EncodeSilence(options, seconds);
        std::fprintf(stderr,
                     "mencoder.exe: %s has no audio track: %.3f s of silence (%d MP3 frames, %d kbit/s %s) written "
                     "to %s, the length of its picture\n",
                     source.c_str(), seconds, report.mp3Frames, line.bitrateKbps, line.abr ? "ABR" : "CBR",
                     line.output.c_str());
        return 0;
    } catch (const qm::audio::EncodeError& e) {
        std::fprintf(stderr, "mencoder.exe: %s has no audio track, and the silence could not be written: %s\n",
                     source.c_str(), e.what());
        return 1;
    }
}

// The work files of one run (an edit list, the sound's pipe) in a folder of their own, removed at the end.
class RunFolder {
public:
    RunFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qm-mencoder-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~RunFolder() {
        for (const auto& name : names_) ::unlink((path_ + "/" + name).c_str());
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    // The path of a file in it, or empty when the folder could not be made.
    std::string File(const std::string& name) {
        if (path_.empty()) return {};
        names_.push_back(name);
        return path_ + "/" + name;
    }

private:
    std::string path_;
    std::vector<std::string> names_;
};

// A video pass whose first picture is not the file's first one (a fragment, a recording cut in the middle
// of a GOP) is told exactly where to start.
// True when it added the edit list.
bool StartPictureExactly(std::vector<std::string>& args, const std::string& source, RunFolder& folder) {
    const auto picture = qm::times::ReadPictureTimes(source);
    if (!picture) return false;
    const Fragment fragment = FindFragment(args);
    const bool fromStart = !fragment.start || *fragment.start <= 0;
    const bool brokenFirst = picture->firstWhole > picture->first + picture->frame / 2;
    if (fromStart && !brokenFirst) return false;
    const double start = qm::times::OutputStart(*picture, fromStart ? std::nullopt : fragment.start);
    std::optional<double> seek;
    if (!fromStart) {
        // A second before the key frame: a file without an index lands only near the time asked for,
        // and what comes before the start is decoded but not kept.
        const double key = qm::times::KeyFrameAtOrBefore(source, start).value_or(start);
        seek = key - picture->origin - 1.0;
    }
    const std::string edl = folder.File("start.edl");
    FILE* f = edl.empty() ? nullptr : std::fopen(edl.c_str(), "w");
    if (!f) return false;
    // mencoder weighs a frame by a time up to a frame before the container's (its readers and the
    // decoder's delay differ): a frame and a half before a fragment's start keeps the start's own
    // picture (any before it decodes whole, from the key frame before); in front of a first key frame
    // only half a frame, as the pictures shown before it are broken.
    const std::string skip = SkipUpTo(start - (fromStart ? 0.5 : 1.5) * picture->frame);
    const bool written = std::fputs(skip.c_str(), f) >= 0;
    if (std::fclose(f) != 0 || !written || !StartPictureAt(args, edl, seek)) return false;
    std::fprintf(stderr, "mencoder.exe: the picture starts at the source's %.3f s (%s): -edl -hr-edl-seek added%s\n",
                 start, fromStart ? "its first picture that decodes whole" : "the fragment's start",
                 seek && *seek > 0 ? ", -ss set to a point before the key frame in front of it" : "");
    return true;
}

// The sound of an audio line, read by this tool and handed to mencoder through a pipe, placed beside the
// picture: mencoder takes a file's sound from its first packet, whatever the picture does, and its -ss
// lands where the picture's key frame is.
class SoundPipe {
public:
    SoundPipe(std::string pipe, qm::audio::EncoderOptions options, Fragment fragment)
        : pipe_(std::move(pipe)), options_(std::move(options)), fragment_(fragment) {
        thread_ = std::thread([this] { Feed(); });
    }
    // After mencoder ended: a writer still waiting for its reader gives up. Empty, or what went wrong.
    std::string Finish() {
        done_ = true;
        thread_.join();
        return error_;
    }

private:
    void Feed() {
        // A reader that goes away makes the writes fail here rather than end the program.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        int fd = -1;
        while (fd < 0 && !done_) {
            fd = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        try {
            const auto place = qm::audio::DecodePlaced(
                options_, fragment_.start, fragment_.length,
                [fd](const int16_t* samples, size_t frames) {
                    const char* bytes = reinterpret_cast<const char*>(samples);
                    size_t left = frames * 4;
                    while (left > 0) {
                        const ssize_t n = ::write(fd, bytes, left);
                        if (n < 0 && errno == EINTR) continue;
                        if (n <= 0) return false;
                        bytes += n;
                        left -= size_t(n);
                    }
                    return true;
                },
                [](const std::string& line) { std::fprintf(stderr, "mencoder.exe: %s\n", line.c_str()); });
            char note[160] = "";
            const bool fragment = fragment_.start && *fragment_.start > 0;
            if (!fragment && place.gap > 0.0005)
                std::snprintf(note, sizeof note, ", after %.3f s of silence (it starts after the picture)", place.gap);
            if (!fragment && place.gap < -0.0005)
                std::snprintf(note, sizeof note, ", its first %.3f s cut (it starts before the picture)", -place.gap);
            std::fprintf(stderr, "mencoder.exe: sound of %s: %.3f s handed to mencoder from the source's %.3f s%s\n",
                         place.track.c_str(), place.seconds, place.start, note);
        } catch (const qm::audio::EncodeError& e) {
            error_ = e.what();
        }
        ::close(fd);
    }

    std::string pipe_;
    qm::audio::EncoderOptions options_;
    Fragment fragment_;
    std::atomic<bool> done_{false};
    std::string error_;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The About box's question: the versions of the libraries the tools run with, one "NAME VERSION" a
    // line (FFmpeg and LAME are the audio encoder's too: both tools are built against the same ones).
    if (args.size() == 1 && args[0] == "--library-versions") {
        return PrintAll(std::string("FFmpeg ") + av_version_info() + "\nLAME " + get_lame_version() +
                        "\nlibdvdread " DVDREAD_VERSION_STRING "\n")
                   ? 0
                   : 1;
    }
    // The window's question for a file the information library gives no rate for; no mencoder runs.
    if (args.size() == 2 && args[0] == "--average-frame-rate") {
        const std::string rate = AverageFrameRate(args[1]);
        if (rate.empty()) return 1;
        return PrintAll(rate + "\n") ? 0 : 1;
    }
    args = MapNullOutput(std::move(args));
    PassLogOfJob(args, std::getenv(qm::kJobNumberVariable));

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
        std::fprintf(stderr,
                     "mencoder.exe: -af-add channels=2 added: the source's sound is mono, the player's stereo\n");
    }
    // A DVD title's sound: its stream's channels come from the disc's IFO files.
    if (const auto title = DvdTitleOfLine(args); title && FindRawAudioLine(args)) {
        if (StereoForMonoDvdSound(args, ReadDvdApart(title->device, title->title).facts.audio)) {
            std::fprintf(stderr,
                         "mencoder.exe: -af-add channels=2 added: the title's sound is mono, the player's stereo\n");
        }
    }
    if (source) {
        const std::string timing = KeepSourceTiming(args, *source);
        if (!timing.empty()) {
            std::fprintf(stderr, "mencoder.exe: %s, so that the picture keeps to the source's time stamps%s\n",
                         timing.c_str(), source->variableRate ? " (the source's frame rate varies)" : "");
        }
    }
    // Said now rather than by the muxer after every pass; after the timing, whose -ofps counts.
    if (const std::string why = RateAbovePlayerLimit(args, source); !why.empty()) {
        std::fprintf(stderr, "mencoder.exe: %s\n", why.c_str());
        return 1;
    }
    if (source && SubtitleTrackForReader(args, *source)) {
        std::fprintf(stderr, "mencoder.exe: -sid given as the stream number mencoder's QuickTime reader takes\n");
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
    RunFolder folder;
    const bool exactStart = source && source->video && StartPictureExactly(args, sourcePath, folder);
    // The job's share of the cores, as the run told it.
    const std::string threads =
        AddCodecThreads(args, ThreadsFromEnvironment(std::getenv("QUILLMARK_THREADS")), !exactStart);
    if (!threads.empty())
        std::fprintf(stderr, "mencoder.exe: %s added: the job's share of the cores\n", threads.c_str());
    std::optional<SoundPipe> sound;
    if (source && source->video && source->audio && FindRawAudioLine(args)) {
        const std::string pipe = folder.File("sound.pcm");
        if (!pipe.empty() && ::mkfifo(pipe.c_str(), 0600) == 0) {
            qm::audio::EncoderOptions options;
            options.input = sourcePath;
            // No -aid: the track the container marks default, else the first, as our encoder takes it.
            const Fragment fragment = FindFragment(args);
            const int aid = SoundFromPipe(args, pipe);
            if (aid >= 0) options.track = aid;
            sound.emplace(pipe, options, fragment);
        }
    }
    std::fflush(stderr);

    std::vector<std::string> command{kMencoder};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<FailedWrite> failed;
    const int status = RunWatched(command, WatchLibrary(), failed);
    const std::string soundError = sound ? sound->Finish() : std::string();
    if (!soundError.empty()) {
        std::fprintf(stderr, "mencoder.exe: the sound of %s could not be read: %s\n", sourcePath.c_str(),
                     soundError.c_str());
        return status != 0 ? status : 1;
    }
    if (status == 0 && !OutputsComplete(args, failed)) return 1;
    if (status != 0) OutputsComplete({}, failed);  // mencoder's own failure stands; still say what failed
    return status;
}
