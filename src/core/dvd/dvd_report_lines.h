#pragma once
// The lines of a DVD scan's report: the mencoder tool writes them (the lines mencoder itself prints
// have the same forms), and ParseDvdReport reads them. The reader takes its pieces at fixed places
// of a line, so both take the words and the places from here.
#include <string>
#include <string_view>

namespace qm::dvd_report {

// "There are N titles on this DVD." and "There are N chapters in this DVD title.": the count stands
// from kCountStart (1-based, after the lead-in) to the blank before the marker.
inline constexpr std::string_view kCountLeadIn = "There are ";
inline constexpr long kCountStart = static_cast<long>(kCountLeadIn.size()) + 1;
inline constexpr std::string_view kTitlesMarker = "titles on this DVD";
inline constexpr std::string_view kChaptersMarker = "chapters in this DVD";

// "[open] audio stream: I audio format: F (C) language: L aid: A": the entry the DVD window lists
// starts at kAudioEntryStart, which for the one-digit stream places of a DVD (at most eight streams)
// is the format's first character. The encoder's -aid takes what follows kAidMarker and its blank.
inline constexpr std::string_view kAudioMarker = "[open] audio stream:";
inline constexpr std::string_view kAudioFormatLeadIn = " audio format: ";
inline constexpr long kAudioEntryStart = 38;
static_assert(static_cast<long>(kAudioMarker.size() + 2 + kAudioFormatLeadIn.size()) + 1 == kAudioEntryStart);
inline constexpr std::string_view kAidMarker = "aid:";
inline constexpr long kAidSkip = static_cast<long>(kAidMarker.size()) + 1;

// "VIDEO: F WxH R fps interlaced": the size is read as the three characters either side of the
// line's first lowercase x (so no x may come before it), the rate is the word before kFpsWord, and
// a line that ends with kInterlacedWord tells of an interlaced title.
inline constexpr std::string_view kVideoMarker = "VIDEO: ";
inline constexpr char kSizeSeparator = 'x';
inline constexpr std::string_view kFpsWord = " fps";
inline constexpr std::string_view kInterlacedWord = " interlaced";

std::string TitlesLine(int titles);
std::string ChaptersLine(int chapters);
// `index` is the stream's place in mencoder's list (one digit), `aid` what the encoder's -aid takes.
std::string AudioLine(const std::string& index, const std::string& format, const std::string& channels,
                      const std::string& language, const std::string& aid);
// `format` must hold no lowercase x ("MPEG2"); `fps` empty leaves the rate out.
std::string VideoLine(const std::string& format, int width, int height, const std::string& fps, bool interlaced);

}  // namespace qm::dvd_report
