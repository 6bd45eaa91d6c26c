// The mencoder tool: argument handling, the DVD report lines (read the way the DVD window reads them),
// the built tool on a real DVD folder and with a stand-in encoder, and real lavc encodes of MPEG-2
// sources with harddup.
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

TEST(MencoderWrapArgs, LavcWithHarddupGetsFixptsAtTheEndOfThatChain) {
    const std::vector<std::string> pass1{"-passlogfile", "log", "-vf", "scale=480:272,harddup", "-ovc", "lavc",
                                         "-lavcopts", "vcodec=mpeg4:vpass=1:turbo", "-nosound", "a.vob", "-o", "NUL:"};
    std::vector<std::string> fixed = pass1;
    fixed[3] = "scale=480:272,harddup,fixpts";
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {pass1, fixed},
        {{"-vf", "harddup,eq2", "-ovc", "lavc"}, {"-vf", "harddup,eq2,fixpts", "-ovc", "lavc"}},
        {{"-vf", "fixpts,harddup", "-ovc", "lavc"}, {"-vf", "fixpts,harddup,fixpts", "-ovc", "lavc"}},
        {{"-ovc", "lavc", "-vf-add", "harddup"}, {"-ovc", "lavc", "-vf-add", "harddup,fixpts"}},
        // Left alone: the stamps are already the user's choice, no repeats, another encoder, no value.
        {{"-vf", "harddup,fixpts=fps=25", "-ovc", "lavc"}, {"-vf", "harddup,fixpts=fps=25", "-ovc", "lavc"}},
        {{"-vf", "scale=480:272,hqdn3d", "-ovc", "lavc"}, {"-vf", "scale=480:272,hqdn3d", "-ovc", "lavc"}},
        {{"-vf", "harddup", "-ovc", "xvid"}, {"-vf", "harddup", "-ovc", "xvid"}},
        {{"-vf", "harddup", "-ovc", "lavc", "-ovc", "x264"}, {"-vf", "harddup", "-ovc", "lavc", "-ovc", "x264"}},
        {{"-ovc", "lavc", "-vf"}, {"-ovc", "lavc", "-vf"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.in;
        EXPECT_EQ(StampRepeatedFramesForLavc(args), c.in != c.out);
        EXPECT_EQ(args, c.out);
    }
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

// The default DivX job's two passes (and a single pass) through the built tool on MPEG-2 sources,
// whose first frame the encoder's sync repeats. The 3 s, 25 fps sources have 75 frames; mencoder may
// drop the last one of a stream it cannot flush, so one frame less still keeps audio and video together.
struct EncodeResult {
    int firstStatus = -1, secondStatus = -1;
    int frames = -1;    // real (non-empty) video frames in the AVI
    int logLines = -1;  // entries the first pass wrote
};

class MencoderMpeg2Encode : public MencoderTool {
protected:
    static std::vector<std::string> Filter() { return {"-vf", "scale=480:272,harddup"}; }

    static int FramesIn(const fs::path& avi) {
        std::string out;
        if (RunCapture({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                        "stream=nb_read_frames", "-of", "csv=p=0", avi.string()},
                       120, out) != 0)
            return -1;
        return std::atoi(out.c_str());
    }

    static std::string MakeVob() {
        const fs::path vob = *dir_ / "plain.vob";
        std::string out;
        if (!fs::exists(vob))
            RunCapture({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-t",
                        "3", "-c:v", "mpeg2video", "-f", "vob", "-y", vob.string()},
                       120, out);
        return fs::exists(vob) ? vob.string() : std::string();
    }

    static EncodeResult TwoPass(const std::vector<std::string>& source, const std::string& name) {
        const fs::path log = *dir_ / (name + ".log"), avi = *dir_ / (name + ".avi");
        fs::remove(log);
        fs::remove(avi);
        auto run = [&](const std::string& lavcopts, const std::string& output) {
            std::vector<std::string> argv{kTool, "-passlogfile", log.string()};
            for (auto& a : Filter()) argv.push_back(a);
            for (auto a : {"-ovc", "lavc", "-lavcopts"}) argv.push_back(a);
            argv.push_back(lavcopts);
            argv.push_back("-nosound");
            argv.insert(argv.end(), source.begin(), source.end());
            argv.push_back("-o");
            argv.push_back(output);
            std::string out;
            return RunCapture(argv, 300, out);
        };
        EncodeResult r;
        r.firstStatus = run("vcodec=mpeg4:vpass=1:turbo:vhq:vmax_b_frames=0", "NUL:");
        std::ifstream in(log);
        r.logLines = 0;
        for (std::string line; std::getline(in, line);) ++r.logLines;
        r.secondStatus = run("vcodec=mpeg4:vpass=2:vbitrate=768:vhq:vmax_b_frames=0", avi.string());
        r.frames = FramesIn(avi);
        return r;
    }
};

TEST_F(MencoderMpeg2Encode, TwoPassDivxOfAProgramStreamAndADvdTitleKeepsEveryFrame) {
    const std::string vob = MakeVob();
    ASSERT_FALSE(vob.empty()) << "ffmpeg could not make the MPEG-2 source";
    ASSERT_TRUE(dvdMade_) << "make_dvd.sh failed";
    struct Case {
        const char* name;
        std::vector<std::string> source;
    } cases[] = {
        {"vob", {vob}},
        {"dvd", {"-dvd-device", Dvd(), "dvd://2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncodeResult r = TwoPass(c.source, c.name);
        EXPECT_EQ(r.firstStatus, 0);
        EXPECT_EQ(r.secondStatus, 0);  // was an abort on the first pass's log
        EXPECT_GE(r.frames, 74);
        EXPECT_LE(r.frames, 76);
        EXPECT_EQ(r.logLines, r.frames);  // one log entry for each frame the second pass writes
    }
}

TEST_F(MencoderMpeg2Encode, SinglePassWritesTheRepeatedFrameItself) {
    const std::string vob = MakeVob();
    ASSERT_FALSE(vob.empty()) << "ffmpeg could not make the MPEG-2 source";
    const fs::path avi = *dir_ / "single.avi";
    std::vector<std::string> argv{kTool};
    for (auto& a : Filter()) argv.push_back(a);
    for (auto a : {"-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vbitrate=768:vmax_b_frames=0", "-nosound"})
        argv.push_back(a);
    for (auto a : {vob, std::string("-o"), avi.string()}) argv.push_back(a);
    std::string out;
    ASSERT_EQ(RunCapture(argv, 300, out), 0);
    // A refused repeat would be an empty frame in the file, which does not count as a frame here.
    int frames = FramesIn(avi);
    EXPECT_GE(frames, 74);
    EXPECT_LE(frames, 76);
}
