#include "tools/mencoder/mencoder_wrap.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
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

std::optional<int> ToInt(const std::string& s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    if (!std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
    return std::stoi(s);
}

}  // namespace

std::optional<ScanRequest> FindScanRequest(const std::vector<std::string>& args) {
    ScanRequest request;
    bool haveTitle = false, noFrames = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-dvd-device" && i + 1 < args.size()) {
            request.device = args[++i];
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

std::vector<std::string> MapNullOutput(std::vector<std::string> args) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-o") continue;
        const std::string target = Upper(args[i + 1]);
        if (target == "NUL" || target == "NUL:") args[i + 1] = "/dev/null";
    }
    return args;
}

bool StampRepeatedFramesForLavc(std::vector<std::string>& args) {
    std::string encoder;  // the last -ovc is the one mencoder uses
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-ovc") encoder = args[i + 1];
    if (encoder != "lavc") return false;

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

DvdFacts ParseIdentify(const std::string& output) {
    DvdFacts facts;
    std::map<std::string, std::string> ids;  // ID_NAME=value lines
    // The player's own line per stream: "audio stream: 0 format: ac3 (stereo) language: en aid: 128."
    static const std::regex audioLine(
        R"(^audio stream: (\d+) format: (.*) \((.*)\) language: (\S+) aid: (\d+)\.?\s*$)");
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch m;
        if (line.rfind("ID_", 0) == 0) {
            auto eq = line.find('=');
            if (eq != std::string::npos) ids[line.substr(0, eq)] = line.substr(eq + 1);
        } else if (std::regex_match(line, m, audioLine)) {
            facts.audio.push_back({m[1], m[2], m[3], m[4], m[5]});
        }
    }
    auto id = [&](const std::string& name) -> std::string {
        auto it = ids.find(name);
        return it == ids.end() ? std::string() : it->second;
    };
    facts.titles = ToInt(id("ID_DVD_TITLES"));
    // The title actually opened; absent when the disc has no such title.
    std::string current = id("ID_DVD_CURRENT_TITLE");
    if (!current.empty()) {
        facts.chapters = ToInt(id("ID_DVD_TITLE_" + current + "_CHAPTERS"));
    } else {
        facts.audio.clear();  // nothing was opened: no stream belongs to the asked title
    }
    auto width = ToInt(id("ID_VIDEO_WIDTH")), height = ToInt(id("ID_VIDEO_HEIGHT"));
    if (width && height && *width > 0 && *height > 0) facts.frameSize = std::make_pair(*width, *height);
    const std::string format = id("ID_VIDEO_FORMAT");
    if (format == "0x10000001") facts.videoFormat = "MPEG1";
    else if (format == "0x10000002") facts.videoFormat = "MPEG2";
    facts.fps = id("ID_VIDEO_FPS");
    return facts;
}

std::vector<std::string> IdentifyCommand(const ScanRequest& request) {
    std::vector<std::string> argv = {"mplayer", "-identify", "-frames", "0", "-vo", "null", "-nosound",
                                     "-nolirc", "-noconsolecontrols"};
    if (!request.device.empty()) {
        argv.push_back("-dvd-device");
        argv.push_back(request.device);
    }
    argv.push_back("dvd://" + request.title);
    return argv;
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
