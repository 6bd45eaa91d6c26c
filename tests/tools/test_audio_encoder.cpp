// The audio encoder in BeSweet's place: its option groups, and the built program on generated sources.
#include <gtest/gtest.h>

#include <cmath>

#include "besweet_options.h"
#include "test_pmp_support.h"
#include "../require_tools.h"
#include "../tool_paths.h"

namespace {

using namespace qm::audio;
using namespace qm::testing;

// BuiltTool is declared only when QM_BUILD_DIR is defined, so this test program has to be compiled
// with it. The path is that folder, a slash, and the tool's path with forward slashes.
const std::string kBeSweet = BuiltTool(kBeSweetTool);

// The job line's arguments after the program, as the interpreter splits them.
std::vector<std::string> JobArgs(const std::string& in, const std::string& out, const std::string& log, bool hybrid,
                                 bool abr, const std::string& delay = "0", const std::string& gain = "0") {
    // A group opener such as "-core(" is one argument and its ")" another. The first group takes
    // indexes 0 to 7, with its ")" at 7, and the track tests insert "-track" at that index, so an
    // argument added to this group moves the place they need.
    std::vector<std::string> a = {"-core(", "-input", in, "-output", out, "-logfile", log, ")", "-azid("};
    if (hybrid) a.insert(a.end(), {"-s", "stereo"});
    a.insert(a.end(), {"-c", "normal", "--maximise", "-L", "-3db", ")", "-ota(", "-d", delay});
    if (hybrid) a.push_back("-hybridgain");
    // The gain comes as a bare number and gets its unit here, "0" becoming "0db". The ")" of
    // -lame( has to stay the last element, because FailuresLeaveNoMp3 inserts an option just
    // before it.
    a.insert(a.end(), {"-g", gain + "db", ")", "-lame(", abr ? "--abr" : "-b", "112", "--resample", "44.1", ")"});
    return a;
}

TEST(EncoderOptions, TheJobLinesParse) {
    // One flag drives both the hybrid and the ABR choice, so two of the four combinations that
    // JobArgs can build are parsed here.
    for (bool hybrid : {true, false}) {
        auto parsed =
            ParseEncoderArgs(JobArgs("/in/clip.avi", "/out/clip_tmp.mp3", "/APPDIR/logs/sound.log", hybrid, hybrid));
        // The parser returns either the options or an error text. The text after << is evaluated
        // only when the assertion fails, which is when the result holds a string, so the get does
        // not throw on a good parse.
        ASSERT_TRUE(std::holds_alternative<EncoderOptions>(parsed)) << std::get<std::string>(parsed);
        const auto& o = std::get<EncoderOptions>(parsed);
        EXPECT_EQ(o.input, "/in/clip.avi");
        EXPECT_EQ(o.output, "/out/clip_tmp.mp3");
        EXPECT_EQ(o.logfile, "/APPDIR/logs/sound.log");
        // Stereo is expected in both rounds, though only the hybrid line passes "-s stereo": a
        // line without -s gets the same downmix.
        EXPECT_EQ(o.downmix, Downmix::Stereo);
        EXPECT_EQ(o.compression, Compression::Normal);
        EXPECT_TRUE(o.maximise);
        // The limit is optional, so this has to stop the test before the next line dereferences
        // it.
        ASSERT_TRUE(o.limitDb);
        EXPECT_DOUBLE_EQ(*o.limitDb, -3);
        EXPECT_EQ(o.delayMs, 0);
        EXPECT_EQ(o.hybridGain, hybrid);
        EXPECT_DOUBLE_EQ(o.gainDb, 0);
        EXPECT_EQ(o.rateMode, hybrid ? RateMode::Abr : RateMode::Cbr);
        EXPECT_EQ(o.bitrateKbps, 112);
    }
}

TEST(EncoderOptions, MistakesAreReportedNotIgnored) {
    // A complete -core( ) group that names input and output, so that a case built on it has its
    // mistake in the appended part alone. The last two cases spell out their own list because what
    // they test is a missing input or output.
    const std::vector<std::string> core = {"-core(", "-input", "a.avi", "-output", "b.mp3", ")"};
    auto with = [&](std::vector<std::string> extra) {
        auto a = core;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    // The message is a fragment to be found within the error text, not the whole of it, so wording
    // around it may change without breaking the case.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {with({"-azid(", "-x", ")"}), "unknown option \"-x\" in -azid( )"},
        {with({"-ota(", "-d", "0", "--fast", ")"}), "unknown option \"--fast\" in -ota( )"},
        {with({"-ssrc(", "--rate", "44100", ")"}), "unknown option group \"-ssrc(\""},
        {with({"-lame(", "-b", "112"}), "not closed"},
        {with({"-lame(", "-b", ")"}), "needs a value"},
        {with({"-lame(", "-b", "100", ")"}), "bad value \"100\" for -b"},
        {with({"-lame(", "--abr", "500", ")"}), "bad value \"500\" for --abr"},
        {with({"-lame(", "--resample", "48", ")"}), "44.1 kHz only"},
        {with({"-azid(", "-s", "mono", ")"}), "always stereo"},
        {with({"-azid(", "-L", "3db", ")"}), "bad value \"3db\" for -L"},
        {with({"-ota(", "-g", "loud", ")"}), "bad value \"loud\" for -g"},
        {with({"-ota(", "-d", "1.5", ")"}), "bad value \"1.5\" for -d"},
        {with({"-core(", ")"}), "given twice"},
        {with({"stray"}), "unexpected \"stray\""},
        {{"-core(", "-output", "b.mp3", ")"}, "no input"},
        {{"-core(", "-input", "a.avi", ")"}, "no output"},
    };
    for (const auto& c : cases) {
        auto parsed = ParseEncoderArgs(c.args);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.message;
        EXPECT_NE(std::get<std::string>(parsed).find(c.message), std::string::npos) << std::get<std::string>(parsed);
    }
}

// The edges of the ranges: the windows offer ABR from 32 kbit/s on, the MP3 rates end at 320, and the
// encoder's own message offers -q 0 to 9. One step outside is refused.
TEST(EncoderOptions, TrackNumbers) {
    auto parse = [](const std::string& track) {
        return ParseEncoderArgs({"-core(", "-input", "a.mkv", "-output", "b.mp3", "-track", track, ")"});
    };
    // Track numbers count from 0, so 0 is a real choice and not a way to say "none". The parser
    // sets no limit by the source either: 12 passes here, and a track the file lacks is refused
    // only when the encoder runs.
    ASSERT_TRUE(std::holds_alternative<EncoderOptions>(parse("0")));
    EXPECT_EQ(std::get<EncoderOptions>(parse("0")).track, 0);
    EXPECT_EQ(std::get<EncoderOptions>(parse("12")).track, 12);
    // The fragment looked for below starts after the quoted value, so one check serves every bad
    // text, the empty one included.
    for (const char* bad : {"-1", "x", "1.5", ""}) {
        auto parsed = parse(bad);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << bad;
        EXPECT_NE(std::get<std::string>(parsed).find("for -track in -core( )"), std::string::npos)
            << std::get<std::string>(parsed);
    }
    // Without -track the optional stays empty, which keeps "no choice made" apart from track 0.
    // The encoder then picks the container's default track or the first.
    auto none = ParseEncoderArgs({"-core(", "-input", "a.mkv", "-output", "b.mp3", ")"});
    EXPECT_FALSE(std::get<EncoderOptions>(none).track.has_value());
}

TEST(EncoderOptions, RangeEdges) {
    // The value 33 lies inside the range for -b and is refused all the same, because a constant
    // rate has to be one of the MP3 rates (32, 40, 48 and so on up to 320). For --abr only the two
    // ends and one step beyond each are tried.
    struct Case {
        const char* option;
        const char* value;
        bool accepted;
    } cases[] = {
        {"--abr", "32", true}, {"--abr", "320", true}, {"--abr", "31", false}, {"--abr", "321", false},
        {"-b", "32", true},    {"-b", "320", true},    {"-b", "31", false},    {"-b", "33", false},
        {"-b", "321", false},  {"-q", "0", true},      {"-q", "9", true},      {"-q", "-1", false},
        {"-q", "10", false},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> args = {"-core(", "-input", "a.avi",  "-output", "b.mp3",
                                               ")",      "-lame(", c.option, c.value,   ")"};
        auto parsed = ParseEncoderArgs(args);
        const std::string what = std::string(c.option) + " " + c.value;
        // A refused value has to be named in the message together with its option. The continue
        // matters: the result holds a string here, and asking it for the options further down
        // would throw.
        if (!c.accepted) {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << what;
            EXPECT_NE(std::get<std::string>(parsed).find("bad value \"" + std::string(c.value) + "\" for " + c.option),
                      std::string::npos)
                << std::get<std::string>(parsed);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<EncoderOptions>(parsed)) << what << ": " << std::get<std::string>(parsed);
        const auto& o = std::get<EncoderOptions>(parsed);
        if (std::string(c.option) == "-q") {
            EXPECT_EQ(o.quality, std::stoi(c.value)) << what;
        } else {
            // The option sets two fields at once, the mode and the number: "-b 320" has to give
            // Cbr and 320, "--abr 320" Abr and 320.
            EXPECT_EQ(o.rateMode, std::string(c.option) == "-b" ? RateMode::Cbr : RateMode::Abr) << what;
            EXPECT_EQ(o.bitrateKbps, std::stoi(c.value)) << what;
        }
    }
}

TEST(EncoderOptions, DecibelTexts) {
    // The accepted form is an optional sign, a plain decimal number and an optional "db" in any
    // case. A space before the unit, an exponent, a second sign or a missing number gives no value
    // at all, not 0.
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"0db", 0.0},
                 {"-3db", -3.0},
                 {"+1.5dB", 1.5},
                 {"6", 6.0},
                 {"-0.5DB", -0.5},
                 {"db", std::nullopt},
                 {"3 db", std::nullopt},
                 {"1e3db", std::nullopt},
                 {"--3db", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ParseDecibels(c.text), c.value) << c.text;
    // The factor applies to the amplitude: 10^(-6.0206 / 20) is 0.5. Worked out as a power ratio
    // it would be 0.25.
    EXPECT_NEAR(DecibelsToFactor(-6.0206), 0.5, 1e-4);
}

// The source clips are made once for the suite, and the tests write their results into the same
// folder. An output name must therefore not be that of a source clip, or later tests would read
// the wrong sound.
class BeSweetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning early leaves dir_ null, and that is how SetUp learns that the tools are
        // missing.
        if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) return;
        dir_ = new ScratchDir;
        // 3 s: video and a quiet 5.1 AC-3 track at 48 kHz (as a DVD rip would carry), and a mono 22.05 kHz clip.
        Shell(
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -t 3 -filter_complex "
            "'[1:a]volume=0.05,pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]' "
            "-map 0:v -map '[a]' -c:v mpeg4 -c:a ac3 " +
            Quote(*dir_ / "surround.avi"));
        // An amplitude of 0.5 is a peak of about -6 dBFS, which the level checks count on. One
        // channel at 22050 Hz makes the encoder both resample and widen to stereo.
        Shell("ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*1000*t):s=22050' -t 2 -c:a pcm_s16le " +
              Quote(*dir_ / "mono.wav"));
        Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mpeg4 " +
              Quote(*dir_ / "silent.avi"));
        // Two audio tracks, a film with a commentary first: 440 Hz not marked default, then 880 Hz marked
        // default. An AVI marks no track.
        for (const char* name : {"two.mkv", "two.mp4", "two.avi"}) {
            Shell(
                "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 "
                "-f "
                "lavfi -i sine=frequency=880 -t 2 -map 0:v -map 1:a -map 2:a -c:v mpeg4 -c:a " +
                std::string(std::string(name) == "two.avi" ? "libmp3lame" : "aac") +
                " -disposition:a:0 0 -disposition:a:1 default -metadata:s:a:0 language=eng -metadata:s:a:1 "
                "language=fra " +
                Quote(*dir_ / name));
        }
    }
    // Runs even when the setup returned early; deleting a null pointer does nothing.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The macro ends only this function, but GoogleTest does not run a test's body after a skip or
    // a fatal failure in SetUp. The tests can therefore use dir_ without checking it.
    void SetUp() override {
        if (!dir_) QM_GTEST_MISSING_TOOL("ffmpeg/ffprobe not installed");
    }
    static std::string Path(const std::string& n) { return *dir_ / n; }
    static RunResult Encode(const std::vector<std::string>& args) {
        std::vector<std::string> all = {kBeSweet};
        all.insert(all.end(), args.begin(), args.end());
        return ShellArgs(all);
    }
    // The filter reports through ffmpeg's log on stderr, hence the 2>&1 and no "-v error" here.
    // The 11 skipped characters are "max_volume:", and stod stops at the unit, so "max_volume:
    // -3.0 dB" gives -3. If the line is missing, NAN makes any comparison with the result fail.
    static double MaxVolume(const std::string& file) {
        auto out =
            Shell("ffmpeg -nostdin -i " + Quote(file) + " -af volumedetect -f null - 2>&1 | grep max_volume").out;
        auto at = out.find("max_volume:");
        return at == std::string::npos ? NAN : std::stod(out.substr(at + 11));
    }
    // A missing duration becomes NAN, which no tolerance accepts, so an unreadable output fails
    // the test instead of counting as 0 s.
    static double Duration(const std::string& file) {
        auto d = ProbeStream(file, "a:0")["duration"];
        return d.empty() ? NAN : std::stod(d);
    }
    // The folder is shared, so when the tests run in one process a part file left by an earlier
    // test is found here too.
    static bool NoPartFiles() {
        for (const auto& f : dir_->Files())
            if (f.find(".part-") != std::string::npos) return false;
        return true;
    }
    static ScratchDir* dir_;
};
ScratchDir* BeSweetTest::dir_ = nullptr;

TEST_F(BeSweetTest, TheJobLinesWriteA44kStereoMp3) {
    struct Case {
        bool hybridAbr;
        const char* bitrate;  // of the whole stream as ffprobe reports it
    } cases[] = {{true, ""}, {false, "112000"}};
    for (const auto& c : cases) {
        const std::string out = Path(c.hybridAbr ? "abr.mp3" : "cbr.mp3"), log = Path("sound.log");
        auto r = Encode(JobArgs(Path("surround.avi"), out, log, c.hybridAbr, c.hybridAbr));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(ProgressProblems(r.out), "") << r.out;
        auto a = ProbeStream(out, "a:0");
        EXPECT_EQ(a["codec_name"], "mp3");
        EXPECT_EQ(a["sample_rate"], "44100");
        EXPECT_EQ(a["channels"], "2");
        // An empty text means the rate is not checked: an average bitrate does not come out at an
        // exact figure, while the constant one has to be 112000.
        if (*c.bitrate) {
            EXPECT_EQ(a["bit_rate"], c.bitrate);
        }
        EXPECT_NEAR(Duration(out), 3.0, 0.1);
        // The source was turned down to a twentieth of its level, so a peak near -3 dB shows that
        // the track was raised and not merely held under the ceiling. MP3 coding shifts peaks a
        // little, hence the tolerance.
        EXPECT_NEAR(MaxVolume(out), -3.0, 0.8) << "--maximise -L -3db";
        auto text = ReadFile(log);
        std::string logText(text.begin(), text.end());
        // The log gives the format of the source, six channels at 48000 Hz, not that of the stereo
        // 44100 Hz result checked above.
        EXPECT_NE(logText.find("ac3, 48000 Hz, 6 channels"), std::string::npos) << logText;
        EXPECT_NE(logText.find("done:"), std::string::npos) << logText;
    }
    EXPECT_TRUE(NoPartFiles());
}

TEST_F(BeSweetTest, DelayAndGainChangeTimingAndLevel) {
    const std::string in = Path("mono.wav");  // 2 s, peak -6 dBFS
    // There is no -azid( group here, so neither --maximise nor a ceiling takes part in the levels
    // that are compared.
    auto plain = [&](const std::string& out, const std::string& delay, const std::string& gain) {
        return Encode({"-core(", "-input", in, "-output", Path(out), ")", "-ota(", "-d", delay, "-g", gain, ")",
                       "-lame(", "-b", "128", ")"});
    };
    ASSERT_EQ(plain("ref.mp3", "0", "0db").status, 0);
    ASSERT_EQ(plain("late.mp3", "500", "0db").status, 0);
    ASSERT_EQ(plain("early.mp3", "-500", "0db").status, 0);
    ASSERT_EQ(plain("quiet.mp3", "0", "-6db").status, 0);
    EXPECT_EQ(ProbeStream(Path("ref.mp3"), "a:0")["channels"], "2");
    EXPECT_EQ(ProbeStream(Path("ref.mp3"), "a:0")["sample_rate"], "44100");
    // Lengths are compared with the undelayed file, so padding that the encoder adds to both
    // cancels out. A positive delay lengthens the 2 s clip to about 2.5 s and a negative one cuts
    // it to about 1.5 s. The tolerance is a little over one MP3 frame, 1152 / 44100 = 0.026 s.
    EXPECT_NEAR(Duration(Path("late.mp3")) - Duration(Path("ref.mp3")), 0.5, 0.03);
    EXPECT_NEAR(Duration(Path("ref.mp3")) - Duration(Path("early.mp3")), 0.5, 0.03);
    EXPECT_NEAR(MaxVolume(Path("ref.mp3")) - MaxVolume(Path("quiet.mp3")), 6.0, 0.5);
    // A ceiling alone turns a louder track down but never up.
    ASSERT_EQ(
        Encode({"-core(", "-input", in, "-output", Path("ceiling.mp3"), ")", "-azid(", "-L", "-12db", ")"}).status, 0);
    // The clip peaks at about -6 dB, already under -1 dB, so its level has to stay that of
    // ref.mp3. The -12 dB ceiling above lies under the peak and has to pull it down.
    ASSERT_EQ(Encode({"-core(", "-input", in, "-output", Path("floor.mp3"), ")", "-azid(", "-L", "-1db", ")"}).status,
              0);
    EXPECT_NEAR(MaxVolume(Path("ceiling.mp3")), -12.0, 0.8);
    EXPECT_NEAR(MaxVolume(Path("floor.mp3")), MaxVolume(Path("ref.mp3")), 0.3);
}

// A PMP file needs sound: a source without an audio track gets silence of its picture's length, in
// the MP3 format the line asks for.
TEST_F(BeSweetTest, ASourceWithoutAudioGetsSilenceOfItsPictureLength) {
    for (bool abr : {false, true}) {
        SCOPED_TRACE(abr ? "ABR" : "CBR");
        const std::string out = Path(abr ? "silence_abr.mp3" : "silence_cbr.mp3"), log = Path("silence.log");
        auto r = Encode(JobArgs(Path("silent.avi"), out, log, abr, abr));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(ProgressProblems(r.out), "") << r.out;
        auto a = ProbeStream(out, "a:0");
        EXPECT_EQ(a["codec_name"], "mp3");
        EXPECT_EQ(a["sample_rate"], "44100");
        EXPECT_EQ(a["channels"], "2");
        if (!abr) {
            EXPECT_EQ(a["bit_rate"], "112000");
        }
        EXPECT_NEAR(Duration(out), 1.0, 0.06);  // the 1 s picture, to about an MP3 frame
        EXPECT_LT(MaxVolume(out), -60.0);
        auto text = ReadFile(log);
        EXPECT_NE(std::string(text.begin(), text.end()).find("no audio track"), std::string::npos);
    }
    EXPECT_TRUE(NoPartFiles());
}

// An encoder stopped while it writes (the run stopped, or the reader of its output gone) leaves no
// half-written file behind.
TEST_F(BeSweetTest, AStoppedEncoderLeavesNoPartFile) {
    for (int sig : {SIGTERM, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string out = Path("stopped.mp3");
        // One pass (no --maximise), so the MP3 is open from the first progress line on.
        const std::vector<std::string> argv = {kBeSweet, "-core(", "-input", Path("surround.avi"), "-output", out, ")"};
        // The value returned has to be the very signal that was sent. The two checks after it
        // cover both names, the finished MP3 and the part file.
        EXPECT_EQ(InterruptWhileWriting(argv, dir_->path, sig), sig);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(NoPartFiles());
    }
}

// The track the job names, else the container's default, else the first: heard by the tone's pitch.
TEST_F(BeSweetTest, TakesTheChosenElseTheDefaultElseTheFirstTrack) {
    struct Case {
        const char* source;
        int track;  // -1: no -track
        double hz;
    } cases[] = {{"two.mkv", -1, 880}, {"two.mkv", 0, 440},  {"two.mkv", 1, 880}, {"two.mp4", -1, 880},
                 {"two.mp4", 0, 440},  {"two.avi", -1, 440}, {"two.avi", 1, 880}};
    for (const Case& c : cases) {
        const std::string what = std::string(c.source) + " track " + std::to_string(c.track);
        const std::string out = Path("track.mp3"), log = Path("track.log");
        auto args = JobArgs(Path(c.source), out, log, true, true);
        // Index 7 is the ")" that closes -core(, so the option lands inside that group. With -1
        // nothing is inserted and the encoder has to choose for itself.
        if (c.track >= 0) args.insert(args.begin() + 7, {"-track", std::to_string(c.track)});
        auto r = Encode(args);
        ASSERT_EQ(r.status, 0) << what << "\n" << r.out;
        // The two tones lie 440 Hz apart, so 20 Hz leaves no doubt which track was heard.
        EXPECT_NEAR(ToneHz(out), c.hz, 20) << what;
        // The log says which track was used.
        const auto text = ReadFile(log);
        const std::string logText(text.begin(), text.end());
        // Without -track the expected number follows from the pitch: 880 Hz is track 1 and 440 Hz
        // track 0. So two.mkv expects 1, and two.avi, which marks no default, expects 0.
        const int used = c.track >= 0 ? c.track : c.hz == 880 ? 1 : 0;
        EXPECT_NE(logText.find("source audio track " + std::to_string(used) + " (of 2"), std::string::npos)
            << what << "\n"
            << logText;
    }
    // A track the source does not have is an error, not a quiet fall back.
    auto args = JobArgs(Path("two.mkv"), Path("none.mp3"), Path("none.log"), true, true);
    // Counting from 0, the two tracks are 0 and 1, which makes 2 the first number the source
    // lacks.
    args.insert(args.begin() + 7, {"-track", "2"});
    auto r = Encode(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("no audio track 2 (it has 2"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(Path("none.mp3")));
}

// Jobs run at once each keep their own log: with a job number the log gets the job's name.
TEST_F(BeSweetTest, AJobOfARunWithSeveralWritesItsOwnLog) {
    const std::string log = Path("shared.log");
    // Starting the encoder through env sets the job number for this one process and leaves the
    // test program's own environment as it was.
    std::vector<std::string> args = {"env", "QUILLMARK_JOB=3", kBeSweet};
    for (const auto& a : JobArgs(Path("two.mkv"), Path("job3.mp3"), log, true, true)) args.push_back(a);
    auto r = ShellArgs(args);
    ASSERT_EQ(r.status, 0) << r.out;
    // The job's name goes before the extension, shared.log becoming shared-job3.log, and the plain
    // name must not appear. No other test may use shared.log, or this check would find that file.
    EXPECT_FALSE(fs::exists(log));
    const auto text = ReadFile(Path("shared-job3.log"));
    EXPECT_NE(std::string(text.begin(), text.end()).find("source audio track 1 (of 2"), std::string::npos);
}

TEST_F(BeSweetTest, FailuresLeaveNoMp3) {
    const std::string out = Path("failed.mp3"), log = Path("failed.log");
    // Status 2 stands for a command line the parser refuses, status 1 for a run that fails later.
    // The delay case takes 5000 ms off the front of a 3 s source, so no sound remains to encode.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {"missing source", JobArgs(Path("nothing.avi"), out, log, true, true), 1, "cannot open"},
        {"unknown option",
         [&] {
             auto a = JobArgs(Path("surround.avi"), out, log, true, true);
             // One before the end is the ")" of -lame(, so "--preset" is read as an option of that
             // group. Added at the very end it would be a stray argument and give a different
             // message.
             a.insert(a.end() - 1, "--preset");
             return a;
         }(),
         2, "unknown option \"--preset\""},
        {"delay longer than the source", JobArgs(Path("surround.avi"), out, log, false, false, "-5000"), 1,
         "nothing is left"},
        {"output folder missing", JobArgs(Path("surround.avi"), Path("no/such/dir/x.mp3"), log, false, false), 1,
         "cannot create"},
    };
    for (const auto& c : cases) {
        auto r = Encode(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_FALSE(fs::exists(out)) << c.name;
        // The message has to reach the log as well as the output, even for the unknown option. The
        // -logfile in the first group therefore has to take effect although a later group is
        // refused.
        auto text = ReadFile(log);
        EXPECT_NE(std::string(text.begin(), text.end()).find(c.message), std::string::npos)
            << c.name << ": not in the log";
    }
    EXPECT_TRUE(NoPartFiles());
}

}  // namespace
