// The built muxers on real encoders' files, checked by an independent reader (ffprobe / ffmpeg), and on
// damaged inputs, where they must fail clearly and leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "test_pmp_support.h"
#include "../require_tools.h"
#include "../tool_paths.h"

namespace {

using namespace qm::testing;

// Runs the built muxers as commands and judges them by exit status, printed text and the files
// they leave. The suite set-up makes one source AVI and the MP3s in a scratch directory that the
// tests share; each test then adds its own inputs and outputs there under its own names. GoodAvi
// supplies the MPEG-4 input on first use, so the tests can run in any order. Without ffmpeg and
// ffprobe the directory is never made, and SetUp reports that before a test body can use it.
const std::string kMuxer = BuiltTool(kMuxerTool);
const std::string kMuxerAvc = BuiltTool(kAvcMuxerTool);
const std::string kBeSweet = BuiltTool(kBeSweetTool);

class PmpMuxerTest : public ::testing::Test {
protected:
    // Runs once for the suite. The source AVI has to come first, because the mencoder and BeSweet
    // steps below take their sound from it. Results are not checked here; a missing MP3 shows up
    // in the tests that use it.
    static void SetUpTestSuite() {
        // Returning early leaves dir_ null, which is the sign SetUp looks for.
        if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) return;
        dir_ = new ScratchDir;
        const ScratchDir& d = *dir_;
        Shell(
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
            "sine=frequency=330:sample_rate=48000 "
            "-t 3 -c:v mpeg4 -c:a ac3 -ac 6 " +
            Quote(d / "src.avi"));
        // The MP3s are made at 44100 Hz because the muxer refuses other rates, as the 48 kHz case
        // below shows. This one is also the fallback when another encoder's file is missing.
        Shell("ffmpeg -nostdin -v error -y -f lavfi -i sine -t 3 -ar 44100 -ac 2 -c:a libmp3lame -b:a 112k -f mp3 " +
              Quote(d / "ffmpeg.mp3"));
        if (HaveTool("mencoder")) {
            // The source sound is six-channel AC-3 at 48 kHz, so -srate resamples it. The rawaudio
            // output format writes the MP3 stream without an AVI around it.
            Shell("mencoder " + Quote(d / "src.avi") +
                  " -srate 44100 -oac mp3lame -lameopts vol=0:mode=0:cbr:br=112 "
                  "-ovc frameno -of rawaudio -o " +
                  Quote(d / "mencoder.mp3"));
        }
        // BeSweet groups its options by module: each name ending in an opening bracket starts a
        // group, and a lone closing bracket, passed as its own argument, ends it.
        ShellArgs({kBeSweet,     "-core(",
                   "-input",     d / "src.avi",
                   "-output",    d / "besweet.mp3",
                   "-logfile",   d / "sound.log",
                   ")",          "-azid(",
                   "-s",         "stereo",
                   "-c",         "normal",
                   "--maximise", "-L",
                   "-3db",       ")",
                   "-ota(",      "-d",
                   "0",          "-hybridgain",
                   "-g",         "0db",
                   ")",          "-lame(",
                   "--abr",      "112",
                   "--resample", "44.1",
                   ")"});
    }
    // Deleting a null pointer does nothing, so this also holds when the set-up returned early.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!dir_) QM_GTEST_MISSING_TOOL("ffmpeg/ffprobe not installed");
    }
    static std::string Path(const std::string& name) { return *dir_ / name; }
    // Looks at the whole shared directory, so a part file left by an earlier test in the same run
    // is reported too.
    static bool NoPartFiles() {
        for (const auto& f : dir_->Files())
            if (f.find(".part-") != std::string::npos) return false;
        return true;
    }
    // Static because googletest builds a new fixture object for each test, while the files have to
    // outlive them all.
    static ScratchDir* dir_;
};
ScratchDir* PmpMuxerTest::dir_ = nullptr;

// One encoder run and what the PMP made from it must show. The avc field selects both the muxer to
// run and the codec name expected from ffprobe; width and height repeat the size asked for in the
// command.
struct Encoding {
    const char* name;
    const char* tool;     // needed on the system
    std::string command;  // writes OUT
    bool avc;
    int width, height;
};

// Replaces each {IN} and {OUT} in a command template with the quoted path. A template without
// {IN}, such as the lavfi ones, is left as it is for that key.
std::string Fill(std::string command, const std::string& in, const std::string& out) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"IN", in}, {"OUT", out}}) {
        size_t at;
        // The added 2 covers the braces: for the key OUT, five characters are replaced.
        while ((at = command.find("{" + key + "}")) != std::string::npos)
            command.replace(at, key.size() + 2, Quote(value));
    }
    return command;
}

TEST_F(PmpMuxerTest, EncodersFilesMuxIntoPmpThatFfmpegReads) {
    const std::string ff = "ffmpeg -nostdin -v error -y ";
    // The 320x240 source is scaled to the size the cases expect. With harddup, mencoder encodes
    // repeated frames in full instead of writing empty ones.
    const std::string me = "mencoder {IN} -vf scale=480:272,harddup -nosound -o {OUT} ";
    const Encoding cases[] = {
        {"ffmpeg MPEG-4", "ffmpeg", ff + "-f lavfi -i testsrc=size=480x272:rate=25 -t 2 -c:v mpeg4 -an {OUT}", false,
         480, 272},
        {"ffmpeg MPEG-4 at 23.976 fps", "ffmpeg",
         ff + "-f lavfi -i testsrc=size=368x208:rate=24000/1001 -t 2 -c:v mpeg4 -an {OUT}", false, 368, 208},
        {"ffmpeg H.264", "ffmpeg", ff + "-f lavfi -i testsrc=size=480x272:rate=25 -t 2 -c:v libx264 -g 12 -an {OUT}",
         true, 480, 272},
        {"mencoder lavc MPEG-4", "mencoder", me + "-ovc lavc -lavcopts vcodec=mpeg4:vbitrate=500:vmax_b_frames=0",
         false, 480, 272},
        {"mencoder XviD", "mencoder", me + "-ovc xvid -xvidencopts bitrate=500", false, 480, 272},
        {"mencoder x264", "mencoder", me + "-ovc x264 -x264encopts bitrate=300:keyint=10", true, 480, 272},
    };
    const char* audio[] = {"ffmpeg.mp3", "mencoder.mp3", "besweet.mp3"};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!HaveTool(c.tool)) {
            // A missing encoder is a failure only where the tools are required; elsewhere the case
            // is skipped and the others still run.
            if (qmtest::ToolsRequired()) ADD_FAILURE() << c.tool << " not installed" << qmtest::ToolsRequiredNote();
            else std::printf("skipping %s: %s not installed\n", c.name, c.tool);
            continue;
        }
        const std::string avi = Path("v" + std::to_string(n) + ".avi"), pmp = Path("v" + std::to_string(n) + ".pmp");
        // Rotates through the MP3 encoders. Since n grows only for cases that run, a skipped case
        // does not use up a turn: with all tools present, cases 0 and 3 get ffmpeg.mp3.
        std::string mp3 = Path(audio[n % 3]);
        if (!fs::exists(mp3)) mp3 = Path("ffmpeg.mp3");
        ++n;
        Shell(Fill(c.command, Path("src.avi"), avi));
        ASSERT_TRUE(fs::exists(avi)) << "the encoder wrote nothing";
        // The AVI's own probe is the reference, so frame count and duration need not be known
        // beforehand, which matters for the mencoder cases.
        auto src = ProbeStream(avi, "v:0");

        auto r = ShellArgs({c.avc ? kMuxerAvc : kMuxer, "-v", avi, "-a", mp3, "-o", pmp});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(ProgressProblems(r.out), "") << r.out;

        auto v = ProbeStream(pmp, "v:0");
        EXPECT_EQ(v["codec_name"], c.avc ? "h264" : "mpeg4");
        EXPECT_EQ(v["width"], std::to_string(c.width));
        EXPECT_EQ(v["height"], std::to_string(c.height));
        EXPECT_EQ(v["nb_read_frames"], src["nb_read_frames"]);
        // Length of one video frame, the tolerance for the duration: 50 frames in 2 s give 0.04 s.
        // The extra 1e-6 absorbs rounding.
        double frame = 1.0 / std::stod(src["nb_read_frames"]) * std::stod(src["duration"]);
        EXPECT_NEAR(std::stod(v["duration"]), std::stod(src["duration"]), frame + 1e-6);
        auto a = ProbeStream(pmp, "a:0");
        EXPECT_EQ(a["codec_name"], "mp3");
        EXPECT_EQ(a["sample_rate"], "44100");
        EXPECT_EQ(a["channels"], "2");
        EXPECT_EQ(DecodeErrors(pmp), "");
        if (c.avc && std::string(c.tool) == "mencoder") {
            // x264's key frames are IDR pictures: the PMP index marks the same frames as the AVI's index.
            std::istringstream lines(
                Shell("ffprobe -v quiet -select_streams v:0 -show_entries packet=flags -of csv=p=0 " + Quote(avi)).out);
            std::string line, aviKeys, pmpKeys;
            while (std::getline(lines, line)) aviKeys += line.find('K') != std::string::npos ? 'K' : '.';
            auto bytes = ReadFile(pmp);
            // The frame count is at byte 12 and the index starts at byte 56, after fourteen 4-byte
            // header fields. The lowest bit of an entry is the key flag; the bits above it hold
            // the packet size.
            for (uint32_t i = 0; i < Get32(bytes, 12); ++i) pmpKeys += (Get32(bytes, 56 + 4 * i) & 1) ? 'K' : '.';
            EXPECT_EQ(pmpKeys, aviKeys);
            // Two strings without a K would also be equal, so this makes sure that key frames were
            // really compared.
            EXPECT_GE(std::count(pmpKeys.begin(), pmpKeys.end(), 'K'), 5);
        }
    }
    EXPECT_TRUE(NoPartFiles());
}

// Copies a muxable AVI made once for the damage tests.
std::vector<uint8_t> GoodAvi(const std::string& dir) {
    std::string path = dir + "/good.avi";
    // Made by whichever test asks first. Several tests call this function only so that good.avi
    // exists, and ignore the bytes.
    if (!fs::exists(path)) {
        Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=480x272:rate=25 -t 2 -c:v mpeg4 -g 10 -an " +
              Quote(path));
    }
    return ReadFile(path);
}

TEST_F(PmpMuxerTest, DamagedOrUnsuitableInputsFailCleanly) {
    const auto good = GoodAvi(dir_->path.string());
    ASSERT_GT(good.size(), 1000u);
    // Keeps the first 60% of the bytes. The sizes in the headers still describe the whole file,
    // which is how the cut can be noticed.
    WriteFile(Path("truncated.avi"), std::vector<uint8_t>(good.begin(), good.begin() + good.size() * 6 / 10));
    WriteFile(Path("empty.mp3"), {});
    Shell("ffmpeg -nostdin -v error -y -f lavfi -i sine -t 1 -c:a libmp3lame -f avi " + Quote(Path("audio_only.avi")));
    // The limit is 44100 / 1152 = 38.28 frames a second, the rate at which each video frame gets
    // exactly one MP3 frame; 50 is above it.
    Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=480x272:rate=50 -t 1 -c:v mpeg4 -an " +
          Quote(Path("50fps.avi")));
    Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=480x272:rate=25 -t 1 -c:v libx264 -an " +
          Quote(Path("avc.avi")));
    Shell("ffmpeg -nostdin -v error -y -f lavfi -i sine -t 1 -ar 48000 -ac 2 -c:a libmp3lame -f mp3 " +
          Quote(Path("48k.mp3")));
    // Each case has one thing wrong, and message is a piece of the text the muxer must print, so
    // that a refusal for another reason does not pass.
    struct Case {
        const char* name;
        std::string video, audio;
        bool avc;
        const char* message;
    } cases[] = {
        {"truncated AVI", Path("truncated.avi"), Path("ffmpeg.mp3"), false, "truncated"},
        {"empty MP3", Path("good.avi"), Path("empty.mp3"), false, "no MP3 frames"},
        {"AVI without video", Path("audio_only.avi"), Path("ffmpeg.mp3"), false, "no video stream"},
        {"frame rate above 38.28", Path("50fps.avi"), Path("ffmpeg.mp3"), false, "38.28"},
        {"H.264 to pmp_muxer", Path("avc.avi"), Path("ffmpeg.mp3"), false, "pmp_muxer_avc"},
        {"MPEG-4 to pmp_muxer_avc", Path("good.avi"), Path("ffmpeg.mp3"), true, "takes H.264 only"},
        {"MP3 as video", Path("ffmpeg.mp3"), Path("ffmpeg.mp3"), false, "not an AVI"},
        {"48 kHz MP3", Path("good.avi"), Path("48k.mp3"), false, "44100 Hz only"},
        {"missing video", Path("nothing.avi"), Path("ffmpeg.mp3"), false, "cannot open"},
    };
    const std::string target = Path("out.pmp");
    WriteFile(target, {'o', 'l', 'd'});  // an earlier result must survive a failed run
    for (const auto& c : cases) {
        auto r = ShellArgs({c.avc ? kMuxerAvc : kMuxer, "-v", c.video, "-a", c.audio, "-o", target});
        // Status 1 stands for inputs that are refused; mistakes in the options give 2, as
        // CommandLineMistakesAreReported checks.
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.name;
    }
    EXPECT_TRUE(NoPartFiles());
}

TEST_F(PmpMuxerTest, AWrongIndexIsReplacedByTheFramesInTheFile) {
    auto avi = GoodAvi(dir_->path.string());
    // Point every idx1 entry 2 bytes off: the muxer must notice and walk the movi list instead.
    size_t idx1 = 0;
    // Searches from the end, because idx1 follows the frames and the same four letters could occur
    // by chance in frame data. Starting 8 bytes before the end leaves room for the tag and its
    // size; stopping above 12 keeps out of the RIFF header, so 0 can mean not found.
    for (size_t i = avi.size() - 8; i > 12; --i) {
        if (std::memcmp(&avi[i], "idx1", 4) == 0) {
            idx1 = i;
            break;
        }
    }
    ASSERT_NE(idx1, 0u);
    // Entries are 16 bytes long and begin after the 8-byte chunk header; the offset is 8 bytes
    // into each. An offset of 4 becomes 6, which no longer points at a chunk header.
    for (size_t e = idx1 + 8; e + 16 <= avi.size(); e += 16) Set32(avi, e + 8, Get32(avi, e + 8) + 2);
    WriteFile(Path("bad_index.avi"), avi);
    auto r = ShellArgs({kMuxer, "-v", Path("bad_index.avi"), "-a", Path("ffmpeg.mp3"), "-o", Path("bad_index.pmp")});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("index is not usable"), std::string::npos) << r.out;
    // All the frames must be recovered: 2 s at 25 fps.
    EXPECT_EQ(ProbeStream(Path("bad_index.pmp"), "v:0")["nb_read_frames"], "50");
    EXPECT_EQ(DecodeErrors(Path("bad_index.pmp")), "");
}

// A mono MP3 from LAME: the header's stereo flag (its last field) is 0, and 1 for the stereo one; the
// muxer warns about the mono file and ffprobe reads its one channel.
TEST_F(PmpMuxerTest, StereoFlagOnlyForAStereoMp3) {
    GoodAvi(dir_->path.string());
    Shell("ffmpeg -nostdin -v error -y -f lavfi -i sine -t 2 -ar 44100 -ac 1 -c:a libmp3lame -b:a 64k -f mp3 " +
          Quote(Path("mono.mp3")));
    ASSERT_TRUE(fs::exists(Path("mono.mp3"))) << "ffmpeg wrote no mono MP3";
    // The names are file stems: mono.mp3 was made just above, and ffmpeg.mp3 is the stereo file
    // from the suite set-up.
    for (const std::string name : {"mono", "ffmpeg"}) {
        const bool mono = name == "mono";
        const std::string pmp = Path(name + "_flag.pmp");
        auto r = ShellArgs({kMuxer, "-v", Path("good.avi"), "-a", Path(name + ".mp3"), "-o", pmp});
        ASSERT_EQ(r.status, 0) << r.out;
        // Compares both ways: the warning must appear for the mono file and must be absent for the
        // stereo one.
        EXPECT_EQ(r.out.find("the MP3 is mono") != std::string::npos, mono) << r.out;
        // Field 13, counted from 0, is at byte 52, the last four bytes before the index.
        EXPECT_EQ(Get32(ReadFile(pmp), 4 * 13), mono ? 0u : 1u) << name;
        EXPECT_EQ(ProbeStream(pmp, "a:0")["channels"], mono ? "1" : "2") << name;
    }
}

// The report the muxer prints at the end, warnings included, is kept beside the output as
// OUTPUT.pmp.log (the job's clean-up deletes it with the work files); a muxer that fails leaves none.
TEST_F(PmpMuxerTest, TheReportIsKeptBesideTheOutput) {
    GoodAvi(dir_->path.string());
    Shell("ffmpeg -nostdin -v error -y -f lavfi -i sine -t 2 -ar 44100 -ac 1 -c:a libmp3lame -b:a 64k -f mp3 " +
          Quote(Path("report_mono.mp3")));
    // An empty list of lines means that no log may exist. The refused case gives an AVI where the
    // MP3 belongs.
    struct Case {
        const char* name;
        std::string audio;
        int status;
        std::vector<std::string> lines;  // the log's lines, in order, by their start
    } cases[] = {
        {"written, with a warning",
         Path("report_mono.mp3"),
         0,
         {"pmp_muxer: warning: the MP3 is mono", "video: MPEG-4 Part 2", "audio: ", "wrote '"}},
        {"refused", Path("good.avi"), 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pmp = Path("report.pmp");
        auto r = ShellArgs({kMuxer, "-v", Path("good.avi"), "-a", c.audio, "-o", pmp});
        ASSERT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(fs::exists(pmp + ".log"), !c.lines.empty());
        // Without a log the stream is empty and yields no lines, which matches the refused case.
        const auto bytes = fs::exists(pmp + ".log") ? ReadFile(pmp + ".log") : std::vector<uint8_t>();
        std::istringstream log(std::string(bytes.begin(), bytes.end()));
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        // Has to stop the test on a mismatch, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(lines.size(), c.lines.size()) << r.out;
        for (size_t i = 0; i < lines.size(); ++i) {
            // With start position 0, rfind can match only at the beginning of the line, so this is
            // a prefix test.
            EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
            EXPECT_NE(r.out.find(lines[i] + "\n"), std::string::npos) << "not printed: " << lines[i];
        }
        // Both cases write to the same name; a log left from the first would make the refused case
        // fail.
        fs::remove(pmp);
        fs::remove(pmp + ".log");
    }
}

// A muxer stopped while it writes (the run stopped, or the reader of its output gone) leaves no
// half-written file behind.
TEST_F(PmpMuxerTest, AStoppedMuxerLeavesNoPartFile) {
    GoodAvi(dir_->path.string());
    Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=480x272:rate=25 -t 1 -c:v libx264 -an " +
          Quote(Path("stop_avc.avi")));
    // Without this input the muxer would refuse at once and never reach the writing that the
    // signal has to interrupt.
    ASSERT_TRUE(fs::exists(Path("stop_avc.avi")));
    for (const char* name : {"pmp_muxer", "pmp_muxer_avc"}) {
        for (int sig : {SIGTERM, SIGPIPE}) {
            SCOPED_TRACE(std::string(name) + " " + strsignal(sig));
            const bool avc = std::string(name) == "pmp_muxer_avc";
            const std::string pmp = Path("stopped.pmp");
            // Each muxer gets a video of the codec it takes. The same output name serves all four
            // runs, since none of them may leave it behind.
            const int ended =
                InterruptWhileWriting({avc ? kMuxerAvc : kMuxer, "-v", Path(avc ? "stop_avc.avi" : "good.avi"), "-a",
                                       Path("ffmpeg.mp3"), "-o", pmp},
                                      dir_->path, sig);
            EXPECT_EQ(ended, sig);
            EXPECT_FALSE(fs::exists(pmp));
            EXPECT_TRUE(NoPartFiles());
        }
    }
}

TEST_F(PmpMuxerTest, CommandLineMistakesAreReported) {
    GoodAvi(dir_->path.string());
    const std::string v = Path("good.avi"), a = Path("ffmpeg.mp3");
    // The args leave out the program name, which the loop puts in front. Naming an input as the
    // output gives status 1, not 2: the options themselves are well formed.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{}, 2, "-v, -a and -o are all needed"},
        {{"-v", v, "-a", a}, 2, "-v, -a and -o are all needed"},
        {{"-v", v, "-a", a, "-o"}, 2, "needs a file name"},
        {{"-v", v, "-a", a, "-o", Path("x.pmp"), "-x"}, 2, "unknown option '-x'"},
        {{"-v", v, "-v", v, "-a", a, "-o", Path("x.pmp")}, 2, "given twice"},
        {{"-v", v, "-a", a, "-o", v}, 1, "is one of the inputs"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {kMuxer};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = ShellArgs(args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    // Two of the cases name this output along with both inputs, so only the mistake in the options
    // keeps it from being written.
    EXPECT_FALSE(fs::exists(Path("x.pmp")));
    EXPECT_EQ(ReadFile(v), GoodAvi(dir_->path.string()));
}

}  // namespace
