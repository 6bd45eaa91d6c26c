#include "core/dvd/dvd_report.h"

#include <string>

#include "core/dvd/dvd_report_lines.h"
#include "core/job/job_block.h"
#include "core/job/int_text.h"
#include "core/job/job_writer.h"
#include "core/batch/null_device.h"
#include "core/batch/work_files.h"

namespace qm {

namespace {

constexpr char kCtrlZ = '\x1A';

// Copy(s, pos, count) with 1-based pos: clipped at the line's end, empty for a count below 1.
std::string Piece(const std::string& line, long pos, long count) {
    if (pos < 1) pos = 1;
    if (count < 1 || static_cast<std::size_t>(pos) > line.size()) return {};
    return line.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(count));
}

// 1-based position of the first occurrence, 0 when absent.
long PosOf(const std::string& line, const std::string& marker) {
    const std::size_t i = line.find(marker);
    return i == std::string::npos ? 0 : static_cast<long>(i) + 1;
}

// A DVD holds at most 99 titles, and a title at most 99 chapters: a larger count is no disc's.
constexpr int32_t kMaxDvdCount = 99;

// The count that starts after the lead-in and ends two characters before the marker at p. `what` and
// `holder` name the count and what holds it in the message for a count too large.
bool ReadCount(const std::string& line, long p, const char* what, const char* holder, int& count, std::string& error) {
    const std::string text = Piece(line, dvd_report::kCountStart, p - dvd_report::kCountStart - 1);
    const std::optional<int32_t> value = StrToInt(text);
    if (!value) {
        error = InvalidIntegerMessage(text);
        return false;
    }
    if (*value > kMaxDvdCount) {
        error = "The scan reports " + std::to_string(*value) + " " + what + "; " + holder + " holds at most " +
                std::to_string(kMaxDvdCount) + ".";
        return false;
    }
    count = *value;
    return true;
}

}  // namespace

std::string DvdScanBatchLine(const std::string& AppDir, const BatchConventions& conv, const std::string& deviceText,
                             const std::optional<std::string>& titleText) {
    return DvdScanBatchLine(AppDir, LogsFolder(AppDir, "", conv), conv, deviceText, titleText);
}

std::string DvdScanBatchLine(const std::string& AppDir, const std::string& LogsDir, const BatchConventions& conv,
                             const std::string& deviceText, const std::optional<std::string>& titleText) {
    const std::string appDir = EscapeBatchPath(AppDir);
    std::string program = QuoteBatchPath(appDir + conv.Rel(block::kMencoderPath)) + " ";
    conv.ToOem(program);
    const std::string title = titleText ? *titleText : std::string("1");
    return program + "-dvd-device " + QuoteBatchPath(EscapeBatchPath(deviceText)) +
           " -ovc frameno -chapter 1-1 -frames 0 -nosound -v dvd://" + title + " -o " + std::string(kBatchNullDevice) +
           " 1> " + QuoteBatchPath(EscapeBatchPath(LogsDir) + kDvdScanReportFile) + " 2> nul";
}

bool IsUnsafeDeviceText(const std::string& deviceText) { return IsUnsafeBatchPath(deviceText); }

std::vector<std::string> SplitReportLines(const std::string& report) {
    std::vector<std::string> lines;
    std::string current;
    bool pending = false;  // characters kept since the last line end
    for (std::size_t i = 0; i < report.size(); ++i) {
        const char c = report[i];
        if (c == kCtrlZ) break;
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
            pending = false;
        } else if (c == '\r') {
            // Dropped: before LF it is part of the line end, anywhere else it is noise.
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending) lines.push_back(current);
    return lines;
}

DvdReport ParseDvdReport(const std::string& report, bool readTitleCount) {
    namespace f = dvd_report;
    DvdReport r;
    for (const std::string& line : SplitReportLines(report)) {
        if (readTitleCount) {
            const long p = PosOf(line, std::string(f::kTitlesMarker));
            if (p > 0 && !ReadCount(line, p, "titles", "a DVD", r.titles, r.error)) return r;
        }
        const long p = PosOf(line, std::string(f::kChaptersMarker));
        if (p > 0 && !ReadCount(line, p, "chapters", "a DVD title", r.chapters, r.error)) return r;
        if (PosOf(line, std::string(f::kAudioMarker)) > 0)
            r.audioStreams.push_back(Piece(line, f::kAudioEntryStart, static_cast<long>(line.size())));
        if (PosOf(line, std::string(f::kVideoMarker)) > 0) {
            // The first lowercase x of the whole line, wherever it stands.
            const long x = PosOf(line, std::string(1, f::kSizeSeparator));
            r.sizes.emplace_back(Piece(line, x - 3, 3), Piece(line, x + 1, 3));
            r.frameRate.clear();
            if (const std::size_t fps = line.find(f::kFpsWord); fps != std::string::npos) {
                const std::size_t from = line.find_last_of(' ', fps - 1);
                if (from != std::string::npos && from + 1 < fps) r.frameRate = line.substr(from + 1, fps - from - 1);
            }
            r.interlaced = line.ends_with(f::kInterlacedWord);
        }
    }
    return r;
}

std::string DvdSourceText(const std::string& device, const std::string& title, const std::string& chapterStart,
                          const std::string& chapterEnd) {
    return "-dvd-device " + QuoteBatchPath(device) + " dvd://" + title + " -chapter " + chapterStart + "-" + chapterEnd;
}

std::string AudioStreamId(const std::string& dvd_a_stream) {
    // After "aid:" and the blank that follows it; without "aid:" the same offset from the start.
    const long p = PosOf(dvd_a_stream, std::string(dvd_report::kAidMarker));
    return Piece(dvd_a_stream, p + dvd_report::kAidSkip, static_cast<long>(dvd_a_stream.size()));
}

}  // namespace qm
