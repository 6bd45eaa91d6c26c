#pragma once
// The command line of the audio encoder: BeSweet's bracketed option groups, as the job lines write them,
//   -core( -input SRC -output OUT.mp3 -logfile LOG [-track N] ) -azid( ... ) -ota( ... ) -lame( ... )
// Each group opens with a token like "-core(" and closes with a ")" token. An option we do not know, a
// group we do not know or a value out of range is an error, never silently dropped.
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::audio {

enum class Downmix {
    Stereo,         // plain left/right down-mix (ITU coefficients for centre and surrounds)
    DolbySurround,  // "-s dpl": matrix-encoded surround in the stereo pair
    DolbyProLogic2  // "-s dplii"
};

// Dynamic range compression, "-c": the AC-3 decoder's compression scale (other sources carry no such data).
enum class Compression { None, Light, Normal, Heavy };

enum class RateMode { Cbr, Abr };

struct EncoderOptions {
    // -core( )
    std::string input;
    std::string output;
    std::string logfile;  // empty: no log file
    // "-track N": the source's Nth audio track (from 0, counting audio tracks only); none: the track the
    // container marks default, else the first.
    std::optional<int> track;
    // -azid( )
    Downmix downmix = Downmix::Stereo;
    Compression compression = Compression::Normal;
    bool maximise = false;          // "--maximise": bring the peak to the limit level
    std::optional<double> limitDb;  // "-L": the level (dBFS, at most 0) the output peak may reach
    // -ota( )
    int delayMs = 0;          // "-d": positive adds silence in front, negative cuts the start
    bool hybridGain = false;  // "-hybridgain"
    double gainDb = 0;        // "-g"
    // -lame( )
    RateMode rateMode = RateMode::Cbr;  // "-b N" or "--abr N"
    int bitrateKbps = 128;
    int quality = -1;          // "-q 0..9"; -1 leaves LAME's default
    bool plainStereo = false;  // "-m s"; joint stereo otherwise ("-m j")
};

// The parsed options, or the message that says what is wrong.
std::variant<EncoderOptions, std::string> ParseEncoderArgs(const std::vector<std::string>& args);

// "3db", "-3db", "+1.5dB", "0": a level in decibels; nullopt when the text is not one.
std::optional<double> ParseDecibels(const std::string& text);

double DecibelsToFactor(double db);

// What each option does, one line per setting, for the log.
std::vector<std::string> DescribeOptions(const EncoderOptions& options);

}  // namespace qm::audio
