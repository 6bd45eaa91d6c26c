// The report lines the mencoder tool writes, read back by the DVD window's reader.
#include "core/dvd/dvd_report_lines.h"

#include <gtest/gtest.h>

#include "core/dvd/dvd_report.h"

namespace qm {
namespace {

// Ends each line with a line feed, the last one too, so that ParseDvdReport sees them as separate
// lines.
std::string Report(std::initializer_list<std::string> lines) {
    std::string report;
    for (const std::string& line : lines) report += line + "\n";
    return report;
}

TEST(DvdReportLines, CountsReadBackUpToTheLargestADiscHolds) {
    // The parser finds the count by position, from the eleventh character to two before the
    // marker, so 9 and 10 check that a second digit moves the marker along. 99 is the last count
    // accepted.
    for (const int n : {0, 1, 9, 10, 99}) {
        const DvdReport r = ParseDvdReport(Report({dvd_report::TitlesLine(n), dvd_report::ChaptersLine(n)}), true);
        EXPECT_EQ(r.error, "") << n;
        EXPECT_EQ(r.titles, n);
        EXPECT_EQ(r.chapters, n);
    }
    EXPECT_NE(ParseDvdReport(Report({dvd_report::TitlesLine(100)}), true).error, "");
    // A title scan reads the chapters only.
    EXPECT_EQ(ParseDvdReport(Report({dvd_report::TitlesLine(7), dvd_report::ChaptersLine(4)}), false).titles, 1);
}

// The parser keeps an audio line's text from position 38 on, so the writer has to start the format
// at exactly that column: one column earlier and "ac3" would read back as "c3".
TEST(DvdReportLines, AudioEntryStartsWithTheFormatAndEndsWithTheStreamId) {
    const struct {
        const char* index;
        const char* format;
        const char* channels;
        const char* language;
        const char* aid;
    } cases[] = {
        {"0", "ac3", "5.1", "en", "128"},
        {"7", "lpcm", "stereo", "unknown", "160"},
        {"1", "mpeg1", "mono", "de", "0"},
    };
    for (const auto& c : cases) {
        const DvdReport r =
            ParseDvdReport(Report({dvd_report::AudioLine(c.index, c.format, c.channels, c.language, c.aid)}), false);
        ASSERT_EQ(r.audioStreams.size(), 1u) << c.format;
        EXPECT_EQ(r.audioStreams[0],
                  std::string(c.format) + " (" + c.channels + ") language: " + c.language + " aid: " + c.aid);
        // The id is all the text behind "aid: ", so nothing may follow it on the line.
        EXPECT_EQ(AudioStreamId(r.audioStreams[0]), c.aid);
    }
}

// The size is read as three characters on each side of the line's first lowercase x, so no x may
// come before it. The last case has no rate, and the interlace flag must still be found.
TEST(DvdReportLines, VideoLineGivesSizeRateAndInterlace) {
    const struct {
        std::string line;
        std::pair<std::string, std::string> size;
        std::string rate;
        bool interlaced;
    } cases[] = {
        {dvd_report::VideoLine("MPEG2", 720, 576, "25.000", true), {"720", "576"}, "25.000", true},
        {dvd_report::VideoLine("MPEG2", 720, 480, "29.970", false), {"720", "480"}, "29.970", false},
        {dvd_report::VideoLine("MPEG1", 352, 288, "", true), {"352", "288"}, "", true},
    };
    for (const auto& c : cases) {
        const DvdReport r = ParseDvdReport(Report({c.line}), false);
        ASSERT_EQ(r.sizes.size(), 1u) << c.line;
        EXPECT_EQ(r.sizes[0], c.size) << c.line;
        EXPECT_EQ(r.frameRate, c.rate) << c.line;
        EXPECT_EQ(r.interlaced, c.interlaced) << c.line;
    }
}

}  // namespace
}  // namespace qm
