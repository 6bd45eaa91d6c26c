/*
 * Builds the scan report's lines from the same markers ParseDvdReport searches for, so a wording
 * changed in the header reaches writer and reader together.
 */
#include "core/dvd/dvd_report_lines.h"

namespace qm::dvd_report {

std::string TitlesLine(int titles) {
    return std::string(kCountLeadIn) + std::to_string(titles) + " " + std::string(kTitlesMarker) + ".";
}

std::string ChaptersLine(int chapters) {
    return std::string(kCountLeadIn) + std::to_string(chapters) + " " + std::string(kChaptersMarker) + " title.";
}

std::string AudioLine(const std::string& index, const std::string& format, const std::string& channels,
                      const std::string& language, const std::string& aid) {
    return std::string(kAudioMarker) + " " + index + std::string(kAudioFormatLeadIn) + format + " (" + channels +
           ") language: " + language + " " + std::string(kAidMarker) + " " + aid;
}

// The reader keeps three characters on each side of the x, so both sizes need three digits:
// 720x576 reads back whole, 1280x720 as 280 and 720.
std::string VideoLine(const std::string& format, int width, int height, const std::string& fps, bool interlaced) {
    std::string line =
        std::string(kVideoMarker) + format + " " + std::to_string(width) + kSizeSeparator + std::to_string(height);
    if (!fps.empty()) line += " " + fps + std::string(kFpsWord);
    // Stays last, because the reader looks for it only at the line's end.
    if (interlaced) line += kInterlacedWord;
    return line;
}

}  // namespace qm::dvd_report
