// The comparison of a finished PMP file with its source: files muxed by our muxer from parts that
// ffmpeg made, some of them shifted or cut on purpose, and the tool's findings as the run reads them.
#include <gtest/gtest.h>

#include "../require_tools.h"
#include "core/pmp/sound_sync.h"
#include "sync_compare.h"
#include "test_pmp_support.h"
#include "../tool_paths.h"

using namespace qm::testing;

namespace {

const std::string kTool = BuiltTool(kSyncCheckTool);
const std::string kMuxer = BuiltTool(kMuxerTool);

// Beeps at irregular instants, so that no shift of the sound looks like another.
const char* kBeeps =
    "aevalsrc='0.8*sin(2*PI*1000*t)*(between(t,0.3,0.4)+between(t,1.1,1.2)+between(t,1.6,1.7)+between(t,2.9,3.0)"
    "+between(t,3.4,3.5)+between(t,4.8,4.9)+between(t,5.3,5.4)+between(t,6.6,6.7)+between(t,7.0,7.1)"
    "+between(t,8.5,8.6)+between(t,9.2,9.3))|0.8*sin(2*PI*1000*t)*(between(t,0.3,0.4)+between(t,1.1,1.2)"
    "+between(t,1.6,1.7)+between(t,2.9,3.0)+between(t,3.4,3.5)+between(t,4.8,4.9)+between(t,5.3,5.4)"
    "+between(t,6.6,6.7)+between(t,7.0,7.1)+between(t,8.5,8.6)+between(t,9.2,9.3))':s=48000:d=10";

class SyncCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!HaveTool("ffmpeg") || !std::filesystem::exists(kTool) || !std::filesystem::exists(kMuxer)) return;
        dir_ = new ScratchDir;
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        const std::string picture = " -f lavfi -i testsrc=size=320x240:rate=25:duration=10 ";
        auto q = [](const std::string& name) { return Quote(*dir_ / name); };
        // Sources: picture and beeps together; the same with the sound starting a second late (as
        // an edit list or a cut recording has it); silence.
        Shell(ff + picture + "-f lavfi -i \"" + kBeeps + "\" -c:v libx264 -pix_fmt yuv420p -c:a aac " + q("beeps.mp4"));
        Shell(ff + picture + "-itsoffset 1 -f lavfi -i \"" + kBeeps + "\" -c:v libx264 -pix_fmt yuv420p -c:a aac " +
              q("late-track.mp4"));
        Shell(ff + picture + "-f lavfi -i anullsrc=r=48000:cl=stereo -t 10 -c:v libx264 -pix_fmt yuv420p -c:a aac " +
              q("silent.mp4"));
        // Two audio tracks: the default one a second late, the second in time (a job that chose it).
        Shell(ff + picture + "-itsoffset 1 -f lavfi -i \"" + kBeeps + "\" -f lavfi -i \"" + kBeeps +
              "\" -map 0:v -map 1:a -map 2:a -disposition:a:0 default -disposition:a:1 0 -c:v libx264 -pix_fmt yuv420p "
              "-c:a aac " +
              q("two-tracks.mp4"));
        // The parts the muxer joins: the picture, whole, cut short and as a fragment; the sound in
        // time, a second early, half a second late, the fragment's, and silence.
        const std::string xvid = " -c:v mpeg4 -vtag XVID -q:v 6 ";
        Shell(ff + picture + xvid + q("video.avi"));
        Shell(ff + picture + "-t 8.6" + xvid + q("video-short.avi"));
        Shell(ff + picture + "-ss 2 -t 5" + xvid + q("video-part.avi"));
        const std::string mp3 = " -vn -c:a libmp3lame -ar 44100 -ac 2 -b:a 128k ";
        Shell(ff + "-f lavfi -i \"" + kBeeps + "\"" + mp3 + q("sound.mp3"));
        Shell(ff + "-ss 1 -f lavfi -i \"" + kBeeps + "\"" + mp3 + q("sound-early.mp3"));
        Shell(ff + "-f lavfi -i \"" + kBeeps + "\" -af 'adelay=500|500'" + mp3 + q("sound-late.mp3"));
        Shell(ff + "-f lavfi -i \"" + kBeeps + "\" -ss 2 -t 5" + mp3 + q("sound-part.mp3"));
        Shell(ff + "-f lavfi -i anullsrc=r=44100:cl=stereo -t 10" + mp3 + q("sound-silent.mp3"));
        for (const auto& [v, a, out] :
             std::vector<std::array<const char*, 3>>{{"video.avi", "sound.mp3", "in-time.pmp"},
                                                     {"video.avi", "sound-early.mp3", "early.pmp"},
                                                     {"video.avi", "sound-late.mp3", "late.pmp"},
                                                     {"video-short.avi", "sound.mp3", "short.pmp"},
                                                     {"video-part.avi", "sound-part.mp3", "part.pmp"},
                                                     {"video.avi", "sound-silent.mp3", "silent.pmp"}})
            Shell(Quote(kMuxer) + " -v " + q(v) + " -a " + q(a) + " -o " + q(out));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!dir_) QM_GTEST_MISSING_TOOL("ffmpeg or the built tools are missing");
    }
    static std::string Path(const std::string& name) { return *dir_ / name; }
    static ScratchDir* dir_;
};
ScratchDir* SyncCheckTest::dir_ = nullptr;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST_F(SyncCheckTest, FindsWhatAViewerWouldNotice) {
    struct Case {
        const char* source;
        const char* pmp;
        std::vector<std::string> options;
        std::vector<std::string> findings;  // the tool's lines, exactly
    };
    const Case cases[] = {
        {"beeps.mp4", "in-time.pmp", {}, {}},
        {"beeps.mp4",
         "early.pmp",
         {},
         {"sound 0.97 s early at 0:01", "sound 0.97 s early at 0:05", "sound 0.97 s early at 0:09"}},
        {"beeps.mp4",
         "late.pmp",
         {},
         {"sound 0.53 s late at 0:01", "sound 0.53 s late at 0:05", "sound 0.53 s late at 0:09"}},
        // The source's own sound starts a second after its picture: a file that plays it from zero
        // is a second early, one that keeps the gap is in time.
        {"late-track.mp4",
         "in-time.pmp",
         {},
         {"sound 0.97 s early at 0:01", "sound 0.97 s early at 0:05", "sound 0.97 s early at 0:09"}},
        {"late-track.mp4",
         "late.pmp",
         {},
         {"sound 0.47 s early at 0:01", "sound 0.47 s early at 0:05", "sound 0.47 s early at 0:09"}},
        {"beeps.mp4", "short.pmp", {}, {"picture 1.40 s shorter than the source's (0:08 of 0:10)"}},
        // A fragment is compared with the source's same stretch, and its length is the fragment's.
        {"beeps.mp4", "part.pmp", {"-ss", "2", "-endpos", "0:05"}, {}},
        {"beeps.mp4",
         "in-time.pmp",
         {"-ss", "0:01", "-endpos", "10mb"},
         {"sound 1.03 s late at 0:00", "sound 1.03 s late at 0:04", "sound 1.03 s late at 0:08"}},
        {"silent.mp4", "silent.pmp", {}, {}},
        // The track the job chose is the one compared, not the source's default.
        {"two-tracks.mp4",
         "in-time.pmp",
         {},
         {"sound 0.97 s early at 0:01", "sound 0.97 s early at 0:05", "sound 0.97 s early at 0:09"}},
        {"two-tracks.mp4", "in-time.pmp", {"-track", "1"}, {}},
        {"two-tracks.mp4",
         "late.pmp",
         {"-track", "0"},
         {"sound 0.47 s early at 0:01", "sound 0.47 s early at 0:05", "sound 0.47 s early at 0:09"}},
        {"beeps.mp4", "silent.pmp", {}, {"sound missing at 0:01", "sound missing at 0:05", "sound missing at 0:09"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " / " + c.pmp);
        std::vector<std::string> args{kTool};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Path(c.source));
        args.push_back(Path(c.pmp));
        std::string command;
        for (const auto& a : args) command += Quote(a) + " ";
        const RunResult r = Shell("{ " + command + "2>/dev/null; }");
        // Within 40 ms of the offset the case names: the MP3 encoder adds its own ~30 ms.
        const std::vector<std::string> got = Lines(r.out);
        ASSERT_EQ(got.size(), c.findings.size()) << r.out;
        for (size_t i = 0; i < got.size(); ++i) {
            const std::string& want = c.findings[i];
            if (want.rfind("sound ", 0) == 0 && want.find(" s ") != std::string::npos) {
                const double g = std::stod(got[i].substr(6)), w = std::stod(want.substr(6));
                EXPECT_NEAR(g, w, 0.04) << got[i];
                EXPECT_EQ(got[i].substr(got[i].find(" s ")), want.substr(want.find(" s "))) << got[i];
            } else {
                EXPECT_EQ(got[i], want);
            }
        }
        EXPECT_EQ(r.status, c.findings.empty() ? 0 : 1) << r.out;
    }
}

TEST_F(SyncCheckTest, SaysWhatItMeasuredAndWhatItCouldNotRead) {
    const RunResult r = ShellArgs({kTool, Path("beeps.mp4"), Path("early.pmp")});
    EXPECT_NE(r.out.find("picture: 10.000 s, the source's 10.000 s"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("at 0:05: the file's sound 0.9"), std::string::npos) << r.out;
    // A track the source does not have, or no track number, compares nothing.
    for (const auto& files :
         std::vector<std::vector<std::string>>{{Path("beeps.mp4"), Path("video.avi")},
                                               {Path("nothing.mp4"), Path("in-time.pmp")},
                                               {Path("in-time.pmp")},
                                               {"-track", "2", Path("two-tracks.mp4"), Path("in-time.pmp")},
                                               {"-track", "x", Path("two-tracks.mp4"), Path("in-time.pmp")}}) {
        std::vector<std::string> args{kTool};
        args.insert(args.end(), files.begin(), files.end());
        EXPECT_EQ(ShellArgs(args).status, 2);
    }
}

}  // namespace
