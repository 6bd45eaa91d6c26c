// The mencoder tool: argument handling, the DVD report lines (read the way the DVD window reads them),
// and the built tool on a real DVD folder and with a stand-in encoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/mencoder/mencoder_wrap.h"
#include "tools/mencoder/spawn.h"

namespace fs = std::filesystem;
using namespace qm::mencoder_wrap;

namespace {

const std::string kTool = std::string(QM_BUILD_DIR) + "/apps/mencoder/mencoder.exe";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> ScanArgs(const std::string& device, const std::string& title,
                                  const std::string& output = "/dev/null") {
    return {"-dvd-device", device, "-ovc", "frameno", "-chapter", "1-1", "-frames", "0",
            "-nosound", "-v", "dvd://" + title, "-o", output};
}

// The DVD window's reading of the four forms: the count from the 11th character up to two before
// the marker; the audio entry from the 38th character; the -aid value after "aid:" and one more
// character; the three characters either side of the first lowercase x.
struct WindowReading {
    int titleLines = 0, chapterLines = 0, videoLines = 0;
    std::string titles, chapters, width, height;
    std::vector<std::string> audioEntries, aids;
};

WindowReading ReadAsWindow(const std::string& report) {
    WindowReading r;
    for (const auto& line : Lines(report)) {
        if (auto p = line.find("titles on this DVD"); p != std::string::npos) {
            ++r.titleLines;
            r.titles = line.substr(10, p + 1 - 12);
        }
        if (auto p = line.find("chapters in this DVD"); p != std::string::npos) {
            ++r.chapterLines;
            r.chapters = line.substr(10, p + 1 - 12);
        }
        if (line.find("[open] audio stream:") != std::string::npos) {
            std::string entry = line.size() >= 38 ? line.substr(37) : "";
            r.audioEntries.push_back(entry);
            auto a = entry.find("aid:");
            r.aids.push_back(a == std::string::npos ? entry.substr(std::min<size_t>(4, entry.size()))
                                                    : entry.substr(a + 5));
        }
        if (line.find("VIDEO: ") != std::string::npos) {
            ++r.videoLines;
            auto x = line.find('x');
            if (x != std::string::npos && x >= 3) {
                r.width = line.substr(x - 3, 3);
                r.height = line.substr(x + 1, 3);
            }
        }
    }
    return r;
}

// What the player printed for a title of a disc with two tagged AC-3 tracks (trimmed).
const char* kIdentifySample =
    "Playing dvd://2.\n"
    "ID_DVD_TITLES=3\n"
    "ID_DVD_TITLE_1_CHAPTERS=3\n"
    "ID_DVD_TITLE_2_CHAPTERS=2\n"
    "ID_DVD_TITLE_3_CHAPTERS=1\n"
    "There are 3 titles on this DVD.\n"
    "ID_DVD_CURRENT_TITLE=2\n"
    "audio stream: 0 format: ac3 (5.1) language: en aid: 128.\n"
    "ID_AID_128_LANG=en\n"
    "audio stream: 1 format: dts (stereo) language: unknown aid: 137.\n"
    "VIDEO:  MPEG2  720x576  (aspect 3)  25.000 fps  9000.0 kbps (1125.0 kbyte/s)\n"
    "ID_VIDEO_FORMAT=0x10000002\n"
    "ID_VIDEO_WIDTH=720\n"
    "ID_VIDEO_HEIGHT=576\n"
    "ID_VIDEO_FPS=25.000\n";

}  // namespace

TEST(MencoderWrapArgs, ScanRunIsTheDvdInformationRunOnly) {
    auto scan = FindScanRequest(ScanArgs("/media/My DVD", "12"));
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->device, "/media/My DVD");
    EXPECT_EQ(scan->title, "12");

    // A DVD job's encoding run names the disc too, but encodes frames: no report then.
    EXPECT_FALSE(FindScanRequest({"-dvd-device", "D:", "dvd://1", "-chapter", "1-2", "-ovc", "lavc", "-o", "a.avi"}));
    EXPECT_FALSE(FindScanRequest({"src.avi", "-frames", "0", "-o", "/dev/null"}));
    EXPECT_FALSE(FindScanRequest({"-frames"}));  // an option without its value is no scan
}

TEST(MencoderWrapArgs, WindowsNullDeviceAfterOutputOption) {
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"a", "-o", "NUL:"}, {"a", "-o", "/dev/null"}},
        {{"a", "-o", "nul"}, {"a", "-o", "/dev/null"}},
        {{"NUL:", "-o", "x.avi"}, {"NUL:", "-o", "x.avi"}},        // only the output is mapped
        {{"a", "-o", "NUL.avi"}, {"a", "-o", "NUL.avi"}},          // a file name, not the device
        {{"a", "-o"}, {"a", "-o"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MapNullOutput(c.in), c.out);
}

TEST(MencoderWrapReport, PlayerFactsBecomeTheFourFormsTheWindowReads) {
    DvdFacts facts = ParseIdentify(kIdentifySample);
    std::string report;
    for (const auto& line : ReportLines(facts)) report += line + "\n";

    WindowReading r = ReadAsWindow(report);
    EXPECT_EQ(r.titleLines, 1);
    EXPECT_EQ(r.titles, "3");
    EXPECT_EQ(r.chapterLines, 1);
    EXPECT_EQ(r.chapters, "2");  // of the title opened, not of title 1
    EXPECT_EQ(r.audioEntries,
              (std::vector<std::string>{"ac3 (5.1) language: en aid: 128", "dts (stereo) language: unknown aid: 137"}));
    EXPECT_EQ(r.aids, (std::vector<std::string>{"128", "137"}));
    EXPECT_EQ(r.videoLines, 1);
    EXPECT_EQ(r.width, "720");
    EXPECT_EQ(r.height, "576");
}

TEST(MencoderWrapReport, TitleThatCouldNotBeOpenedGivesOnlyTheTitleCount) {
    DvdFacts facts = ParseIdentify("ID_DVD_TITLES=2\nThere are 2 titles on this DVD.\nID_EXIT=EOF\n");
    EXPECT_EQ(ReportLines(facts), std::vector<std::string>{"There are 2 titles on this DVD."});
    EXPECT_TRUE(ReportLines(ParseIdentify("")).empty());
}

TEST(MencoderWrapReport, FilterDropsOnlyTheFormsAlreadyPrinted) {
    ReportFilter all(ParseIdentify(kIdentifySample));
    EXPECT_FALSE(all.Keep("There are 3 titles on this DVD."));
    EXPECT_FALSE(all.Keep("There are 9 chapters in this DVD title."));
    EXPECT_FALSE(all.Keep("[open] audio stream: 0 audio format: ac3 (5.1) language: en aid: 128"));
    EXPECT_FALSE(all.Keep("VIDEO:  MPEG2  720x576  (aspect 3)"));
    EXPECT_TRUE(all.Keep("audio stream: 0 format: ac3 (5.1) language: en aid: 128."));
    EXPECT_TRUE(all.Keep("Writing index..."));

    // The player told nothing: mencoder's own lines are all there is.
    ReportFilter none(ParseIdentify(""));
    EXPECT_TRUE(none.Keep("There are 3 titles on this DVD."));
    EXPECT_TRUE(none.Keep("VIDEO:  MPEG2  720x576  (aspect 3)"));
}

class MencoderTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fs::temp_directory_path() / ("qm_mencoder_wrap_" + std::to_string(getpid())));
        fs::create_directories(*dir_);
        std::string out;
        int rc = RunCapture({std::string(QM_SOURCE_DIR) + "/tests/fixtures/make_dvd.sh", (*dir_ / "dvd").string(), "2",
                             "3"},
                            120, out);
        dvdMade_ = rc == 0;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*dir_, ec);
        delete dir_;
    }
    // The stand-in encoder is put on PATH by a test; the next test gets the real one back.
    void SetUp() override { path_ = std::getenv("PATH"); }
    void TearDown() override { setenv("PATH", path_.c_str(), 1); }
    static std::string Dvd() { return (*dir_ / "dvd").string(); }

    // A stand-in encoder on PATH: prints one line per argument, a few report-like lines, exits 3.
    static std::string FakeEncoderPath() {
        fs::path bin = *dir_ / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "mencoder") << "#!/bin/sh\n"
                                           "for a in \"$@\"; do echo \"arg:$a\"; done\n"
                                           "echo 'There are 9 titles on this DVD.'\n"
                                           "echo 'VIDEO: fake 111x222'\n"
                                           "echo 'Writing index...'\n"
                                           "exit 3\n";
        fs::permissions(bin / "mencoder", fs::perms::owner_all);
        return bin.string() + ":" + std::getenv("PATH");
    }

    std::string path_;
    static fs::path* dir_;
    static bool dvdMade_;
};
fs::path* MencoderTool::dir_ = nullptr;
bool MencoderTool::dvdMade_ = false;

TEST_F(MencoderTool, ScanOfARealDvdFolderReportsTheAskedTitle) {
    ASSERT_TRUE(dvdMade_) << "make_dvd.sh failed";
    for (const char* title : {"1", "2"}) {
        std::vector<std::string> argv{kTool};
        for (auto& a : ScanArgs(Dvd(), title, "NUL:")) argv.push_back(a);
        std::string report;
        EXPECT_EQ(RunCapture(argv, 120, report), 0) << report;

        WindowReading r = ReadAsWindow(report);
        EXPECT_EQ(r.titleLines, 1);
        EXPECT_EQ(r.titles, "3");
        EXPECT_EQ(r.chapterLines, 1);
        EXPECT_EQ(r.chapters, std::string(title) == "1" ? "3" : "2");
        EXPECT_EQ(r.audioEntries, (std::vector<std::string>{"ac3 (stereo) language: en aid: 128",
                                                            "ac3 (stereo) language: de aid: 129"}));
        EXPECT_EQ(r.aids, (std::vector<std::string>{"128", "129"}));
        EXPECT_EQ(r.videoLines, 1);
        EXPECT_EQ(r.width, "720");
        EXPECT_EQ(r.height, "576");
    }
}

TEST_F(MencoderTool, OtherRunsPassArgumentsOutputAndStatusThrough) {
    setenv("PATH", FakeEncoderPath().c_str(), 1);
    std::string out;
    int rc = RunCapture({kTool, "in file.avi", "-ovc", "lavc", "-o", "NUL:"}, 60, out);
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(out,
              "arg:in file.avi\narg:-ovc\narg:lavc\narg:-o\narg:/dev/null\n"
              "There are 9 titles on this DVD.\nVIDEO: fake 111x222\nWriting index...\n");
}

TEST_F(MencoderTool, ScanKeepsEachFormOnceAndTheEncodersStatus) {
    ASSERT_TRUE(dvdMade_) << "make_dvd.sh failed";
    setenv("PATH", FakeEncoderPath().c_str(), 1);
    std::vector<std::string> argv{kTool};
    for (auto& a : ScanArgs(Dvd(), "3")) argv.push_back(a);
    std::string report;
    EXPECT_EQ(RunCapture(argv, 120, report), 3);

    WindowReading r = ReadAsWindow(report);
    EXPECT_EQ(r.titleLines, 1);
    EXPECT_EQ(r.titles, "3");  // the disc's count, not the stand-in's 9
    EXPECT_EQ(r.chapters, "1");
    EXPECT_EQ(r.videoLines, 1);
    EXPECT_EQ(r.width, "720");
    EXPECT_NE(report.find("Writing index...\n"), std::string::npos);  // the encoder's other lines stay
}
