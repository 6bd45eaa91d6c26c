#include "core/dvd/dvd_report.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

using Sizes = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

const char* const kTail = " -ovc frameno -chapter 1-1 -frames 0 -nosound -v dvd://";

TEST(DvdScanBatchLine, DiscAndTitleScanInWindowsForm) {
    const BatchConventions win = BatchConventions::Windows();
    EXPECT_EQ(DvdScanBatchLine("C:\\Program Files\\Quill\\", win, "D:", std::nullopt),
              std::string("\"C:\\Program Files\\Quill\\apps\\mencoder\\mencoder.exe\" -dvd-device \"D:\"") + kTail +
                  "1 -o NUL: 1> \"C:\\Program Files\\Quill\\logs\\dvdinfo.txt\" 2> nul");
    EXPECT_EQ(DvdScanBatchLine("C:\\Q\\", win, "E:\\My Movies\\DVD 1", std::string("12")),
              std::string("\"C:\\Q\\apps\\mencoder\\mencoder.exe\" -dvd-device \"E:\\My Movies\\DVD 1\"") + kTail +
                  "12 -o NUL: 1> \"C:\\Q\\logs\\dvdinfo.txt\" 2> nul");
}

TEST(DvdScanBatchLine, ReportGoesToTheLogsFolderGiven) {
    // An installed copy keeps its work files in the user's folder; the program is still called from AppDir.
    EXPECT_EQ(DvdScanBatchLine("/usr/lib/quillmark/", "/home/u 1/.local/share/quillmark/logs/",
                               BatchConventions::Posix(), "/dev/sr0", std::nullopt),
              std::string("\"/usr/lib/quillmark/apps/mencoder/mencoder.exe\" -dvd-device \"/dev/sr0\"") + kTail +
                  "1 -o NUL: 1> \"/home/u 1/.local/share/quillmark/logs/dvdinfo.txt\" 2> nul");
    // Its '%' is doubled like AppDir's; the folder beside the program gives the line of old.
    EXPECT_EQ(DvdScanBatchLine("C:\\Q\\", "D:\\50%\\", BatchConventions::Windows(), "E:", std::nullopt),
              std::string("\"C:\\Q\\apps\\mencoder\\mencoder.exe\" -dvd-device \"E:\"") + kTail +
                  "1 -o NUL: 1> \"D:\\50%%\\dvdinfo.txt\" 2> nul");
    EXPECT_EQ(DvdScanBatchLine("C:\\Q\\", "C:\\Q\\logs\\", BatchConventions::Windows(), "E:", std::string("3")),
              DvdScanBatchLine("C:\\Q\\", BatchConventions::Windows(), "E:", std::string("3")));
}

TEST(DvdScanBatchLine, DiscAndTitleScanInPosixForm) {
    const BatchConventions posix = BatchConventions::Posix();
    EXPECT_EQ(DvdScanBatchLine("/opt/quill mark/", posix, "/dev/sr0", std::nullopt),
              std::string("\"/opt/quill mark/apps/mencoder/mencoder.exe\" -dvd-device \"/dev/sr0\"") + kTail +
                  "1 -o NUL: 1> \"/opt/quill mark/logs/dvdinfo.txt\" 2> nul");
    EXPECT_EQ(DvdScanBatchLine("/q/", posix, "/media/My DVD", std::string("")),
              std::string("\"/q/apps/mencoder/mencoder.exe\" -dvd-device \"/media/My DVD\"") + kTail +
                  " -o NUL: 1> \"/q/logs/dvdinfo.txt\" 2> nul");
}

TEST(DvdScanBatchLine, OnlyTheProgramPieceIsConverted) {
    // "\xCF\xF0\xEE\xE3" is a Russian word in Windows-1251; code page 866 spells it "\x8F\xE0\xAE\xA3".
    const std::string appDir = "C:\\\xCF\xF0\xEE\xE3\\";
    const std::string device = "D:\\\xCF\xF0\xEE\xE3 \xE4\xE8\xF1\xEA";
    EXPECT_EQ(DvdScanBatchLine(appDir, BatchConventions::Windows(), device, std::nullopt),
              "\"C:\\\x8F\xE0\xAE\xA3\\apps\\mencoder\\mencoder.exe\" -dvd-device \"" + device + "\"" + kTail +
                  "1 -o NUL: 1> \"" + appDir + "logs\\dvdinfo.txt\" 2> nul");
    // The POSIX form converts nothing.
    const std::string posixDir = "/\xCF\xF0\xEE\xE3/";
    EXPECT_EQ(DvdScanBatchLine(posixDir, BatchConventions::Posix(), device, std::nullopt),
              "\"" + posixDir + "apps/mencoder/mencoder.exe\" -dvd-device \"" + device + "\"" + kTail +
                  "1 -o NUL: 1> \"" + posixDir + "logs/dvdinfo.txt\" 2> nul");
}

TEST(DvdScanBatchLine, PercentInPathsIsDoubledForTheInterpreter) {
    EXPECT_EQ(DvdScanBatchLine("C:\\100%\\", BatchConventions::Windows(), "E:\\50% off", std::nullopt),
              std::string("\"C:\\100%%\\apps\\mencoder\\mencoder.exe\" -dvd-device \"E:\\50%% off\"") + kTail +
                  "1 -o NUL: 1> \"C:\\100%%\\logs\\dvdinfo.txt\" 2> nul");
}

// A folder that ends in a backslash (a drive's root) must not escape its closing quote: the title and
// the report's redirection would become part of the device argument.
TEST(DvdScanBatchLine, BackslashesBeforeTheClosingQuoteAreDoubled) {
    const BatchConventions win = BatchConventions::Windows();
    EXPECT_EQ(DvdScanBatchLine("C:\\Q\\", win, "E:\\", std::string("2")),
              std::string("\"C:\\Q\\apps\\mencoder\\mencoder.exe\" -dvd-device \"E:\\\\\"") + kTail +
                  "2 -o NUL: 1> \"C:\\Q\\logs\\dvdinfo.txt\" 2> nul");
    EXPECT_EQ(DvdScanBatchLine("/q/", BatchConventions::Posix(), "/media/rip\\\\", std::nullopt),
              std::string("\"/q/apps/mencoder/mencoder.exe\" -dvd-device \"/media/rip\\\\\\\\\"") + kTail +
                  "1 -o NUL: 1> \"/q/logs/dvdinfo.txt\" 2> nul");
    EXPECT_EQ(DvdSourceText("E:\\", "1", "2", "3"), "-dvd-device \"E:\\\\\" dvd://1 -chapter 2-3");
    EXPECT_EQ(DvdSourceText("E:\\a\\b", "1", "2", "3"), "-dvd-device \"E:\\a\\b\" dvd://1 -chapter 2-3");
}

TEST(DvdDeviceText, QuotesAndLineBreaksAreUnsafe) {
    for (const char* safe : {"select", "D:", "C:\\My DVD", "/media/a b", "100%", "\xCF\xF0"})
        EXPECT_FALSE(IsUnsafeDeviceText(safe)) << safe;
    for (const char* unsafe : {"a\"b", "D:\" & del x & \"", "a\rb", "a\nb", "\""})
        EXPECT_TRUE(IsUnsafeDeviceText(unsafe)) << unsafe;
}

TEST(DvdReportLines, LineEndsCarriageReturnsAndCtrlZ) {
    const struct {
        std::string report;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\n", {"ab"}},  // a lone CR is dropped
        {"a\r\r\nb", {"a", "b"}},
        {"\r", {}},
        {"a\r", {"a"}},
        {"a\nb\x1A"
         "c\nd\n",
         {"a", "b"}},  // Ctrl-Z ends the report
        {"a\n\x1A\n", {"a"}},
        {"\x1A"
         "a\n",
         {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitReportLines(c.report), c.lines) << testing::PrintToString(c.report);
}

TEST(DvdReportParse, EmptyReport) {
    const DvdReport r = ParseDvdReport("", true);
    EXPECT_EQ(r.titles, 1);
    EXPECT_EQ(r.chapters, 1);
    EXPECT_TRUE(r.audioStreams.empty());
    EXPECT_TRUE(r.sizes.empty());
    EXPECT_EQ(r.error, "");
}

TEST(DvdReportParse, CountsReadFromPosition11UpToTwoBeforeTheMarker) {
    // "There are " is the ten-character lead-in: 12 stands at 11-12, the marker at 14.
    const std::string report =
        "MPlayer dev\r\n"
        "There are 12 titles on this DVD.\r\n"
        "There are 24 chapters in this DVD title.\r\n"
        "There are 3 chapters in this DVD title.\r\n";
    const DvdReport disc = ParseDvdReport(report, true);
    EXPECT_EQ(disc.titles, 12);
    EXPECT_EQ(disc.chapters, 3);  // the later line counts
    EXPECT_EQ(disc.error, "");

    const DvdReport title = ParseDvdReport(report, false);
    EXPECT_EQ(title.titles, 1);
    EXPECT_EQ(title.chapters, 3);
}

TEST(DvdReportParse, LeadInIsNotChecked) {
    // Any ten characters before the number; a count of 0 or below is kept as it is.
    EXPECT_EQ(ParseDvdReport("xxxxxxxxxx0 titles on this DVD", true).titles, 0);
    EXPECT_EQ(ParseDvdReport("0123456789-2 chapters in this DVD", true).chapters, -2);
    EXPECT_EQ(ParseDvdReport("There are 1\r2 titles on this DVD\n", true).titles, 12);  // lone CR dropped
}

// An audio line whose entry (from position 38) is the given text.
std::string AudioLine(const std::string& entry) {
    std::string line = "[open] audio stream: 0 format: ac3";
    line.resize(37, ' ');
    return line + entry;
}

TEST(DvdReportParse, BadCountTextStopsTheParse) {
    const DvdReport r = ParseDvdReport("There are 4 chapters in this DVD.\n" + AudioLine("aid: 128") +
                                           "\n"
                                           "There are 1a titles on this DVD\n" +
                                           AudioLine("aid: 129") +
                                           "\n"
                                           "There are 9 chapters in this DVD.\n",
                                       true);
    EXPECT_EQ(r.error, "'1a' is not a valid integer value");
    EXPECT_EQ(r.chapters, 4);
    EXPECT_EQ(r.audioStreams, Lines{"aid: 128"});

    // A bad title line does not matter when the title count is not read.
    const DvdReport t = ParseDvdReport("There are 1a titles on this DVD\nThere are 9 chapters in this DVD.\n", false);
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(t.chapters, 9);
}

// A DVD holds at most 99 titles of at most 99 chapters: a larger count stops the parse like a bad text.
TEST(DvdReportParse, CountAboveWhatADvdHoldsIsAnError) {
    EXPECT_EQ(ParseDvdReport("There are 99 titles on this DVD.\nThere are 99 chapters in this DVD.\n", true).error, "");
    const DvdReport titles =
        ParseDvdReport(AudioLine("aid: 128") +
                           "\nThere are 2147483647 titles on this DVD.\nThere are 3 chapters in this DVD.\n",
                       true);
    EXPECT_EQ(titles.error, "The scan reports 2147483647 titles; a DVD holds at most 99.");
    EXPECT_EQ(titles.titles, 1);
    EXPECT_EQ(titles.chapters, 1);
    EXPECT_EQ(titles.audioStreams, Lines{"aid: 128"});
    const DvdReport chapters = ParseDvdReport("There are 100 chapters in this DVD.\n", false);
    EXPECT_EQ(chapters.error, "The scan reports 100 chapters; a DVD title holds at most 99.");
    EXPECT_EQ(chapters.chapters, 1);
    // A title count is not judged when it is not read.
    EXPECT_EQ(ParseDvdReport("There are 500 titles on this DVD.\n", false).error, "");
}

TEST(DvdReportParse, MarkerBeforePosition13GivesTheEmptyCountText) {
    for (const char* line :
         {"12 titles on this DVD", "There are titles on this DVD", "There are  titles on this DVD"}) {
        EXPECT_EQ(ParseDvdReport(line, true).error, "'' is not a valid integer value") << line;
    }
    EXPECT_EQ(ParseDvdReport("There are chapters in this DVD", false).error, "'' is not a valid integer value");
    // The blank before the marker is not part of the text: a lead-in of eleven gives a leading blank.
    EXPECT_EQ(ParseDvdReport("There are   5 titles on this DVD", true).error, "'  5' is not a valid integer value");
}

TEST(DvdReportParse, AudioEntriesFromPosition38) {
    std::string lead = "[open] audio stream: 0 format: ac3 (5";  // 37 characters
    ASSERT_EQ(lead.size(), 37u);
    const DvdReport r = ParseDvdReport(lead +
                                           ".1) language: en aid: 128.\n"
                                           "[open] audio stream: 1\n"  // shorter than 38: an empty entry
                                           + std::string(37, '-') +
                                           "[open] audio stream: \n"  // the marker itself from position 38
                                           "audio stream: 2 without the open tag\n",
                                       false);
    EXPECT_EQ(r.audioStreams, (Lines{".1) language: en aid: 128.", "", "[open] audio stream: "}));
}

TEST(DvdReportParse, VideoSizeAroundTheFirstLowercaseX) {
    const struct {
        std::string line;
        std::string width, height;
    } cases[] = {
        {"VIDEO: MPEG2  720x576  (aspect 3)  25.000 fps  9800.0 kbps (1225.0 kbyte/s)", "720", "576"},
        {"VIDEO: MPEG2  1920x1080  (aspect 3)", "920", "108"},  // last three and first three digits
        {"VIDEO: xvid 720x576", "O: ", "vid"},                  // the x inside a word is taken
        {"x VIDEO: 720X576", "x V", " VI"},                     // X - 3 below 1: from the start
        {"VIDEO: MPEG2 720X576", "VID", "VID"},                 // no lowercase x at all
        {"VIDEO: 720x57", "720", "57"},                         // the line ends sooner
        {"VIDEO: 720x", "720", ""},
        {"  VIDEO:720x576", "", ""},  // no "VIDEO: " with its blank: not a video line
    };
    for (const auto& c : cases) {
        const DvdReport r = ParseDvdReport(c.line + "\r\n", false);
        if (c.width.empty() && c.height.empty() && c.line.find("VIDEO: ") == std::string::npos) {
            EXPECT_TRUE(r.sizes.empty()) << c.line;
        } else {
            EXPECT_EQ(r.sizes, (Sizes{{c.width, c.height}})) << c.line;
        }
    }
}

TEST(DvdReportParse, EveryVideoLineInOrderAndLinesPassSeveralTests) {
    const DvdReport r = ParseDvdReport(
        "VIDEO: MPEG2  720x480\n"
        "There are 7 chapters in this DVD. VIDEO: 352x288 [open] audio stream: x\n"
        "VIDEO: MPEG2  720x576\n",
        true);
    EXPECT_EQ(r.chapters, 7);
    ASSERT_EQ(r.audioStreams.size(), 1u);
    EXPECT_EQ(r.audioStreams[0], "EO: 352x288 [open] audio stream: x");
    EXPECT_EQ(r.sizes, (Sizes{{"720", "480"}, {"352", "288"}, {"720", "576"}}));
}

// The title's rate and the tool's interlace flag come from the last VIDEO line, in mencoder's own form
// as in the tool's.
TEST(DvdReportParse, FrameRateAndInterlaceOfTheVideoLine) {
    const struct {
        std::string report;
        std::string rate;
        bool interlaced;
    } cases[] = {
        {"VIDEO: MPEG2 720x576 25.000 fps interlaced\n", "25.000", true},
        {"VIDEO: MPEG2 720x480 29.970 fps\r\n", "29.970", false},
        {"VIDEO: MPEG2  720x576  (aspect 3)  25.000 fps  9800.0 kbps (1225.0 kbyte/s)\n", "25.000", false},
        {"VIDEO: MPEG2 720x576\n", "", false},
        {"VIDEO: MPEG2 720x576 25.000 fps interlaced\nVIDEO: MPEG2 720x480 29.970 fps\n", "29.970", false},
        // Only a VIDEO line tells of the picture.
        {"[open] audio stream: 0 interlaced\n", "", false},
        {"VIDEO: MPEG2 720x576 25.000 fps interlaced but not at the end\n", "25.000", false},
    };
    for (const auto& c : cases) {
        const DvdReport r = ParseDvdReport(c.report, false);
        EXPECT_EQ(r.frameRate, c.rate) << c.report;
        EXPECT_EQ(r.interlaced, c.interlaced) << c.report;
    }
}

TEST(DvdReportParse, CtrlZEndsTheReport) {
    const DvdReport r =
        ParseDvdReport("There are 3 titles on this DVD\r\n\x1AThere are 9 chapters in this DVD\r\n", true);
    EXPECT_EQ(r.titles, 3);
    EXPECT_EQ(r.chapters, 1);
}

TEST(DvdSelection, SourceText) {
    EXPECT_EQ(DvdSourceText("D:", "3", "1", "12"), "-dvd-device \"D:\" dvd://3 -chapter 1-12");
    EXPECT_EQ(DvdSourceText("C:\\My DVD", "", "", ""), "-dvd-device \"C:\\My DVD\" dvd:// -chapter -");
}

TEST(DvdSelection, AudioStreamIdAfterAid) {
    const struct {
        const char* text;
        const char* id;
    } cases[] = {
        {".1) language: en aid: 128.", "128."},
        {"language: en aid: 128", "128"},
        {"aid: 1 aid: 2", "1 aid: 2"},  // the first "aid:" counts
        {"aid:", ""},
        {"abcdefg", "efg"},  // no "aid:": from the fifth character
        {"abcd", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AudioStreamId(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace qm
