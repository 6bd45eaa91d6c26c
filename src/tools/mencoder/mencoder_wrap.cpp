#include "tools/mencoder/mencoder_wrap.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>

namespace qm::mencoder_wrap {
namespace {

// The markers the DVD window looks for in the report.
constexpr const char* kTitlesMarker = "titles on this DVD";
constexpr const char* kChaptersMarker = "chapters in this DVD";
constexpr const char* kAudioMarker = "[open] audio stream:";
constexpr const char* kVideoMarker = "VIDEO: ";

bool Contains(const std::string& line, const char* marker) { return line.find(marker) != std::string::npos; }

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool IsNullDevice(const std::string& path) {
    const std::string upper = Upper(path);
    return path == "/dev/null" || upper == "NUL" || upper == "NUL:";
}

// The options of a codec list "a=1:b:c=x" as (name, value) pairs; a bare name has no value.
std::vector<std::pair<std::string, std::optional<std::string>>> SubOptions(const std::string& list) {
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
    std::string encoder;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-ovc") encoder = args[i + 1];
    return encoder;
}

// x264 reads "b_pyramid" and "b-pyramid" alike, and "no8x8dct" / "no-8x8dct" as "8x8dct=0".
struct X264Name {
    std::string name;
    bool negated = false;
};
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
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || n < 1 || n > 99) return 1;
    return int(n);
}

std::vector<std::string> MapNullOutput(std::vector<std::string> args) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-o") continue;
        const std::string target = Upper(args[i + 1]);
        if (target == "NUL" || target == "NUL:") args[i + 1] = "/dev/null";
    }
    return args;
}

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
            if (n.name == "8x8dct" && X264True(value, n.negated)) needsHigh = true;
            if (n.name.rfind("cqm", 0) == 0) needsHigh = true;
        }
    }
    struct Limit {
        const char* option;
        std::vector<const char*> names;  // each name x264 takes for it
    };
    static const Limit limits[] = {
        {"profile=main", {"profile"}},
        {"level=3.0", {"level", "level-idc"}},
        {"b_pyramid=none", {"b-pyramid"}},
        {"weightp=0", {"weightp"}},
        {"frameref=3", {"frameref", "ref"}},
    };
    std::string added;
    for (const Limit& limit : limits) {
        if (std::any_of(limit.names.begin(), limit.names.end(), [&](const char* n) { return set.count(n) > 0; }))
            continue;
        if (std::string(limit.option) == "profile=main" && needsHigh) continue;
        added += (added.empty() ? "" : ":") + std::string(limit.option);
    }
    if (added.empty()) return {};
    if (last == args.size()) {
        args.push_back("-x264encopts");
        args.push_back(added);
    } else {
        std::string& list = args[last];
        list = list.empty() ? added : added + ":" + list;
    }
    return added;
}

bool PassLogOfJob(std::vector<std::string>& args, const char* job) {
    if (!job || !*job) return false;
    bool changed = false;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-passlogfile") continue;
        std::string& path = args[i + 1];
        const size_t slash = path.find_last_of("/\\");
        const size_t dot = path.rfind('.');
        const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
        path.insert(at, std::string("-job") + job);
        changed = true;
    }
    return changed;
}

std::vector<std::string> ExpectedOutputs(const std::vector<std::string>& args) {
    std::vector<std::string> outputs;
    std::string output, passLog = "divx2pass.log";
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-o") output = args[i + 1];
        else if (args[i] == "-passlogfile") passLog = args[i + 1];
    }
    if (!output.empty() && !IsNullDevice(output)) outputs.push_back(output);

    // The first pass of each encoder, by the option its list takes.
    const std::string encoder = VideoEncoder(args);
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
    if (pass && *pass == "1" && !passLog.empty()) outputs.push_back(passLog);
    return outputs;
}

std::vector<std::string> ReportLines(const DvdFacts& facts) {
    std::vector<std::string> lines;
    // "There are " is the ten-character lead-in the count follows.
    if (facts.titles) lines.push_back("There are " + std::to_string(*facts.titles) + " titles on this DVD.");
    if (facts.chapters)
        lines.push_back("There are " + std::to_string(*facts.chapters) + " chapters in this DVD title.");
    for (const auto& a : facts.audio) {
        // The lead-in up to "format: " is 37 characters for the one-digit stream places a DVD has
        // (at most 8 streams), so the entry the user sees starts with the format. The line ends
        // with the stream id alone: the job writer hands everything after "aid: " to -aid.
        lines.push_back("[open] audio stream: " + a.index + " audio format: " + a.format + " (" + a.channels +
                        ") language: " + a.language + " aid: " + a.aid);
    }
    if (facts.frameSize) {
        // No lowercase x may come before the frame size: the format names used here have none.
        std::string line = "VIDEO: " + (facts.videoFormat.empty() ? std::string("MPEG") : facts.videoFormat) + " " +
                           std::to_string(facts.frameSize->first) + "x" + std::to_string(facts.frameSize->second);
        if (!facts.fps.empty()) line += " " + facts.fps + " fps";
        lines.push_back(line);
    }
    return lines;
}

ReportFilter::ReportFilter(const DvdFacts& facts)
    : dropTitles_(facts.titles.has_value()),
      dropChapters_(facts.chapters.has_value()),
      // Once the title was opened our stream list is the whole list, even when it is empty.
      dropAudio_(facts.chapters.has_value() || !facts.audio.empty()),
      dropVideo_(facts.frameSize.has_value()) {}

bool ReportFilter::Keep(const std::string& line) const {
    if (dropTitles_ && Contains(line, kTitlesMarker)) return false;
    if (dropChapters_ && Contains(line, kChaptersMarker)) return false;
    if (dropAudio_ && Contains(line, kAudioMarker)) return false;
    if (dropVideo_ && Contains(line, kVideoMarker)) return false;
    return true;
}

}  // namespace qm::mencoder_wrap
