/*
 * Turns the encoder's command line, a list of tokens in bracketed groups, into an EncoderOptions,
 * and renders such options as readable lines. ParseEncoderArgs walks the tokens with one index,
 * which it lends to a Group reader; the parser for that group pulls options and values through the
 * reader until the closing bracket, so the index then stands at the next group. Errors travel as
 * thrown std::string messages, which ParseEncoderArgs catches and returns in place of the options.
 * DescribeOptions works from the filled options alone.
 */
#include "besweet_options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace qm::audio {
namespace {

// The bitrates -b accepts. --abr does not use this list and takes any whole number from 32 to 320.
constexpr int kCbrRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// Bounds -g both ways and gives -L its lower end; 60 dB is a factor of 1000 in DecibelsToFactor.
// The error texts spell this limit and the delay limit out by hand, so change them together.
constexpr double kMaxGainDb = 60;
constexpr int kMaxDelayMs = 3'600'000;

// Accepts the text only if all of it is one decimal integer: "12x", an empty string and a number
// too big for long give nullopt. std::from_chars does not take a leading plus, so that is stepped
// over first and "+250" reads as 250.
std::optional<long> ParseInteger(const std::string& text) {
    long value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, which a plain char above 127
    // can be, hence the cast to unsigned char.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The sign is always printed, with one decimal: 3 gives "+3.0" and -1.25 keeps its minus.
std::string Fixed(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+.1f", v);
    return buf;
}

// Reads the tokens of one group, up to its ")".
class Group {
public:
    // Keeps references, so the argument list and the caller's index must outlive the reader.
    // Moving pos_ moves the caller's index too; the name serves only the error messages.
    Group(const std::vector<std::string>& args, size_t& pos, std::string name)
        : args_(args), pos_(pos), name_(std::move(name)) {}
    // The next option of the group, or nullopt at its ")".
    std::optional<std::string> NextOption() {
        // Reaching the end of the arguments without a ")" is an error, not a silent end of the
        // group.
        if (pos_ >= args_.size()) throw std::string("the group " + name_ + " is not closed with \")\"");
        if (args_[pos_] == ")") {
            ++pos_;
            return std::nullopt;
        }
        return args_[pos_++];
    }
    // Takes the next token whatever it looks like, so "-d" "-200" yields "-200" though it starts
    // with a dash. Only ")" is refused: otherwise an option lacking its value would swallow the
    // end of its group.
    std::string Value(const std::string& option) {
        if (pos_ >= args_.size() || args_[pos_] == ")")
            throw std::string("the option " + option + " in " + name_ + " needs a value");
        return args_[pos_++];
    }
    [[noreturn]] void Unknown(const std::string& option) const {
        throw std::string("unknown option \"" + option + "\" in " + name_);
    }
    [[noreturn]] void Bad(const std::string& option, const std::string& value, const std::string& allowed) const {
        throw std::string("bad value \"" + value + "\" for " + option + " in " + name_ + " (" + allowed + ")");
    }

private:
    const std::vector<std::string>& args_;
    size_t& pos_;
    std::string name_;
};

void ParseCore(Group& g, EncoderOptions& o) {
    while (auto opt = g.NextOption()) {
        if (*opt == "-input") o.input = g.Value(*opt);
        else if (*opt == "-output") o.output = g.Value(*opt);
        else if (*opt == "-logfile") o.logfile = g.Value(*opt);
        else if (*opt == "-track") {
            std::string v = g.Value(*opt);
            auto n = ParseInteger(v);
            // The range is checked while the number is still a long, so the narrowing to int below
            // cannot change it.
            if (!n || *n < 0 || *n > 999) g.Bad(*opt, v, "the source's audio track counted from 0");
            o.track = static_cast<int>(*n);
        } else g.Unknown(*opt);
    }
}

void ParseAzid(Group& g, EncoderOptions& o) {
    while (auto opt = g.NextOption()) {
        if (*opt == "-s") {
            std::string v = g.Value(*opt), l = Lower(v);
            if (l == "stereo") o.downmix = Downmix::Stereo;
            else if (l == "dpl" || l == "surround") o.downmix = Downmix::DolbySurround;
            else if (l == "dplii" || l == "dpl2") o.downmix = Downmix::DolbyProLogic2;
            else g.Bad(*opt, v, "stereo, dpl or dplii; the output is always stereo");
        } else if (*opt == "-c") {
            std::string v = g.Value(*opt), l = Lower(v);
            if (l == "none") o.compression = Compression::None;
            else if (l == "light") o.compression = Compression::Light;
            else if (l == "normal") o.compression = Compression::Normal;
            else if (l == "heavy") o.compression = Compression::Heavy;
            else g.Bad(*opt, v, "none, light, normal or heavy");
        } else if (*opt == "--maximise" || *opt == "--maximize") {
            o.maximise = true;
        } else if (*opt == "-L") {
            std::string v = g.Value(*opt);
            auto db = ParseDecibels(v);
            // The level is relative to full scale, so only zero or negative values pass: "-3db" is
            // stored as -3, while "3db" is refused.
            if (!db || *db > 0 || *db < -kMaxGainDb) g.Bad(*opt, v, "a level from -60db to 0db");
            o.limitDb = *db;
        } else {
            g.Unknown(*opt);
        }
    }
}

void ParseOta(Group& g, EncoderOptions& o) {
    while (auto opt = g.NextOption()) {
        if (*opt == "-d") {
            std::string v = g.Value(*opt);
            auto ms = ParseInteger(v);
            if (!ms || std::labs(*ms) > kMaxDelayMs) g.Bad(*opt, v, "whole milliseconds, at most one hour either way");
            // The sign carries the direction: 500 puts half a second of silence in front, -500
            // cuts half a second from the start.
            o.delayMs = static_cast<int>(*ms);
        } else if (*opt == "-hybridgain") {
            o.hybridGain = true;
        } else if (*opt == "-g") {
            std::string v = g.Value(*opt);
            auto db = ParseDecibels(v);
            if (!db || std::fabs(*db) > kMaxGainDb) g.Bad(*opt, v, "a gain from -60db to +60db");
            o.gainDb = *db;
        } else {
            g.Unknown(*opt);
        }
    }
}

// -b and --abr write the same two fields, so the later one wins: "-b 128 --abr 200" ends as ABR at
// 200.
void ParseLame(Group& g, EncoderOptions& o) {
    while (auto opt = g.NextOption()) {
        if (*opt == "-b" || *opt == "--abr") {
            std::string v = g.Value(*opt);
            auto kbps = ParseInteger(v);
            bool cbr = *opt == "-b";
            bool ok = kbps.has_value();
            if (ok && cbr) {
                ok = false;
                // A constant bitrate must match the table exactly: 200 fails with -b but passes
                // with --abr, where only the range counts.
                for (int r : kCbrRates) ok = ok || r == *kbps;
            } else if (ok) {
                ok = *kbps >= 32 && *kbps <= 320;
            }
            if (!ok) g.Bad(*opt, v, cbr ? "an MP3 bitrate from 32 to 320 kbit/s" : "32 to 320 kbit/s");
            o.rateMode = cbr ? RateMode::Cbr : RateMode::Abr;
            o.bitrateKbps = static_cast<int>(*kbps);
        } else if (*opt == "--resample") {
            std::string v = g.Value(*opt);
            // Checked but not stored, since the output rate is fixed; the option is accepted only
            // when it asks for that rate.
            if (v != "44.1" && v != "44100") g.Bad(*opt, v, "the player takes 44.1 kHz only");
        } else if (*opt == "-q") {
            std::string v = g.Value(*opt);
            auto q = ParseInteger(v);
            if (!q || *q < 0 || *q > 9) g.Bad(*opt, v, "0 (best) to 9 (fastest)");
            o.quality = static_cast<int>(*q);
        } else if (*opt == "-m") {
            std::string v = g.Value(*opt);
            if (v == "s") o.plainStereo = true;
            else if (v == "j") o.plainStereo = false;
            else g.Bad(*opt, v, "s or j; the output is always stereo");
        } else {
            g.Unknown(*opt);
        }
    }
}

}  // namespace

// Reads a number with an optional sign and an optional "db" ending in any case: "-3.5dB" is
// lowered, loses its last two characters and gives -3.5. The range is left to the callers.
std::optional<double> ParseDecibels(const std::string& text) {
    std::string t = Lower(text);
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, "db") == 0) t.resize(t.size() - 2);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0, dots = 0;
    // The whole text is vetted before std::strtod sees it, because strtod would also take "inf",
    // "nan", exponents and hex, and would stop quietly at trailing junk.
    for (size_t k = i; k < t.size(); ++k) {
        if (std::isdigit(static_cast<unsigned char>(t[k]))) ++digits;
        else if (t[k] == '.' && dots == 0) ++dots;
        else return std::nullopt;
    }
    // Catches what passes the loop without holding a number, such as "", "db", "-" or ".".
    if (digits == 0) return std::nullopt;
    return std::strtod(t.c_str(), nullptr);
}

// The ratio is one of amplitude, hence the 20: 0 dB gives 1, 20 dB gives 10 and -6 dB about 0.5.
double DecibelsToFactor(double db) { return std::pow(10.0, db / 20.0); }

// Groups may come in any order, each at most once. An option repeated inside its group is not an
// error; the last value stays.
std::variant<EncoderOptions, std::string> ParseEncoderArgs(const std::vector<std::string>& args) {
    EncoderOptions o;
    bool seen[4] = {};
    // The position in this array is the index into seen and the case number in the switch below,
    // so the three must stay in step. The bracket is part of the token: "-core" and "(" as
    // separate arguments do not match.
    static const char* const kGroups[4] = {"-core(", "-azid(", "-ota(", "-lame("};
    try {
        size_t pos = 0;
        while (pos < args.size()) {
            // The index moves past the opening token here, so the Group starts at the first option
            // inside the brackets.
            const std::string token = args[pos++];
            int which = -1;
            for (int k = 0; k < 4; ++k)
                if (token == kGroups[k]) which = k;
            if (which < 0) {
                if (!token.empty() && token.back() == '(') throw std::string("unknown option group \"" + token + "\"");
                throw std::string("unexpected \"" + token + "\" outside the option groups");
            }
            if (seen[which]) throw std::string("the group " + token + " is given twice");
            seen[which] = true;
            Group g(args, pos, token + " )");
            switch (which) {
                case 0: ParseCore(g, o); break;
                case 1: ParseAzid(g, o); break;
                case 2: ParseOta(g, o); break;
                default: ParseLame(g, o); break;
            }
        }
        // Checked after all the tokens because -core( may come last or not at all; an empty
        // argument list ends here too. An empty file name counts as none given.
        if (o.input.empty()) throw std::string("no input: -core( -input FILE ... ) is needed");
        if (o.output.empty()) throw std::string("no output: -core( -output FILE.mp3 ... ) is needed");
    } catch (const std::string& message) {
        return message;
    }
    return o;
}

std::vector<std::string> DescribeOptions(const EncoderOptions& o) {
    std::vector<std::string> lines;
    lines.push_back(o.track ? "audio track: " + std::to_string(*o.track) + " (counted from 0 among the audio tracks)"
                            : std::string("audio track: the source's default, else its first"));
    const char* mix = o.downmix == Downmix::Stereo          ? "stereo (plain left/right down-mix)"
                      : o.downmix == Downmix::DolbySurround ? "stereo with Dolby Surround matrix encoding"
                                                            : "stereo with Dolby Pro Logic II matrix encoding";
    lines.push_back(std::string("down-mix: ") + mix);
    const char* drc = o.compression == Compression::None     ? "none"
                      : o.compression == Compression::Light  ? "light (AC-3 compression scale 0.5)"
                      : o.compression == Compression::Normal ? "normal (AC-3 compression scale 1)"
                                                             : "heavy (AC-3 compression scale 2)";
    lines.push_back(std::string("dynamic range compression: ") + drc + "; applies to AC-3 sources only");
    // Without -L the target for maximise is full scale, 0 dBFS.
    double limit = o.limitDb.value_or(0);
    // With both options set, -L only supplies the level that maximise aims at, so a single line is
    // printed. Limit alone lowers louder peaks and leaves quieter ones as they are.
    if (o.maximise) {
        lines.push_back("maximise: the peak is brought to " + Fixed(limit) + " dBFS");
    } else if (o.limitDb) {
        lines.push_back("limit: a peak above " + Fixed(limit) + " dBFS is brought down to it");
    }
    lines.push_back("delay: " + std::to_string(o.delayMs) + " ms" +
                    (o.delayMs > 0   ? " of silence added in front"
                     : o.delayMs < 0 ? " cut from the start"
                                     : ""));
    lines.push_back("gain: " + Fixed(o.gainDb) + " dB" +
                    (o.hybridGain ? " (hybrid gain: applied in floating point after the "
                                    "down-mix, so the mix itself cannot clip)"
                                  : ""));
    // A negative quality means none was chosen, since -q accepts only 0 to 9, and it is then left
    // out of the line.
    lines.push_back(std::string("MP3: ") + (o.rateMode == RateMode::Abr ? "ABR " : "CBR ") +
                    std::to_string(o.bitrateKbps) + " kbit/s, 44100 Hz, " +
                    (o.plainStereo ? "stereo" : "joint stereo") +
                    (o.quality >= 0 ? ", quality " + std::to_string(o.quality) : std::string()));
    return lines;
}

}  // namespace qm::audio
