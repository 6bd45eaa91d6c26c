/*
 * Checks the batch text of an encoding job, first as lines in memory and then as bytes on disk.
 * Most tests start from the same example context and request, change a few options, build the
 * lines again and compare them with literal text, picking lines by index or by a piece they hold.
 * The disk tests have an order to keep: CreateBatchFile starts the file, and WriteJobCommands then
 * appends the block of one job to it. A job that is refused or fails half-way must leave the file
 * as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/job/job_writer.h"
#include "../../private_mount.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The job of the worked example: DivX, 768 kbit/s in two passes with turbo, VHQ, no B-frames,
// 640x480 scaled to 320x240, "harddup" as the only filter, mencoder audio at 112 kbit/s.
qm::JobContext ExampleContext() {
    qm::JobContext ctx;
    ctx.AppDir = "C:\\Q\\";
    ctx.conv = qm::BatchConventions::Windows();
    // The order is source size, target size, cut columns, cut rows, and the probe's frame. The
    // empty frame here adds no turning and no change of scale to the crop.
    ctx.geometry = {640, 480, 320, 240, 0, 0, {}};
    ctx.options.audioEncoder = qm::AudioEncoder::Mencoder;  // at a constant bitrate, not the first start's BeSweet
    // Gives "cbr:br=112" on the mencoder line; with abr on, the same place reads "vbr=3:br=112".
    ctx.options.abr = false;
    ctx.options.hybridGain = false;
    return ctx;
}

qm::JobRequest ExampleRequest() {
    qm::JobRequest req;
    req.SourcePath = "D:\\in\\clip.avi";
    req.OutputPath = "E:\\out\\clip.pmp";
    return req;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets a line end too, so an expected block must end with a line feed after its
    // last line.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The codec piece of a video line of a job whose filter piece ends with ",harddup".
std::string CodecPiece(const std::string& videoLine) {
    // The 8 is the length of ",harddup", so the piece starts with the blank before "-ovc". The
    // line must hold both markers. A "harddup" among the encoder options follows a colon, not a
    // comma, and so is not taken for the filter.
    const size_t from = videoLine.find(",harddup") + 8;
    return videoLine.substr(from, videoLine.find(" -nosound") - from);
}

// The start of a line, as long as the expected text.
std::string Head(const std::string& line, const std::string& expected) { return line.substr(0, expected.size()); }

// Lines holding the given text.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& text) {
    // The order of the lines is kept, so for a two-pass job searched by " -nosound" element 0 is
    // the first pass and element 1 the second.
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
}

const char* const kExampleBlock = R"(
rem Encoding starts here...
"C:\Q\apps\mencoder\mencoder.exe" -sws 9 -passlogfile "C:\Q\logs\divx2pass.log" -vf scale=320:240,harddup -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:turbo:vhq:vmax_b_frames=0 -nosound "D:\in\clip.avi" -o NUL: 2> "C:\Q\logs\video.log"
if NOT %ERRORLEVEL% == 0 goto err
"C:\Q\apps\mencoder\mencoder.exe" -sws 9 -passlogfile "C:\Q\logs\divx2pass.log" -vf scale=320:240,harddup -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768:vhq:vmax_b_frames=0 -nosound "D:\in\clip.avi" -o "E:\out\clip_tmp.avi" 2>> "C:\Q\logs\video.log"
if NOT %ERRORLEVEL% == 0 goto err
"C:\Q\apps\mencoder\mencoder.exe"  "D:\in\clip.avi" -srate 44100 -oac mp3lame -lameopts vol=0:mode=0:cbr:br=112 -ovc frameno -of rawaudio -o "E:\out\clip_tmp.mp3" 2> "C:\Q\logs\sound.log"
if NOT %ERRORLEVEL% == 0 goto err
"C:\Q\apps\pmp_muxer\pmp_muxer.exe" -v "E:\out\clip_tmp.avi" -a "E:\out\clip_tmp.mp3" -o "E:\out\clip.pmp"
if NOT %ERRORLEVEL% == 0 goto err
del "E:\out\clip_tmp.mp3"
del "E:\out\clip_tmp.avi"
del "E:\out\clip.pmp.log"
echo All done
goto next
:err
echo Something went wrong during encoding...
:next
)";

TEST(BuildJobLines, WorkedExampleQueueJob) {
    const auto lines = qm::BuildJobLines(ExampleContext(), ExampleRequest());
    // The ASSERT stops the test here, because front() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "");
    EXPECT_EQ(Joined(lines), kExampleBlock);
}

TEST(BuildJobLines, BeSweetLineOfTheFirstStartValues) {
    auto ctx = ExampleContext();
    ctx.options.audioEncoder = qm::AudioEncoder::BeSweet;
    ctx.options.abr = true;
    ctx.options.hybridGain = true;
    const auto lines = qm::BuildJobLines(ctx, ExampleRequest());
    // Guards the index 6 used next, the sound line of a two-pass job.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(
        lines[6],
        R"("C:\Q\apps\BeSweet\BeSweet.exe"  -core( -input  "D:\in\clip.avi" -output "E:\out\clip_tmp.mp3" -logfile "C:\Q\logs\sound.log" ) -azid( -s stereo -c normal --maximise -L -3db ) -ota( -d 0 -hybridgain -g 0db ) -lame( --abr 112 --resample 44.1 ))");

    // Without hybrid gain: no down-mix and no -hybridgain; AE and AF belong to mencoder only.
    ctx.options.hybridGain = false;
    // Turns "--abr 112" into "-b 112" on the lame piece. The delay and the gain set below land in
    // the -ota piece as "-d 120" and "-g 3db".
    ctx.options.abr = false;
    ctx.options.delay = "120";
    ctx.options.gain = "3";
    ctx.options.audioEncoderOptions = "aq=2";
    ctx.options.audioFilterOptions = "volnorm";
    EXPECT_EQ(
        qm::BuildJobLines(ctx, ExampleRequest())[6],
        R"("C:\Q\apps\BeSweet\BeSweet.exe"  -core( -input  "D:\in\clip.avi" -output "E:\out\clip_tmp.mp3" -logfile "C:\Q\logs\sound.log" ) -azid( -c normal --maximise -L -3db ) -ota( -d 120 -g 3db ) -lame( -b 112 --resample 44.1 ))");
}

TEST(BuildJobLines, MencoderAudioOptions) {
    // Each option has its own place on the line: the gain becomes vol=2, the average bitrate
    // vbr=3:br=96, the encoder options are joined to -lameopts with a colon, and the filter
    // options get their own -af.
    auto ctx = ExampleContext();
    ctx.options.abr = true;
    ctx.options.gain = "2";
    ctx.options.audioBitrate = "96";
    ctx.options.audioEncoderOptions = "aq=2";
    ctx.options.audioFilterOptions = "volnorm";
    auto req = ExampleRequest();
    // The fragment of the sound must be the same as that of the picture, so the mencoder line
    // carries -ss and -endpos too.
    req.Split = true;
    req.SplitStart = "00:01:00";
    req.SplitLength = "00:00:30";
    EXPECT_EQ(
        qm::BuildJobLines(ctx, req)[6],
        R"("C:\Q\apps\mencoder\mencoder.exe"  "D:\in\clip.avi" -srate 44100 -oac mp3lame -lameopts vol=2:mode=0:vbr=3:br=96:aq=2 -af volnorm -ovc frameno -of rawaudio -ss 00:01:00 -endpos 00:00:30 -o "E:\out\clip_tmp.mp3" 2> "C:\Q\logs\sound.log")");
}

// A chosen track reaches both audio routes with the same number; the mencoder line reads with FFmpeg's
// reader, whose numbers count audio tracks as the audio encoder does. A DVD title keeps its stream id.
TEST(BuildJobLines, ChosenAudioTrackOnBothRoutes) {
    auto ctx = ExampleContext();
    ctx.options.audioTrack = 1;
    // On this route the track goes inside the -core( ) group as "-track 1"; on the mencoder route
    // it becomes "-demuxer lavf -aid 1".
    ctx.options.audioEncoder = qm::AudioEncoder::BeSweet;
    EXPECT_EQ(
        qm::BuildJobLines(ctx, ExampleRequest())[6],
        R"("C:\Q\apps\BeSweet\BeSweet.exe"  -core( -input  "D:\in\clip.avi" -output "E:\out\clip_tmp.mp3" -logfile "C:\Q\logs\sound.log" -track 1 ) -azid( -c normal --maximise -L -3db ) -ota( -d 0 -g 0db ) -lame( -b 112 --resample 44.1 ))");
    ctx.options.audioEncoder = qm::AudioEncoder::Mencoder;
    EXPECT_EQ(
        qm::BuildJobLines(ctx, ExampleRequest())[6],
        R"("C:\Q\apps\mencoder\mencoder.exe"  "D:\in\clip.avi" -demuxer lavf -aid 1 -srate 44100 -oac mp3lame -lameopts vol=0:mode=0:cbr:br=112 -ovc frameno -of rawaudio -o "E:\out\clip_tmp.mp3" 2> "C:\Q\logs\sound.log")");
    // The video passes read the picture only: no track there.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(qm::BuildJobLines(ctx, ExampleRequest())[i].find("-aid"), std::string::npos);

    // The copy still has audioTrack at 1, so the test shows that for a DVD title the stream text
    // wins: its "aid: 129" ends up on the line, and neither track 1 nor the lavf reader does.
    auto dvd = ctx;
    dvd.options.source = qm::SourceKind::Dvd;
    dvd.options.dvdAudioStream = "[open] audio stream: 1 audio format: ac3 (stereo) language: en aid: 129";
    auto req = ExampleRequest();
    // For a DVD the source is a ready piece of command line with its own quotes, not a path to be
    // quoted.
    req.SourcePath = "-dvd-device \"F:\\\" dvd://2";
    const std::string line = qm::BuildJobLines(dvd, req)[6];
    EXPECT_NE(line.find(" -aid 129 "), std::string::npos) << line;
    EXPECT_EQ(line.find("-demuxer"), std::string::npos) << line;
}

// A subtitle track of the source is burned in on every video pass in place of a file, with the same
// font options; a stream copy and a DVD title burn nothing of it, and no file path is checked for it.
TEST(BuildJobLines, SourceSubtitleTrackInPlaceOfAFile) {
    auto ctx = ExampleContext();
    ctx.options.subtitles = true;
    ctx.options.subtitleTrack = 1;
    ctx.options.subtitleFile = "D:\\in\\old \"name.srt";  // a left-over text the track replaces
    const auto lines = qm::BuildJobLines(ctx, ExampleRequest());
    for (size_t i : {2u, 4u}) {
        EXPECT_NE(lines[i].find(",harddup -sid 1 -ovc lavc"), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(" -subfont-text-scale 4 "), std::string::npos) << lines[i];
        // The file option is searched with its opening quote, because "-sub" alone would also
        // match the "-subfont" options that are expected here.
        EXPECT_EQ(lines[i].find("-sub \""), std::string::npos) << lines[i];
    }
    // The sound line encodes no picture, so the track must not show up there.
    EXPECT_EQ(lines[6].find("-sid"), std::string::npos) << lines[6];

    auto copy = ctx;
    copy.options.streamCopy = true;
    EXPECT_EQ(qm::BuildJobLines(copy, ExampleRequest())[2].find("-sid"), std::string::npos);
    auto off = ctx;
    off.options.subtitles = false;
    EXPECT_EQ(qm::BuildJobLines(off, ExampleRequest())[2].find("-sid"), std::string::npos);
}

TEST(BuildJobLines, AudioEncoderChoice) {
    struct Case {
        const char* what;
        qm::JobMode mode;
        bool split;
        const char* length;
        bool dvd;
        bool besweet;
    };
    // BeSweet is chosen in each case but runs just for a whole queue job from a file. A preview, a
    // fragment and a DVD title fall back to mencoder. Split with an empty length also goes to
    // mencoder, although it puts no fragment options on the line.
    const Case cases[] = {
        {"queue job", qm::JobMode::Queue, false, "00:00:00", false, true},
        {"preview", qm::JobMode::Preview, false, "00:00:00", false, false},
        {"fragment", qm::JobMode::Queue, true, "00:00:10", false, false},
        {"split with an empty length", qm::JobMode::Queue, true, "", false, false},
        {"DVD job", qm::JobMode::Queue, false, "00:00:00", true, false},
    };
    for (const Case& c : cases) {
        auto ctx = ExampleContext();
        ctx.options.audioEncoder = qm::AudioEncoder::BeSweet;
        ctx.options.source = c.dvd ? qm::SourceKind::Dvd : qm::SourceKind::File;
        auto req = ExampleRequest();
        req.Mode = c.mode;
        req.Split = c.split;
        req.SplitLength = c.length;
        const auto lines = qm::BuildJobLines(ctx, req);
        // The two counts are complementary: a job has one sound line, from one encoder or the
        // other.
        EXPECT_EQ(LinesWith(lines, "BeSweet.exe").size(), c.besweet ? 1u : 0u) << c.what;
        EXPECT_EQ(LinesWith(lines, "-oac mp3lame").size(), c.besweet ? 0u : 1u) << c.what;
        // An empty length is no fragment: neither the audio nor the video lines get -ss.
        if (c.split && std::string(c.length).empty()) {
            EXPECT_TRUE(LinesWith(lines, " -ss ").empty()) << c.what;
        }
    }
}

TEST(BuildJobLines, CodecTable) {
    struct Case {
        const char* what;
        // Changes the example's options in place, so a case states just what differs from DivX at
        // 768 kbit/s in two passes with turbo, VHQ and no B-frames.
        std::function<void(qm::JobOptions&)> set;
        const char* first;
        const char* second;  // empty: a single line
    };
    // Some cases capture this helper and the next by reference. Both must therefore stay alive in
    // this scope until the loop below has run.
    auto cq = [](qm::JobOptions& o) { o.rateMode = qm::RateMode::ConstantQuality; };
    auto onePass = [](qm::JobOptions& o) { o.onePass = true; };
    const Case cases[] = {
        {"DivX two-pass", [](qm::JobOptions& o) { o.codec = "DivX"; },
         " -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:turbo:vhq:vmax_b_frames=0",
         " -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768:vhq:vmax_b_frames=0"},
        {"XviD two-pass", [](qm::JobOptions& o) { o.codec = "XviD"; },
         " -ovc xvid -xvidencopts pass=1:turbo:vhq=1:max_bframes=0",
         " -ovc xvid -xvidencopts pass=2:bitrate=768:vhq=1:max_bframes=0"},
        {"x264 two-pass", [](qm::JobOptions& o) { o.codec = "x264 (AVC)"; }, " -ovc x264 -x264encopts pass=1:turbo=1",
         " -ovc x264 -x264encopts pass=2:bitrate=768"},
        {"DivX quality", [&](qm::JobOptions& o) { cq(o); },
         " -ovc lavc -lavcopts vcodec=mpeg4:vqscale=4:vhq:vmax_b_frames=0", ""},
        {"XviD quality",
         [&](qm::JobOptions& o) {
             // The quantizer goes to "fixed_quant" for XviD. The DivX case before it leaves the
             // quantizer alone and gets "vqscale=4".
             cq(o);
             o.codec = "XviD";
             o.quantizer = "6";
         },
         " -ovc xvid -xvidencopts fixed_quant=6:vhq=1:max_bframes=0", ""},
        {"x264 quality",
         [&](qm::JobOptions& o) {
             cq(o);
             o.codec = "x264 (AVC)";
             // x264 takes its quality from the rate factor, as "crf=20", and not from the
             // quantizer that the other two codecs use.
             o.rateFactor = "20";
         },
         " -ovc x264 -x264encopts crf=20", ""},
        {"quality ignores one-pass",
         [&](qm::JobOptions& o) {
             // Constant quality needs no statistics from an earlier pass and is a single line
             // already, so the one-pass choice changes nothing.
             cq(o);
             onePass(o);
         },
         " -ovc lavc -lavcopts vcodec=mpeg4:vqscale=4:vhq:vmax_b_frames=0", ""},
        {"DivX one pass", [&](qm::JobOptions& o) { onePass(o); },
         " -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=768:vhq:vmax_b_frames=0", ""},
        {"XviD one pass",
         [&](qm::JobOptions& o) {
             // With one pass the "pass=" part and turbo both go away, and the bitrate moves into
             // the single line.
             onePass(o);
             o.codec = "XviD";
         },
         " -ovc xvid -xvidencopts bitrate=768:vhq=1:max_bframes=0", ""},
        {"x264 one pass",
         [&](qm::JobOptions& o) {
             onePass(o);
             o.codec = "x264 (AVC)";
         },
         " -ovc x264 -x264encopts bitrate=768", ""},
        {"no turbo", [](qm::JobOptions& o) { o.turbo = false; },
         " -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:vhq:vmax_b_frames=0",
         " -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768:vhq:vmax_b_frames=0"},
        {"DivX no VHQ, B-frames",
         [](qm::JobOptions& o) {
             // Both switches add text when on, so turning them off leaves nothing after turbo on
             // the first pass and nothing after the bitrate on the second.
             o.vhq = false;
             o.noBFrames = false;
         },
         " -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:turbo", " -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768"},
        {"XviD VHQ level and chroma",
         [](qm::JobOptions& o) {
             o.codec = "XviD";
             // The level is a number for XviD, "vhq=4", while DivX gets the bare word "vhq"
             // whatever the level is set to.
             o.vhqLevel = "4";
             o.chromaMotion = true;
             o.chromaOptimizer = true;
         },
         " -ovc xvid -xvidencopts pass=1:turbo:vhq=4:max_bframes=0:chroma_me:chroma_opt",
         " -ovc xvid -xvidencopts pass=2:bitrate=768:vhq=4:max_bframes=0:chroma_me:chroma_opt"},
        {"chroma is XviD only",
         [](qm::JobOptions& o) {
             o.chromaMotion = true;
             o.chromaOptimizer = true;
         },
         " -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:turbo:vhq:vmax_b_frames=0",
         " -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768:vhq:vmax_b_frames=0"},
        {"x264 ignores VHQ, B-frames, chroma",
         [](qm::JobOptions& o) {
             // vhq and noBFrames are still on from the example, so the expected lines prove that
             // x264 drops them along with the chroma options.
             o.codec = "x264 (AVC)";
             o.chromaMotion = true;
             o.chromaOptimizer = true;
         },
         " -ovc x264 -x264encopts pass=1:turbo=1", " -ovc x264 -x264encopts pass=2:bitrate=768"},
        {"VE on both passes", [](qm::JobOptions& o) { o.videoEncoderOptions = "harddup"; },
         " -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:turbo:vhq:vmax_b_frames=0:harddup",
         " -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768:vhq:vmax_b_frames=0:harddup"},
        {"x264 VE",
         [](qm::JobOptions& o) {
             o.codec = "x264 (AVC)";
             // The typed options are joined to the end of the codec options with a colon, on both
             // passes, so that the passes encode alike.
             o.videoEncoderOptions = "bframes=2";
         },
         " -ovc x264 -x264encopts pass=1:turbo=1:bframes=2", " -ovc x264 -x264encopts pass=2:bitrate=768:bframes=2"},
        {"typed codec text in another case", [](qm::JobOptions& o) { o.codec = "divx"; },
         " -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:turbo:vhq:vmax_b_frames=0",
         " -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768:vhq:vmax_b_frames=0"},
        {"typed xvid", [](qm::JobOptions& o) { o.codec = "xvid"; },
         " -ovc xvid -xvidencopts pass=1:turbo:vhq=1:max_bframes=0",
         " -ovc xvid -xvidencopts pass=2:bitrate=768:vhq=1:max_bframes=0"},
        {"typed avc", [](qm::JobOptions& o) { o.codec = "AVC"; }, " -ovc x264 -x264encopts pass=1:turbo=1",
         " -ovc x264 -x264encopts pass=2:bitrate=768"},
        {"empty bitrate goes in as it is",
         [&](qm::JobOptions& o) {
             // An empty bitrate is neither replaced nor refused here: the line reads
             // "vbitrate=:vhq", just as the field was left.
             onePass(o);
             o.bitrate = "";
         },
         " -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=:vhq:vmax_b_frames=0", ""},
    };
    for (const Case& c : cases) {
        auto ctx = ExampleContext();
        c.set(ctx.options);
        const auto lines = qm::BuildJobLines(ctx, ExampleRequest());
        const auto video = LinesWith(lines, " -nosound");
        const bool twoPass = std::string(c.second) != "";
        // ASSERT, since the checks below index video[0] and, for two passes, video[1].
        ASSERT_EQ(video.size(), twoPass ? 2u : 1u) << c.what;
        EXPECT_EQ(CodecPiece(video[0]), c.first) << c.what;
        if (twoPass) {
            EXPECT_EQ(CodecPiece(video[1]), c.second) << c.what;
            EXPECT_NE(video[0].find(" -passlogfile "), std::string::npos) << c.what;
            // The first pass is run for its statistics, so its picture goes to NUL:. It opens
            // video.log anew with a single ">".
            EXPECT_NE(video[0].find(" -o NUL: 2> \"C:\\Q\\logs\\video.log\""), std::string::npos) << c.what;
        } else {
            // Without a second pass there is no statistics file to share, and the one line writes
            // the temporary AVI itself.
            EXPECT_EQ(video[0].find(" -passlogfile "), std::string::npos) << c.what;
            EXPECT_NE(video[0].find(" -o \"E:\\out\\clip_tmp.avi\" 2> \"C:\\Q\\logs\\video.log\""), std::string::npos)
                << c.what;
        }
    }
}

TEST(BuildJobLines, MuxerChoice) {
    struct Case {
        const char* codec;
        const char* muxer;
    };
    const Case cases[] = {
        {"DivX", R"("C:\Q\apps\pmp_muxer\pmp_muxer.exe" )"},
        {"XviD", R"("C:\Q\apps\pmp_muxer\pmp_muxer.exe" )"},
        {"x264 (AVC)", R"("C:\Q\apps\pmp_muxer\pmp_muxer_avc.exe" )"},
        // Typed texts pick the muxer by the same reading as the encoder.
        {"x264", R"("C:\Q\apps\pmp_muxer\pmp_muxer_avc.exe" )"},
        {"h264", R"("C:\Q\apps\pmp_muxer\pmp_muxer_avc.exe" )"},
        {"xvid", R"("C:\Q\apps\pmp_muxer\pmp_muxer.exe" )"},
    };
    for (const Case& c : cases) {
        auto ctx = ExampleContext();
        ctx.options.codec = c.codec;
        const auto lines = qm::BuildJobLines(ctx, ExampleRequest());
        ASSERT_EQ(lines.size(), 18u);
        // Only the program name depends on the codec: x264 needs pmp_muxer_avc.exe, the other two
        // take pmp_muxer.exe, and the arguments stay the same.
        EXPECT_EQ(lines[8],
                  std::string(c.muxer) + R"(-v "E:\out\clip_tmp.avi" -a "E:\out\clip_tmp.mp3" -o "E:\out\clip.pmp")")
            << c.codec;
    }
}

TEST(BuildJobLines, PreviewBody) {
    auto req = ExampleRequest();
    req.Mode = qm::JobMode::Preview;
    // The fragment must appear on both passes and on the sound line with the same two times, or
    // picture and sound would come from different places of the film.
    req.Split = true;
    req.SplitStart = "00:45:30";
    req.SplitLength = "00:00:10";
    auto ctx = ExampleContext();
    ctx.options.audioEncoder = qm::AudioEncoder::BeSweet;  // a preview encodes the audio with mencoder all the same
    const auto lines = qm::BuildJobLines(ctx, req);
    // Compared with a queue job there are no error checks after the commands. In place of the
    // muxer, mencoder joins the temporary files into preview.avi; the temporary files are deleted,
    // the preview is started by its bare quoted name, and it is deleted last.
    const std::string expected = R"(
rem Encoding starts here...
"C:\Q\apps\mencoder\mencoder.exe" -sws 9 -ss 00:45:30 -endpos 00:00:10 -passlogfile "C:\Q\logs\divx2pass.log" -vf scale=320:240,harddup -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:turbo:vhq:vmax_b_frames=0 -nosound "D:\in\clip.avi" -o NUL: 2> "C:\Q\logs\video.log"
"C:\Q\apps\mencoder\mencoder.exe" -sws 9 -ss 00:45:30 -endpos 00:00:10 -passlogfile "C:\Q\logs\divx2pass.log" -vf scale=320:240,harddup -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768:vhq:vmax_b_frames=0 -nosound "D:\in\clip.avi" -o "E:\out\clip_tmp.avi" 2>> "C:\Q\logs\video.log"
"C:\Q\apps\mencoder\mencoder.exe"  "D:\in\clip.avi" -srate 44100 -oac mp3lame -lameopts vol=0:mode=0:cbr:br=112 -ovc frameno -of rawaudio -ss 00:45:30 -endpos 00:00:10 -o "E:\out\clip_tmp.mp3" 2> "C:\Q\logs\sound.log"
"C:\Q\apps\mencoder\mencoder.exe" "E:\out\clip_tmp.avi" -ovc copy -audiofile "E:\out\clip_tmp.mp3" -oac copy -o "C:\Q\logs\preview.avi"
del "E:\out\clip_tmp.mp3"
del "E:\out\clip_tmp.avi"
"C:\Q\logs\preview.avi"
del "C:\Q\logs\preview.avi"
)";
    EXPECT_EQ(Joined(lines), expected);
    // Without jumps there must be no labels either: a preview runs straight through to its last
    // line.
    EXPECT_TRUE(LinesWith(lines, "goto").empty());
    EXPECT_TRUE(LinesWith(lines, ":err").empty());
    EXPECT_TRUE(LinesWith(lines, ":next").empty());
}

TEST(BuildJobLines, PreviewWithAnEmptyOutputPath) {
    auto req = ExampleRequest();
    req.Mode = qm::JobMode::Preview;
    req.OutputPath = "";
    const auto lines = qm::BuildJobLines(ExampleContext(), req);
    // The last five lines are the join, two deletions, the start of the preview and its deletion,
    // so size - 5 is the join. With no output path the temporary names shrink to "_tmp.avi" and
    // "_tmp.mp3".
    EXPECT_EQ(
        lines.at(lines.size() - 5),
        R"("C:\Q\apps\mencoder\mencoder.exe" "_tmp.avi" -ovc copy -audiofile "_tmp.mp3" -oac copy -o "C:\Q\logs\preview.avi")");
}

TEST(BuildJobLines, StreamCopy) {
    auto ctx = ExampleContext();
    ctx.options.streamCopy = true;
    // From here to the crop, options are set that a copied stream can't use. The expected line
    // below holds none of them.
    ctx.options.changeFrameRate = true;
    ctx.options.frameRate = "25";
    ctx.options.generalOptions = "-noskip";
    ctx.options.sharpen = true;
    ctx.options.subtitles = true;
    ctx.options.subtitleFile = "D:\\in\\clip.srt";
    ctx.options.cropX = "8";
    auto req = ExampleRequest();
    auto video = LinesWith(qm::BuildJobLines(ctx, req), " -nosound");
    // The example asks for two passes, yet a copy is a single line, because there is no bitrate to
    // plan.
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(
        video[0],
        R"("C:\Q\apps\mencoder\mencoder.exe"  -ovc copy -nosound "D:\in\clip.avi" -o "E:\out\clip_tmp.avi" 2> "C:\Q\logs\video.log")");

    // A fragment is the exception: it picks a part of the source and does not touch the pictures,
    // so -ss and -endpos stay on a copied stream.
    req.Split = true;
    req.SplitStart = "00:10:00";
    req.SplitLength = "00:01:00";
    video = LinesWith(qm::BuildJobLines(ctx, req), " -nosound");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(
        video[0],
        R"("C:\Q\apps\mencoder\mencoder.exe"  -ss 00:10:00 -endpos 00:01:00 -ovc copy -nosound "D:\in\clip.avi" -o "E:\out\clip_tmp.avi" 2> "C:\Q\logs\video.log")");
}

TEST(BuildJobLines, FragmentCondition) {
    struct Case {
        bool split;
        const char* start;
        const char* length;
        const char* general;  // "" when no fragment options are expected
    };
    // The tick and a length that isn't empty make a fragment. An empty start does not prevent it
    // and leaves two blanks between "-ss" and "-endpos"; an empty length does.
    const Case cases[] = {
        {true, "00:01:00", "00:00:20", "-sws 9 -ss 00:01:00 -endpos 00:00:20 -passlogfile"},
        {true, "", "00:00:20", "-sws 9 -ss  -endpos 00:00:20 -passlogfile"},
        {true, "00:01:00", "", ""},
        {false, "00:01:00", "00:00:20", ""},
    };
    for (const Case& c : cases) {
        auto req = ExampleRequest();
        req.Split = c.split;
        req.SplitStart = c.start;
        req.SplitLength = c.length;
        const auto lines = qm::BuildJobLines(ExampleContext(), req);
        if (std::string(c.general).empty()) {
            EXPECT_TRUE(LinesWith(lines, "-ss").empty());
            EXPECT_TRUE(LinesWith(lines, "-endpos").empty());
        } else {
            // The general piece is on the two video passes and the times are also on the one sound
            // line, hence 2 and 1.
            EXPECT_EQ(LinesWith(lines, c.general).size(), 2u) << c.start << "/" << c.length;
            EXPECT_EQ(LinesWith(lines, std::string("rawaudio -ss ") + c.start + " -endpos " + c.length).size(), 1u);
        }
    }
}

TEST(BuildJobLines, GeneralAndFilterPieces) {
    auto ctx = ExampleContext();
    // A reference into ctx: the changes made through it further down also reach the later
    // BuildJobLines calls.
    auto& o = ctx.options;
    o.onePass = true;
    o.changeFrameRate = true;
    // The rate goes in as typed; a "0" is not taken for "no change" and gives "-ofps 0".
    o.frameRate = "0";
    o.generalOptions = "-noskip -mc 0";
    o.sharpen = true;
    o.cropX = "00";  // not exactly "0": a crop filter of the full size
    o.subtitles = true;
    o.subtitleFile = "D:\\in\\clip.srt";
    o.codePage = "cp1251";  // another than the first start's, as chosen
    // These three switches add fixed texts here, because the values behind them keep their
    // defaults: "-subpos 30", "-sub-bg-alpha 255" and "-sub-bg-color 255".
    o.subtitlePosition = true;
    o.subtitleBgAlpha = true;
    o.subtitleBgColor = true;
    auto video = LinesWith(qm::BuildJobLines(ctx, ExampleRequest()), " -nosound");
    ASSERT_EQ(video.size(), 1u);
    // The filter order matters: the crop works on source pixels, so it comes first; sharpening
    // follows, then the scale, and the typed filters close the chain.
    EXPECT_EQ(
        video[0],
        R"("C:\Q\apps\mencoder\mencoder.exe" -sws 9 -ofps 0 -noskip -mc 0 -subfont-text-scale 4 -subfont-blur 1 -subfont-outline 1 -unicode -subcp cp1251 -subpos 30 -sub-bg-alpha 255 -sub-bg-color 255 -vf crop=640:480,unsharp=l3x3:1:c3x3:1,scale=320:240,harddup -sub "D:\in\clip.srt" -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=768:vhq:vmax_b_frames=0 -nosound "D:\in\clip.avi" -o "E:\out\clip_tmp.avi" 2> "C:\Q\logs\video.log")");

    // A cut larger than the source gives a negative size; font.desc replaces the code page.
    ctx.geometry.CropCutX = 700;
    // The size after the cut is 640 - 700 = -60 by 480 - 16 = 464. The numbers in the geometry
    // give the size, and the texts set next decide whether there is a crop filter at all.
    ctx.geometry.CropCutY = 16;
    o.cropX = "700";
    o.cropY = "16";
    o.fontDesc = true;
    o.subtitlePosition = o.subtitleBgAlpha = o.subtitleBgColor = false;
    o.sharpen = false;
    // Empty filter options leave no comma behind: the chain ends with the scale.
    o.videoFilterOptions = "";
    video = LinesWith(qm::BuildJobLines(ctx, ExampleRequest()), " -nosound");
    EXPECT_NE(
        video[0].find(
            R"( -subfont-outline 1 -font "C:\Q\font.desc" -vf crop=-60:464,scale=320:240 -sub "D:\in\clip.srt" -ovc)"),
        std::string::npos)
        << video[0];

    // Subtitles ticked without a file add nothing.
    o.subtitleFile = "";
    video = LinesWith(qm::BuildJobLines(ctx, ExampleRequest()), " -nosound");
    // "-sub" is also the start of "-subfont" and "-subcp", so this one search proves that the font
    // options are gone too.
    EXPECT_EQ(video[0].find("-sub"), std::string::npos);
}

// The probe's frame: the picture is turned upright before anything else, and a crop computed on the
// shown size cuts the same part of the stored pixels.
TEST(BuildJobLines, SourceFrameFilters) {
    struct Case {
        const char* name;
        // Stored width and height, shown width and height, then the rotation in degrees.
        qm::SourceFrame frame;
        uint16_t srcW, srcH, cutX, cutY;  // the fields as read back
        qm::SourceKind source;
        const char* filters;
    };
    const qm::SourceFrame anamorphicWide{720, 576, 720, 405, 0};
    const qm::SourceFrame anamorphicNarrow{720, 576, 720, 540, 0};
    const qm::SourceFrame upright90{720, 1280, 720, 1280, 90};
    // In the first case 720 - 6 = 714 columns stay, and the rows are the full 576 stored ones, not
    // the 405 shown. In the second 540 - 132 = 408 shown rows stay, which are 408 * 576 / 540 =
    // 435.2 stored rows, written as 435. With a typed height of 400 the frame no longer matches,
    // so the cut is plain: 400 - 8 = 392.
    const Case cases[] = {
        {"16:9 shown 720x405, 6 columns cut", anamorphicWide, 720, 405, 6, 0, qm::SourceKind::File,
         " -vf crop=714:576,scale=480:272 "},
        {"4:3 shown 720x540, 132 lines cut", anamorphicNarrow, 720, 540, 0, 132, qm::SourceKind::File,
         " -vf crop=720:435,scale=480:272 "},
        // A size the user typed over the probe's is taken as stored pixels.
        {"typed size", anamorphicWide, 720, 400, 0, 8, qm::SourceKind::File, " -vf crop=720:392,scale=480:272 "},
        {"turned 90", upright90, 720, 1280, 0, 872, qm::SourceKind::File, " -vf rotate=1,crop=720:408,scale=480:272 "},
        {"turned 270",
         {720, 1280, 720, 1280, 270},
         720,
         1280,
         0,
         0,
         qm::SourceKind::File,
         " -vf rotate=2,scale=480:272 "},
        {"turned 180",
         {1280, 720, 1280, 720, 180},
         1280,
         720,
         10,
         0,
         qm::SourceKind::File,
         " -vf flip,mirror,crop=1270:720,scale=480:272 "},
        // A DVD title is not the probed file.
        {"dvd", upright90, 720, 1280, 0, 0, qm::SourceKind::Dvd, " -vf scale=480:272 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = ExampleContext();
        // Without "harddup" the chain ends at the scale, so the blank that closes each expected
        // text proves that nothing follows it.
        ctx.options.videoFilterOptions = "";
        ctx.options.source = c.source;
        // The cut is set twice, as the text of the field and as a number in the geometry below,
        // since the line builder looks at both.
        ctx.options.cropX = std::to_string(c.cutX);
        ctx.options.cropY = std::to_string(c.cutY);
        ctx.geometry = {c.srcW, c.srcH, 480, 272, c.cutX, c.cutY, c.frame};
        auto req = ExampleRequest();
        if (c.source == qm::SourceKind::Dvd) req.SourcePath = "-dvd-device \"D:\\\" dvd://1";
        const auto video = LinesWith(qm::BuildJobLines(ctx, req), " -nosound");
        ASSERT_EQ(video.size(), 2u);
        // Both passes must see the same picture, or the statistics of the first would not fit the
        // second.
        for (const std::string& line : video) EXPECT_NE(line.find(c.filters), std::string::npos) << line;
    }
}

// Interlaced pictures are deinterlaced before anything else touches them; a progressive source's lines
// stay as they were (the worked example above is one), and a copied stream has no filters at all.
TEST(BuildJobLines, DeinterlaceGoesFirstInTheChain) {
    struct Case {
        const char* mode;  // the Advanced window's choice
        bool interlaced;   // what the probe or the scan found
        int rotation;
        const char* filters;  // the video lines' filter piece, up to the scale
    };
    const Case cases[] = {
        {"auto", true, 0, " -vf yadif,scale=320:240,harddup "},
        {"auto", false, 0, " -vf scale=320:240,harddup "},
        {"always", false, 0, " -vf yadif,scale=320:240,harddup "},
        {"never", true, 0, " -vf scale=320:240,harddup "},
        // A text the list does not hold counts as the first start's "auto".
        {"", true, 0, " -vf yadif,scale=320:240,harddup "},
        {"auto", true, 90, " -vf yadif,rotate=1,scale=320:240,harddup "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.interlaced ? " interlaced" : " progressive"));
        auto ctx = ExampleContext();
        ctx.options.deinterlace = c.mode;
        ctx.options.sourceInterlaced = c.interlaced;
        // The shown size equals the stored size, so the rotation is the one thing in this frame
        // that can add a filter.
        ctx.geometry.frame = {640, 480, 640, 480, c.rotation};
        const auto lines = qm::BuildJobLines(ctx, ExampleRequest());
        const auto video = LinesWith(lines, " -nosound");
        ASSERT_EQ(video.size(), 2u);
        for (const std::string& line : video) EXPECT_NE(line.find(c.filters), std::string::npos) << line;
        // The sound line has no picture to filter.
        EXPECT_EQ(LinesWith(lines, "yadif").size(),
                  std::string(c.filters).find("yadif") != std::string::npos ? 2u : 0u);

        // The same context with the stream copied: even "always" must then leave no filter behind.
        ctx.options.streamCopy = true;
        EXPECT_TRUE(LinesWith(qm::BuildJobLines(ctx, ExampleRequest()), "yadif").empty());
    }
    // A DVD title carries its own finding: the scan's, not the last file's frame.
    auto ctx = ExampleContext();
    // The deinterlace choice is left at its default and the geometry at its empty frame, so the
    // filter can come from the sourceInterlaced flag alone.
    ctx.options.source = qm::SourceKind::Dvd;
    ctx.options.sourceInterlaced = true;
    auto req = ExampleRequest();
    req.SourcePath = "-dvd-device \"D:\\\" dvd://1";
    EXPECT_EQ(LinesWith(qm::BuildJobLines(ctx, req), " -vf yadif,scale=320:240,harddup ").size(), 2u);
}

TEST(BuildJobLines, DvdInputAndAudioStream) {
    const std::string dvd = "-dvd-device \"D:\\\" dvd://2 -chapter 1-4";
    struct Case {
        bool dvdMode;
        const char* stream;
        const char* aid;  // what follows the input piece on the audio line
    };
    // The id is what follows the first "aid: ", up to the end of the text, so a second "aid: " is
    // carried along. Without that marker the first four characters are dropped: "abcdefg" gives
    // "efg" and "abcd" gives nothing after "-aid ". Just the exact lower-case "default" means no
    // option, so "Default" becomes "ult". For a file the stream text is ignored.
    const Case cases[] = {
        {true, "default", ""},
        {true, "audio stream: 0 format: ac3 (5.1) language: en aid: 128", " -aid 128"},
        {true, "aid: 129 aid: 130", " -aid 129 aid: 130"},
        {true, "abcdefg", " -aid efg"},
        {true, "abcd", " -aid "},
        {true, "Default", " -aid ult"},
        {false, "audio stream: 0 format: ac3 (5.1) language: en aid: 128", ""},
    };
    for (const Case& c : cases) {
        auto ctx = ExampleContext();
        ctx.options.source = c.dvdMode ? qm::SourceKind::Dvd : qm::SourceKind::File;
        ctx.options.dvdAudioStream = c.stream;
        auto req = ExampleRequest();
        if (c.dvdMode) req.SourcePath = dvd;
        // A file path is put in quotes, while the DVD text goes in bare, as it brings its own
        // quotes.
        const std::string input = c.dvdMode ? " " + dvd : " \"D:\\in\\clip.avi\"";
        const auto lines = qm::BuildJobLines(ctx, req);
        for (const std::string& video : LinesWith(lines, " -nosound")) {
            EXPECT_NE(video.find(" -nosound" + input + " -o "), std::string::npos) << c.stream;
        }
        EXPECT_EQ(LinesWith(lines, " -aid ").size(), std::string(c.aid).empty() ? 0u : 1u) << c.stream;
        // The expected option sits directly between the input and "-srate", so an empty aid also
        // proves that nothing was slipped in there.
        EXPECT_EQ(LinesWith(lines, "\" " + input + c.aid + " -srate 44100").size(), 1u) << c.stream;
    }
}

TEST(BuildJobLines, CyrillicPiecesConvertedExactlyWhereListed) {
    // The same letters in both code pages: the Windows one in which the texts arrive, and the
    // console one in which the command lines of a batch file are read.
    const std::string kino = "\xCA\xE8\xED\xEE";     // cp1251
    const std::string kinoOem = "\x8A\xA8\xAD\xAE";  // cp866
    const std::string ya = "\xFF\xF0";               // small ya, small er
    const std::string yaOem = "\xEF\xE0";
    auto ctx = ExampleContext();
    ctx.AppDir = "C:\\" + kino + "\\";
    // A typed option that holds the same letters as the program folder, so one line shows both
    // treatments: the folder is converted, this text is not.
    ctx.options.generalOptions = "-info name=" + kino;
    ctx.options.subtitles = true;
    ctx.options.subtitleFile = "D:\\" + ya + "\\s.srt";
    ctx.options.fontDesc = true;
    auto req = ExampleRequest();
    req.SourcePath = "D:\\" + ya + "\\clip.avi";
    req.OutputPath = "E:\\" + kino + "\\clip.pmp";
    // The three folders as they must appear on the lines: program, source and output, each in the
    // console code page.
    const std::string A = "C:\\" + kinoOem + "\\";
    const std::string S = "D:\\" + yaOem + "\\";
    const std::string O = "E:\\" + kinoOem + "\\";
    const auto lines = qm::BuildJobLines(ctx, req);
    ASSERT_EQ(lines.size(), 18u);
    // The font path and the General text keep the Windows code; paths and tool pieces are converted.
    const std::string video = "\"" + A + "apps\\mencoder\\mencoder.exe\" -sws 9 -info name=" + kino +
                              " -passlogfile \"" + A +
                              "logs\\divx2pass.log\" -subfont-text-scale 4 -subfont-blur 1"
                              " -subfont-outline 1 -font \"C:\\" +
                              kino +
                              "\\font.desc\" -vf scale=320:240,harddup"
                              " -sub \"" +
                              S + "s.srt\"";
    EXPECT_EQ(Head(lines[2], video), video);
    // The head was compared above, so the rest starts right behind it; together the two checks
    // cover the entire first pass.
    EXPECT_EQ(lines[2].substr(video.size()),
              " -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:turbo:vhq:vmax_b_frames=0 -nosound \"" + S +
                  "clip.avi\" -o NUL: 2> \"" + A + "logs\\video.log\"");
    EXPECT_EQ(lines[4].substr(lines[4].find(" -ovc lavc")),
              " -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768:vhq:vmax_b_frames=0 -nosound \"" + S +
                  "clip.avi\" -o \"" + O + "clip_tmp.avi\" 2>> \"" + A + "logs\\video.log\"");
    EXPECT_EQ(lines[6], "\"" + A + "apps\\mencoder\\mencoder.exe\"  \"" + S +
                            "clip.avi\" -srate 44100 -oac mp3lame -lameopts vol=0:mode=0:cbr:br=112 -ovc frameno"
                            " -of rawaudio -o \"" +
                            O + "clip_tmp.mp3\" 2> \"" + A + "logs\\sound.log\"");
    EXPECT_EQ(lines[8], "\"" + A + "apps\\pmp_muxer\\pmp_muxer.exe\" -v \"" + O + "clip_tmp.avi\" -a \"" + O +
                            "clip_tmp.mp3\" -o \"" + O + "clip.pmp\"");
    EXPECT_EQ(lines[10], "del \"" + O + "clip_tmp.mp3\"");
    EXPECT_EQ(lines[11], "del \"" + O + "clip_tmp.avi\"");
    EXPECT_EQ(lines[12], "del \"" + O + "clip.pmp.log\"");

    // BeSweet: its input piece is the already converted input, not converted twice.
    ctx.options.audioEncoder = qm::AudioEncoder::BeSweet;
    EXPECT_EQ(qm::BuildJobLines(ctx, req)[6], "\"" + A + "apps\\BeSweet\\BeSweet.exe\"  -core( -input  \"" + S +
                                                  "clip.avi\" -output \"" + O + "clip_tmp.mp3\" -logfile \"" + A +
                                                  "logs\\sound.log\" ) -azid( -c normal --maximise -L -3db )"
                                                  " -ota( -d 0 -g 0db ) -lame( -b 112 --resample 44.1 )");

    // Preview tail.
    req.Mode = qm::JobMode::Preview;
    const auto preview = qm::BuildJobLines(ctx, req);
    // The last five lines of a preview: the join, two deletions, the start and the final deletion.
    const std::vector<std::string> tail(preview.end() - 5, preview.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"\"" + A + "apps\\mencoder\\mencoder.exe\" \"" + O +
                                                  "clip_tmp.avi\" -ovc copy -audiofile \"" + O +
                                                  "clip_tmp.mp3\" -oac copy -o \"" + A + "logs\\preview.avi\"",
                                              "del \"" + O + "clip_tmp.mp3\"", "del \"" + O + "clip_tmp.avi\"",
                                              "\"" + A + "logs\\preview.avi\"", "del \"" + A + "logs\\preview.avi\""}));

    // A DVD folder with Russian letters keeps the Windows code on every line.
    ctx.options.source = qm::SourceKind::Dvd;
    // Back to a queue job. BeSweet is still chosen, but a DVD title takes mencoder for the sound,
    // so the loop below sees the sound line as well as both passes.
    req.Mode = qm::JobMode::Queue;
    req.SourcePath = "-dvd-device \"D:\\" + kino + "\" dvd://1 -chapter 1-1";
    for (const std::string& line : LinesWith(qm::BuildJobLines(ctx, req), "mencoder.exe")) {
        // The source text is looked for byte by byte as given. The program folder on these lines
        // is still converted, which is why they are searched by the tool's name and not by its
        // path.
        EXPECT_NE(line.find(" " + req.SourcePath), std::string::npos);
    }
}

TEST(BuildJobLines, ProgramFolderWithBlanks) {
    auto ctx = ExampleContext();
    ctx.AppDir = "C:\\Program Files\\Q tools\\";
    const auto lines = qm::BuildJobLines(ctx, ExampleRequest());
    // The head breaks off inside the second path. That is enough to show that the tool path and
    // the log path are each quoted in full, which keeps the blanks from splitting them.
    const std::string head = R"("C:\Program Files\Q tools\apps\mencoder\mencoder.exe" -sws 9 -passlogfile "C:\P)";
    EXPECT_EQ(Head(lines[2], head), head);
    EXPECT_NE(lines[2].find(R"( -o NUL: 2> "C:\Program Files\Q tools\logs\video.log")"), std::string::npos);
    const std::string muxer = R"("C:\Program Files\Q tools\apps\pmp_muxer\pmp_muxer.exe" -v "E:)";
    EXPECT_EQ(Head(lines[8], muxer), muxer);
}

TEST(BuildJobLines, PosixForm) {
    auto ctx = ExampleContext();
    ctx.AppDir = "/opt/q/";
    // The conventions change the separators and switch off the code page conversion. The commands
    // themselves, NUL: and %ERRORLEVEL% included, stay the same as in the Windows form.
    ctx.conv = qm::BatchConventions::Posix();
    ctx.options.generalOptions = "-info name=\xCA\xE8\xED\xEE";
    auto req = ExampleRequest();
    req.SourcePath = "/media/\xCA\xE8\xED\xEE/clip.avi";
    req.OutputPath = "/home/u/out/clip.pmp";
    // The text is cut up around the letters because a raw string does not read \x escapes;
    // neighbouring literals are joined by the language.
    const std::string expected =
        "\n"
        "rem Encoding starts here...\n"
        R"("/opt/q/apps/mencoder/mencoder.exe" -sws 9 -info name=)"
        "\xCA\xE8\xED\xEE"
        R"( -passlogfile "/opt/q/logs/divx2pass.log" -vf scale=320:240,harddup -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:turbo:vhq:vmax_b_frames=0 -nosound "/media/)"
        "\xCA\xE8\xED\xEE"
        R"(/clip.avi" -o NUL: 2> "/opt/q/logs/video.log")"
        "\n"
        "if NOT %ERRORLEVEL% == 0 goto err\n"
        R"("/opt/q/apps/mencoder/mencoder.exe" -sws 9 -info name=)"
        "\xCA\xE8\xED\xEE"
        R"( -passlogfile "/opt/q/logs/divx2pass.log" -vf scale=320:240,harddup -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768:vhq:vmax_b_frames=0 -nosound "/media/)"
        "\xCA\xE8\xED\xEE"
        R"(/clip.avi" -o "/home/u/out/clip_tmp.avi" 2>> "/opt/q/logs/video.log")"
        "\n"
        "if NOT %ERRORLEVEL% == 0 goto err\n"
        R"("/opt/q/apps/mencoder/mencoder.exe"  "/media/)"
        "\xCA\xE8\xED\xEE"
        R"(/clip.avi" -srate 44100 -oac mp3lame -lameopts vol=0:mode=0:cbr:br=112 -ovc frameno -of rawaudio -o "/home/u/out/clip_tmp.mp3" 2> "/opt/q/logs/sound.log")"
        "\n"
        "if NOT %ERRORLEVEL% == 0 goto err\n"
        R"("/opt/q/apps/pmp_muxer/pmp_muxer.exe" -v "/home/u/out/clip_tmp.avi" -a "/home/u/out/clip_tmp.mp3" -o "/home/u/out/clip.pmp")"
        "\n"
        "if NOT %ERRORLEVEL% == 0 goto err\n"
        "del \"/home/u/out/clip_tmp.mp3\"\n"
        "del \"/home/u/out/clip_tmp.avi\"\n"
        "del \"/home/u/out/clip.pmp.log\"\n"
        "echo All done\n"
        "goto next\n"
        ":err\n"
        "echo Something went wrong during encoding...\n"
        ":next\n";
    EXPECT_EQ(Joined(qm::BuildJobLines(ctx, req)), expected);

    // A POSIX file name may hold a backslash or a colon: only "/" ends the folder part.
    req.OutputPath = "/home/u/a:b\\c.pmp";
    // Of the three "del" lines the last is the muxer's log, whose name is the output path plus
    // ".log". The colon and the backslash stay inside the file name.
    EXPECT_EQ(LinesWith(qm::BuildJobLines(ctx, req), "del ")[2], "del \"/home/u/a:b\\c.pmp.log\"");
}

TEST(BuildJobLines, PercentInPathsIsDoubled) {
    auto ctx = ExampleContext();
    // In a batch file "%%" stands for one percent sign, while a single one may start a variable.
    // The folder "50%" must therefore be written as "50%%".
    ctx.AppDir = "C:\\50%\\";
    ctx.options.generalOptions = "-info name=100%";  // typed options go in as typed
    ctx.options.subtitles = true;
    // Without the doubling this would read as the TEMP variable and name another folder at run
    // time.
    ctx.options.subtitleFile = "D:\\%TEMP%\\s.srt";
    auto req = ExampleRequest();
    req.SourcePath = "D:\\100%\\clip.avi";
    req.OutputPath = "E:\\%out%\\clip.pmp";
    const auto lines = qm::BuildJobLines(ctx, req);
    const std::string head = R"("C:\50%%\apps\mencoder\mencoder.exe" -sws 9 -info)";
    EXPECT_EQ(Head(lines[2], head), head);
    EXPECT_NE(lines[2].find(" -info name=100% "), std::string::npos);
    EXPECT_NE(lines[2].find(R"( -sub "D:\%%TEMP%%\s.srt")"), std::string::npos);
    EXPECT_NE(lines[2].find(R"( -nosound "D:\100%%\clip.avi" -o NUL: 2> "C:\50%%\logs\video.log")"), std::string::npos);
    EXPECT_EQ(
        lines[8],
        R"("C:\50%%\apps\pmp_muxer\pmp_muxer.exe" -v "E:\%%out%%\clip_tmp.avi" -a "E:\%%out%%\clip_tmp.mp3" -o "E:\%%out%%\clip.pmp")");
    // The deletion needs the same escaping as the muxer line, or it would look for a different
    // file than the one written.
    EXPECT_EQ(lines[12], R"(del "E:\%%out%%\clip.pmp.log")");
    // The doubling is done per character and does not look for pairs that exist already: two signs
    // become four. So a path must go through it once.
    EXPECT_EQ(qm::EscapeBatchPath("%%"), "%%%%");
    EXPECT_EQ(qm::EscapeBatchPath("plain"), "plain");

    // A DVD folder inside the DVD source text: escaped as in the scan line, otherwise left as selected.
    ctx.options.source = qm::SourceKind::Dvd;
    ctx.options.dvdAudioStream = "aid: 128";
    // The folder here looks like the variable that the error checks use. Escaped, it stays a
    // folder name.
    req.SourcePath = "-dvd-device \"C:\\rip%ERRORLEVEL%\\\" dvd://1 -chapter 1-2";
    const auto dvdLines = qm::BuildJobLines(ctx, req);
    const std::string dvdInput = R"( -dvd-device "C:\rip%%ERRORLEVEL%%\" dvd://1 -chapter 1-2)";
    EXPECT_NE(dvdLines[2].find(" -nosound" + dvdInput + " -o NUL:"), std::string::npos) << dvdLines[2];
    EXPECT_EQ(LinesWith(dvdLines, "\" " + dvdInput + " -aid 128 -srate 44100").size(), 1u);
}

// A path that ends in backslashes keeps them and its closing quote under the rule programs read their
// arguments with: the run before the closing quote is doubled, nothing else changes.
TEST(BuildJobLines, BackslashesBeforeAClosingQuoteAreDoubled) {
    auto ctx = ExampleContext();
    ctx.options.onePass = true;
    ctx.options.subtitles = true;
    // A backslash before a quote would make the quote part of the argument. Doubling the run at
    // the end turns these two into four, and the quote closes the path.
    ctx.options.subtitleFile = "D:\\subs\\\\";  // two backslashes at the end
    ctx.options.codePage = "cp1251";
    auto req = ExampleRequest();
    req.SourcePath = "D:\\in\\clip\\";
    // The path ends in a separator, so the name part is empty and the temporary files are called
    // "_tmp.avi" and "_tmp.mp3". Just the muxer's output has a backslash before its closing quote
    // and needs the doubling.
    req.OutputPath = "E:\\out\\my out\\";
    const auto lines = qm::BuildJobLines(ctx, req);
    EXPECT_EQ(
        lines[2],
        R"("C:\Q\apps\mencoder\mencoder.exe" -sws 9 -subfont-text-scale 4 -subfont-blur 1 -subfont-outline 1 -unicode -subcp cp1251 -vf scale=320:240,harddup -sub "D:\subs\\\\" -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=768:vhq:vmax_b_frames=0 -nosound "D:\in\clip\\" -o "E:\out\my out\_tmp.avi" 2> "C:\Q\logs\video.log")");
    EXPECT_EQ(
        lines[4],
        R"("C:\Q\apps\mencoder\mencoder.exe"  "D:\in\clip\\" -srate 44100 -oac mp3lame -lameopts vol=0:mode=0:cbr:br=112 -ovc frameno -of rawaudio -o "E:\out\my out\_tmp.mp3" 2> "C:\Q\logs\sound.log")");
    EXPECT_EQ(
        lines[6],
        R"("C:\Q\apps\pmp_muxer\pmp_muxer.exe" -v "E:\out\my out\_tmp.avi" -a "E:\out\my out\_tmp.mp3" -o "E:\out\my out\\")");

    ctx.options.audioEncoder = qm::AudioEncoder::BeSweet;
    EXPECT_EQ(Head(qm::BuildJobLines(ctx, req)[4],
                   R"("C:\Q\apps\BeSweet\BeSweet.exe"  -core( -input  "D:\in\clip\\" -output )"),
              R"("C:\Q\apps\BeSweet\BeSweet.exe"  -core( -input  "D:\in\clip\\" -output )");

    EXPECT_EQ(qm::QuoteBatchPath(""), "\"\"");
    // A backslash in the middle stays single, since no quote follows it. In the check below, the
    // run of two is the whole path and becomes four.
    EXPECT_EQ(qm::QuoteBatchPath("a\\b"), "\"a\\b\"");
    EXPECT_EQ(qm::QuoteBatchPath("\\\\"), "\"\\\\\\\\\"");
}

// Batch files on disk: a temporary program folder with a logs folder, in the POSIX form.
class JobFile : public qmtest::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The folder has to exist first: CreateBatchFile makes the file but not the folder above
        // it, as MissingBatchFileIsNotCreated shows.
        fs::create_directories(dir_ / "logs");
        ctx = ExampleContext();
        ctx.conv = qm::BatchConventions::Posix();
        // AppDir must end in a separator, because the folder and file names are appended to it
        // directly.
        ctx.AppDir = dir_.string() + "/";
        req = ExampleRequest();
        req.SourcePath = "/in/clip.avi";
        req.OutputPath = "/out/clip.pmp";
    }

    std::string Read(const std::string& path) const { return qmtest::GetFile(path); }
    // Worked out from ctx at each call and not stored, so a test that changes the context gets the
    // path that fits it.
    std::string Queue() const { return qm::BatchFileFor(ctx, qm::JobMode::Queue); }

    // GoogleTest builds a new fixture object for each test, so changes to these two do not leak
    // into the next one.
    qm::JobContext ctx;
    qm::JobRequest req;
};

TEST_F(JobFile, BatchFilesByMode) {
    EXPECT_EQ(qm::BatchFileFor(ctx, qm::JobMode::Queue), ctx.AppDir + "logs/encode.bat");
    EXPECT_EQ(qm::BatchFileFor(ctx, qm::JobMode::Preview), ctx.AppDir + "logs/preview.bat");
    // This part touches no disk: the path follows from the context alone, with the Windows
    // separators.
    auto win = ExampleContext();
    EXPECT_EQ(qm::BatchFileFor(win, qm::JobMode::Queue), "C:\\Q\\logs\\encode.bat");
    EXPECT_EQ(qm::BatchFileFor(win, qm::JobMode::Preview), "C:\\Q\\logs\\preview.bat");
}

TEST_F(JobFile, AppendsTheBlockWithCrLfLineEnds) {
    // An empty text means success; otherwise the text says what went wrong. ASSERT, because the
    // appending below needs the file.
    ASSERT_EQ(qm::CreateBatchFile(Queue()), "");
    EXPECT_EQ(Read(Queue()), "@echo off\r\n");
    const auto result = qm::WriteJobCommands(ctx, req);
    EXPECT_EQ(result.status, qm::WriteStatus::Ok);
    EXPECT_EQ(result.message, "");
    std::string expected = "@echo off\r\n";
    // The file must be the built lines plus CR LF, so the text tested in memory above is also what
    // is run.
    for (const std::string& line : qm::BuildJobLines(ctx, req)) expected += line + "\r\n";
    EXPECT_EQ(Read(Queue()), expected);
    // Checked once against literal bytes too, so that the loop above cannot agree with a builder
    // that returns nothing.
    const std::string start = "@echo off\r\n\r\nrem Encoding starts here...\r\n\"";
    EXPECT_EQ(Head(Read(Queue()), start), start);

    ASSERT_EQ(qm::AppendBatchLine(Queue(), qm::kQueuePause), "");
    // The pause goes after the last job and leaves the block before it unchanged.
    EXPECT_EQ(Read(Queue()), expected + "pause\r\n");

    // Creating again starts a new file.
    ASSERT_EQ(qm::CreateBatchFile(Queue()), "");
    EXPECT_EQ(Read(Queue()), "@echo off\r\n");
}

TEST_F(JobFile, PreviewGoesToItsOwnFile) {
    const std::string preview = qm::BatchFileFor(ctx, qm::JobMode::Preview);
    ASSERT_EQ(qm::CreateBatchFile(preview), "");
    req.Mode = qm::JobMode::Preview;
    EXPECT_EQ(qm::WriteJobCommands(ctx, req).status, qm::WriteStatus::Ok);
    // The queue may hold jobs already, so a preview must not create or touch its file.
    EXPECT_FALSE(fs::exists(Queue()));
    const std::string text = Read(preview);
    const std::string tail =
        "\r\n\"" + ctx.AppDir + "logs/preview.avi\"\r\ndel \"" + ctx.AppDir + "logs/preview.avi\"\r\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(JobFile, MissingBatchFileIsNotCreated) {
    // SetUp made the folder but no batch file. Appending does not create one, because a file
    // started this way would lack its "@echo off" line.
    const auto result = qm::WriteJobCommands(ctx, req);
    EXPECT_EQ(result.status, qm::WriteStatus::OpenFailed);
    EXPECT_EQ(result.message, "Error in Opening BatFile");
    EXPECT_FALSE(fs::exists(Queue()));

    EXPECT_NE(qm::AppendBatchLine(Queue(), "pause"), "");
    EXPECT_FALSE(fs::exists(Queue()));
    // Here the folder itself is missing, so even the call that may create a file has to report an
    // error.
    EXPECT_NE(qm::CreateBatchFile(ctx.AppDir + "no-such-folder/encode.bat"), "");
}

TEST_F(JobFile, UnknownCodecTextIsRefusedAndNothingIsWritten) {
    ASSERT_EQ(qm::CreateBatchFile(Queue()), "");
    // The file is kept as read from disk, so the last check catches a partial append as well as a
    // rewrite.
    const std::string before = Read(Queue());
    ctx.options.codec = "mpeg2";
    const qm::WriteResult result = qm::WriteJobCommands(ctx, req);
    EXPECT_EQ(result.status, qm::WriteStatus::UnknownCodec);
    EXPECT_EQ(result.message, "The codec \"mpeg2\" is not one of DivX, XviD and x264 (AVC).");
    EXPECT_EQ(Read(Queue()), before);
}

TEST_F(JobFile, UnsafePathsAreRefusedAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(qm::JobContext&, qm::JobRequest&)> set;
        // May be empty: then just the refusal and the general wording are checked. The program
        // folder case uses this, as its path lies in the temporary folder.
        std::string named;  // the text the message names
    };
    const Case cases[] = {
        {"source with a quote", [](auto&, auto& r) { r.SourcePath = "/in/a\" & del x.avi"; }, "/in/a\" & del x.avi"},
        {"source with LF", [](auto&, auto& r) { r.SourcePath = "/in/a\nb.avi"; }, "/in/a\nb.avi"},
        {"output with CR", [](auto&, auto& r) { r.OutputPath = "/out/a\rb.pmp"; }, "/out/a\rb.pmp"},
        {"output with a quote", [](auto&, auto& r) { r.OutputPath = "/out/\"x.pmp"; }, "/out/\"x.pmp"},
        {"subtitle with a quote",
         [](auto& c, auto&) {
             // The tick is needed, since the path of a subtitle file that is not used is not
             // checked.
             c.options.subtitles = true;
             c.options.subtitleFile = "/in/s\".srt";
         },
         "/in/s\".srt"},
        {"program folder with a quote", [](auto& c, auto&) { c.AppDir += "q\"/"; }, ""},
        {"General with a line break", [](auto& c, auto&) { c.options.generalOptions = "-noskip\r\ndel x"; },
         "-noskip\r\ndel x"},
        {"VF with LF", [](auto& c, auto&) { c.options.videoFilterOptions = "harddup\necho"; }, "harddup\necho"},
        {"DVD text with LF",
         [](auto& c, auto& r) {
             // This text has no quoted folder to name, so the message has to show the source text
             // itself.
             c.options.source = qm::SourceKind::Dvd;
             r.SourcePath = "dvd://1\nshutdown -s";
         },
         "dvd://1\nshutdown -s"},
        // The DVD window's text for a folder named with a quote: its extra options would reach every
        // encoder line of the job.
        {"DVD folder with a quote",
         [](auto& c, auto& r) {
             c.options.source = qm::SourceKind::Dvd;
             // The folder is taken from the first quote to the last one, not to the next: the
             // named text runs from "/media/x" through "avi" with the inner quotes in it. Cut at
             // the second quote, it would look like a plain folder followed by ordinary options.
             r.SourcePath = "-dvd-device \"/media/x\" -o \"/tmp/INJECTED.avi\" -of \"avi\" dvd://1 -chapter 1-1";
         },
         "/media/x\" -o \"/tmp/INJECTED.avi\" -of \"avi"},
        {"DVD text with an unpaired quote",
         [](auto& c, auto& r) {
             c.options.source = qm::SourceKind::Dvd;
             // With a single quote there is no closing one to find, so the text is refused as
             // well, and the message shows it from the quote on.
             r.SourcePath = "-dvd-device \"/media/dvd dvd://1 -chapter 1-1";
         },
         "\"/media/dvd dvd://1"},
        {"DVD folder with CR",
         [](auto& c, auto& r) {
             c.options.source = qm::SourceKind::Dvd;
             r.SourcePath = "-dvd-device \"/media/a\rb\" dvd://1 -chapter 1-1";
         },
         "/media/a\rb"},
        {"fragment length with LF",
         [](auto&, auto& r) {
             // Without the tick the length would go on no line and its line break would do no
             // harm.
             r.Split = true;
             r.SplitLength = "00:00:10\n";
         },
         "00:00:10\n"},
    };
    for (const Case& c : cases) {
        // The file is started anew for each case, so the check at the end of the loop sees this
        // case alone.
        ASSERT_EQ(qm::CreateBatchFile(Queue()), "");
        // Copies, because a case may change either one and the next case must start from the
        // untouched pair.
        auto cx = ctx;
        auto rq = req;
        c.set(cx, rq);
        const auto result = qm::WriteJobCommands(cx, rq);
        EXPECT_EQ(result.status, qm::WriteStatus::UnsafePath) << c.what;
        EXPECT_NE(result.message.find("cannot be written to a batch file"), std::string::npos) << c.what;
        if (!c.named.empty()) {
            EXPECT_NE(result.message.find(c.named), std::string::npos) << c.what;
        }
        // The refusal has to come before the first line is appended: the file still holds nothing
        // but its opening line.
        EXPECT_EQ(Read(Queue()), "@echo off\r\n") << c.what;
    }
    // One message compared in full. The path stands in it as given, without the quoting or
    // doubling used on the command lines.
    EXPECT_EQ(qm::WriteJobCommands(ctx,
                                   [&] {
                                       auto r = req;
                                       r.SourcePath = "/in/\"q\".avi";
                                       return r;
                                   }())
                  .message,
              "The path /in/\"q\".avi cannot be written to a batch file: it contains a double quote or a line break.");
}

TEST_F(JobFile, QuotesThatNeverReachAQuotedPathAreAccepted) {
    ASSERT_EQ(qm::CreateBatchFile(Queue()), "");
    // The DVD source text brings its own quotes.
    auto dvd = ctx;
    // One pair of quotes around the folder is the normal form and passes, in contrast to the DVD
    // cases of the test above.
    dvd.options.source = qm::SourceKind::Dvd;
    auto r = req;
    r.SourcePath = "-dvd-device \"/media/dvd\" dvd://1 -chapter 1-2";
    EXPECT_EQ(qm::WriteJobCommands(dvd, r).status, qm::WriteStatus::Ok);
    // A subtitle path that is not used: subtitles off, or a stream copy.
    auto subs = ctx;
    // The file name is refused only if it would be written, so a left-over text in the field does
    // not block a job that has no use for it.
    subs.options.subtitleFile = "/in/s\".srt";
    EXPECT_EQ(qm::WriteJobCommands(subs, req).status, qm::WriteStatus::Ok);
    subs.options.subtitles = true;
    subs.options.streamCopy = true;
    EXPECT_EQ(qm::WriteJobCommands(subs, req).status, qm::WriteStatus::Ok);
    // A line break in a text that no line uses.
    auto unused = ctx;
    unused.options.audioEncoderOptions = "a\nb";
    // The encoder options belong to the mencoder sound line. With BeSweet that line is not built,
    // so the line break has nowhere to go.
    unused.options.audioEncoder = qm::AudioEncoder::BeSweet;
    EXPECT_EQ(qm::WriteJobCommands(unused, req).status, qm::WriteStatus::Ok);
    EXPECT_TRUE(qm::IsUnsafeBatchPath("a\"b"));
    EXPECT_TRUE(qm::IsUnsafeBatchPath("a\rb"));
    EXPECT_TRUE(qm::IsUnsafeBatchPath("a\nb"));
    // Blanks and "&" are harmless inside quotes and "%" is doubled, so a quote and the two
    // line-end characters are what remains to be refused.
    EXPECT_FALSE(qm::IsUnsafeBatchPath("C:\\Program Files\\100% & more\\"));
}

// On a full disk a job goes in whole or not at all: the first bytes of the block would still fit in
// the file's last page, but the file goes back to its size before the job, so the next job does not
// glue onto a cut line.
TEST_F(JobFile, FullDiskAppendsNoPartOfAJob) {
    // Declared before the files are made: the small file system covers the logs folder, so
    // whatever is written there afterwards lands on it.
    qmtest::TestMount tmpfs;
    qmtest::TestMount::SmallTmpfs(tmpfs, (dir_ / "logs").string(), 64 * 1024);
    // Mounting needs rights that a test run may not have; the test is then skipped with the reason
    // and does not fail.
    if (!tmpfs.why.empty()) GTEST_SKIP() << tmpfs.why;
    // The sizes add up to 40 bytes less than a page: 11 for the "@echo off" line, 6 for "rem ", CR
    // and LF, and 4096 - 11 - 6 - 40 = 4039 letters, in all 4056. So 40 bytes can still be written
    // after the disk is full.
    const std::string before = "@echo off\r\nrem " + std::string(4096 - 11 - 6 - 40, 'x') + "\r\n";
    qmtest::PutFile(Queue(), before);
    // Filling comes after the batch file is in place, since the file itself needs its page.
    ASSERT_TRUE(qmtest::FillUp((dir_ / "logs").string()));

    const auto failed = qm::WriteJobCommands(ctx, req);
    EXPECT_EQ(failed.status, qm::WriteStatus::WriteFailed);
    EXPECT_EQ(failed.message, "No space left on device");
    EXPECT_EQ(Read(Queue()), before);
    // Starting a new queue on the full disk fails too, and the old queue stays.
    EXPECT_EQ(qm::CreateBatchFile(Queue()), "No space left on device");
    EXPECT_EQ(Read(Queue()), before);

    // Makes room again. The same job then has to go in after the old text, with no remains of the
    // failed try in between.
    fs::remove(dir_ / "logs" / ".filler");
    ASSERT_EQ(qm::WriteJobCommands(ctx, req).status, qm::WriteStatus::Ok);
    std::string expected = before;
    for (const std::string& line : qm::BuildJobLines(ctx, req)) expected += line + "\r\n";
    EXPECT_EQ(Read(Queue()), expected);
}

#ifdef __linux__
TEST_F(JobFile, WriteErrorIsReportedWithTheSystemsText) {
    // Opening /dev/full works and writing to it fails with "no space", so this reaches WriteFailed
    // and not OpenFailed. The link also stands in for the existing file that appending asks for.
    fs::create_symlink("/dev/full", Queue());
    const auto result = qm::WriteJobCommands(ctx, req);
    EXPECT_EQ(result.status, qm::WriteStatus::WriteFailed);
    EXPECT_EQ(result.message, "No space left on device");
    EXPECT_EQ(qm::AppendBatchLine(Queue(), "pause"), "No space left on device");
    EXPECT_EQ(qm::CreateBatchFile(Queue()), "No space left on device");
}
#endif

// An installed copy in a folder the user cannot write keeps its work files in the user's folder: every
// work-file path of a job names that folder, the tools are still called from AppDir.
TEST(JobLogsFolder, WorkFilesGoToTheLogsFolderGiven) {
    qm::JobContext beside = ExampleContext();
    // The subtitles and the font file add another path below AppDir that must not move along with
    // the logs folder.
    beside.options.subtitles = true;
    beside.options.subtitleFile = "D:\\in\\clip.srt";
    beside.options.fontDesc = true;
    qm::JobContext elsewhere = beside;
    // The percent sign makes the expected text differ from the plain folder: the lines need
    // "a%%b". The closing separator is part of the value, as with AppDir.
    elsewhere.LogsDir = "U:\\users\\a%b\\logs\\";
    for (const qm::JobMode mode : {qm::JobMode::Queue, qm::JobMode::Preview}) {
        qm::JobRequest req = ExampleRequest();
        req.Mode = mode;
        const std::string expected = [&] {
            std::string text = Joined(qm::BuildJobLines(beside, req));
            // Builds the expected text from the default one by replacing the 10 characters of the
            // old folder wherever they occur. The loop ends because the new text does not contain
            // the old.
            for (size_t at; (at = text.find("C:\\Q\\logs\\")) != std::string::npos;)
                text.replace(at, 10, "U:\\users\\a%%b\\logs\\");
            return text;
        }();
        EXPECT_EQ(Joined(qm::BuildJobLines(elsewhere, req)), expected) << "mode " << static_cast<int>(mode);
        // This and the next check make sure that the comparison had something to prove: the tools
        // and the font file are still named below the program folder.
        EXPECT_NE(expected.find("C:\\Q\\apps\\"), std::string::npos);
        EXPECT_NE(expected.find("C:\\Q\\font.desc"), std::string::npos);
        // The folder beside the program, named explicitly, gives the same bytes as the default.
        qm::JobContext explicitBeside = beside;
        // An empty LogsDir means the logs folder below AppDir, so writing that folder out must
        // change nothing.
        explicitBeside.LogsDir = "C:\\Q\\logs\\";
        EXPECT_EQ(Joined(qm::BuildJobLines(explicitBeside, req)), Joined(qm::BuildJobLines(beside, req)));
    }
    // This path is for opening the file and not for a line in it, so the percent sign stays
    // single.
    EXPECT_EQ(qm::BatchFileFor(elsewhere, qm::JobMode::Queue), "U:\\users\\a%b\\logs\\encode.bat");
    EXPECT_EQ(qm::BatchFileFor(elsewhere, qm::JobMode::Preview), "U:\\users\\a%b\\logs\\preview.bat");
    // A logs folder that would break out of its quotes is refused like any other path.
    elsewhere.LogsDir = "U:\\a\"b\\";
    // No batch file exists for this context, so the status also shows that the paths are checked
    // before the file is opened.
    EXPECT_EQ(qm::WriteJobCommands(elsewhere, ExampleRequest()).status, qm::WriteStatus::UnsafePath);
}

}  // namespace
