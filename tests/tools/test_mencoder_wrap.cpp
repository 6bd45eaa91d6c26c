// The mencoder tool: argument handling, the DVD report lines (read the way the DVD window reads them),
// the built tool's DVD scan beside what mencoder and mplayer say of the same discs, the built tool with
// a stand-in encoder, real lavc encodes of MPEG-2 sources with harddup, and a real x264 encode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/dvd/dvd_report.h"
#include "core/dvd/dvd_report_lines.h"
#include "core/job/job_block.h"
#include "core/job/job_own_path.h"
#include "core/batch/conventions.h"
#include "tools/mencoder/mencoder_wrap.h"
#include "tools/mencoder/spawn.h"
#include "../frame_sums.h"
#include "../require_tools.h"

namespace fs = std::filesystem;
using namespace qm::mencoder_wrap;

namespace {

// Where the build lays the tool: where the batch lines look for it.
const std::string kTool = std::string(QM_BUILD_DIR) + "/" + qm::BatchConventions::Posix().Rel(qm::block::kMencoderPath);

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> ScanArgs(const std::string& device, const std::string& title,
                                  const std::string& output = "/dev/null") {
    return {"-dvd-device", device,     "-ovc", "frameno",        "-chapter", "1-1", "-frames",
            "0",           "-nosound", "-v",   "dvd://" + title, "-o",       output};
}

// The DVD window's reading of a report (the core's reader), and how many lines of each of the four
// forms it holds.
struct WindowReading {
    int titleLines = 0, chapterLines = 0, videoLines = 0;
    std::string titles, chapters, width, height;  // the counts as read; the size of the last VIDEO line
    std::vector<std::string> audioEntries, aids;
    std::string frameRate;
    bool interlaced = false;
};

WindowReading ReadAsWindow(const std::string& report) {
    namespace form = qm::dvd_report;
    WindowReading r;
    for (const auto& line : qm::SplitReportLines(report)) {
        r.titleLines += line.find(form::kTitlesMarker) != std::string::npos;
        r.chapterLines += line.find(form::kChaptersMarker) != std::string::npos;
    }
    const qm::DvdReport read = qm::ParseDvdReport(report, true);
    EXPECT_EQ(read.error, "") << report;
    r.titles = std::to_string(read.titles);
    r.chapters = std::to_string(read.chapters);
    r.videoLines = static_cast<int>(read.sizes.size());
    if (!read.sizes.empty()) std::tie(r.width, r.height) = read.sizes.back();
    r.audioEntries = read.audioStreams;
    for (const std::string& entry : read.audioStreams) r.aids.push_back(qm::AudioStreamId(entry));
    r.frameRate = read.frameRate;
    r.interlaced = read.interlaced;
    return r;
}

// A title of a disc with a 5.1 AC-3 track and a DTS track, the second of its kind on the disc.
DvdFacts SampleFacts() {
    DvdFacts facts;
    facts.titles = 3;
    facts.chapters = 2;
    facts.audio = {{"0", "ac3", "5.1", "en", "128"}, {"1", "dts", "stereo", "unknown", "137"}};
    facts.frameSize = std::make_pair(720, 576);
    facts.videoFormat = "MPEG2";
    facts.fps = "25.000";
    return facts;
}

}  // namespace

TEST(MencoderWrapArgs, ScanRunIsTheDvdInformationRunOnly) {
    auto scan = FindScanRequest(ScanArgs("/media/My DVD", "12"));
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->device, "/media/My DVD");
    EXPECT_EQ(scan->title, "12");

    EXPECT_TRUE(scan->writesNothing);
    EXPECT_FALSE(FindScanRequest(ScanArgs("/media/dvd", "1", "info.avi"))->writesNothing);

    // A DVD job's encoding run names the disc too, but encodes frames: no report then.
    EXPECT_FALSE(FindScanRequest({"-dvd-device", "D:", "dvd://1", "-chapter", "1-2", "-ovc", "lavc", "-o", "a.avi"}));
    EXPECT_FALSE(FindScanRequest({"src.avi", "-frames", "0", "-o", "/dev/null"}));
    EXPECT_FALSE(FindScanRequest({"-frames"}));  // an option without its value is no scan
}

TEST(MencoderWrapArgs, TitleNumberIsTheTitleMencoderOpens) {
    // mencoder reads 1 ... 99 with strtol in base 0; anything else opens title 1.
    const std::pair<const char*, int> cases[] = {
        {"1", 1},
        {"12", 12},
        {"99", 99},
        {"02", 2},
        {"0x2", 2},
        {" 2", 2},
        {"+2", 2},
        {"010", 8},
        {"", 1},
        {"0", 1},
        {"100", 1},
        {"-2", 1},
        {"2-3", 1},
        {"2 ", 1},
        {"abc", 1},
        {"08", 1},
        {"99999999999999999999", 1},
    };
    for (const auto& [text, title] : cases) EXPECT_EQ(TitleNumber(text), title) << "dvd://" << text;
}

TEST(MencoderWrapArgs, X264RunsGetTheHandheldLimitsForWhatTheLineLeavesOpen) {
    const std::string all = "profile=main:level=3.0:b_pyramid=none:weightp=0:frameref=3";
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        // The job lines as written, and with the user's options from the Advanced window.
        {{"-ovc", "x264", "-x264encopts", "pass=1:turbo=1"}, {"-ovc", "x264", "-x264encopts", all + ":pass=1:turbo=1"}},
        {{"-ovc", "x264", "-x264encopts", "crf=22"}, {"-ovc", "x264", "-x264encopts", all + ":crf=22"}},
        {{"-ovc", "x264", "-x264encopts", "pass=2:bitrate=768:frameref=1:level_idc=21"},
         {"-ovc", "x264", "-x264encopts",
          "profile=main:b_pyramid=none:weightp=0:pass=2:bitrate=768:frameref=1:level_idc=21"}},
        {{"-ovc", "x264", "-x264encopts", "crf=20:b-pyramid=strict:ref=2:weightp=1:level=2.1"},
         {"-ovc", "x264", "-x264encopts", "profile=main:crf=20:b-pyramid=strict:ref=2:weightp=1:level=2.1"}},
        // High-profile tools the user asks for stay: Main would undo them.
        {{"-ovc", "x264", "-x264encopts", "crf=20:8x8dct"},
         {"-ovc", "x264", "-x264encopts", "level=3.0:b_pyramid=none:weightp=0:frameref=3:crf=20:8x8dct"}},
        {{"-ovc", "x264", "-x264encopts", "crf=20:cqm=jvt"},
         {"-ovc", "x264", "-x264encopts", "level=3.0:b_pyramid=none:weightp=0:frameref=3:crf=20:cqm=jvt"}},
        {{"-ovc", "x264", "-x264encopts", "crf=20:cqmfile=/home/u/m.cfg"},
         {"-ovc", "x264", "-x264encopts",
          "level=3.0:b_pyramid=none:weightp=0:frameref=3:crf=20:cqmfile=/home/u/m.cfg"}},
        {{"-ovc", "x264", "-x264encopts", "cqm4iy=16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16:crf=20"},
         {"-ovc", "x264", "-x264encopts",
          "level=3.0:b_pyramid=none:weightp=0:frameref=3:cqm4iy=16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16:crf="
          "20"}},
        {{"-ovc", "x264", "-x264encopts", "crf=20:no8x8dct"},
         {"-ovc", "x264", "-x264encopts", all + ":crf=20:no8x8dct"}},
        {{"-ovc", "x264", "-x264encopts", "profile=high:preset=slow"},
         {"-ovc", "x264", "-x264encopts", "level=3.0:b_pyramid=none:weightp=0:frameref=3:profile=high:preset=slow"}},
        // Options of an earlier list count too; the limits go in front of the last list, or in a new one.
        {{"-x264encopts", "weightp=2", "-ovc", "x264", "-x264encopts", "crf=20"},
         {"-x264encopts", "weightp=2", "-ovc", "x264", "-x264encopts",
          "profile=main:level=3.0:b_pyramid=none:frameref=3:crf=20"}},
        {{"-ovc", "x264", "a.avi"}, {"-ovc", "x264", "a.avi", "-x264encopts", all}},
        // DivX, XviD and copy lines are left exactly as they are.
        {{"-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vpass=1:turbo"},
         {"-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vpass=1:turbo"}},
        {{"-ovc", "xvid", "-xvidencopts", "pass=2:bitrate=768"},
         {"-ovc", "xvid", "-xvidencopts", "pass=2:bitrate=768"}},
        {{"-ovc", "copy", "-x264encopts", "crf=20"}, {"-ovc", "copy", "-x264encopts", "crf=20"}},
        {{"-ovc", "x264", "-ovc", "lavc"}, {"-ovc", "x264", "-ovc", "lavc"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.in;
        const std::string added = AddHandheldX264Limits(args);
        EXPECT_EQ(args, c.out);
        EXPECT_EQ(added.empty(), c.in == c.out);
    }
    // Every limit set by the user: nothing to add.
    std::vector<std::string> own{"-ovc", "x264", "-x264encopts",
                                 "profile=baseline:level=13:b_pyramid=normal:weightp=1:ref=5"};
    EXPECT_EQ(AddHandheldX264Limits(own), "");
}

TEST(MencoderWrapArgs, ExpectedOutputsAreTheOutputFileAndAFirstPassLog) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> outputs;
    } cases[] = {
        {{"a.avi", "-ovc", "lavc", "-o", "b.avi"}, {"b.avi"}},
        {{"a.avi", "-ovc", "lavc", "-o", "/dev/null"}, {}},
        {{"-passlogfile", "p.log", "-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vpass=1:turbo", "-o", "/dev/null"},
         {"p.log"}},
        {{"-ovc", "xvid", "-xvidencopts", "pass=1", "-o", "/dev/null"}, {"divx2pass.log"}},
        {{"-passlogfile", "p.log", "-ovc", "x264", "-x264encopts", "pass=1:turbo=1", "-o", "NUL:"}, {"p.log"}},
        // A second pass reads the log; lavc's list has no "pass"; a later -o replaces an earlier one.
        {{"-passlogfile", "p.log", "-ovc", "x264", "-x264encopts", "pass=2", "-o", "t.avi"}, {"t.avi"}},
        {{"-ovc", "lavc", "-lavcopts", "pass=1", "-o", "x.avi", "-o", "y.avi"}, {"y.avi"}},
        {{"-oac", "mp3lame", "-of", "rawaudio", "-ovc", "copy", "-o", "a_tmp.mp3"}, {"a_tmp.mp3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpectedOutputs(c.args), c.outputs);
}

TEST(MencoderWrapArgs, AJobNumberGivesThePassLogANameOfItsOwn) {
    std::vector<std::string> args{"-passlogfile", "/q/logs/divx2pass.log", "-ovc", "lavc", "-o", "/dev/null"};
    std::vector<std::string> unchanged = args;
    EXPECT_FALSE(PassLogOfJob(unchanged, nullptr));
    EXPECT_FALSE(PassLogOfJob(unchanged, ""));
    EXPECT_EQ(unchanged, args);
    EXPECT_TRUE(PassLogOfJob(args, "2"));
    EXPECT_EQ(args[1], "/q/logs/divx2pass-job2.log");

    // The same name as the interpreter and the run give a job's logs, a name that starts with its dot too.
    for (const std::string path : {"/q/logs/.pass", R"(C:\Q\logs\.pass)", "pass", "/q/a.b/log"}) {
        std::vector<std::string> own{"-passlogfile", path, "-ovc", "lavc"};
        EXPECT_TRUE(PassLogOfJob(own, "2"));
        EXPECT_EQ(own[1], qm::JobOwnPath(path, "2"));
    }
    std::vector<std::string> dotted{"-passlogfile", "/q/logs/.pass"};
    PassLogOfJob(dotted, "2");
    EXPECT_EQ(dotted[1], "/q/logs/.pass-job2");
}

TEST(MencoderWrapArgs, WindowsNullDeviceAfterOutputOption) {
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"a", "-o", "NUL:"}, {"a", "-o", "/dev/null"}},
        {{"a", "-o", "nul"}, {"a", "-o", "/dev/null"}},
        {{"NUL:", "-o", "x.avi"}, {"NUL:", "-o", "x.avi"}},  // only the output is mapped
        {{"a", "-o", "NUL.avi"}, {"a", "-o", "NUL.avi"}},    // a file name, not the device
        {{"a", "-o"}, {"a", "-o"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MapNullOutput(c.in), c.out);
}

TEST(MencoderWrapArgs, LavcWithHarddupGetsFixptsAtTheEndOfThatChain) {
    const std::vector<std::string> pass1{"-passlogfile", "log",   "-vf",       "scale=480:272,harddup",
                                         "-ovc",         "lavc",  "-lavcopts", "vcodec=mpeg4:vpass=1:turbo",
                                         "-nosound",     "a.vob", "-o",        "NUL:"};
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

TEST(MencoderWrapArgs, RunsThatDecodeAFileReadItWithLavf) {
    using Args = std::vector<std::string>;
    auto lavf = [](Args a) {
        a.insert(a.begin(), {"-demuxer", "lavf"});
        return a;
    };
    const Args divx{"-vf", "scale=368:272,harddup", "-ovc", "lavc", "-nosound", "clip.avi", "-o", "NUL:"};
    const Args xvid{"-ovc", "xvid", "-xvidencopts", "pass=1", "-nosound", "film.wmv", "-o", "NUL:"};
    const Args x264{"-ovc", "x264", "-nosound", "/media/a b.mkv", "-o", "x.avi"};
    struct Case {
        Args in, out;
    } cases[] = {
        {divx, lavf(divx)},
        {xvid, lavf(xvid)},
        {x264, lavf(x264)},
        // A DVD title keeps its reader, as does any stream URL; the user's own -demuxer wins.
        {{"-dvd-device", "/d", "dvd://1", "-ovc", "lavc"}, {"-dvd-device", "/d", "dvd://1", "-ovc", "lavc"}},
        {{"dvdnav://2", "-ovc", "lavc"}, {"dvdnav://2", "-ovc", "lavc"}},
        {{"-demuxer", "avi", "a.avi", "-ovc", "lavc"}, {"-demuxer", "avi", "a.avi", "-ovc", "lavc"}},
        // Nothing decoded: a stream copy, the audio line's frame numbers, no encoder at all.
        {{"-ovc", "copy", "-nosound", "a.avi"}, {"-ovc", "copy", "-nosound", "a.avi"}},
        {{"a.avi", "-oac", "mp3lame", "-ovc", "frameno", "-of", "rawaudio"},
         {"a.avi", "-oac", "mp3lame", "-ovc", "frameno", "-of", "rawaudio"}},
        {{"a.avi"}, {"a.avi"}},
        // The last -ovc is the one mencoder uses; a "://" inside a file name is no URL.
        {{"-ovc", "lavc", "-ovc", "copy", "a.avi"}, {"-ovc", "lavc", "-ovc", "copy", "a.avi"}},
        {{"-ovc", "lavc", "my clip://1.avi"}, lavf({"-ovc", "lavc", "my clip://1.avi"})},
    };
    for (const auto& c : cases) {
        Args args = c.in;
        EXPECT_EQ(ReadFileWithLavf(args), c.in != c.out);
        EXPECT_EQ(args, c.out);
    }
}

// A video pass that must start at an instant gets the edit list in front and its -ss moved to the
// caller's seek point (none: from the file's start); the audio line takes its sound from the pipe.
TEST(MencoderWrapArgs, ExactStartsGoThroughAnEditListAndTheSoundThroughAPipe) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* what;
        Args in;
        std::optional<double> seek;
        Args out;
    } cases[] = {
        {"fragment",
         {"-sws", "9", "-ss", "00:00:14", "-endpos", "10", "-ovc", "lavc", "-nosound", "a.mp4"},
         9.0,
         {"-edl", "E", "-hr-edl-seek", "-ss", "9.000", "-sws", "9", "-endpos", "10", "-ovc", "lavc", "-nosound",
          "a.mp4"}},
        {"from the file's start",
         {"-ss", "3", "-ovc", "x264", "a.mp4"},
         -0.5,
         {"-edl", "E", "-hr-edl-seek", "-ovc", "x264", "a.mp4"}},
        {"cut recording",
         {"-ovc", "xvid", "-nosound", "r.ts"},
         std::nullopt,
         {"-edl", "E", "-hr-edl-seek", "-ovc", "xvid", "-nosound", "r.ts"}},
        // The user's own edit list, a DVD title and runs that decode no picture stay as they are.
        {"own edit list", {"-edl", "mine", "-ovc", "lavc", "a.mp4"}, 1.0, {"-edl", "mine", "-ovc", "lavc", "a.mp4"}},
        {"DVD",
         {"-dvd-device", "/d", "dvd://1", "-ss", "5", "-ovc", "lavc"},
         1.0,
         {"-dvd-device", "/d", "dvd://1", "-ss", "5", "-ovc", "lavc"}},
        {"copy", {"-ss", "5", "-ovc", "copy", "a.mp4"}, 1.0, {"-ss", "5", "-ovc", "copy", "a.mp4"}},
        {"audio line",
         {"a.mp4", "-oac", "mp3lame", "-ovc", "frameno", "-ss", "5"},
         1.0,
         {"a.mp4", "-oac", "mp3lame", "-ovc", "frameno", "-ss", "5"}},
    };
    for (const auto& c : cases) {
        Args args = c.in;
        EXPECT_EQ(StartPictureAt(args, "E", c.seek), c.in != c.out) << c.what;
        EXPECT_EQ(args, c.out) << c.what;
    }
    EXPECT_EQ(SkipUpTo(13.94), "0 13.940 0\n");
    EXPECT_EQ(SkipUpTo(-0.06), "0 0.000 0\n");

    Args audio{"a.mp4", "-aid",     "1",   "-srate",   "44100",   "-oac",     "mp3lame", "-ovc", "frameno",
               "-of",   "rawaudio", "-ss", "00:00:14", "-endpos", "00:00:10", "-o",      "a.mp3"};
    EXPECT_EQ(SoundFromPipe(audio, "P"), 1);
    EXPECT_EQ(audio, (Args{"a.mp4", "-srate", "44100", "-oac", "mp3lame", "-ovc", "frameno", "-of", "rawaudio",
                           "-endpos", "00:00:10", "-audiofile", "P", "-audio-demuxer", "rawaudio", "-rawaudio",
                           "channels=2:rate=44100:samplesize=2", "-o", "a.mp3"}));
    Args plain{"a.mp4", "-oac", "mp3lame", "-of", "rawaudio", "-o", "a.mp3"};
    EXPECT_EQ(SoundFromPipe(plain, "P"), -1);
    const Fragment f = FindFragment({"-ss", "1:02.5", "-endpos", "10"});
    EXPECT_EQ(f.start, 62.5);
    EXPECT_EQ(f.length, 10.0);
}

TEST(MencoderWrapArgs, SourceCandidatesSkipOptionValues) {
    EXPECT_EQ(SourceCandidates({"-sws", "9", "-passlogfile", "p.log", "-vf", "scale=1:2", "-ovc", "lavc", "-lavcopts",
                                "vcodec=mpeg4", "-nosound", "/in/a b.avi", "-o", "NUL:"}),
              std::vector<std::string>{"/in/a b.avi"});
    EXPECT_EQ(SourceCandidates({"/in/a.mkv", "-srate", "44100", "-oac", "mp3lame", "-ovc", "frameno", "-o", "x.mp3"}),
              std::vector<std::string>{"/in/a.mkv"});
    // An option we do not know leaves its value among the candidates; the caller takes the first file.
    EXPECT_EQ(SourceCandidates({"-quux", "3", "-noskip", "a.avi"}), (std::vector<std::string>{"3", "a.avi"}));
}

TEST(MencoderWrapArgs, FramesTooUnevenMakeAVariableRate) {
    const std::vector<double> even(100, 0.04);
    std::vector<double> rounded;  // 29.97 fps in a millisecond time base
    for (int i = 0; i < 100; ++i) rounded.push_back(i % 3 == 2 ? 0.034 : 0.033);
    std::vector<double> oneDrop = even;
    oneDrop[50] = 0.08;
    std::vector<double> phone = even;  // a stretch at half the rate
    for (int i = 40; i < 60; ++i) phone[i] = 0.08;
    EXPECT_FALSE(DurationsVary(even));
    EXPECT_FALSE(DurationsVary(rounded));
    EXPECT_FALSE(DurationsVary(oneDrop));
    EXPECT_FALSE(DurationsVary({}));
    EXPECT_TRUE(DurationsVary(phone));
}

TEST(MencoderWrapArgs, VideoPassesKeepToTheSourcesTimeStamps) {
    using Args = std::vector<std::string>;
    const Args pass{"-sws", "9", "-vf", "scale=368:272,harddup", "-ovc", "lavc", "-nosound", "a.mkv", "-o", "x.avi"};
    auto with = [](Args a, size_t at, const Args& more) {
        a.insert(a.begin() + std::ptrdiff_t(at), more.begin(), more.end());
        return a;
    };
    auto soundInstead = [&](Args a, const Args& more) {
        const auto at = std::find(a.begin(), a.end(), "-nosound");
        const size_t index = size_t(at - a.begin());
        a.erase(at);
        return with(a, index, more);
    };
    const Args pcm{"-oac", "pcm", "-srate", "8000", "-af-add", "channels=1", "-mc", "0.1"};
    const SourceFacts constant{true, true, false, 25, 10, "matroska,webm"};
    const SourceFacts matroska{true, true, true, 30, 12, "matroska,webm"};
    const SourceFacts mp4{true, false, true, 29.97, 12, "mov,mp4,m4a,3gp,3g2,mj2"};
    const SourceFacts flv{true, true, true, 30, 12, "flv"};
    const SourceFacts flvSilent{true, false, true, 30, 12, "flv"};
    const Args changeFps = with(pass, 2, {"-ofps", "25"});
    struct Case {
        const char* name;
        Args in;
        SourceFacts facts;
        Args out;
    } cases[] = {
        {"one rate: every frame once", pass, constant, with(pass, 6, {"-noskip"})},
        {"one rate, Change FPS: the skips do it", changeFps, constant, changeFps},
        {"varying Matroska: its own reader, at the nominal rate", pass, matroska,
         with(pass, 0, {"-demuxer", "mkv", "-ofps", "30.000"})},
        {"varying MP4 without sound, Change FPS: at its rate", changeFps, mp4, with(changeFps, 0, {"-demuxer", "mov"})},
        {"varying elsewhere: the sound leads", pass, flv, with(soundInstead(pass, pcm), 0, {"-ofps", "30.000"})},
        {"varying elsewhere without sound: the rate only", pass, flvSilent, with(pass, 0, {"-ofps", "30.000"})},
        {"varying, the user's own reader", with(pass, 0, {"-demuxer", "lavf"}), matroska,
         with(pass, 0, {"-ofps", "30.000", "-demuxer", "lavf"})},
        {"the user's own sync", with(pass, 0, {"-mc", "0"}), matroska, with(pass, 0, {"-mc", "0"})},
        {"the user's own -noskip", with(pass, 0, {"-noskip"}), constant, with(pass, 0, {"-noskip"})},
        {"the audio line",
         {"a.mkv", "-oac", "mp3lame", "-ovc", "frameno", "-of", "rawaudio"},
         matroska,
         {"a.mkv", "-oac", "mp3lame", "-ovc", "frameno", "-of", "rawaudio"}},
        {"a stream copy", {"-ovc", "copy", "-nosound", "a.mkv"}, constant, {"-ovc", "copy", "-nosound", "a.mkv"}},
        {"a DVD title", {"-ovc", "lavc", "-nosound", "dvd://1"}, constant, {"-ovc", "lavc", "-nosound", "dvd://1"}},
        {"no picture", pass, SourceFacts{false, true, false, 0, 10, "mp3"}, pass},
        // An AVI with empty frames (repeats): the given frames' rate over the output rate brings them back.
        {"AVI, 24 of 173 frames empty", pass, SourceFacts{true, true, false, 30, 6, "avi", 2, 173, 24},
         with(pass, 0, {"-fps", "25.8382", "-ofps", "30.000"})},
        {"AVI, 24 empty, Change FPS", changeFps, SourceFacts{true, true, false, 30, 6, "avi", 2, 173, 24},
         with(changeFps, 0, {"-fps", "25.8382"})},
        {"AVI, one empty frame: every frame once", pass, SourceFacts{true, true, false, 25, 6, "avi", 2, 151, 1},
         with(pass, 6, {"-noskip"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Args args = c.in;
        EXPECT_EQ(KeepSourceTiming(args, c.facts).empty(), c.in == c.out);
        EXPECT_EQ(args, c.out);
    }
}

TEST(MencoderWrapArgs, TheAudioLineSaysWhatMp3ItWants) {
    using Args = std::vector<std::string>;
    const Args cbr{"a.avi", "-srate",  "44100", "-oac",     "mp3lame", "-lameopts",     "vol=0:mode=0:cbr:br=112",
                   "-ovc",  "frameno", "-of",   "rawaudio", "-o",      "/out/a_tmp.mp3"};
    const Args abr{"a.avi",    "-oac",    "mp3lame",  "-lameopts", "vol=2:mode=0:vbr=3:br=96:aq=2",
                   "-af",      "volnorm", "-ovc",     "frameno",   "-of",
                   "rawaudio", "-ss",     "00:01:00", "-endpos",   "00:00:30",
                   "-o",       "b.mp3"};
    auto line = FindRawAudioLine(cbr);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->output, "/out/a_tmp.mp3");
    EXPECT_FALSE(line->abr);
    EXPECT_EQ(line->bitrateKbps, 112);
    EXPECT_TRUE(line->plainStereo);
    EXPECT_EQ(line->start, 0);
    EXPECT_FALSE(line->length);
    line = FindRawAudioLine(abr);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->abr);
    EXPECT_EQ(line->bitrateKbps, 96);
    EXPECT_EQ(line->quality, 2);
    EXPECT_EQ(line->start, 60);
    EXPECT_EQ(line->length, 30);
    // A video pass, a preview join and an audio line without its output are no such line.
    EXPECT_FALSE(FindRawAudioLine({"-ovc", "lavc", "-nosound", "a.avi", "-o", "x.avi"}));
    EXPECT_FALSE(FindRawAudioLine({"x_tmp.avi", "-ovc", "copy", "-audiofile", "x.mp3", "-oac", "copy", "-o", "p.avi"}));
    EXPECT_FALSE(FindRawAudioLine({"a.avi", "-oac", "mp3lame", "-of", "rawaudio", "-o", "NUL:"}));

    struct Time {
        const char* text;
        std::optional<double> seconds;
    } times[] = {{"90", 90.0},        {"12.5", 12.5},           {"00:01:00", 60.0},     {"1:02:03.5", 3723.5},
                 {"02:30", 150.0},    {"", std::nullopt},       {"1::2", std::nullopt}, {"-5", std::nullopt},
                 {"x", std::nullopt}, {"1:2:3:4", std::nullopt}};
    for (const auto& t : times) EXPECT_EQ(ParseTime(t.text), t.seconds) << t.text;
}

TEST(MencoderWrapArgs, TheAudioLineOfAMonoSourceWritesStereo) {
    using Args = std::vector<std::string>;
    const Args line{"a.mp4", "-oac",     "mp3lame", "-lameopts", "mode=0:cbr:br=112", "-ovc", "frameno",
                    "-of",   "rawaudio", "-o",      "a.mp3"};
    Args stereo = line;
    stereo.insert(stereo.end() - 2, {"-af-add", "channels=2"});
    SourceFacts mono{true, true, false, 25, 3, "mov,mp4"};
    mono.audioChannels = 1;
    SourceFacts surround = mono;
    surround.audioChannels = 6;
    Args ownFilter = line;
    ownFilter.insert(ownFilter.begin() + 1, {"-af", "channels=1"});
    // A film whose default track is 5.1 and whose chosen first track is mono, and the other way round.
    SourceFacts film = surround;
    film.trackChannels = {1, 6};
    SourceFacts monoDefault = mono;
    monoDefault.trackChannels = {6, 1};
    Args first = line, firstStereo = stereo;
    for (Args* a : {&first, &firstStereo}) a->insert(a->begin() + 1, {"-demuxer", "lavf", "-aid", "0"});
    struct Case {
        const char* name;
        Args in;
        SourceFacts facts;
        Args out;
    } cases[] = {
        {"mono", line, mono, stereo},
        {"5.1: mencoder's own down-mix", line, surround, line},
        {"the line's own channels", ownFilter, mono, ownFilter},
        {"a chosen mono track", first, film, firstStereo},
        {"a chosen 5.1 track of a film whose default is mono", first, monoDefault, first},
        {"a video pass",
         {"-ovc", "lavc", "-nosound", "a.mp4", "-o", "x.avi"},
         mono,
         {"-ovc", "lavc", "-nosound", "a.mp4", "-o", "x.avi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Args args = c.in;
        EXPECT_EQ(StereoForMonoSound(args, c.facts), c.in != c.out);
        EXPECT_EQ(args, c.out);
    }
}

// The audio line of a DVD title: the stream it takes (its -aid, else the title's first) decides.
TEST(MencoderWrapArgs, TheAudioLineOfAMonoTitleWritesStereo) {
    using Args = std::vector<std::string>;
    const Args line{"-dvd-device", "/d",        "dvd://1",
                    "-srate",      "44100",     "-oac",
                    "mp3lame",     "-lameopts", "vol=0:mode=0:cbr:br=112",
                    "-ovc",        "frameno",   "-of",
                    "rawaudio",    "-o",        "a.mp3"};
    auto with = [&line](Args extra) {
        Args a = line;
        a.insert(a.begin() + 3, extra.begin(), extra.end());
        return a;
    };
    auto stereo = [](Args a) {
        a.insert(a.end() - 2, {"-af-add", "channels=2"});
        return a;
    };
    const std::vector<AudioStream> monoFirst{{"0", "ac3", "mono", "en", "128"}, {"1", "ac3", "stereo", "de", "129"}};
    const std::vector<AudioStream> stereoFirst{{"0", "ac3", "stereo", "en", "128"}, {"1", "mpeg1", "mono", "de", "1"}};
    struct Case {
        const char* name;
        Args in;
        std::vector<AudioStream> streams;
        Args out;
    } cases[] = {
        {"first stream mono", line, monoFirst, stereo(line)},
        {"first stream stereo", line, stereoFirst, line},
        {"-aid of the mono stream", with({"-aid", "1"}), stereoFirst, stereo(with({"-aid", "1"}))},
        {"-aid of the stereo stream", with({"-aid", "129"}), monoFirst, with({"-aid", "129"})},
        {"-aid of no stream", with({"-aid", "140"}), monoFirst, with({"-aid", "140"})},
        {"the line's own channels", with({"-channels", "1"}), monoFirst, with({"-channels", "1"})},
        {"a title without sound", line, {}, line},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Args args = c.in;
        EXPECT_EQ(StereoForMonoDvdSound(args, c.streams), c.in != c.out);
        EXPECT_EQ(args, c.out);
    }
    const auto title = DvdTitleOfLine(line);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->device, "/d");
    EXPECT_EQ(title->title, "1");
    EXPECT_FALSE(DvdTitleOfLine({"a.mp4", "-o", "a.mp3"}));
}

// A pass whose pictures would come out faster than a PMP file holds is refused before it starts.
TEST(MencoderWrapArgs, AVideoPassAboveThePlayersRateIsRefused) {
    using Args = std::vector<std::string>;
    SourceFacts fast{true, true, false, 50, 3, "mpegts"};
    SourceFacts film = fast;
    film.nominalFps = 23.976;
    const std::optional<SourceFacts> dvd;  // a title is not probed
    struct Case {
        const char* name;
        Args args;
        std::optional<SourceFacts> source;
        const char* reason;  // a piece of the reason, empty for none
    } cases[] = {
        {"50 fps source",
         {"-ovc", "lavc", "-nosound", "a.ts", "-o", "NUL:"},
         fast,
         "50.000 frames a second (the source's"},
        {"50 fps source halved", {"-ofps", "25", "-ovc", "lavc", "-nosound", "a.ts", "-o", "x.avi"}, fast, ""},
        {"the last -ofps counts",
         {"-ofps", "25", "-ofps", "60000/1001", "-ovc", "xvid", "-nosound", "a.ts", "-o", "x.avi"},
         film,
         "59.940 frames a second (-ofps 60000/1001)"},
        {"-fps without -ofps", {"-fps", "50", "-ovc", "x264", "-nosound", "a.ts", "-o", "x.avi"}, film, "(-fps 50)"},
        {"38.281 is still within", {"-ofps", "38.281", "-ovc", "lavc", "-nosound", "a.ts", "-o", "x.avi"}, fast, ""},
        {"a copy keeps the source's rate",
         {"-ofps", "25", "-ovc", "copy", "-nosound", "a.ts", "-o", "x.avi"},
         fast,
         "the source's 50.000 fps"},
        {"film", {"-ovc", "lavc", "-nosound", "a.mp4", "-o", "x.avi"}, film, ""},
        {"the audio line", {"a.ts", "-oac", "mp3lame", "-ovc", "frameno", "-of", "rawaudio", "-o", "a.mp3"}, fast, ""},
        {"the preview's join",
         {"x.avi", "-ovc", "copy", "-audiofile", "a.mp3", "-oac", "copy", "-o", "p.avi"},
         fast,
         ""},
        {"a DVD title", {"-ovc", "lavc", "-nosound", "-dvd-device", "/d", "dvd://1", "-o", "x.avi"}, dvd, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why = RateAbovePlayerLimit(c.args, c.source);
        if (std::string(c.reason).empty()) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            EXPECT_NE(why.find("38.28"), std::string::npos) << why;
        }
    }
}

// MPEG-2 pictures tell their own coding: a sequence not marked progressive, and per picture its
// structure (frame or field) and whether the frame is progressive.
TEST(MencoderWrapArgs, InterlacedPicturesByTheStreamsOwnFlags) {
    auto sequence = [](bool progressive) {
        return std::string("\0\0\1\xB5", 4) + char(0x14) + char(progressive ? 0x8A : 0x82) + std::string(4, '\0');
    };
    // structure 3 is a frame picture; 1 and 2 a field.
    auto picture = [](int structure, bool progressiveFrame) {
        return std::string("\0\0\1\xB5", 4) + char(0x8F) + char(0xFF) + char(0xF0 | structure) + char(0x80) +
               char(progressiveFrame ? 0x80 : 0x00) + std::string(3, '\0');
    };
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        const char* name;
        std::string stream;
        bool interlaced;
    } cases[] = {
        {"interlaced frames", sequence(false) + repeat(picture(3, false), 10), true},
        {"field pictures", sequence(false) + repeat(picture(1, true) + picture(2, true), 5), true},
        {"progressive frames (film)", sequence(false) + repeat(picture(3, true), 10), false},
        {"mostly progressive", sequence(false) + repeat(picture(3, true), 7) + repeat(picture(3, false), 3), false},
        {"a progressive sequence", sequence(true) + repeat(picture(3, false), 10), false},
        {"no pictures", sequence(false), false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(InterlacedPictures(c.stream), c.interlaced) << c.name;

    // Only the video packets of the packs count: an audio packet whose bytes look like a picture is
    // left out, and a video payload split over two packets is joined again.
    const std::string es = sequence(false) + repeat(picture(3, false), 4);
    auto pes = [](uint8_t id, const std::string& payload) {
        const size_t length = payload.size() + 3;
        return std::string("\0\0\1", 3) + char(id) + char(length >> 8) + char(length & 0xFF) + char(0x80) + char(0x00) +
               char(0x00) + payload;
    };
    const std::string packHeader = std::string("\0\0\1\xBA", 4) + char(0x44) + std::string(8, '\0') + char(0xF8);
    const std::string packs = packHeader + pes(0xE0, es.substr(0, 7)) + pes(0xBD, repeat(picture(3, true), 20)) +
                              packHeader + pes(0xE0, es.substr(7));
    EXPECT_EQ(VideoOfPacks(packs), es);
    EXPECT_TRUE(InterlacedPictures(VideoOfPacks(packs)));
    EXPECT_FALSE(InterlacedPictures(VideoOfPacks(packHeader + pes(0xBD, repeat(picture(3, false), 20)))));
}

// The Nth subtitle track is the one burned in whichever reader the line gets.
TEST(MencoderWrapArgs, SubtitleTrackKeepsItsMeaningUnderTheQuickTimeReader) {
    using Args = std::vector<std::string>;
    SourceFacts facts;
    facts.subtitleStreams = {3, 5};
    struct Case {
        const char* name;
        Args in, out;
    } cases[] = {
        {"QuickTime reader",
         {"-demuxer", "mov", "a.mp4", "-sid", "1", "-nosound"},
         {"-demuxer", "mov", "a.mp4", "-sid", "5", "-nosound"}},
        {"FFmpeg's reader", {"-demuxer", "lavf", "a.mp4", "-sid", "1"}, {"-demuxer", "lavf", "a.mp4", "-sid", "1"}},
        {"Matroska reader", {"-demuxer", "mkv", "a.mkv", "-sid", "0"}, {"-demuxer", "mkv", "a.mkv", "-sid", "0"}},
        {"a track it lacks", {"-demuxer", "mov", "a.mp4", "-sid", "2"}, {"-demuxer", "mov", "a.mp4", "-sid", "2"}},
        {"no -sid", {"-demuxer", "mov", "a.mp4"}, {"-demuxer", "mov", "a.mp4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Args args = c.in;
        EXPECT_EQ(SubtitleTrackForReader(args, facts), c.in != c.out);
        EXPECT_EQ(args, c.out);
    }
}

TEST(MencoderWrapReport, FactsBecomeTheFourFormsTheWindowReads) {
    std::string report;
    for (const auto& line : ReportLines(SampleFacts())) report += line + "\n";

    WindowReading r = ReadAsWindow(report);
    EXPECT_EQ(r.titleLines, 1);
    EXPECT_EQ(r.titles, "3");
    EXPECT_EQ(r.chapterLines, 1);
    EXPECT_EQ(r.chapters, "2");
    EXPECT_EQ(r.audioEntries,
              (std::vector<std::string>{"ac3 (5.1) language: en aid: 128", "dts (stereo) language: unknown aid: 137"}));
    EXPECT_EQ(r.aids, (std::vector<std::string>{"128", "137"}));
    EXPECT_EQ(r.videoLines, 1);
    EXPECT_EQ(r.width, "720");
    EXPECT_EQ(r.height, "576");
    EXPECT_EQ(r.frameRate, "25.000");
    EXPECT_FALSE(r.interlaced);

    // An interlaced title of another rate and size, and one whose rate the disc does not tell.
    DvdFacts ntsc = SampleFacts();
    ntsc.frameSize = std::make_pair(352, 480);
    ntsc.fps = "29.970";
    ntsc.interlaced = true;
    report.clear();
    for (const auto& line : ReportLines(ntsc)) report += line + "\n";
    r = ReadAsWindow(report);
    EXPECT_EQ(r.width + "x" + r.height + " " + r.frameRate, "352x480 29.970");
    EXPECT_TRUE(r.interlaced);
    ntsc.fps.clear();
    report.clear();
    for (const auto& line : ReportLines(ntsc)) report += line + "\n";
    r = ReadAsWindow(report);
    EXPECT_EQ(r.frameRate, "");
    EXPECT_TRUE(r.interlaced);

    // A title the disc does not have: the title count alone; an unreadable disc: nothing.
    DvdFacts countOnly;
    countOnly.titles = 2;
    EXPECT_EQ(ReportLines(countOnly), std::vector<std::string>{"There are 2 titles on this DVD."});
    EXPECT_TRUE(ReportLines(DvdFacts{}).empty());
}

TEST(MencoderWrapReport, FilterDropsOnlyTheFormsAlreadyPrinted) {
    ReportFilter all(SampleFacts());
    EXPECT_FALSE(all.Keep("There are 3 titles on this DVD."));
    EXPECT_FALSE(all.Keep("There are 9 chapters in this DVD title."));
    EXPECT_FALSE(all.Keep("[open] audio stream: 0 audio format: ac3 (5.1) language: en aid: 128"));
    EXPECT_FALSE(all.Keep("VIDEO:  MPEG2  720x576  (aspect 3)"));
    EXPECT_TRUE(all.Keep("audio stream: 0 format: ac3 (5.1) language: en aid: 128."));
    EXPECT_TRUE(all.Keep("Writing index..."));

    // Nothing was read of the disc: mencoder's own lines are all there is.
    ReportFilter none{DvdFacts{}};
    EXPECT_TRUE(none.Keep("There are 3 titles on this DVD."));
    EXPECT_TRUE(none.Keep("VIDEO:  MPEG2  720x576  (aspect 3)"));
}

// What a program says of a DVD title, in the words it says it. Audio streams as "place format
// (channels) language aid".
struct Told {
    std::optional<int> titles, chapters;
    std::vector<std::string> audio;
    std::string size;  // WxH
};

std::optional<int> Number(const std::string& s) {
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoi(s);
}

// The tool's report: the four forms.
Told FromReport(const std::string& report) {
    Told t;
    static const std::regex titles(R"(^There are (\d+) titles on this DVD\.$)");
    static const std::regex chapters(R"(^There are (\d+) chapters in this DVD title\.$)");
    static const std::regex audio(
        R"(^\[open\] audio stream: (\d+) audio format: (.*) \((.*)\) language: (.*) aid: (\d+)$)");
    static const std::regex video(R"(^VIDEO: MPEG[12] (\d+x\d+) .*$)");
    for (const auto& line : Lines(report)) {
        std::smatch m;
        if (std::regex_match(line, m, titles)) t.titles = Number(m[1]);
        else if (std::regex_match(line, m, chapters)) t.chapters = Number(m[1]);
        else if (std::regex_match(line, m, audio))
            t.audio.push_back(m.str(1) + " " + m.str(2) + " (" + m.str(3) + ") " + m.str(4) + " " + m.str(5));
        else if (std::regex_match(line, m, video)) t.size = m[1];
    }
    return t;
}

// mencoder's and mplayer's own lines (mplayer's -identify lines too).
Told FromPlayer(const std::string& output) {
    Told t;
    static const std::regex titles(R"(^There are (\d+) titles on this DVD\.$)");
    static const std::regex audio(R"(^audio stream: (\d+) format: (.*) \((.*)\) language: (.*) aid: (\d+)\.$)");
    static const std::regex video(R"(^VIDEO: +MPEG[12] +(\d+x\d+) .*$)");
    std::map<std::string, std::string> ids;
    for (const auto& line : Lines(output)) {
        std::smatch m;
        if (std::regex_match(line, m, titles)) t.titles = Number(m[1]);
        else if (std::regex_match(line, m, audio))
            t.audio.push_back(m.str(1) + " " + m.str(2) + " (" + m.str(3) + ") " + m.str(4) + " " + m.str(5));
        else if (std::regex_match(line, m, video)) t.size = m[1];
        else if (line.rfind("ID_", 0) == 0 && line.find('=') != std::string::npos)
            ids[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
    if (!t.titles && ids.count("ID_DVD_TITLES")) t.titles = Number(ids["ID_DVD_TITLES"]);
    if (ids.count("ID_DVD_CURRENT_TITLE"))
        t.chapters = Number(ids["ID_DVD_TITLE_" + ids["ID_DVD_CURRENT_TITLE"] + "_CHAPTERS"]);
    return t;
}

class MencoderTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fs::temp_directory_path() / ("qm_mencoder_wrap_" + std::to_string(getpid())));
        fs::create_directories(*dir_);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*dir_, ec);
        delete dir_;
    }
    // The stand-in encoder is put on PATH by a test; the next test gets the real one back.
    void SetUp() override { path_ = std::getenv("PATH"); }
    void TearDown() override {
        setenv("PATH", path_.c_str(), 1);
        unsetenv("FAKE_WRITES");
    }

    // The test discs, made on first use (empty when make_dvd.sh failed):
    //   one   - PAL, one title, one AC-3 track (the script's default disc)
    //   many  - PAL, three titles: five tracks of four kinds, two of them AC-3; no audio; two AC-3 tracks
    //   ntsc  - NTSC 16:9, two titles with English and Japanese AC-3 tracks
    //   interlaced, interlaced-ntsc - one title whose pictures are coded as fields
    //   mono  - PAL, one title, one mono AC-3 track
    static std::string Disc(const std::string& name) {
        static std::map<std::string, std::vector<std::string>> recipes = {
            {"one", {}},
            {"many", {"ac3+en,mp2+de,pcm+fr,dts+es,ac3+it/none/ac3+de,ac3+fr", "3"}},
            {"ntsc", {"ac3+en,ac3+ja", "2"}},
            {"interlaced", {}},
            {"interlaced-ntsc", {}},
            {"mono", {}},
        };
        static const std::map<std::string, std::vector<std::string>> flags = {
            {"ntsc", {"--ntsc"}},
            {"interlaced", {"--interlaced"}},
            {"interlaced-ntsc", {"--ntsc", "--interlaced"}},
            {"mono", {"--mono"}},
        };
        const fs::path folder = *dir_ / name;
        if (!fs::exists(folder / "VIDEO_TS" / "VIDEO_TS.IFO")) {
            std::vector<std::string> argv{std::string(QM_SOURCE_DIR) + "/tests/fixtures/make_dvd.sh"};
            if (flags.count(name)) argv.insert(argv.end(), flags.at(name).begin(), flags.at(name).end());
            argv.push_back(folder.string());
            for (const auto& a : recipes.at(name)) argv.push_back(a);
            std::string out;
            if (RunCapture(argv, 300, out) != 0) return {};
        }
        return folder.string();
    }
    static std::string Dvd() { return Disc("many"); }

    // The same with the tool's standard error (its notes and reasons) after its output.
    static int ToolSaying(const std::vector<std::string>& args, std::string& out) {
        std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" 2>&1", kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunCapture(argv, 300, out);
    }

    static int Tool(const std::vector<std::string>& args, std::string& out) {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunCapture(argv, 300, out);
    }

    // A stand-in encoder on PATH: prints one line per argument, a few report-like lines, and exits 3;
    // with FAKE_WRITES set it writes the file after -o instead ("data" or "empty"; "none" writes
    // nothing) and exits 0.
    static std::string FakeEncoderPath() {
        fs::path bin = *dir_ / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "mencoder")
            << "#!/bin/sh\n"
               "for a in \"$@\"; do echo \"arg:$a\"; done\n"
               "if [ -n \"$FAKE_WRITES\" ]; then\n"
               "  while [ $# -gt 1 ]; do\n"
               "    if [ \"$1\" = -o ]; then\n"
               "      case $FAKE_WRITES in data) echo data > \"$2\";; empty) : > \"$2\";; esac\n"
               "    fi\n"
               "    if [ \"$1\" = -passlogfile ] && [ \"$FAKE_WRITES\" = data ]; then echo log > \"$2\"; fi\n"
               "    shift\n"
               "  done\n"
               "  exit 0\n"
               "fi\n"
               "echo 'There are 9 titles on this DVD.'\n"
               "echo 'VIDEO: fake 111x222'\n"
               "echo 'Writing index...'\n"
               "exit 3\n";
        fs::permissions(bin / "mencoder", fs::perms::owner_all);
        return bin.string() + ":" + std::getenv("PATH");
    }

    std::string path_;
    static fs::path* dir_;
};
fs::path* MencoderTool::dir_ = nullptr;

TEST_F(MencoderTool, ScanReportAgreesWithMencoderAndMplayer) {
    for (const char* program : {"mencoder", "mplayer"}) {
        std::string out;
        if (RunCapture({"sh", "-c", std::string("command -v ") + program}, 10, out) != 0)
            QM_GTEST_MISSING_TOOL(std::string(program) + " is not installed");
    }
    struct Case {
        const char* disc;
        std::vector<std::string> titles;  // the texts after dvd://
    } cases[] = {
        {"one", {"1", "2"}},
        {"many", {"1", "2", "3", "4", "abc", "0x3"}},
        {"ntsc", {"1", "2"}},
    };
    for (const auto& c : cases) {
        const std::string disc = Disc(c.disc);
        ASSERT_FALSE(disc.empty()) << "make_dvd.sh failed for " << c.disc;
        for (const auto& title : c.titles) {
            SCOPED_TRACE(std::string(c.disc) + " dvd://" + title);
            std::string report, encoder, player;
            const int rc = Tool(ScanArgs(disc, title, "NUL:"), report);
            const int encoderRc = RunCapture({"mencoder", "-dvd-device", disc, "-ovc", "frameno", "-chapter", "1-1",
                                              "-frames", "0", "-nosound", "-v", "dvd://" + title, "-o", "/dev/null"},
                                             300, encoder);
            RunCapture({"mplayer", "-identify", "-frames", "0", "-vo", "null", "-nosound", "-nolirc",
                        "-noconsolecontrols", "-dvd-device", disc, "dvd://" + title},
                       300, player);
            EXPECT_EQ(rc, encoderRc);

            const Told tool = FromReport(report), byEncoder = FromPlayer(encoder), byPlayer = FromPlayer(player);
            ASSERT_TRUE(tool.titles);
            EXPECT_EQ(tool.titles, byEncoder.titles);
            EXPECT_EQ(tool.titles, byPlayer.titles);
            EXPECT_EQ(tool.chapters, byPlayer.chapters);  // mencoder does not print it for a one-chapter run
            EXPECT_EQ(tool.audio, byEncoder.audio);
            EXPECT_EQ(tool.audio, byPlayer.audio);
            EXPECT_EQ(tool.size, byEncoder.size);
            EXPECT_EQ(tool.size, byPlayer.size);

            // Each form once, read by the window as it reads them.
            const WindowReading r = ReadAsWindow(report);
            EXPECT_EQ(r.titleLines, 1);
            EXPECT_EQ(r.chapterLines, tool.chapters ? 1 : 0);
            EXPECT_EQ(r.videoLines, tool.chapters ? 1 : 0);
        }
    }
    // The -aid numbers of the five tracks of four kinds, as mencoder prints them.
    std::string report;
    Tool(ScanArgs(Disc("many"), "1", "NUL:"), report);
    EXPECT_EQ(ReadAsWindow(report).aids, (std::vector<std::string>{"128", "0", "160", "136", "129"}));
    Tool(ScanArgs(Disc("ntsc"), "2", "NUL:"), report);
    EXPECT_EQ(ReadAsWindow(report).height, "480");
}

TEST_F(MencoderTool, ScanStartsNeitherMencoderNorMplayer) {
    const std::string disc = Disc("one");
    ASSERT_FALSE(disc.empty()) << "make_dvd.sh failed";
    std::string expected;
    ASSERT_EQ(Tool(ScanArgs(disc, "1", "NUL:"), expected), 0);

    // Stand-ins that leave a mark when started.
    const fs::path bin = *dir_ / "marking";
    fs::create_directories(bin);
    for (const char* program : {"mencoder", "mplayer"}) {
        std::ofstream(bin / program) << "#!/bin/sh\ntouch \"" << (bin / "started").string() << "\"\nexit 0\n";
        fs::permissions(bin / program, fs::perms::owner_all);
    }
    setenv("PATH", (bin.string() + ":" + path_).c_str(), 1);
    std::string report;
    EXPECT_EQ(Tool(ScanArgs(disc, "1", "NUL:"), report), 0);
    EXPECT_EQ(report, expected);
    EXPECT_FALSE(fs::exists(bin / "started"));
}

// A drive is read the way a disc image is: sector by sector through the UDF file system. The image of
// a test disc, and that image as a block device (a loop device), give the folder's report.
class MencoderToolImage : public MencoderTool {
protected:
    // The image of the NTSC disc; empty when genisoimage is missing or failed.
    static std::string Image() {
        const std::string disc = Disc("ntsc");
        const std::string image = (*dir_ / "ntsc.iso").string();
        std::string out;
        if (disc.empty() ||
            RunCapture({"genisoimage", "-quiet", "-dvd-video", "-V", "TESTDVD", "-o", image, disc}, 120, out) != 0)
            return {};
        return image;
    }
    static std::string Report(const std::string& device, const std::string& title) {
        std::string report;
        Tool(ScanArgs(device, title, "NUL:"), report);
        return report;
    }
};

TEST_F(MencoderToolImage, ScanOfADiscImageGivesTheFoldersReport) {
    const std::string image = Image();
    if (image.empty()) QM_GTEST_MISSING_TOOL("genisoimage is not installed or could not make the image");
    for (const char* title : {"1", "2", "3"}) EXPECT_EQ(Report(image, title), Report(Disc("ntsc"), title)) << title;
}

TEST_F(MencoderToolImage, ScanOfABlockDeviceGivesTheFoldersReport) {
    const std::string image = Image();
    if (image.empty()) QM_GTEST_MISSING_TOOL("genisoimage is not installed or could not make the image");
    std::string device;
    if (RunCapture({"losetup", "--find", "--show", "--read-only", image}, 60, device) != 0 || device.empty())
        GTEST_SKIP() << "no loop device could be set up here (root and /dev/loop-control are needed)";
    device.erase(device.find_last_not_of("\n") + 1);
    std::string out;
    for (const char* title : {"1", "2"}) EXPECT_EQ(Report(device, title), Report(Disc("ntsc"), title)) << title;
    RunCapture({"losetup", "-d", device}, 60, out);
}

TEST_F(MencoderTool, UnreadableDiscGivesAnEmptyReportAndFails) {
    const fs::path empty = *dir_ / "empty folder";
    fs::create_directories(empty);
    for (const std::string& device : {empty.string(), (*dir_ / "no such disc").string()}) {
        SCOPED_TRACE(device);
        std::string report;
        EXPECT_EQ(Tool(ScanArgs(device, "1", "NUL:"), report), 1);  // as mencoder fails it
        const WindowReading r = ReadAsWindow(report);
        EXPECT_EQ(r.titleLines + r.chapterLines + r.videoLines, 0);
        EXPECT_TRUE(r.audioEntries.empty());
    }
}

TEST_F(MencoderTool, OtherRunsPassArgumentsOutputAndStatusThrough) {
    setenv("PATH", FakeEncoderPath().c_str(), 1);
    std::string out;
    int rc = RunCapture({kTool, "in file.avi", "-ovc", "lavc", "-o", "NUL:"}, 60, out);
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(out,
              "arg:-demuxer\narg:lavf\narg:in file.avi\narg:-ovc\narg:lavc\narg:-o\narg:/dev/null\n"
              "There are 9 titles on this DVD.\nVIDEO: fake 111x222\nWriting index...\n");
}

TEST_F(MencoderTool, DivxAndXvidLinesGetTheReaderAndX264LinesTheLimitsToo) {
    setenv("PATH", FakeEncoderPath().c_str(), 1);
    auto argsSeen = [&](const std::vector<std::string>& args) {
        std::string out;
        Tool(args, out);
        std::string seen;
        for (const auto& line : Lines(out))
            if (line.rfind("arg:", 0) == 0) seen += line.substr(4) + " ";
        return seen;
    };
    EXPECT_EQ(argsSeen({"-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vpass=2:vbitrate=768:vhq", "-nosound", "a.avi"}),
              "-demuxer lavf -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768:vhq -nosound a.avi ");
    EXPECT_EQ(argsSeen({"-ovc", "xvid", "-xvidencopts", "pass=1:turbo:vhq=1", "-nosound", "a.avi"}),
              "-demuxer lavf -ovc xvid -xvidencopts pass=1:turbo:vhq=1 -nosound a.avi ");
    EXPECT_EQ(argsSeen({"-ovc", "x264", "-x264encopts", "pass=1:turbo=1:subq=4", "-nosound", "a.avi"}),
              "-demuxer lavf -ovc x264 -x264encopts "
              "profile=main:level=3.0:b_pyramid=none:weightp=0:frameref=3:pass=1:turbo=1:subq=4 -nosound a.avi ");
}

TEST_F(MencoderTool, RunThatLeavesItsOutputMissingOrEmptyFails) {
    setenv("PATH", FakeEncoderPath().c_str(), 1);
    const std::string avi = (*dir_ / "out.avi").string();
    struct Case {
        const char* writes;
        std::string output;
        int status;
    } cases[] = {
        {"data", avi, 0},
        {"empty", avi, 1},
        {"none", avi, 1},
        {"none", "NUL:", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.writes) + " " + c.output);
        fs::remove(avi);
        setenv("FAKE_WRITES", c.writes, 1);
        std::string out;
        EXPECT_EQ(RunCapture({"sh", "-c", "\"$0\" \"$@\" 2>&1", kTool, "a.avi", "-ovc", "lavc", "-o", c.output}, 60,
                             out),
                  c.status);
        EXPECT_EQ(out.find("mencoder.exe: " + avi + " was not written") != std::string::npos, c.status != 0) << out;
    }
    // A job of a run with several at once: both passes go to the job's own pass log, named as the
    // interpreter names the job's other logs, and the first pass is checked by that name.
    setenv("FAKE_WRITES", "data", 1);
    const fs::path shared = *dir_ / ".pass";
    for (const char* pass : {"vpass=1", "vpass=2"}) {
        std::string seen;
        EXPECT_EQ(RunCapture({"env", std::string(qm::kJobNumberVariable) + "=2", kTool, "-passlogfile", shared.string(),
                              "-ovc", "lavc", "-lavcopts", std::string("vcodec=mpeg4:") + pass, "a.avi", "-o", "NUL:"},
                             60, seen),
                  0)
            << pass;
        EXPECT_NE(seen.find("arg:" + qm::JobOwnPath(shared.string(), "2") + "\n"), std::string::npos) << seen;
    }
    EXPECT_TRUE(fs::exists(*dir_ / ".pass-job2"));
    EXPECT_FALSE(fs::exists(shared));

    // A first pass whose log is missing fails too.
    setenv("FAKE_WRITES", "none", 1);
    std::string out;
    EXPECT_EQ(Tool({"-passlogfile", (*dir_ / "none.log").string(), "-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vpass=1",
                    "a.avi", "-o", "NUL:"},
                   out),
              1);
}

TEST_F(MencoderTool, ScanThatAlsoWritesAFileKeepsEachFormOnceAndTheEncodersStatus) {
    const std::string disc = Dvd();
    ASSERT_FALSE(disc.empty()) << "make_dvd.sh failed";
    setenv("PATH", FakeEncoderPath().c_str(), 1);
    std::string report;
    EXPECT_EQ(Tool(ScanArgs(disc, "3", (*dir_ / "info.avi").string()), report), 3);

    WindowReading r = ReadAsWindow(report);
    EXPECT_EQ(r.titleLines, 1);
    EXPECT_EQ(r.titles, "3");  // the disc's count, not the stand-in's 9
    EXPECT_EQ(r.chapters, "1");
    EXPECT_EQ(r.videoLines, 1);
    EXPECT_EQ(r.width, "720");
    EXPECT_NE(report.find("Writing index...\n"), std::string::npos);  // the encoder's other lines stay
}

// A real x264 encode through the tool: the stream is one the handheld decodes, unless the user asks
// for a High-profile tool.
TEST_F(MencoderTool, X264EncodeIsMainProfileLevel30WithoutPyramidOrWeightedP) {
    const fs::path src = *dir_ / "x264src.avi";
    std::string out;
    ASSERT_EQ(RunCapture({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=480x272:rate=25",
                          "-t", "3", "-c:v", "mpeg4", "-y", src.string()},
                         120, out),
              0);
    struct Case {
        const char* options;
        const char* profile;
        std::vector<std::string> settings;  // in x264's option string in the stream
    } cases[] = {
        {"crf=23", "Main", {"8x8dct=0", "b_pyramid=0", "weightp=0", "ref=3"}},
        {"crf=23:8x8dct=1:weightp=1", "High", {"8x8dct=1", "b_pyramid=0", "weightp=1", "ref=3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const fs::path avi = *dir_ / "x264.avi";
        fs::remove(avi);
        ASSERT_EQ(Tool({src.string(), "-ovc", "x264", "-x264encopts", c.options, "-nosound", "-o", avi.string()}, out),
                  0)
            << out;
        std::string probe;
        RunCapture({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=profile,level", "-of",
                    "default=noprint_wrappers=1", avi.string()},
                   60, probe);
        EXPECT_NE(probe.find(std::string("profile=") + c.profile + "\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("level=30\n"), std::string::npos) << probe;
        std::ifstream in(avi, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto sei = bytes.find("x264 - core");
        ASSERT_NE(sei, std::string::npos);
        const std::string options = bytes.substr(sei, bytes.find('\0', sei) - sei) + " ";
        for (const auto& setting : c.settings)
            EXPECT_NE(options.find(" " + setting + " "), std::string::npos) << options;
    }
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
    ASSERT_FALSE(Dvd().empty()) << "make_dvd.sh failed";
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

// Frames of the first video stream and how many of them differ from the one before, from FFmpeg's own
// decode of the file (its frame checksums). -1, -1 when the file cannot be read.
std::pair<int, int> FramesAndChanges(const std::string& file) {
    std::string out;
    if (RunCapture({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:v:0", "-f", "framemd5", "-"}, 300,
                   out) != 0)
        return {-1, -1};
    const auto sums = qm::testing::CountFrameSums(out);
    return {sums.frames, sums.changes};
}

// The default DivX job's two passes on the sources people have: the picture of the result moves as
// the source's does (mencoder's own AVI and ASF readers made a still picture of MPEG-4 AVIs and WMV).
class MencoderFileEncode : public MencoderMpeg2Encode {};

TEST_F(MencoderFileEncode, EveryFrameOfTheSourceIsDecoded) {
    auto make = [](const std::string& name, const std::vector<std::string>& codec) {
        const std::string file = (*dir_ / name).string();
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error",
                                      "-f",     "lavfi",    "-i", "testsrc=size=320x240:rate=25:duration=2"};
        argv.insert(argv.end(), codec.begin(), codec.end());
        argv.insert(argv.end(), {"-y", file});
        std::string out;
        return RunCapture(argv, 120, out) == 0 ? file : std::string();
    };
    std::vector<std::pair<std::string, std::string>> sources{
        {"DivX AVI", make("divx.avi", {"-c:v", "mpeg4", "-vtag", "DIVX", "-q:v", "5"})},
        {"XviD AVI with B-frames", make("xvid.avi", {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-q:v", "5"})},
        {"FMP4 AVI", make("fmp4.avi", {"-c:v", "mpeg4", "-q:v", "5"})},
        {"WMV", make("clip.wmv", {"-c:v", "wmv2", "-q:v", "5"})},
    };
    // An XviD AVI as mencoder itself writes one.
    const std::string mencoderXvid = (*dir_ / "mencoder-xvid.avi").string();
    std::string out;
    if (!sources[0].second.empty() && RunCapture({"mencoder", "-demuxer", "lavf", sources[0].second, "-ovc", "xvid",
                                                  "-xvidencopts", "bitrate=600", "-nosound", "-o", mencoderXvid},
                                                 120, out) == 0)
        sources.emplace_back("XviD AVI written by mencoder", mencoderXvid);

    for (const auto& [what, file] : sources) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(file.empty()) << "the source could not be made";
        const auto [sourceFrames, sourceChanges] = FramesAndChanges(file);
        ASSERT_GE(sourceChanges, 45);
        const EncodeResult r = TwoPass({file}, fs::path(file).stem().string() + "-out");
        EXPECT_EQ(r.secondStatus, 0);
        const auto [frames, changes] =
            FramesAndChanges((*dir_ / (fs::path(file).stem().string() + "-out.avi")).string());
        EXPECT_NEAR(frames, sourceFrames, 1);
        EXPECT_GE(changes, sourceChanges - 2);
    }
}

// A source without sound: mencoder's audio line would write nothing; the tool writes silence of the
// picture's length (of the fragment, for a preview) in the MP3 format the line asks for.
TEST_F(MencoderFileEncode, TheAudioLineOfASourceWithoutSoundWritesSilence) {
    const std::string source = (*dir_ / "picture-only.mp4").string();
    std::string out;
    ASSERT_EQ(RunCapture({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                          "testsrc=size=320x240:rate=25:duration=3", "-c:v", "libx264", "-y", source},
                         120, out),
              0);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        double seconds;
        const char* bitrate;
    } cases[] = {
        {"CBR", {"-lameopts", "vol=0:mode=0:cbr:br=112"}, 3.0, "112000"},
        {"ABR fragment", {"-lameopts", "vol=0:mode=0:vbr=3:br=96", "-ss", "00:00:01", "-endpos", "00:00:01"}, 1.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mp3 = (*dir_ / (std::string(c.name) + ".mp3")).string();
        std::vector<std::string> argv{kTool, source, "-srate", "44100", "-oac", "mp3lame"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {"-ovc", "frameno", "-of", "rawaudio", "-o", mp3});
        ASSERT_EQ(RunCapture(argv, 120, out), 0);
        out.clear();
        // The length from the frames (1152 samples each): a raw ABR stream has no header that gives it.
        ASSERT_EQ(RunCapture({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                              "stream=codec_name,sample_rate,channels,bit_rate,nb_read_packets", "-of", "default=nw=1",
                              mp3},
                             60, out),
                  0);
        EXPECT_NE(out.find("codec_name=mp3\n"), std::string::npos) << out;
        EXPECT_NE(out.find("sample_rate=44100\n"), std::string::npos) << out;
        EXPECT_NE(out.find("channels=2\n"), std::string::npos) << out;
        if (*c.bitrate) {
            EXPECT_NE(out.find(std::string("bit_rate=") + c.bitrate), std::string::npos) << out;
        }
        const auto at = out.find("nb_read_packets=");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NEAR(std::atof(out.c_str() + at + 16) * 1152 / 44100, c.seconds, 0.06);
    }
}

// The probe on sources as they come: a steady rate in MP4 and in an MPEG program stream (which stamps
// only some frames), a rate that varies in Matroska, no sound, and a mono track.
TEST_F(MencoderFileEncode, TheProbeTellsVaryingRatesAndMissingSound) {
    const std::string picture = "testsrc=size=320x240:rate=30:duration=4";
    struct Case {
        const char* file;
        std::vector<std::string> options;
        bool variable, audio;
        int channels;
    } cases[] = {
        {"steady.mp4", {"-c:v", "libx264", "-c:a", "aac", "-ac", "2"}, false, true, 2},
        {"steady.vob", {"-c:v", "mpeg2video", "-c:a", "mp2", "-ac", "2", "-f", "vob"}, false, true, 2},
        {"phone.mkv",
         {"-vf", "select='lt(mod(t\\,2)\\,1)+not(eq(mod(n\\,10)\\,3))'", "-fps_mode", "vfr", "-c:v", "libx264", "-c:a",
          "aac", "-ac", "2"},
         true,
         true,
         2},
        {"mono.mkv", {"-c:v", "libx264", "-c:a", "aac", "-ac", "1"}, false, true, 1},
        {"silent.mp4", {"-c:v", "libx264", "-an"}, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = (*dir_ / c.file).string();
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi",
                                      "-i",     picture,    "-f", "lavfi", "-i", "sine=duration=4"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {"-y", file});
        std::string out;
        ASSERT_EQ(RunCapture(argv, 120, out), 0);
        const auto facts = ProbeSource(file);
        ASSERT_TRUE(facts);
        EXPECT_TRUE(facts->video);
        EXPECT_EQ(facts->variableRate, c.variable);
        EXPECT_EQ(facts->audio, c.audio);
        EXPECT_EQ(facts->audioChannels, c.channels);
        EXPECT_NEAR(facts->nominalFps, 30, 0.01);
        EXPECT_NEAR(facts->duration, 4, 0.2);
    }
    EXPECT_FALSE(ProbeSource((*dir_ / "no such file.avi").string()));
}

// An AVI as mencoder writes one for a rate change, with its repeats as empty frames: FFmpeg's reader
// leaves those out, and the picture would end early by as many; it keeps the length the AVI's frames give.
TEST_F(MencoderFileEncode, AnAviWithEmptyFramesKeepsItsLength) {
    const std::string source = (*dir_ / "made-at-25.avi"), repeats = (*dir_ / "repeats.avi");
    std::string out;
    ASSERT_EQ(RunCapture({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                          "testsrc=size=320x240:rate=25:duration=4", "-c:v", "mpeg4", "-q:v", "5", "-y", source},
                         120, out),
              0);
    ASSERT_EQ(RunCapture({"mencoder", "-demuxer", "lavf", source, "-ofps", "30", "-ovc", "xvid", "-xvidencopts",
                          "bitrate=600", "-nosound", "-o", repeats},
                         120, out),
              0);
    const auto facts = ProbeSource(repeats);
    ASSERT_TRUE(facts);
    ASSERT_GT(facts->emptyFrames, 10) << "mencoder wrote no empty frames";
    const EncodeResult r = TwoPass({repeats}, "repeats-out");
    EXPECT_EQ(r.secondStatus, 0);
    const auto [frames, changes] = FramesAndChanges((*dir_ / "repeats-out.avi").string());
    EXPECT_NEAR(frames, facts->frames, 2);
    EXPECT_GE(changes, 95);  // the 100 pictures of the source
}

// The scan says which titles are interlaced, from the disc's own pictures.
TEST_F(MencoderTool, ScanTellsAnInterlacedTitle) {
    struct Case {
        const char* disc;
        const char* video;  // the scan's VIDEO line
    } cases[] = {
        {"one", "VIDEO: MPEG2 720x576 25.000 fps"},
        {"ntsc", "VIDEO: MPEG2 720x480 29.970 fps"},
        {"interlaced", "VIDEO: MPEG2 720x576 25.000 fps interlaced"},
        {"interlaced-ntsc", "VIDEO: MPEG2 720x480 29.970 fps interlaced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disc);
        const std::string disc = Disc(c.disc);
        ASSERT_FALSE(disc.empty()) << "make_dvd.sh failed";
        std::string out;
        ASSERT_EQ(Tool({"-dvd-device", disc, "-ovc", "frameno", "-chapter", "1-1", "-frames", "0", "-nosound", "-v",
                        "dvd://1", "-o", "NUL:"},
                       out),
                  0)
            << out;
        EXPECT_NE(out.find(std::string(c.video) + "\n"), std::string::npos) << out;
    }
}

class MencoderSourceRate : public MencoderTool {
protected:
    // Three seconds of 50 fps H.264 in MPEG-TS as ffmpeg writes it (no fixed-rate flag).
    static std::string FastTs() {
        const fs::path ts = *dir_ / "fast50.ts";
        std::string out;
        if (!fs::exists(ts))
            RunCapture({"ffmpeg", "-nostdin", "-v",   "error",
                        "-f",     "lavfi",    "-i",   "testsrc2=size=320x240:rate=50",
                        "-f",     "lavfi",    "-i",   "sine=frequency=440:sample_rate=48000",
                        "-t",     "3",        "-c:v", "libx264",
                        "-c:a",   "aac",      "-y",   ts.string()},
                       120, out);
        return fs::exists(ts) ? ts.string() : std::string();
    }
};

TEST_F(MencoderSourceRate, AverageFrameRateAnswersForTheWindow) {
    const std::string ts = FastTs();
    ASSERT_FALSE(ts.empty()) << "ffmpeg could not make the source";
    std::string out;
    EXPECT_EQ(Tool({"--average-frame-rate", ts}, out), 0);
    EXPECT_EQ(out, "50.000\n");
    // No picture, no rate: a failure with nothing on standard output.
    const fs::path text = *dir_ / "notes.txt";
    std::ofstream(text) << "not a video\n";
    out.clear();
    EXPECT_EQ(Tool({"--average-frame-rate", text.string()}, out), 1);
    EXPECT_EQ(out, "");
}

TEST_F(MencoderSourceRate, APassAboveThePlayersRateFailsAtOnceWithTheReason) {
    const std::string ts = FastTs();
    ASSERT_FALSE(ts.empty()) << "ffmpeg could not make the source";
    const fs::path avi = *dir_ / "fast.avi";
    fs::remove(avi);
    const std::vector<std::string> pass{"-sws",     "9",    "-vf",       "scale=320:240,harddup",
                                        "-ovc",     "lavc", "-lavcopts", "vcodec=mpeg4:vqscale=4",
                                        "-nosound", ts,     "-o",        avi.string()};
    std::string out;
    EXPECT_EQ(ToolSaying(pass, out), 1);
    EXPECT_NE(out.find("the video would run at 50.000 frames a second"), std::string::npos) << out;
    EXPECT_NE(out.find("38.28"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(avi));  // mencoder never ran

    std::vector<std::string> halved{"-ofps", "25"};
    halved.insert(halved.end(), pass.begin(), pass.end());
    out.clear();
    ASSERT_EQ(Tool(halved, out), 0) << out;
    out.clear();
    ASSERT_EQ(RunCapture({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=r_frame_rate",
                          "-of", "csv=p=0", avi.string()},
                         60, out),
              0);
    EXPECT_EQ(out, "25/1\n");
}

// A mono DVD title through the mencoder audio line gives the player's stereo.
TEST_F(MencoderTool, TheAudioLineOfAMonoTitleWritesStereo) {
    for (const char* program : {"mencoder", "ffprobe"}) {
        std::string out;
        if (RunCapture({"sh", "-c", std::string("command -v ") + program}, 10, out) != 0)
            QM_GTEST_MISSING_TOOL(std::string(program) + " is not installed");
    }
    const std::string disc = Disc("mono");
    ASSERT_FALSE(disc.empty()) << "make_dvd.sh failed";
    for (const char* aid : {"", "128"}) {  // the title's own stream, and the same chosen by its id
        SCOPED_TRACE(aid);
        const fs::path mp3 = *dir_ / "mono-title.mp3";
        fs::remove(mp3);
        std::vector<std::string> line{"-dvd-device", disc, "dvd://1", "-chapter", "1-3"};
        if (*aid) line.insert(line.end(), {"-aid", aid});
        line.insert(line.end(), {"-srate", "44100", "-oac", "mp3lame", "-lameopts", "vol=0:mode=0:cbr:br=112", "-ovc",
                                 "frameno", "-of", "rawaudio", "-o", mp3.string()});
        std::string out;
        ASSERT_EQ(ToolSaying(line, out), 0) << out;
        EXPECT_NE(out.find("-af-add channels=2 added: the title's sound is mono"), std::string::npos) << out;
        out.clear();
        ASSERT_EQ(RunCapture({"ffprobe", "-v", "error", "-show_entries", "stream=channels", "-of", "csv=p=0",
                              mp3.string()},
                             60, out),
                  0);
        EXPECT_EQ(out, "2\n");
    }
}

// A UTF-8 subtitle file read with "-subcp utf-8" shows the characters a Windows-1252 file shows with its
// own code page; read as cp1252 it shows others ("Ã‡a va" for "Ça va"). The same text as a track of a
// phone's MP4 of varying rate ("-sid 0", read by the QuickTime reader the tool picks) shows the same.
TEST_F(MencoderFileEncode, SubtitleTextBurnsInAsItsCharacters) {
    const fs::path grey = *dir_ / "grey.avi";
    std::string out;
    ASSERT_EQ(RunCapture({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "color=c=gray:size=320x240:rate=25",
                          "-t", "2", "-c:v", "mpeg4", "-q:v", "2", "-y", grey.string()},
                         120, out),
              0);
    const std::string cue = "1\r\n00:00:00,000 --> 00:00:02,000\r\n";
    std::ofstream(*dir_ / "utf8.srt", std::ios::binary) << cue
                                                        << "\xC3\x87"
                                                           "a va\r\n";
    std::ofstream(*dir_ / "cp1252.srt", std::ios::binary) << cue
                                                          << "\xC7"
                                                             "a va\r\n";
    // The picture at 1 s, grey levels, of the source with that subtitle file burned in (none: without).
    const fs::path phone = *dir_ / "phone.mp4";
    ASSERT_EQ(RunCapture({"ffmpeg",    "-nostdin",
                          "-v",        "error",
                          "-i",        grey.string(),
                          "-i",        (*dir_ / "utf8.srt").string(),
                          "-vf",       "setpts='(N+floor(N/3)*0.5)/25/TB'",
                          "-fps_mode", "vfr",
                          "-c:v",      "libx264",
                          "-preset",   "ultrafast",
                          "-c:s",      "mov_text",
                          "-y",        phone.string()},
                         120, out),
              0);
    auto frame = [&](const std::string& srt, const std::string& codePage) {
        const std::string avi = (*dir_ / ("sub-" + srt + "-" + codePage + ".avi")).string();
        std::vector<std::string> argv{kTool, srt == "track" ? phone.string() : grey.string()};
        if (srt == "track") {
            argv.insert(argv.end(), {"-sid", "0"});
        } else if (!srt.empty()) {
            for (const std::string& a : {std::string("-sub"), (*dir_ / srt).string(), std::string("-unicode"),
                                         std::string("-subcp"), codePage})
                argv.push_back(a);
        }
        for (const char* a : {"-subfont-text-scale", "8", "-nosound", "-ovc", "lavc", "-lavcopts",
                              "vcodec=mpeg4:vqscale=2", "-vf", "scale=320:240", "-o"})
            argv.push_back(a);
        argv.push_back(avi);
        std::string log;
        EXPECT_EQ(RunCapture(argv, 120, log), 0) << log;
        std::string gray;
        RunCapture({"sh", "-c",
                    "ffmpeg -nostdin -v error -ss 1 -i '" + avi + "' -frames:v 1 -f rawvideo -pix_fmt gray -"},
                   120, gray);
        return gray;
    };
    const std::string utf8 = frame("utf8.srt", "utf-8");
    ASSERT_EQ(utf8.size(), 320u * 240u);
    EXPECT_NE(utf8, frame("", ""));  // the text is there
    EXPECT_EQ(utf8, frame("cp1252.srt", "cp1252"));
    EXPECT_NE(utf8, frame("utf8.srt", "cp1252"));
    EXPECT_EQ(utf8, frame("track", ""));
}
