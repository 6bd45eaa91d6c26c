// Where the picture and the sound of a PMP file start, with the tools chained as a job runs them: the
// video pass (mencoder tool), the audio line (our audio encoder or the mencoder tool's audio line) and
// the muxer. Sources are made by ffmpeg with white frames and beeps at the same instants of the source;
// the PMP file is decoded and every flash must come with its beep within two frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_pmp_support.h"
#include "tools/source_times/source_times.h"
#include "../require_tools.h"
#include "../tool_paths.h"

using namespace qm::testing;

namespace {

constexpr double kFps = 25;

// Flashes every 1.2 s (the 15th frame of each 30) and beeps at the same instants of the source. The
// picture starts `pictureAt` seconds and the sound `soundAt` seconds after the file's zero; the period
// is no whole number of seconds, so a sound a second off cannot line up with the wrong flash.
std::string MakeFlashBeep(const std::string& out, double pictureAt, double soundAt, double seconds,
                          const std::string& codecs) {
    char beep[512];
    std::snprintf(beep, sizeof beep,
                  "aevalsrc='if(between(mod(t+%.3f\\,1.2)\\,0.6\\,0.64)\\,0.8*sin(2*PI*1000*t)\\,0)|"
                  "if(between(mod(t+%.3f\\,1.2)\\,0.6\\,0.64)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000:d=%.3f",
                  soundAt - pictureAt, soundAt - pictureAt, seconds - soundAt);
    char picture[512];
    std::snprintf(picture, sizeof picture,
                  "testsrc=s=640x360:r=25:d=%.3f,geq=lum='if(eq(mod(N\\,30)\\,15)\\,235\\,lum(X\\,Y)/4)':"
                  "cb=128:cr=128",
                  seconds - pictureAt);
    const std::string cmd = "ffmpeg -v error -itsoffset " + std::to_string(pictureAt) + " -f lavfi -i " +
                            Quote(picture) + " -itsoffset " + std::to_string(soundAt) + " -f lavfi -i " + Quote(beep) +
                            " -map 0:v -map 1:a " + codecs + " -y " + Quote(out);
    return Shell(cmd).status == 0 ? "" : cmd;
}

enum class Route { BeSweet, Mencoder };

// The video pass, the audio line and the muxer, with the options the job lines give them; `fragment`
// is the job's " -ss START -endpos LENGTH" (empty for the whole file). Empty, or what failed.
std::string RunJob(const ScratchDir& dir, const std::string& source, Route route, const std::string& fragment,
                   const std::string& pmp) {
    const std::string video = dir / "job_tmp.avi", sound = dir / "job_tmp.mp3";
    RunResult r = Shell(Quote(BuiltTool(kMencoderTool)) + " -sws 9" + fragment +
                        " -vf scale=480:272,harddup -ovc lavc -lavcopts vcodec=mpeg4:vqscale=4 -nosound " +
                        Quote(source) + " -o " + Quote(video));
    if (r.status != 0) return "video pass: " + r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    if (route == Route::BeSweet) {
        r = ShellArgs({BuiltTool(kBeSweetTool),
                       "-core(",
                       "-input",
                       source,
                       "-output",
                       sound,
                       ")",
                       "-azid(",
                       "-s",
                       "stereo",
                       "-c",
                       "normal",
                       "--maximise",
                       "-L",
                       "-3db",
                       ")",
                       "-ota(",
                       "-d",
                       "0",
                       "-hybridgain",
                       "-g",
                       "0db",
                       ")",
                       "-lame(",
                       "--abr",
                       "112",
                       "--resample",
                       "44.1",
                       ")"});
    } else {
        r = Shell(Quote(BuiltTool(kMencoderTool)) + " " + Quote(source) +
                  " -srate 44100 -oac mp3lame -lameopts vol=0:mode=0:cbr:br=112 -ovc frameno -of rawaudio" + fragment +
                  " -o " + Quote(sound));
    }
    if (r.status != 0) return "audio line: " + r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    r = Shell(Quote(BuiltTool(kMuxerTool)) + " -v " + Quote(video) + " -a " + Quote(sound) + " -o " + Quote(pmp));
    if (r.status != 0) return "muxer: " + r.out;
    return "";
}

// The output times of the white frames and of the beeps' starts, as a player shows and plays them.
struct Seen {
    std::vector<double> flashes, beeps;
    int frames = 0;
    std::string Text() const {
        std::ostringstream s;
        s << frames << " frames; flashes";
        for (double t : flashes) s << " " << t;
        s << "; beeps";
        for (double t : beeps) s << " " << t;
        return s.str();
    }
};

Seen Measure(const std::string& file) {
    Seen m;
    const RunResult luma =
        Shell("ffmpeg -nostdin -v error -i " + Quote(file) +
              " -map 0:v:0 -vf signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=- -f null -");
    std::istringstream in(luma.out);
    bool white = false;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("YAVG=");
        if (at == std::string::npos) continue;
        const bool now = std::atof(line.c_str() + at + 5) > 160;
        if (now && !white) m.flashes.push_back(m.frames / kFps);
        white = now;
        ++m.frames;
    }
    const std::string pcm =
        Shell("ffmpeg -nostdin -v error -i " + Quote(file) + " -map 0:a:0 -f s16le -ac 1 -ar 44100 - 2>/dev/null").out;
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
    long loud = -44100;
    for (long i = 0; i < long(pcm.size() / 2); ++i) {
        if (std::abs(int(samples[i])) < 3000) continue;
        if (i - loud > 44100 / 5) m.beeps.push_back(double(i) / 44100);
        loud = i;
    }
    return m;
}

// Every beep within the picture comes with a flash, within two frames; `expected` of them.
void ExpectBeepsMeetFlashes(const Seen& m, size_t expected) {
    std::vector<double> beeps;
    for (double t : m.beeps)
        if (t < m.frames / kFps) beeps.push_back(t);
    ASSERT_EQ(beeps.size(), expected) << m.Text();
    for (double beep : beeps) {
        double nearest = 1e9;
        for (double flash : m.flashes) nearest = std::min(nearest, std::fabs(flash - beep));
        EXPECT_LE(nearest, 2 / kFps) << "beep at " << beep << ": " << m.Text();
    }
}

// How like the picture `b` (its first frame; an ffmpeg input option such as "-ss 10" in `bSeek`) the
// first frame of `a` is, in dB (PSNR of the luma at the PMP's size).
double FirstFramePsnr(const std::string& a, const std::string& b, const std::string& bSeek = "") {
    const RunResult r = Shell("ffmpeg -nostdin -v info -i " + Quote(a) + " " + bSeek + " -i " + Quote(b) +
                              " -filter_complex \"[0:v]format=gray,setpts=PTS-STARTPTS[x];[1:v]scale=480:272,"
                              "format=gray,setpts=PTS-STARTPTS[y];[x][y]psnr\" -frames:v 1 -f null - 2>&1");
    const auto at = r.out.find("average:");
    if (at == std::string::npos) return -1;
    const std::string value = r.out.substr(at + 8, r.out.find(' ', at + 8) - at - 8);
    return value == "inf" ? 99 : std::atof(value.c_str());
}

class SourceTimesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"ffmpeg", "ffprobe", "mencoder"})
            if (!HaveTool(tool)) QM_GTEST_MISSING_TOOL(std::string(tool) + " is not installed");
        for (const std::string& tool : {kMencoderTool, kBeSweetTool, kMuxerTool})
            if (!fs::exists(BuiltTool(tool))) QM_GTEST_MISSING_TOOL(tool + " is not built");
    }
    ScratchDir dir;
};

// A sound that starts a second after the picture (an MP4 as a phone or an edit makes it) and a picture
// that starts half a second after the sound (a TV recording): both keep the gap through either audio
// route; a source whose two start together stays as it was.
TEST_F(SourceTimesTest, TheGapBetweenPictureAndSoundIsKeptByEachAudioRoute) {
    struct Case {
        const char* name;
        double pictureAt, soundAt;
        const char* codecs;
        size_t beeps;  // of 8 s of picture, with a flash every 1.2 s from 0.6 s
    };
    const Case cases[] = {
        {"together.mp4", 0, 0, "-c:v libx264 -pix_fmt yuv420p -c:a aac", 7},
        {"sound-late.mp4", 0, 1, "-c:v libx264 -pix_fmt yuv420p -c:a aac", 6},  // none for the flash at 0.6 s
        {"picture-late.ts", 0.5, 0, "-c:v libx264 -pix_fmt yuv420p -c:a mp2 -f mpegts", 7},
    };
    for (const Case& c : cases) {
        const std::string source = dir / c.name;
        ASSERT_EQ(MakeFlashBeep(source, c.pictureAt, c.soundAt, 8 + c.pictureAt, c.codecs), "") << c.name;
        for (Route route : {Route::BeSweet, Route::Mencoder}) {
            SCOPED_TRACE(std::string(c.name) + (route == Route::BeSweet ? " with BeSweet" : " with mencoder's audio"));
            const std::string pmp = dir / "out.pmp";
            ASSERT_EQ(RunJob(dir, source, route, "", pmp), "");
            const Seen m = Measure(pmp);
            EXPECT_EQ(m.flashes.size(), 7u) << m.Text();
            ExpectBeepsMeetFlashes(m, c.beeps);
        }
    }
}

// DVB recordings cut in the middle of a GOP at a byte offset (MPEG-2 with B-frames; H.264 with open GOPs,
// whose B-frames shown before a key frame refer to the GOP before it): their first packets refer to
// pictures the file does not hold. The PMP file starts at the first key frame's picture, whole, with
// its sound beside it.
TEST_F(SourceTimesTest, ARecordingCutMidGopStartsAtItsFirstWholePicture) {
    const char* codecs[] = {"-c:v mpeg2video -g 25 -bf 2 -b:v 4M -c:a mp2 -f mpegts",
                            "-c:v libx264 -g 50 -bf 3 -x264-params scenecut=0:open-gop=1 -c:a mp2 -f mpegts"};
    for (const char* codec : codecs) {
        SCOPED_TRACE(codec);
        const std::string whole = dir / "recording.ts", cut = dir / "cut.ts";
        ASSERT_EQ(MakeFlashBeep(whole, 0, 0, 10, codec), "");
        const auto size = fs::file_size(whole);
        ASSERT_EQ(Shell("tail -c +" + std::to_string(size * 37 / 100 / 188 * 188 + 1) + " " + Quote(whole) + " > " +
                        Quote(cut))
                      .status,
                  0);
        const auto times = qm::times::ReadPictureTimes(cut);
        ASSERT_TRUE(times);
        ASSERT_GT(times->firstWhole, times->first + 0.02) << "the cut did not fall inside a GOP";

        for (Route route : {Route::BeSweet, Route::Mencoder}) {
            SCOPED_TRACE(route == Route::BeSweet ? "BeSweet" : "mencoder's audio");
            const std::string pmp = dir / "cut.pmp";
            ASSERT_EQ(RunJob(dir, cut, route, "", pmp), "");
            // FFmpeg's own decoder of the cut file shows nothing before the key frame: its first picture
            // is the one the PMP file starts with, or the next (a grey or broken frame scores far below).
            EXPECT_GT(std::max(FirstFramePsnr(pmp, cut),
                               FirstFramePsnr(pmp, cut, "-ss " + std::to_string(times->frame))),
                      25.0);
            const Seen m = Measure(pmp);
            ASSERT_GE(m.flashes.size(), 4u) << m.Text();
            ExpectBeepsMeetFlashes(m, m.flashes.size());
        }
    }
}

// The preview's fragment of an H.264 clip whose key frames are ten seconds apart: "-ss 14 -endpos 10"
// shows the ten seconds from 0:14 (mencoder's own seek lands on the next key frame, 0:20), with its
// sound beside it.
TEST_F(SourceTimesTest, AFragmentStartsAtItsTimeWhereverTheKeyFramesAre) {
    const std::string clip = dir / "phone.mp4";
    ASSERT_EQ(MakeFlashBeep(clip, 0, 0, 30,
                            "-c:v libx264 -g 250 -x264-params scenecut=0 -bf 3 -pix_fmt yuv420p "
                            "-c:a aac"),
              "");
    EXPECT_NEAR(qm::times::KeyFrameAtOrBefore(clip, 14.0).value_or(-1), 10.0, 0.001);
    EXPECT_NEAR(qm::times::KeyFrameAtOrBefore(clip, 9.99).value_or(-1), 0.0, 0.001);

    // One job alone, and one of a run that gives each job 8 of the cores (a frame-threaded decoder
    // would start the picture frames early).
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(std::string("QUILLMARK_THREADS=") + threads);
        ::setenv("QUILLMARK_THREADS", threads, 1);
        const std::string pmp = dir / "preview.pmp";
        // A fragment's sound is always mencoder's line.
        const std::string failed = RunJob(dir, clip, Route::Mencoder, " -ss 00:00:14 -endpos 00:00:10", pmp);
        ::unsetenv("QUILLMARK_THREADS");
        ASSERT_EQ(failed, "");
        const Seen m = Measure(pmp);
        EXPECT_NEAR(m.frames, 250, 1) << m.Text();
        // The first picture is the source's at 14.00 s, not a later one (mencoder may weigh the frame before).
        const double at = FirstFramePsnr(pmp, clip, "-ss 14"), before = FirstFramePsnr(pmp, clip, "-ss 13.96"),
                     after = FirstFramePsnr(pmp, clip, "-ss 14.04");
        EXPECT_GT(std::max(at, before), 30.0) << at << " " << before;
        EXPECT_GT(std::max(at, before), after) << at << " " << before << " " << after;
        // Flashes at 15.0, 16.2 ... 23.4 of the source: 1.0, 2.2 ... 9.4 of the fragment.
        ASSERT_EQ(m.flashes.size(), 8u) << m.Text();
        EXPECT_NEAR(m.flashes[0], 1.0, 1 / kFps + 0.001) << m.Text();
        ExpectBeepsMeetFlashes(m, 8);
    }
}

}  // namespace
