/*
 * Turns typed texts for a clip's length, rates and size into a video bitrate or a file size, with
 * cautions in words. Calculate drives the work: it parses the texts, then calls VideoBitrateKbps
 * and FileSizeBytes, which solve the same sum in opposite directions. Both take the container's
 * share from ContainerBytes; if they counted it differently, a computed bitrate might no longer
 * fit its target. Bad input travels as an empty optional until Calculate words it for the user.
 */
#include "tools/bitcalc/bitcalc.h"

#include "core/pmp/pmp_layout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qm::bitcalc {
namespace {

// The player's frame rate ceiling: each packet needs an audio frame.
constexpr double kMaxFps = kMp3FramesPerSecond;

// Takes digits and at most one decimal mark. A sign, a space or an exponent is refused, so a
// parsed value is never negative.
std::optional<double> ParsePiece(std::string_view text, bool allowFraction) {
    if (text.empty()) return std::nullopt;
    double whole = 0, fraction = 0, scale = 1;
    bool inFraction = false, anyDigit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            // The scale shrinks before it is used: in "23.976" the 9 adds 0.9, the 7 adds 0.07 and
            // the 6 adds 0.006.
            if (inFraction) fraction += (c - '0') * (scale /= 10);
            else whole = whole * 10 + (c - '0');
        } else if ((c == '.' || c == ',') && allowFraction && !inFraction) {
            inFraction = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone "." gets this far without a digit; ".5" and "5." both pass.
    if (!anyDigit) return std::nullopt;
    // Hundreds of digits overflow to infinity, which no later step can use.
    if (!std::isfinite(whole + fraction)) return std::nullopt;
    return whole + fraction;
}

// Beyond this no bitrate is worth a number (and long's range is near).
constexpr double kMaxVideoKbps = 1e15;

// Needs seconds above zero; the result falls below zero when the sound and the container outgrow
// the target. For 5400 s, 700 MB, 128 kbit/s and 25 fps: 734003200 - 3121932 - 86400000 leaves
// 644481268 bytes, which is 954.79 kbit/s.
double UnroundedVideoKbps(double seconds, double sizeMB, double audioKbps, double fps) {
    const double videoBytes = sizeMB * kBytesPerMB - ContainerBytes(seconds, fps) - audioKbps * 1000 / 8 * seconds;
    return videoBytes * 8 / seconds / 1000;
}

constexpr double k2GiB = double(qm::kPmpPlayerFileLimit);
constexpr double k4GiB = double(qm::kPmpStickFileLimit);

// The caution for a file of this many bytes, or nothing when every player takes it.
std::string SizeCaution(const char* what, double bytes) {
    // The larger limit goes first: a file past it is past the smaller one too and would get the
    // wrong caution.
    if (bytes >= k4GiB)
        return std::string(what) + " 4 GiB or more: the memory stick's file system holds files under 4 GiB.";
    if (bytes >= k2GiB) return std::string(what) + " 2 GiB or more: one player refuses files of 2 GiB or more.";
    return "";
}

std::string Format(const char* fmt, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

}  // namespace

const std::vector<Medium>& Media() {
    // Built on the first call and kept, so the returned reference stays valid. The window
    // preselects entry 1, so the order matters.
    static const std::vector<Medium> media = [] {
        std::vector<Medium> m;
        const std::pair<const char*, double> sticks[] = {
            {"512 MB", 512e6}, {"1 GB", 1e9}, {"2 GB", 2e9}, {"4 GB", 4e9}, {"8 GB", 8e9}};
        // Rounded down to whole megabytes: 1 GB gives 1e9 x 0.975 / 1048576 = 929.8, so 929.
        for (const auto& [name, bytes] : sticks)
            m.push_back({std::string("Memory Stick ") + name, std::floor(bytes * 0.975 / kBytesPerMB)});
        m.push_back({"CD 700 MB", 700});
        return m;
    }();
    return media;
}

std::optional<double> ParseDuration(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t colon; (colon = text.find(':', start)) != std::string_view::npos; start = colon + 1)
        pieces.push_back(text.substr(start, colon - start));
    pieces.push_back(text.substr(start));
    if (pieces.size() > 3) return std::nullopt;
    double seconds = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        auto value = ParsePiece(pieces[i], last);
        if (!value) return std::nullopt;
        // The first piece has no upper bound: "90:00" is a valid 5400 s, while "1:75" is refused.
        if (i > 0 && *value >= 60) return std::nullopt;
        // "01:30:00" runs through 1, 90 and 5400.
        seconds = seconds * 60 + *value;
    }
    return seconds;
}

std::string FormatDuration(double seconds) {
    // Counted in whole milliseconds, so a 6.04 s clip stays 6.04 s and not 6.0399999.
    const long long ms = std::llround(std::max(0.0, seconds) * 1000);
    const long long total = ms / 1000;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    std::string text = buf;
    // 6040 ms leaves a part of 40, written ".040" and cut to ".04". A part above zero holds a
    // digit other than 0, so the trimming stops before it reaches the dot.
    if (const long long part = ms % 1000) {
        std::snprintf(buf, sizeof buf, ".%03lld", part);
        text += buf;
        while (text.back() == '0') text.pop_back();
    }
    return text;
}

std::optional<double> ParseNumber(std::string_view text) { return ParsePiece(text, true); }

std::optional<std::string> DurationFromPlayTime(std::string_view milliseconds) {
    const auto ms = ParseNumber(milliseconds);
    if (!ms) return std::nullopt;
    return FormatDuration(*ms / 1000);
}

double VideoFrames(double seconds, double fps) { return std::ceil(seconds * fps); }
double AudioFrames(double seconds) { return std::ceil(seconds * kMp3FramesPerSecond); }

double ContainerBytes(double seconds, double fps) {
    return kPmpHeaderBytes + VideoFrames(seconds, fps) * kBytesPerVideoFrame +
           AudioFrames(seconds) * kBytesPerAudioFrame;
}

std::optional<long> VideoBitrateKbps(double seconds, double sizeMB, double audioKbps, double fps) {
    // Written as negated comparisons so that a NaN is refused too.
    if (!(seconds > 0) || !(fps > 0) || !(sizeMB >= 0) || !(audioKbps >= 0)) return std::nullopt;
    // With the figures above, 954.79 becomes 954, and FileSizeBytes then gives 733471932 bytes,
    // inside the 734003200 of the target.
    const double kbps = std::floor(UnroundedVideoKbps(seconds, sizeMB, audioKbps, fps));
    // Out of long's range the conversion below would be undefined; no real target comes near it.
    if (!(kbps >= 1) || kbps > kMaxVideoKbps) return std::nullopt;
    return static_cast<long>(kbps);
}

double FileSizeBytes(double seconds, double videoKbps, double audioKbps, double fps) {
    return std::ceil((videoKbps + audioKbps) * 1000 / 8 * seconds) + ContainerBytes(seconds, fps);
}

// The names must match the window's codec entries letter for letter, or the caution silently
// disappears.
std::optional<DecoderLimit> DecoderLimitFor(std::string_view codec) {
    // 480 x 272 is 510 macroblocks a frame: more than the 396 of MPEG-4's CIF levels, so its level 4.
    if (codec == "DivX" || codec == "XviD")
        return DecoderLimit{3000, "MPEG-4 Advanced Simple Profile level 4", "ISO/IEC 14496-2, Annex N"};
    if (codec == "x264 (AVC)") return DecoderLimit{10000, "H.264 Main Profile level 3.0", "ITU-T H.264, Table A-1"};
    return std::nullopt;
}

namespace {

std::string DecoderCaution(const std::string& codec, double kbps) {
    const auto limit = DecoderLimitFor(codec);
    if (!limit || kbps <= limit->kbps) return {};
    return Format("%.0f kbit/s of video is above the ", kbps) + Format("%.0f kbit/s of ", limit->kbps) + limit->level +
           " (" + limit->source + "), what the player decodes at 480 x 272: it may stutter.";
}

}  // namespace

// Works in both directions, each only when its field is filled. A bad duration, frame rate or
// audio bitrate returns at once with no results, since both directions need all three.
Result Calculate(const Input& input) {
    Result r;
    const auto seconds = ParseDuration(input.duration);
    const auto fps = ParseNumber(input.fps);
    const auto audio = ParseNumber(input.audioKbps);
    if (!seconds || *seconds <= 0) {
        r.message = "Enter the duration as hh:mm:ss.";
        return r;
    }
    if (!fps || *fps <= 0) {
        r.message = "Enter the frame rate, e.g. 25 or 23.976.";
        return r;
    }
    if (!audio) {
        r.message = "Enter the audio bitrate in kbit/s.";
        return r;
    }
    r.container = Format("%.1f MB", ContainerBytes(*seconds, *fps) / kBytesPerMB);

    std::vector<std::string> cautions;
    if (!input.sizeMB.empty()) {
        if (auto size = ParseNumber(input.sizeMB)) {
            // An empty answer can mean no room or too large a result, so the unrounded figure is
            // worked out again to choose the message.
            if (auto kbps = VideoBitrateKbps(*seconds, *size, *audio, *fps)) {
                r.videoKbps = std::to_string(*kbps);
                const double bytes = FileSizeBytes(*seconds, double(*kbps), *audio, *fps);
                cautions.push_back(SizeCaution("This video bitrate makes a file of", bytes));
                cautions.push_back(DecoderCaution(input.codec, double(*kbps)));
            } else if (UnroundedVideoKbps(*seconds, *size, *audio, *fps) > kMaxVideoKbps)
                r.message = "The target size is too large a number.";
            else r.message = "The target size leaves no room for video.";
        } else {
            r.message = "Enter the target size in MB.";
        }
    }
    if (!input.videoKbps.empty()) {
        if (auto video = ParseNumber(input.videoKbps)) {
            const double bytes = FileSizeBytes(*seconds, *video, *audio, *fps);
            r.fileSize = Format("%.1f MB", bytes / kBytesPerMB) + Format(" (%.0f bytes)", bytes);
            cautions.push_back(SizeCaution("The file size is", bytes));
            cautions.push_back(DecoderCaution(input.codec, *video));
        } else if (r.message.empty()) {
            // A complaint about the target size came first and is kept.
            r.message = "Enter the video bitrate in kbit/s.";
        }
    }
    // An error displaces the cautions, but the direction that worked keeps its result.
    if (!r.message.empty()) return r;
    // The ceiling is 44100 / 1152 = 38.28125, so 38.28 passes and 38.29 is cautioned. The text
    // repeats the figure by hand.
    if (*fps > kMaxFps)
        cautions.insert(cautions.begin(), "The player takes at most 38.28 frames per second; lower the frame rate.");
    for (const std::string& c : cautions)
        if (!c.empty()) r.message += (r.message.empty() ? "" : " ") + c;
    return r;
}

}  // namespace qm::bitcalc
