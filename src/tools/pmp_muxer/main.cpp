// pmp_muxer / pmp_muxer_avc: joins the video of an AVI and a raw MP3 stream into a PMP file.
//   pmp_muxer.exe -v VIDEO.avi -a AUDIO.mp3 -o OUTPUT.pmp
// Exit status 0 only when the output was written completely; 1 when an input is unusable or the output
// cannot be written; 2 for a wrong command line. The report it prints at the end of a run that worked
// (warnings included) is also written to OUTPUT.pmp.log.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "output_file.h"
#include "pmp_mux.h"
#include "progress_line.h"

#ifndef QM_PMP_AVC
// A build that defines the macro as 1 makes the H.264 program; one that leaves it out makes the
// MPEG-4 Part 2 program.
#define QM_PMP_AVC 0
#endif

namespace {

constexpr qm::pmp::VideoCodec kCodec = QM_PMP_AVC ? qm::pmp::VideoCodec::H264 : qm::pmp::VideoCodec::Mpeg4Part2;
constexpr const char* kProgram = QM_PMP_AVC ? "pmp_muxer_avc" : "pmp_muxer";

int Usage(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    std::fprintf(stderr, "usage: %s -v VIDEO.avi -a AUDIO.mp3 -o OUTPUT.pmp\n  VIDEO.avi holds %s video\n", kProgram,
                 qm::pmp::CodecName(kCodec));
    return 2;
}

// The report: printed as it always was (warnings and errors on stderr, the summary on stdout) and, once
// the output is written, kept in OUTPUT.pmp.log beside it, which the job's clean-up removes with the
// work files.
class Report {
public:
    explicit Report(std::string logPath) : logPath_(std::move(logPath)) {}
    void Out(const std::string& line) { Add(stdout, line); }
    void Err(const std::string& line) { Add(stderr, line); }
    void Save() const {
        FILE* f = std::fopen(logPath_.c_str(), "w");
        bool ok = f != nullptr;
        for (const auto& line : lines_) ok = ok && std::fprintf(f, "%s\n", line.c_str()) >= 0;
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) std::fprintf(stderr, "%s: warning: cannot write the report to '%s'\n", kProgram, logPath_.c_str());
    }

private:
    void Add(FILE* stream, const std::string& line) {
        std::fprintf(stream, "%s\n", line.c_str());
        lines_.push_back(line);
    }
    std::string logPath_;
    std::vector<std::string> lines_;
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    std::string video, audio, output;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string* slot = arg == "-v" ? &video : arg == "-a" ? &audio : arg == "-o" ? &output : nullptr;
        if (arg == "-h" || arg == "--help") return Usage(""), 0;
        if (!slot) return Usage("unknown option '" + arg + "'");
        if (i + 1 >= argc) return Usage("option " + arg + " needs a file name");
        if (!slot->empty()) return Usage("option " + arg + " given twice");
        *slot = argv[++i];
        if (slot->empty()) return Usage("option " + arg + " needs a file name");
    }
    if (video.empty() || audio.empty() || output.empty()) return Usage("-v, -a and -o are all needed");
    if (qm::pmp::SameFile(output, video) || qm::pmp::SameFile(output, audio)) {
        return std::fprintf(stderr, "%s: error: the output '%s' is one of the inputs\n", kProgram, output.c_str()), 1;
    }

    Report report(output + ".log");
    try {
        qm::pmp::FileSource avi(video);
        qm::pmp::FileSource mp3(audio);
        qm::pmp::AtomicOutputFile out(output);
        qm::tools::ProgressLine progress;
        qm::pmp::MuxReport r = qm::pmp::Mux(avi, mp3, kCodec, out, [&](int percent) { progress.Tell(percent); });
        out.Commit();
        progress.Done();
        for (const auto& w : r.warnings) report.Err(std::string(kProgram) + ": warning: " + w);
        const auto& v = r.video;
        report.Out(Format("video: %s '%s' %ux%u, %u/%u fps, %llu frames (%llu key frames), frames from the %s",
                          qm::pmp::CodecName(kCodec), qm::pmp::FourccText(v.fourcc).c_str(), v.width, v.height, v.rate,
                          v.scale, static_cast<unsigned long long>(r.videoFrames),
                          static_cast<unsigned long long>(r.keyFrames), v.framesFrom.c_str()));
        report.Out(Format("audio: %llu MP3 frames, 44100 Hz, %s, %u kbit/s first frame, at most %u frames per packet",
                          static_cast<unsigned long long>(r.audioFrames), r.audioChannels == 2 ? "stereo" : "mono",
                          r.audioBitrateKbps, r.maxAudioFrames));
        report.Out(Format("wrote '%s': %llu bytes", output.c_str(), static_cast<unsigned long long>(r.bytesWritten)));
        std::fflush(stdout);
        report.Save();
        return 0;
    } catch (const qm::pmp::MuxError& e) {
        report.Err(std::string(kProgram) + ": error: " + e.what());
    } catch (const std::bad_alloc&) {
        report.Err(std::string(kProgram) + ": error: out of memory");
    }
    // No log either: the job's clean-up that deletes it runs only after a muxer that worked, and a
    // failed one leaves nothing beside the target.
    report.Err(std::string(kProgram) + ": no output written");
    return 1;
}
