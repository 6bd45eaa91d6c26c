// The picture reader's report, read back by the program: a whole report gives the cut; a report that is
// cut short, out of order or out of range is not believed; each way the reader can end has its words.
#include "core/job/border_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the lines one by one into a single report, so what an earlier line set (the size, the
// points seen, the end) is there when a later one is checked. No line stops the loop: a test
// learns of a bad line from the report's malformed flag.
qm::BorderReport Read(const std::vector<std::string>& lines) {
    qm::BorderReport r;
    for (const std::string& l : lines) qm::ReadBorderLine(l, r);
    return r;
}

// What the reader writes for a letterboxed 720x576 film, with one point lost and one dark scene.
std::vector<std::string> Letterbox() {
    // The size must come before the points, because the bars of a point are checked against the
    // frame; the first refused case below has a point without a size.
    std::vector<std::string> lines{qm::BorderStageLine("video"), qm::BorderSizeLine(720, 576)};
    for (int i = 1; i <= 10; ++i) {
        std::optional<qm::EdgeBars> bars = qm::EdgeBars{135, 135, 0, 0, true};
        // An empty optional is written as a point without bars. It counts in pointsDone but adds
        // nothing to points, hence 10 and 9 in the test below.
        if (i == 4) bars.reset();
        // The bars meet and leave nothing: 288 + 288 = 576 rows and 360 + 360 = 720 columns, with
        // the picture flag off.
        if (i == 5) bars = qm::EdgeBars{288, 288, 360, 360, false};
        lines.push_back(qm::BorderPointLine(i, 10, bars));
    }
    lines.push_back(qm::kBorderEndLine);
    return lines;
}

TEST(BorderReport, WholeReportGivesTheCoresCut) {
    const qm::BorderReport r = Read(Letterbox());
    ASSERT_FALSE(r.malformed);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.points.size(), 9u);
    EXPECT_EQ(r.pointsDone, 10);
    const qm::BorderSearchResult result = qm::JudgeBorderReport(false, "/v/film.avi", r, {});
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.cut.width, 720);
    // The two row bars add up to the cut: 135 + 135 = 270 of the 576 rows.
    EXPECT_EQ(result.cut.cutY, 270);  // the dark scene cuts no picture
    EXPECT_EQ(result.cut.cutX, 0);
}

TEST(BorderReport, ReportsThatAreNotBelieved) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    };
    const std::string size = qm::BorderSizeLine(720, 576);
    // Each case has its end line, so the refusal comes from the broken line and not from a report
    // cut short. In the second case the bars add up to 300 + 300 = 600 rows, more than the 576 of
    // the frame.
    const Case cases[] = {
        {"bars before the size", {"point 1 10 0 0 0 0 1", "end"}},
        {"bars wider than the frame", {size, "point 1 10 300 300 0 0 1", "end"}},
        {"a point twice", {size, "point 1 10 0 0 0 0 1", "point 1 10 0 0 0 0 1", "end"}},
        {"the count changes", {size, "point 1 10 none", "point 2 9 none", "end"}},
        {"a point past the count", {size, "point 11 10 none", "end"}},
        {"a negative bar", {size, "point 1 10 -2 0 0 0 1", "end"}},
        {"picture neither 0 nor 1", {size, "point 1 10 0 0 0 0 2", "end"}},
        {"a huge number", {"size 99999999999 576", "end"}},
        {"two blanks", {"size  720 576", "end"}},
        {"an unknown stage", {"stage audio", "end"}},
        {"a second size", {size, size, "end"}},
        {"a line after the end", {size, "end", "point 1 10 none"}},
        {"an unknown line", {size, "hello", "end"}},
        {"an empty line", {size, "", "end"}},
    };
    for (const Case& c : cases) {
        const qm::BorderReport r = Read(c.lines);
        EXPECT_TRUE(r.malformed) << c.what;
        // The default ReaderEnd means a normal exit with status 0. A malformed report is refused
        // all the same, and the message still names that status.
        EXPECT_EQ(qm::JudgeBorderReport(false, "f.avi", r, {}).message,
                  "The file could not be read: f.avi (the picture reader ended without a whole report, exit status 0)")
            << c.what;
    }
}

TEST(BorderReport, EachEndHasItsMessage) {
    std::vector<std::string> discStage{qm::BorderStageLine("disc")};
    std::vector<std::string> videoStage{qm::BorderStageLine("disc"), qm::BorderStageLine("video")};
    // A whole and well-formed report whose one point has no bars: it is not malformed, yet there
    // is nothing to judge a cut from.
    std::vector<std::string> noPoints{qm::BorderStageLine("video"), qm::BorderSizeLine(720, 576),
                                      qm::BorderPointLine(1, 1, std::nullopt), "end"};
    using How = qm::ReaderEnd::How;
    // The disc flag picks the wording, and the last stage line read picks the explanation of a
    // crash: after "disc" the IFO files are blamed, after "video" the decoding.
    struct Case {
        bool disc;
        std::vector<std::string> lines;
        qm::ReaderEnd end;
        const char* message;
    };
    const Case cases[] = {
        {true,
         discStage,
         {How::Crashed, 0, "Aborted", 0, ""},
         "The disc could not be read: /dev/sr0 (its IFO files are damaged: reading them crashed with Aborted)"},
        {true,
         videoStage,
         {How::Crashed, 0, "Segmentation fault", 0, ""},
         "The disc could not be read: /dev/sr0 (its video is damaged: decoding it crashed with Segmentation fault)"},
        {false,
         videoStage,
         {How::Crashed, 0, "", 0, ""},
         "The file could not be read: /dev/sr0 (it is damaged: decoding it crashed)"},
        {true,
         {},
         {How::Silent, 0, "", 60, ""},
         "The disc could not be read: /dev/sr0 (the reading gave no answer for 60 s and was stopped)"},
        {false,
         {},
         {How::NotStarted, 0, "", 0, "apps/borders/borders.exe: No such file"},
         "The file could not be read: /dev/sr0 (the picture reader could not be started: apps/borders/borders.exe: "
         "No such file)"},
        {true,
         {qm::BorderStageLine("disc"), qm::BorderErrorLine("the DVD has\nno title 3"), "end"},
         {How::Exited, 1},
         "The disc could not be read: /dev/sr0 (the DVD has no title 3)"},
        {false, noPoints, {}, "The file could not be read: /dev/sr0 (no picture could be decoded from it)"},
        {false,
         Letterbox(),
         {How::Exited, 3},
         "The file could not be read: /dev/sr0 (the picture reader failed, exit status 3)"},
    };
    for (const Case& c : cases) {
        const qm::BorderSearchResult result = qm::JudgeBorderReport(c.disc, "/dev/sr0", Read(c.lines), c.end);
        EXPECT_EQ(result.message, c.message);
        // A message and a cut exclude each other: even the whole letterbox report gives no cut
        // when the reader exits with status 3.
        EXPECT_FALSE(result.cut.picture);
    }
}

}  // namespace
