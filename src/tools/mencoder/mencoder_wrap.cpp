/*
 * Works on mencoder's argument list as plain text: some functions only read it (is this a DVD
 * scan, which fragment, which files must appear), others edit it in place and tell the caller by a
 * bool or a text what they changed, so that it can be logged. The last functions turn DVD facts
 * into report lines, drop mencoder's own lines about the same facts, and look into MPEG data for
 * interlaced pictures. The edits build on each other through the argument list alone, so their
 * order counts: KeepSourceTiming may choose a -demuxer, which ReadFileWithLavf then leaves in
 * place and SubtitleTrackForReader looks for. SoundFromPipe and StartPictureAt take -ss out, so
 * FindFragment has to be asked before them.
 */
#include "tools/mencoder/mencoder_wrap.h"

#include "core/dvd/dvd_report_lines.h"
#include "core/device/frame_rate.h"
#include "core/job/job_own_path.h"
#include "core/batch/null_device.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "core/device/device_limits.h"

namespace qm::mencoder_wrap {
namespace {

bool Contains(const std::string& line, std::string_view marker) { return line.find(marker) != std::string::npos; }

// Hides qm::IsNullDevice within this namespace, so the unqualified calls below ask
// IsAnyNullDevice; MapNullOutput has to write qm:: to reach the other one.
bool IsNullDevice(const std::string& path) { return IsAnyNullDevice(path); }

// "dvd://1", "vcd://2", "tv://": a source that is not a file of its own.
bool IsStreamUrl(const std::string& arg) {
    const auto colon = arg.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    return std::all_of(arg.begin(), arg.begin() + std::ptrdiff_t(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// The options of a codec list "a=1:b:c=x" as (name, value) pairs; a bare name has no value.
std::vector<std::pair<std::string, std::optional<std::string>>> SubOptions(const std::string& list) {
    // Order and duplicates are kept, so a caller that walks the pairs lets the last setting win.
    // Empty entries, as in "a::b", vanish. Only the first "=" splits: "c=x=y" gives the value
    // "x=y", and "c=" gives an empty value, which differs from no value.
    std::vector<std::pair<std::string, std::optional<std::string>>> options;
    std::istringstream in(list);
    for (std::string entry; std::getline(in, entry, ':');) {
        if (entry.empty()) continue;
        auto eq = entry.find('=');
        if (eq == std::string::npos) options.emplace_back(entry, std::nullopt);
        else options.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return options;
}

// The encoder the run uses: mencoder takes the last -ovc.
std::string VideoEncoder(const std::vector<std::string>& args) {
    // Empty when the line has no -ovc followed by a value; callers take that as a run without a
    // picture to encode.
    std::string encoder;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-ovc") encoder = args[i + 1];
    return encoder;
}

// x264 reads "b_pyramid" and "b-pyramid" alike, and "no8x8dct" / "no-8x8dct" as "8x8dct=0".
struct X264Name {
    // The option's name with hyphens for underscores and without its "no" prefix.
    std::string name;
    // True when a "no" prefix was cut off, which turns the meaning of the value round (see
    // X264True).
    bool negated = false;
};
// The longer prefix is tried first: "no-8x8dct" must lose "no-", as cutting only "no" would leave
// "-8x8dct", which matches nothing. A name that is the prefix and nothing more stays as it is.
X264Name NormalX264Name(std::string name) {
    std::replace(name.begin(), name.end(), '_', '-');
    X264Name n{name, false};
    for (const char* prefix : {"no-", "no"}) {
        const std::string p = prefix;
        if (name.rfind(p, 0) == 0 && name.size() > p.size()) {
            n = {name.substr(p.size()), true};
            break;
        }
    }
    return n;
}

bool X264True(const std::optional<std::string>& value, bool negated) {
    // A bare boolean option is on; x264 reads 1, true and yes as on.
    bool on = !value || *value == "1" || *value == "true" || *value == "yes";
    // The prefix flips the value: "no8x8dct" is on and negated, so false; "no8x8dct=0" is off and
    // negated, so true.
    return on != negated;
}

}  // namespace

std::optional<ScanRequest> FindScanRequest(const std::vector<std::string>& args) {
    ScanRequest request;
    bool haveTitle = false, noFrames = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-dvd-device" && i + 1 < args.size()) {
            request.device = args[++i];
        } else if (a == "-o" && i + 1 < args.size()) {
            request.writesNothing = IsNullDevice(args[++i]);
        } else if (a == "-frames" && i + 1 < args.size()) {
            noFrames = args[++i] == "0";
        } else if (a.rfind("dvd://", 0) == 0) {
            request.title = a.substr(6);
            haveTitle = true;
        }
    }
    if (!haveTitle || !noFrames) return std::nullopt;
    return request;
}

int TitleNumber(const std::string& text) {
    // mencoder reads the number with strtol in base 0 and takes 1 ... 99; it opens title 1 otherwise.
    if (text.empty()) return 1;
    // strtol sets errno on overflow but does not clear it, so an old error would otherwise spoil a
    // good number.
    errno = 0;
    char* end = nullptr;
    // Base 0 takes prefixes: "0x10" is title 16 and "010" is title 8. "08" stops at the 8, which
    // is no octal digit, so the rest is not empty and title 1 is the answer.
    const long n = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || n < 1 || n > 99) return 1;
    return int(n);
}

// Changes the value of each -o that names a null device into the POSIX one. main does this before
// anything else reads the line, so that the later steps and mencoder get the same name.
std::vector<std::string> MapNullOutput(std::vector<std::string> args) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-o") continue;
        if (qm::IsNullDevice(args[i + 1])) args[i + 1] = std::string(kPosixNullDevice);
    }
    return args;
}

// Looks at each -vf and -vf-add list by itself and edits it in place. The order within a list
// decides: "harddup,fixpts" is left alone, while "fixpts,harddup" becomes "fixpts,harddup,fixpts",
// since the repeats arise after the first fixpts.
bool StampRepeatedFramesForLavc(std::vector<std::string>& args) {
    if (VideoEncoder(args) != "lavc") return false;

    bool changed = false;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-vf" && args[i] != "-vf-add") continue;
        std::string& list = args[++i];
        // Filters are separated by commas, a filter's own options by colons after "=".
        bool repeats = false;
        std::istringstream in(list);
        for (std::string entry; std::getline(in, entry, ',');) {
            // Without "=" find gives npos, and substr then takes the whole entry.
            const std::string name = entry.substr(0, entry.find('='));
            if (name == "harddup") repeats = true;
            else if (name == "fixpts") repeats = false;  // the user already drops or sets the stamps
        }
        if (!repeats) continue;
        list += ",fixpts";
        changed = true;
    }
    return changed;
}

// No encoder, "copy" and "frameno" mean that no picture is decoded, so the reader is left to
// mencoder. A -demuxer already on the line stays, whether the user or KeepSourceTiming set it;
// discs and stream URLs are not files for lavf to open.
bool ReadFileWithLavf(std::vector<std::string>& args) {
    const std::string encoder = VideoEncoder(args);
    if (encoder.empty() || encoder == "copy" || encoder == "frameno") return false;
    for (const std::string& a : args) {
        if (a == "-demuxer" || a == "-dvd-device" || IsStreamUrl(a)) return false;
    }
    args.insert(args.begin(), {"-demuxer", "lavf"});
    return true;
}

std::vector<std::string> SourceCandidates(const std::vector<std::string>& args) {
    // The options of mencoder's that take a value and that job lines or users' additions carry.
    // Packed by hand: the formatter would set a list this long one name a line.
    // clang-format off
    static const std::set<std::string> withValue = {
        "-o", "-of", "-ovc", "-oac", "-vf", "-vf-add", "-vf-pre", "-af", "-af-add", "-lavcopts", "-xvidencopts",
        "-x264encopts", "-lameopts", "-faacopts", "-ofps", "-fps", "-ss", "-endpos", "-frames", "-sws", "-info",
        "-passlogfile", "-sub", "-font", "-subfont", "-subcp", "-subpos", "-sub-bg-alpha", "-sub-bg-color",
        "-subfont-text-scale", "-subfont-blur", "-subfont-outline", "-subfont-osd-scale", "-srate", "-channels",
        "-aid", "-vid", "-sid", "-alang", "-slang", "-chapter", "-dvd-device", "-demuxer", "-audio-demuxer",
        "-audiofile", "-mc", "-skiplimit", "-autosync", "-ffourcc", "-force-avi-aspect", "-aspect", "-vc", "-ac",
        "-lavdopts", "-delay", "-audio-delay", "-vobsub", "-vobsubid", "-mf", "-lavfdopts", "-cache",
        "-edl", "-dumpfile"};
    // clang-format on
    std::vector<std::string> candidates;
    // What is neither an option nor the value of a listed option is a candidate. The value of an
    // option that the list does not know ends up here too, which is why these are only candidates:
    // main takes the first that exists as a regular file.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is no option and goes into the candidates.
        if (a.size() > 1 && a[0] == '-') {
            if (withValue.count(a)) ++i;
            continue;
        }
        candidates.push_back(a);
    }
    return candidates;
}

// Acts only on a video pass that encodes and has -nosound, and returns a text for the log, empty
// when the line stays as it was. There are three ways: many empty frames give -fps with -ofps, a
// constant rate gives -noskip, and a varying rate gives a reader that keeps the time stamps or a
// small sound track to keep time by.
std::string KeepSourceTiming(std::vector<std::string>& args, const SourceFacts& facts) {
    const std::string encoder = VideoEncoder(args);
    if (!facts.video || encoder.empty() || encoder == "copy" || encoder == "frameno") return {};
    if (std::find(args.begin(), args.end(), "-nosound") == args.end()) return {};
    bool ofps = false, demuxer = false;
    for (const std::string& a : args) {
        // These options already say how the picture is to keep time, so the line's own choice
        // stands.
        if (a == "-noskip" || a == "-mc" || a == "-skiplimit" || a == "-autosync" || IsStreamUrl(a)) return {};
        if (a == "-ofps") ofps = true;
        if (a == "-demuxer") demuxer = true;
    }
    char rate[32];
    // More than one frame in a hundred empty: FFmpeg's reader leaves them out, and the picture would
    // run ahead by each of them. The rate of the frames it gives, over the output rate, brings the
    // repeats back, spread as the empty frames were (evenly, where a writer repeated for a rate change).
    if (!facts.variableRate && facts.frames > 0 && facts.emptyFrames > 1 && facts.emptyFrames * 100 > facts.frames &&
        facts.nominalFps > 0 && std::find(args.begin(), args.end(), "-fps") == args.end()) {
        // With 1000 frames at 30 fps, 200 of them empty, this gives 30 * 800 / 1000 = 24.0000 for
        // -fps. Against -ofps 30.000 mencoder then puts out five frames for every four it reads,
        // which restores the 200.
        std::snprintf(rate, sizeof rate, "%.4f",
                      facts.nominalFps * double(facts.frames - facts.emptyFrames) / double(facts.frames));
        // The vector copies the text, so the buffer can be reused for -ofps below.
        std::vector<std::string> front{"-fps", rate};
        if (!ofps) {
            std::snprintf(rate, sizeof rate, "%.3f", facts.nominalFps);
            front.insert(front.end(), {"-ofps", rate});
        }
        args.insert(args.begin(), front.begin(), front.end());
        std::string note;
        for (const auto& a : front) note += (note.empty() ? "" : " ") + a;
        return note + " added for the source's " + std::to_string(facts.emptyFrames) + " empty frames";
    }
    if (!facts.variableRate) {
        if (ofps) return {};
        // -nosound was found at the top and the list has not changed since, so find gives a real
        // position here.
        args.insert(std::find(args.begin(), args.end(), "-nosound"), "-noskip");
        return "-noskip added";
    }
    std::vector<std::string> front;
    if (!ofps && facts.nominalFps > 0) {
        // With a varying rate there is no single true one; the nominal rate becomes the fixed
        // output rate unless the line sets its own.
        std::snprintf(rate, sizeof rate, "%.3f", facts.nominalFps);
        front = {"-ofps", rate};
    }
    // Searched for as a part of the text, so that a list of names such as "mov,mp4,m4a" matches as
    // well.
    const bool matroska =
        facts.container.find("matroska") != std::string::npos || facts.container.find("webm") != std::string::npos;
    const bool quicktime =
        facts.container.find("mov") != std::string::npos || facts.container.find("mp4") != std::string::npos;
    std::vector<std::string> sound;
    if (!demuxer && (matroska || quicktime)) {
        // mencoder's own reader for the container takes the place of FFmpeg's. Setting it here
        // also makes ReadFileWithLavf step back later, and "mov" makes SubtitleTrackForReader
        // translate -sid.
        front.insert(front.begin(), {"-demuxer", matroska ? "mkv" : "mov"});
    } else if (!demuxer && facts.audio) {
        // For other containers the sound serves as the clock: mencoder corrects the picture
        // against it, by at most 0.1 s a frame (-mc). Mono PCM at 8000 Hz is enough for that and
        // keeps the extra data small.
        sound = {"-oac", "pcm", "-srate", "8000", "-af-add", "channels=1", "-mc", "0.1"};
    }
    if (front.empty() && sound.empty()) return {};
    std::string note;
    for (const auto& a : front) note += (note.empty() ? "" : " ") + a;
    if (!note.empty()) note += " added";
    if (!sound.empty()) {
        // erase returns the place where -nosound stood, and the sound options go in there. This
        // comes before the insertion at the front, which would make that iterator invalid.
        const auto at = args.erase(std::find(args.begin(), args.end(), "-nosound"));
        args.insert(at, sound.begin(), sound.end());
        std::string pcm;
        for (const auto& a : sound) pcm += (pcm.empty() ? "" : " ") + a;
        note += (note.empty() ? "" : "; ") + pcm + " in place of -nosound";
    }
    args.insert(args.begin(), front.begin(), front.end());
    return note;
}

namespace {

// The channels of the track the line takes: with FFmpeg's reader "-aid N" is the Nth audio track (the
// job writer's chosen track); otherwise the track mencoder takes by default.
int ChannelsOfTheLinesTrack(const std::vector<std::string>& args, const SourceFacts& facts) {
    // Falls back to the default track's channels whenever -aid cannot be read as a track index.
    // Three digits at most keep stoul from throwing or overflowing.
    std::string demuxer, aid;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-demuxer") demuxer = args[i + 1];
        if (args[i] == "-aid") aid = args[i + 1];
    }
    if (demuxer != "lavf" || aid.empty() || aid.size() > 3 || aid.find_first_not_of("0123456789") != std::string::npos)
        return facts.audioChannels;
    const size_t n = std::stoul(aid);
    // Counted from 0: with channels {2, 1}, "-aid 1" gives 1, a mono track, and "-aid 2" lies past
    // the end and gives the default track's count.
    return n < facts.trackChannels.size() ? facts.trackChannels[n] : facts.audioChannels;
}

// The audio line made stereo, unless it sets its channels itself (a channels filter, -channels).
bool AddStereo(std::vector<std::string>& args) {
    // The whole line is checked before anything is inserted, so false means that it is unchanged.
    // "channels" may stand anywhere in a filter list, as in "volume=3,channels=1".
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-channels") return false;
        if ((args[i] == "-af" || args[i] == "-af-add") && i + 1 < args.size() &&
            args[i + 1].find("channels") != std::string::npos)
            return false;
    }
    // Callers have checked the line with FindRawAudioLine, which asks for an output, so -o is
    // there. -af-add appends to the chain and so keeps the filters of an earlier -af.
    const auto output = std::find(args.begin(), args.end(), "-o");
    args.insert(output, {"-af-add", "channels=2"});
    return true;
}

}  // namespace

// Only a known count of exactly one channel leads to a change, and only on an MP3 audio line as
// FindRawAudioLine sees it; stereo and multichannel tracks are left alone.
bool StereoForMonoSound(std::vector<std::string>& args, const SourceFacts& facts) {
    if (!facts.audio || ChannelsOfTheLinesTrack(args, facts) != 1 || !FindRawAudioLine(args)) return false;
    return AddStereo(args);
}

std::optional<ScanRequest> DvdTitleOfLine(const std::vector<std::string>& args) {
    ScanRequest title;
    bool found = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-dvd-device" && i + 1 < args.size()) {
            title.device = args[++i];
        } else if (args[i].rfind("dvd://", 0) == 0) {
            title.title = args[i].substr(6);
            found = true;
        }
    }
    if (!found) return std::nullopt;
    return title;
}

bool StereoForMonoDvdSound(std::vector<std::string>& args, const std::vector<AudioStream>& streams) {
    if (streams.empty() || !FindRawAudioLine(args)) return false;
    // Without -aid the first stream is taken as the one mencoder plays.
    const AudioStream* taken = &streams.front();
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-aid") continue;
        // An -aid that matches no stream leaves nothing chosen, and no filter is added for a track
        // that is not known. With several -aid the last one decides. Ids are compared as text, so
        // "0x80" does not match "128".
        taken = nullptr;
        for (const AudioStream& s : streams)
            if (s.aid == args[i + 1]) taken = &s;
    }
    if (!taken || taken->channels != "mono") return false;
    return AddStereo(args);
}

// Returns the message for the user, or an empty text when the rate is allowed or not known. -ofps
// goes before -fps, and the source's own rate comes last: "-fps 25 -ofps 50" is judged at 50. The
// source may be missing, as for a DVD title; then only the line's options can be judged.
std::string RateAbovePlayerLimit(const std::vector<std::string>& args, const std::optional<SourceFacts>& source) {
    const std::string encoder = VideoEncoder(args);
    if (encoder.empty() || encoder == "frameno") return {};
    if (std::find(args.begin(), args.end(), "-nosound") == args.end()) return {};
    std::optional<std::string> ofps, fps;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-ofps") ofps = args[i + 1];
        else if (args[i] == "-fps") fps = args[i + 1];
    }
    std::optional<double> rate;
    std::string said;
    char text[32];
    if (encoder != "copy" && ofps) {
        rate = ReadFrameRate(*ofps);
        said = "-ofps " + *ofps;
    } else if (encoder != "copy" && fps) {
        rate = ReadFrameRate(*fps);
        said = "-fps " + *fps;
    } else if (source && source->video && source->nominalFps > 0) {
        // A copied stream keeps the source's rate whatever the line asks.
        rate = source->nominalFps;
        std::snprintf(text, sizeof text, "%.3f", *rate);
        said = std::string("the source's ") + text + " fps";
    }
    // Without a rate to compare nothing is refused here, and mencoder gets the line.
    if (!rate || !AbovePmpFrameRate(*rate)) return {};
    std::snprintf(text, sizeof text, "%.3f", *rate);
    return std::string("the video would run at ") + text + " frames a second (" + said +
           "), but a PMP file holds at most 38.28 frames a second (44100/1152: every picture needs a frame of "
           "MP3 sound beside it), so the muxer would refuse it after every pass; lower it with \"Change FPS\"";
}

bool SubtitleTrackForReader(std::vector<std::string>& args, const SourceFacts& facts) {
    std::string demuxer;
    // The size of the list stands for "no -sid found".
    size_t sid = args.size();
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-demuxer") demuxer = args[i + 1];
        if (args[i] == "-sid") sid = i + 1;
    }
    // Only mencoder's QuickTime reader needs the translation, so this has to run after
    // KeepSourceTiming, which may have chosen it.
    if (demuxer != "mov" || sid == args.size()) return false;
    const std::string& n = args[sid];
    if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos) return false;
    const size_t track = std::stoul(n);
    if (track >= facts.subtitleStreams.size()) return false;
    // With subtitle streams {2, 3}, "-sid 1" becomes "-sid 3". The result is a stream number and
    // no longer a track index, so a second call on the same line could translate it again.
    args[sid] = std::to_string(facts.subtitleStreams[track]);
    return true;
}

// Reads seconds, MM:SS or HH:MM:SS; nothing for any text it cannot read whole.
std::optional<double> ParseTime(const std::string& text) {
    double total = 0;
    int parts = 0;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ':');) {
        if (part.empty() || ++parts > 3) return std::nullopt;
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(part.c_str(), &end);
        // strtod would take leading blanks, a minus sign and "nan"; none of them is a time here.
        // Writing !(v >= 0) rather than v < 0 also catches NaN.
        if (errno != 0 || *end != '\0' || !(v >= 0) || std::isspace(static_cast<unsigned char>(part[0])))
            return std::nullopt;
        // Each further part moves the earlier ones up by a factor of 60: "1:02:03.5" goes 1, 62,
        // 3723.5.
        total = total * 60 + v;
    }
    if (parts == 0) return std::nullopt;
    return total;
}

// The last -ss and the last -endpos count, even when the last one cannot be read: it then clears
// the earlier value. mencoder counts -endpos from -ss, so it is a length: "-ss 10 -endpos 5"
// covers 10 s to 15 s.
Fragment FindFragment(const std::vector<std::string>& args) {
    Fragment f;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-ss") f.start = ParseTime(args[i + 1]);
        else if (args[i] == "-endpos") f.length = ParseTime(args[i + 1]);
    }
    return f;
}

namespace {

// Removes each "NAME value" pair; returns the last value.
std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& name) {
    std::optional<std::string> value;
    for (size_t i = 0; i < args.size();) {
        if (args[i] == name && i + 1 < args.size()) {
            value = args[i + 1];
            // The index stays where it is, as the next argument has moved into this place. A name
            // at the very end, without a value, is left on the line.
            args.erase(args.begin() + std::ptrdiff_t(i), args.begin() + std::ptrdiff_t(i) + 2);
        } else {
            ++i;
        }
    }
    return value;
}

std::string Decimal(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

// The checks come before the first change, so after false the line is as it was and the caller can
// go on with it. -hr-edl-seek makes mencoder decode the skipped stretch instead of jumping over
// it, which lets the output begin at a picture that is no key frame.
bool StartPictureAt(std::vector<std::string>& args, const std::string& edl, std::optional<double> seek) {
    const std::string encoder = VideoEncoder(args);
    if (encoder.empty() || encoder == "copy" || encoder == "frameno") return false;
    for (const std::string& a : args) {
        if (a == "-edl" || a == "-dvd-device" || IsStreamUrl(a)) return false;
    }
    // The edit list now says where the output begins. The line's own -ss would seek as well, so
    // only the caller's earlier point goes back in, and only when it lies after 0.
    TakeOption(args, "-ss");
    std::vector<std::string> front{"-edl", edl, "-hr-edl-seek"};
    if (seek && *seek > 0) front.insert(front.end(), {"-ss", Decimal(*seek)});
    args.insert(args.begin(), front.begin(), front.end());
    return true;
}

// One edit list entry: from, to, and action 0, which skips. 12.5 gives "0 12.500 0". A caller that
// subtracts a frame or so from a start near 0 gets a negative time, which becomes 0 and skips
// nothing.
std::string SkipUpTo(double start) { return "0 " + Decimal(std::max(0.0, start)) + " 0\n"; }

// The pipe carries one track that already begins at the fragment's start, so -ss and -aid must not
// act a second time. The track asked for is returned for the code that feeds the pipe; -1 means
// none was given or it was no number.
int SoundFromPipe(std::vector<std::string>& args, const std::string& pipe) {
    TakeOption(args, "-ss");
    const std::optional<std::string> aid = TakeOption(args, "-aid");
    const auto output = std::find(args.begin(), args.end(), "-o");
    // Raw samples carry no header, so this has to agree with what SoundPipe writes: 4 bytes a
    // frame, that is two channels of 2-byte samples.
    args.insert(output,
                {"-audiofile", pipe, "-audio-demuxer", "rawaudio", "-rawaudio", "channels=2:rate=44100:samplesize=2"});
    if (!aid) return -1;
    char* end = nullptr;
    const long n = std::strtol(aid->c_str(), &end, 10);
    return end != aid->c_str() && *end == '\0' && n >= 0 ? int(n) : -1;
}

// Recognises the line that writes MP3 sound to a real file: -of rawaudio, -oac mp3lame and an -o
// that is not the null device. Settings the line does not name keep RawAudioLine's defaults.
std::optional<RawAudioLine> FindRawAudioLine(const std::vector<std::string>& args) {
    RawAudioLine line;
    std::string format, audio, lameopts;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& a = args[i];
        const std::string& v = args[i + 1];
        if (a == "-of") format = v;
        else if (a == "-oac") audio = v;
        else if (a == "-lameopts") lameopts += (lameopts.empty() ? "" : ":") + v;
        else if (a == "-o") line.output = v;
        else if (a == "-ss") line.start = ParseTime(v).value_or(0);
        else if (a == "-endpos") line.length = ParseTime(v);
    }
    if (format != "rawaudio" || audio != "mp3lame" || line.output.empty() || IsNullDevice(line.output))
        return std::nullopt;
    for (const auto& [name, value] : SubOptions(lameopts)) {
        // For "cbr:br=128:mode=0" this gives constant rate, 128 kbit/s and plain stereo. atoi
        // gives 0 for text that is no number, so such a "br" is passed over by the n > 0 test.
        const int n = value ? std::atoi(value->c_str()) : 0;
        if (name == "cbr") line.abr = false;
        else if (name == "vbr" && value) line.abr = n != 0;
        else if (name == "br" && n > 0) line.bitrateKbps = n;
        else if (name == "mode" && value) line.plainStereo = n == 0;
        else if ((name == "q" || name == "aq") && value) line.quality = n;
    }
    return line;
}

// Returns the options it added, joined by ":", or an empty text when the line is unchanged. What
// any -x264encopts list sets is left to the user; only the limits nobody named are filled in.
std::string AddHandheldX264Limits(std::vector<std::string>& args) {
    if (VideoEncoder(args) != "x264") return {};
    std::set<std::string> set;  // what the line's lists set, by x264's own name
    bool needsHigh = false;     // a setting that Main profile would undo
    size_t last = args.size();
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-x264encopts") continue;
        last = i + 1;
        for (const auto& [raw, value] : SubOptions(args[i + 1])) {
            const X264Name n = NormalX264Name(raw);
            set.insert(n.name);
            // The 8x8 transform and custom quantiser matrices belong to High profile, so
            // profile=main would switch them off. "no8x8dct" does not count, as X264True gives
            // false for it.
            if (n.name == "8x8dct" && X264True(value, n.negated)) needsHigh = true;
            if (n.name.rfind("cqm", 0) == 0) needsHigh = true;
        }
    }
    struct Limit {
        std::string option;
        std::vector<const char*> names;  // each name x264 takes for it
    };
    // The device's limits, as the PMP check reads them back (core/device/device_limits.h).
    static const Limit limits[] = {
        {"profile=main", {"profile"}},
        {std::string("level=") + qm::kDeviceH264MaxLevelText, {"level", "level-idc"}},
        {"b_pyramid=none", {"b-pyramid"}},
        {"weightp=0", {"weightp"}},
        {"frameref=" + std::to_string(qm::kDeviceH264MaxRefFrames), {"frameref", "ref"}},
    };
    std::string added;
    for (const Limit& limit : limits) {
        // One of the names is enough: "ref=2" on the line keeps "frameref" from being added. The
        // set holds normalised names, so the names in the table must be written with hyphens, as
        // "b-pyramid".
        if (std::any_of(limit.names.begin(), limit.names.end(), [&](const char* n) { return set.count(n) > 0; }))
            continue;
        if (limit.option == "profile=main" && needsHigh) continue;
        added += (added.empty() ? "" : ":") + limit.option;
    }
    if (added.empty()) return {};
    // The line has no x264 list at all, so a new one goes at its end.
    if (last == args.size()) {
        args.push_back("-x264encopts");
        args.push_back(added);
    } else {
        std::string& list = args[last];
        // The additions stand in front, so x264 reads the line's own options after them. An empty
        // list is replaced, which avoids a stray ":" at the end.
        list = list.empty() ? added : added + ":" + list;
    }
    return added;
}

// Changes nothing without a job number. It has to run before ExpectedOutputs reads the line, so
// that the check after the run looks for the log under the job's path. True means that a
// -passlogfile was found; a line without one gets none.
bool PassLogOfJob(std::vector<std::string>& args, const char* job) {
    if (!job || !*job) return false;
    bool changed = false;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-passlogfile") continue;
        args[i + 1] = JobOwnPath(args[i + 1], job);
        changed = true;
    }
    return changed;
}

// The files that must exist with content after a run that ended well; main checks each of them. An
// empty argument list gives none, which main uses after a failed run to report the failed writes
// alone.
std::vector<std::string> ExpectedOutputs(const std::vector<std::string>& args) {
    std::vector<std::string> outputs;
    // mencoder's own name for the log when the line gives none.
    std::string output, passLog = "divx2pass.log";
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-o") output = args[i + 1];
        else if (args[i] == "-passlogfile") passLog = args[i + 1];
    }
    if (!output.empty() && !IsNullDevice(output)) outputs.push_back(output);

    // The first pass of each encoder, by the option its list takes.
    const std::string encoder = VideoEncoder(args);
    // Only the list of the encoder in use is searched: a pass=1 in -x264encopts means nothing to
    // an xvid run. For other encoders this is null, and the loop below does not start.
    const char* listOption = encoder == "lavc"   ? "-lavcopts"
                             : encoder == "xvid" ? "-xvidencopts"
                             : encoder == "x264" ? "-x264encopts"
                                                 : nullptr;
    const char* passName = encoder == "lavc" ? "vpass" : "pass";
    std::optional<std::string> pass;
    for (size_t i = 0; listOption && i + 1 < args.size(); ++i) {
        if (args[i] != listOption) continue;
        for (const auto& [name, value] : SubOptions(args[i + 1]))
            if (name == passName) pass = value;
    }
    // The first pass writes the log and the second reads it, so only "1" makes it an output. A
    // first pass with "-o /dev/null" therefore expects the log and nothing else.
    if (pass && *pass == "1" && !passLog.empty()) outputs.push_back(passLog);
    return outputs;
}

// Facts that are not known give no line, so a disc that could not be read gives an empty list.
// ReportFilter drops mencoder's lines for the kinds written here, so a new kind of line needs its
// counterpart there.
std::vector<std::string> ReportLines(const DvdFacts& facts) {
    namespace report = qm::dvd_report;
    std::vector<std::string> lines;
    if (facts.titles) lines.push_back(report::TitlesLine(*facts.titles));
    if (facts.chapters) lines.push_back(report::ChaptersLine(*facts.chapters));
    // The line ends with the stream id alone: the job writer hands everything after "aid: " to -aid.
    for (const auto& a : facts.audio)
        lines.push_back(report::AudioLine(a.index, a.format, a.channels, a.language, a.aid));
    // The format names used here hold no lowercase x, which would stand before the frame size.
    if (facts.frameSize)
        lines.push_back(report::VideoLine(facts.videoFormat.empty() ? std::string("MPEG") : facts.videoFormat,
                                          facts.frameSize->first, facts.frameSize->second, facts.fps,
                                          facts.interlaced));
    return lines;
}

// Judges an MPEG-2 video stream by the flags in its extension headers. A stream without them, such
// as MPEG-1, counts no pictures and gives false.
bool InterlacedPictures(const std::string& es) {
    bool progressiveSequence = false;
    int pictures = 0, interlacedPictures = 0;
    // The farthest byte read below is b(4), at i + 8, so the loop ends while that one is still
    // inside.
    for (size_t i = 0; i + 8 < es.size(); ++i) {
        // 00 00 01 B5 starts an extension. The cast is needed because char may be signed, and 0xB5
        // would then compare as a negative number.
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1 || uint8_t(es[i + 3]) != 0xB5) continue;
        const auto b = [&](size_t k) { return uint8_t(es[i + 4 + k]); };
        const int id = b(0) >> 4;
        if (id == 1) progressiveSequence = (b(1) >> 3) & 1;  // sequence extension
        if (id == 8) {                                       // picture coding extension
            const int structure = b(2) & 3;                  // 3 = a frame picture, else one field
            const bool progressiveFrame = b(4) >> 7;
            ++pictures;
            if (structure != 3 || !progressiveFrame) ++interlacedPictures;
        }
    }
    // A progressive sequence overrules the pictures' own flags. Otherwise more than half must be
    // interlaced: 6 of 10 is enough (12 > 10), 5 of 10 is not.
    return !progressiveSequence && pictures > 0 && interlacedPictures * 2 > pictures;
}

// Takes the first video stream's data out of an MPEG program stream, packet by packet, and joins
// it so that headers split between two packets are whole again for InterlacedPictures. Data cut
// off at the end is used as far as it goes.
std::string VideoOfPacks(const std::string& packs) {
    std::string es;
    size_t i = 0;
    const auto at = [&](size_t k) { return uint8_t(packs[k]); };
    // Six bytes are the start code with its id and the two length bytes, the least that is read
    // for a packet.
    while (i + 6 <= packs.size()) {
        if (at(i) != 0 || at(i + 1) != 0 || at(i + 2) != 1) {
            ++i;  // out of step: look for the next start code
            continue;
        }
        const uint8_t id = at(i + 3);
        if (id == 0xBA) {  // pack header: 14 bytes and its stuffing (MPEG-2), 12 bytes (MPEG-1)
            if (i + 14 > packs.size()) break;
            // The top bits 01 after the start code mark an MPEG-2 pack header; the low three bits
            // of its byte 13 count the stuffing bytes. With 0xF8 there the header is 14 bytes
            // long, with 0xFB it is 17.
            i += (at(i + 4) >> 6) == 1 ? 14 + (at(i + 13) & 7) : 12;
            continue;
        }
        // Codes below 0xBB carry no packet length, so the bytes after them must not be read as
        // one; the search goes on byte by byte.
        if (id < 0xBB) {
            ++i;
            continue;
        }
        // The length is big-endian and counts from behind itself: 0x07 0xEC is 2028, so the packet
        // takes 2034 bytes and fills a 2048-byte sector together with a 14-byte pack header.
        const size_t length = size_t(at(i + 4)) << 8 | at(i + 5);
        const size_t end = std::min(packs.size(), i + 6 + length);
        // 0xE0 is the first video stream, and the top bits 10 mark an MPEG-2 packet header, whose
        // ninth byte tells how many header bytes follow. Packets of other streams are stepped over
        // whole.
        if (id == 0xE0 && i + 9 <= end && (at(i + 6) >> 6) == 2) {
            const size_t payload = i + 9 + at(i + 8);
            // A header length that reaches the packet's end or beyond leaves no payload; without
            // this test end - payload would wrap round to a huge size.
            if (payload < end) es.append(packs, payload, end - payload);
        }
        // end lies at least six bytes ahead even for a length of 0, so the loop moves on with
        // every packet.
        i = end;
    }
    return es;
}

// Only the flags are kept, so the facts need not outlive the filter. With nothing but the title
// count known, mencoder's chapter, audio and video lines still pass.
ReportFilter::ReportFilter(const DvdFacts& facts)
    : dropTitles_(facts.titles.has_value()),
      dropChapters_(facts.chapters.has_value()),
      // Once the title was opened our stream list is the whole list, even when it is empty.
      dropAudio_(facts.chapters.has_value() || !facts.audio.empty()),
      dropVideo_(facts.frameSize.has_value()) {}

// False for a line of a kind that ReportLines has already given from the disc's own facts, so the
// report does not hold it twice. Each line is judged by itself, and lines without a marker pass.
bool ReportFilter::Keep(const std::string& line) const {
    namespace report = qm::dvd_report;
    if (dropTitles_ && Contains(line, report::kTitlesMarker)) return false;
    if (dropChapters_ && Contains(line, report::kChaptersMarker)) return false;
    if (dropAudio_ && Contains(line, report::kAudioMarker)) return false;
    if (dropVideo_ && Contains(line, report::kVideoMarker)) return false;
    return true;
}

}  // namespace qm::mencoder_wrap
