// BeSweet.exe: the job's audio encoder. Takes BeSweet's bracketed option groups, for example
//   -core( -input SRC -output OUT.mp3 -logfile LOG [-track N] ) -azid( -s stereo -c normal --maximise -L -3db )
//   -ota( -d 0 -hybridgain -g 0db ) -lame( --abr 112 --resample 44.1 )
// and writes a stereo 44.1 kHz MP3. What the options do:
//   -core( -track N )  the source's audio track N, counted from 0 among its audio tracks; without it the
//                      track the container marks default, else the first
//   -azid( -s stereo|dpl|dplii )  down-mix to stereo: plain, or with Dolby Surround / Pro Logic II matrix
//   -azid( -c none|light|normal|heavy )  AC-3 dynamic range compression scale 0 / 0.5 / 1 / 2
//   -azid( --maximise )  bring the loudest sample to the -L level (0 dBFS without -L)
//   -azid( -L LEVELdb )  without --maximise: a ceiling; a louder track is turned down to it
//   -ota( -d MS )  delay: silence in front, or a cut from the start when negative
//   -ota( -g GAINdb )  gain on top of maximise; samples beyond full scale are clipped (and counted)
//   -ota( -hybridgain )  accepted: the chain is floating point, so the down-mix never clips before the gain
//   -lame( -b N | --abr N )  CBR or ABR bitrate in kbit/s;  --resample 44.1 (the only rate);  -q 0..9;  -m s|j
// Exit status 0 only when the MP3 was written; 1 when encoding failed; 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "audio_encoder.h"
#include "core/job/job_own_path.h"
#include "besweet_options.h"
#include "progress_line.h"

namespace {

class Log {
public:
    explicit Log(const std::string& path) {
        if (path.empty()) return;
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) std::fprintf(stderr, "BeSweet: warning: cannot write the log file '%s'\n", path.c_str());
    }
    ~Log() {
        if (file_) std::fclose(file_);
    }
    void Line(const std::string& text, bool alsoConsole = false) {
        if (file_) {
            std::fprintf(file_, "%s\n", text.c_str());
            std::fflush(file_);
        }
        if (alsoConsole || !file_) std::fprintf(stderr, "%s\n", text.c_str());
    }

private:
    FILE* file_ = nullptr;
};

// Jobs run at the same time share the line's log name: with a job number (QUILLMARK_JOB, set by the
// window's interpreter) each writes its own copy, "logs/sound.log" -> "logs/sound-job2.log", as the
// interpreter does for the logs a line redirects to. A batch run by hand keeps the name.
std::string OwnLogPath(const std::string& path) {
    const char* job = std::getenv(qm::kJobNumberVariable);
    return path.empty() || !job ? path : qm::JobOwnPath(path, job);
}

std::string LogPathFrom(const std::vector<std::string>& args) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-logfile" && args[i + 1] != ")") return OwnLogPath(args[i + 1]);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = qm::audio::ParseEncoderArgs(args);
    if (auto* problem = std::get_if<std::string>(&parsed)) {
        Log log(LogPathFrom(args));
        log.Line("BeSweet: error: " + *problem, true);
        std::fprintf(stderr,
                     "usage: BeSweet.exe -core( -input SRC -output OUT.mp3 [-logfile LOG] [-track N] ) [-azid( ... )] "
                     "[-ota( ... )] "
                     "[-lame( ... )]\n");
        return 2;
    }
    const auto& options = std::get<qm::audio::EncoderOptions>(parsed);
    Log log(OwnLogPath(options.logfile));
    std::string command;
    for (const auto& a : args) command += (command.empty() ? "" : " ") + a;
    log.Line("BeSweet.exe (Quillmark audio encoder)");
    log.Line("arguments: " + command);
    log.Line("input: " + options.input);
    log.Line("output: " + options.output);
    for (const auto& line : qm::audio::DescribeOptions(options)) log.Line(line);
    try {
        qm::tools::ProgressLine progress;
        auto report = qm::audio::EncodeAudio(
            options, [&](const std::string& line) { log.Line(line); }, [&](int percent) { progress.Tell(percent); });
        progress.Done();
        if (report.decodeErrors > 0) {
            log.Line("warning: the decoder skipped " + std::to_string(report.decodeErrors) + " damaged packets", true);
        }
        if (report.clipped > 0) log.Line("warning: " + std::to_string(report.clipped) + " samples were clipped", true);
        char done[160];
        std::snprintf(done, sizeof done, "done: %d MP3 frames, %.3f s", report.mp3Frames,
                      double(report.samples) / 44100.0);
        log.Line(done);
        std::printf("%s\n", done);
        return 0;
    } catch (const qm::audio::EncodeError& e) {
        log.Line(std::string("BeSweet: error: ") + e.what(), true);
    } catch (const std::bad_alloc&) {
        log.Line("BeSweet: error: out of memory", true);
    }
    log.Line("no MP3 written", true);
    return 1;
}
