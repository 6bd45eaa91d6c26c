// Black borders found in real files and a DVD title, made with ffmpeg (and dvdauthor) for each case.
#include "tools/borders/picture_borders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../require_tools.h"

namespace {

namespace fs = std::filesystem;

// The shell's "command -v" exits with 0 only when it finds the name, so the status alone answers.
// The name goes in unquoted and must be a plain program name.
bool HaveProgram(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Single quotes keep spaces and other shell characters in a path literal. The path must not hold a
// single quote itself, since that would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

class PictureBorders : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("ffmpeg")) QM_GTEST_MISSING_TOOL("ffmpeg is not installed");
        // mkdtemp overwrites the six X's in place, so it needs a writable string that ends in
        // them.
        std::string templ = (fs::temp_directory_path() / "qm_borders_XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        // Set only once the folder exists: an empty dir_ tells TearDown, which runs even after a
        // failed or skipped SetUp, that there is nothing to remove.
        dir_ = templ;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    // tests/fixtures/make_bordered.sh with these arguments after the output; the file's path.
    std::string Make(const std::string& name, const std::string& arguments) {
        const std::string out = (fs::path(dir_) / name).string();
        // Only the output path is quoted. The arguments stay bare so that the shell splits them at
        // spaces: "720x576 25 25 20,720x306,c,c,bright" arrives as four words.
        const std::string command =
            std::string(QM_SOURCE_DIR) + "/tests/fixtures/make_bordered.sh " + Quote(out) + " " + arguments;
        // An ASSERT would not compile here, because it returns without a value and this method
        // returns a string.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }

    std::string dir_;
};

TEST_F(PictureBorders, GeneratedSources) {
    struct Case {
        const char* what;
        const char* file;
        const char* arguments;
        // Each cut is the total of both sides: a picture 306 lines high in a frame of 576 gives
        // 576 - 306 = 270. With bars of 40 and 230 the expected cut is twice the smaller, 80. For
        // the mixed film, 186 within 2 allows 184 to 188, so never more than the 188 lines.
        int cutX, cutY, slack;  // the cut expected, each within slack
        bool offCentreY;
    };
    const Case cases[] = {
        {"letterbox 2.35:1 in 720x576", "letterbox.avi", "720x576 25 25 20,720x306,c,c,bright", 0, 270, 4, false},
        {"the same film with a dark first half", "dark_half.avi",
         "720x576 25 25 10,720x306,c,c,dark 10,720x306,c,c,bright", 0, 270, 4, false},
        {"pillarbox 4:3 in 1280x720", "pillarbox.avi", "1280x720 25 25 20,960x720,c,c,bright", 320, 0, 4, false},
        {"full picture with a dark first half", "full_dark_half.avi",
         "720x576 25 25 10,720x576,0,0,dark 10,720x576,0,0,bright", 0, 0, 0, false},
        // 2.35:1 then 1.85:1 (720x388): no more than the smaller cut of 188 lines.
        {"mixed aspect ratios", "mixed.avi", "720x576 25 25 10,720x306,c,c,bright 10,720x388,c,c,bright", 0, 186, 2,
         false},
        // Top bar 40, bottom bar 230: the cut keeps all of the picture.
        {"bars not centred", "off_centre.avi", "720x576 25 25 20,720x306,0,40,bright", 0, 80, 4, true},
        {"H.264 with a key frame every 10 s", "few_keys.mkv", "720x576 25 250 60,720x306,c,c,bright", 0, 270, 4, false},
        // No index to seek back by, and no key frame after the first: each point decodes from the start.
        {"MPEG-TS whose only key frame is its first", "one_key.ts", "1920x1080 25 250 6,1920x816,c,c,bright", 0, 264, 4,
         false},
    };
    const std::atomic<bool> cancel{false};
    for (const Case& c : cases) {
        const std::string path = Make(c.file, c.arguments);
        const qm::BorderScan scan = qm::ScanPictureBorders({path, {}, 0}, cancel);
        // A scan error ends the whole test, so the cases after it do not run.
        ASSERT_EQ(scan.error, "") << c.what;
        EXPECT_EQ(scan.pointsRead, qm::kSamplePointCount) << c.what;
        EXPECT_NEAR(scan.cut.cutX, c.cutX, c.slack) << c.what;
        EXPECT_NEAR(scan.cut.cutY, c.cutY, c.slack) << c.what;
        EXPECT_EQ(scan.cut.cutY % 2, 0) << c.what;
        EXPECT_EQ(scan.cut.offCentreY, c.offCentreY) << c.what;
    }
}

TEST_F(PictureBorders, DvdTitle) {
    if (!HaveProgram("dvdauthor")) QM_GTEST_MISSING_TOOL("dvdauthor is not installed");
    // Title 1 is a full picture, title 2 is letterboxed 2.35:1.
    const std::string dvd = dir_ + "/dvd";
    const std::string make = std::string(QM_SOURCE_DIR) + "/tests/fixtures/make_bordered_dvd.sh " + Quote(dvd);
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::atomic<bool> cancel{false};

    // For a DVD the file path stays empty, and the folder and title number take its place.
    const qm::BorderScan letterbox = qm::ScanPictureBorders({{}, dvd, 2}, cancel);
    ASSERT_EQ(letterbox.error, "");
    // At least half of the sample points must be read here, where the generated files must yield
    // all of them.
    EXPECT_GE(letterbox.pointsRead, qm::kSamplePointCount / 2);
    EXPECT_NEAR(letterbox.cut.cutY, 270, 4);
    EXPECT_EQ(letterbox.cut.cutX, 0);

    const qm::BorderScan full = qm::ScanPictureBorders({{}, dvd, 1}, cancel);
    ASSERT_EQ(full.error, "");
    EXPECT_EQ(full.cut.cutY, 0);

    EXPECT_EQ(qm::ScanPictureBorders({{}, dvd, 3}, cancel).error, "the DVD has no title 3");
}

TEST_F(PictureBorders, FailuresAndCancel) {
    // The stop flag is already set before the scan starts, so the result does not depend on
    // timing.
    const std::atomic<bool> go{false}, stop{true};
    const std::string text = dir_ + "/notes.avi";
    ASSERT_EQ(std::system(("echo 'not a film' > " + Quote(text)).c_str()), 0);
    EXPECT_NE(qm::ScanPictureBorders({text, {}, 0}, go).error, "");
    EXPECT_NE(qm::ScanPictureBorders({dir_ + "/missing.avi", {}, 0}, go).error, "");

    // The same arguments give a cut of about 270 in GeneratedSources, so the 0 below comes from
    // the cancel and not from the film.
    const std::string film = Make("letterbox.avi", "720x576 25 25 20,720x306,c,c,bright");
    const qm::BorderScan stopped = qm::ScanPictureBorders({film, {}, 0}, stop);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.cut.cutY, 0);
}

}  // namespace
