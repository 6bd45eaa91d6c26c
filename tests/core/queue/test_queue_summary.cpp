/*
 * Checks the one-line summary shown for a queued job, reached by two routes. QueueSummaryLine
 * builds it from a source path and the options, and the first tests compare that with literal
 * text. The last test writes a block with BuildJobLines, splits it with SplitQueueJobs and expects
 * QueueSummaryOfBlock to give the same line from the batch text alone. A change to the wording
 * therefore has to be made in both routes.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/batch/conventions.h"
#include "core/job/job_options.h"
#include "core/job/job_writer.h"
#include "core/queue/queue_jobs.h"
#include "core/queue/queue_summary.h"

namespace {

const qm::BatchConventions kWin = qm::BatchConventions::Windows();

// The windows' design state: mencoder audio at a constant bitrate (a first start selects BeSweet).
qm::JobOptions WindowDefaults() {
    qm::JobOptions o;
    o.audioEncoder = qm::AudioEncoder::Mencoder;
    o.abr = false;
    o.hybridGain = false;
    return o;
}

// The mark before the audio bitrate follows abr: false gives "cbr:112" and the default gives
// "vbr:112". The video part has its own mark, taken from the rate mode.
TEST(QueueSummaryLine, WindowDefaultsAndFirstStartValues) {
    EXPECT_EQ(qm::QueueSummaryLine("D:\\in\\clip.avi", WindowDefaults(), kWin),
              "clip.avi: video (DivX) - cbr:768; audio (Mencoder) - cbr:112");

    // The options' own defaults are those of a first start.
    EXPECT_EQ(qm::QueueSummaryLine("D:\\in\\clip.avi", qm::JobOptions{}, kWin),
              "clip.avi: video (DivX) - cbr:768; audio (BeSweet) - vbr:112");
}

TEST(QueueSummaryLine, ConstantQualityStillShowsTheBitrateBox) {
    qm::JobOptions o = WindowDefaults();
    // Constant quality turns the video mark from "cbr" to "vbr", but the number is still the
    // bitrate text, here 520.
    o.rateMode = qm::RateMode::ConstantQuality;
    o.codec = "x264 (AVC)";
    o.bitrate = "520";
    // "C:clip.mkv" has no backslash; the colon alone ends the part that is cut off.
    EXPECT_EQ(qm::QueueSummaryLine("C:clip.mkv", o, kWin),
              "clip.mkv: video (x264 (AVC)) - vbr:520; audio (Mencoder) - cbr:112");
}

TEST(QueueSummaryLine, SubsOnlyWithAFile) {
    qm::JobOptions o = WindowDefaults();
    // The switch without a file adds nothing, and further down a file with the switch off adds
    // nothing either; "; subs" needs both.
    o.subtitles = true;
    EXPECT_EQ(qm::QueueSummaryLine("clip.avi", o, kWin),
              "clip.avi: video (DivX) - cbr:768; audio (Mencoder) - cbr:112");
    o.subtitleFile = "D:\\in\\clip.srt";
    EXPECT_EQ(qm::QueueSummaryLine("clip.avi", o, kWin),
              "clip.avi: video (DivX) - cbr:768; audio (Mencoder) - cbr:112; subs");
    o.subtitles = false;
    EXPECT_EQ(qm::QueueSummaryLine("clip.avi", o, kWin),
              "clip.avi: video (DivX) - cbr:768; audio (Mencoder) - cbr:112");
}

// The chosen track counts from 1, as the track list shows it; a DVD title's stream is not told here.
TEST(QueueSummaryLine, NamesTheChosenAudioTrack) {
    qm::JobOptions o;
    o.audioTrack = 1;
    EXPECT_EQ(qm::QueueSummaryLine("clip.mkv", o, kWin),
              "clip.mkv: video (DivX) - cbr:768; audio (BeSweet) - vbr:112 (track 2)");
    // audioTrack is still 1 here, so the source kind alone removes "(track 2)".
    o.source = qm::SourceKind::Dvd;
    EXPECT_EQ(qm::QueueSummaryLine("clip.mkv", o, kWin), "clip.mkv: video (DivX) - cbr:768; audio (BeSweet) - vbr:112");
}

// The last delimiter in this DVD text is the colon of "dvd:", so what remains is "//2 -chapter
// 1-4".
TEST(QueueSummaryLine, NamePartFollowsTheFormsDelimiters) {
    qm::JobOptions o = WindowDefaults();
    const std::string suffix = ": video (DivX) - cbr:768; audio (Mencoder) - cbr:112";
    // A DVD source text is cut after its last backslash or colon like any other text.
    EXPECT_EQ(qm::QueueSummaryLine("-dvd-device \"D:\\\" dvd://2 -chapter 1-4", o, kWin), "//2 -chapter 1-4" + suffix);
    // The same path gives two names: POSIX cuts only at the slash and keeps "a:b.avi", while
    // Windows also cuts at the colon and leaves "b.avi".
    EXPECT_EQ(qm::QueueSummaryLine("/home/u/a:b.avi", o, qm::BatchConventions::Posix()), "a:b.avi" + suffix);
    EXPECT_EQ(qm::QueueSummaryLine("/home/u/a:b.avi", o, kWin), "b.avi" + suffix);
}

// A block the writer made, read back, gives the line "Add to Queue" listed for it, where the block tells
// every choice the line shows.
TEST(QueueSummaryOfBlock, ReadsBackTheLineOfTheJobWritten) {
    // A plain function pointer is enough, as no lambda in the table captures anything.
    struct Case {
        const char* what;
        void (*set)(qm::JobOptions&);
    };
    const Case cases[] = {
        {"first start", [](qm::JobOptions&) {}},
        {"window defaults", [](qm::JobOptions& o) { o = WindowDefaults(); }},
        {"XviD, BeSweet at a constant rate",
         [](qm::JobOptions& o) {
             o.codec = "XviD";
             o.abr = false;
             o.audioBitrate = "128";
         }},
        {"x264 one pass",
         [](qm::JobOptions& o) {
             o.codec = "x264 (AVC)";
             o.onePass = true;
             o.bitrate = "600";
         }},
        {"subtitles",
         [](qm::JobOptions& o) {
             o.subtitles = true;
             o.subtitleFile = "D:\\in\\clip.srt";
         }},
        {"second audio track, BeSweet", [](qm::JobOptions& o) { o.audioTrack = 1; }},
        {"third audio track, mencoder",
         [](qm::JobOptions& o) {
             o.audioTrack = 2;
             o.audioEncoder = qm::AudioEncoder::Mencoder;
         }},
        {"first audio track chosen", [](qm::JobOptions& o) { o.audioTrack = 0; }},
        {"the source's second subtitle track",
         [](qm::JobOptions& o) {
             o.subtitles = true;
             // No subtitleFile is set, so the line from the options carries no "subs" unless a
             // track alone counts; the line read from the block must agree either way.
             o.subtitleTrack = 1;
         }},
    };
    for (const Case& c : cases) {
        qm::JobContext ctx;
        ctx.AppDir = "C:\\Q\\";
        ctx.conv = kWin;
        ctx.geometry = {640, 480, 320, 240, 0, 0, {}};
        c.set(ctx.options);
        qm::JobRequest req;
        req.SourcePath = "D:\\in\\clip.avi";
        req.OutputPath = "E:\\out\\clip.pmp";
        std::vector<std::string> lines = qm::BuildJobLines(ctx, req);
        // The header goes in before splitting, and the same vector is passed on to
        // QueueSummaryOfBlock, because the job's indexes are valid only for the lines it was split
        // from.
        lines.insert(lines.begin(), "@echo off");
        const std::vector<qm::QueueJob> jobs = qm::SplitQueueJobs(lines, kWin);
        // Protects jobs[0] below; a failure ends the test, so the remaining cases are not tried.
        ASSERT_EQ(jobs.size(), 1u) << c.what;
        EXPECT_EQ(qm::QueueSummaryOfBlock(lines, jobs[0], kWin),
                  qm::QueueSummaryLine(req.SourcePath, ctx.options, kWin))
            << c.what;
    }
}

}  // namespace
