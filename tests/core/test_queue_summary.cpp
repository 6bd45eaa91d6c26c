/*
 * Checks the one-line text that describes a queued job: file name, video codec with rate label and
 * bitrate, audio encoder with the same, and a subtitle mark. The tests compare whole lines, so a
 * change in wording, order or punctuation fails. Options set earlier in a test stay set, so later
 * checks build on them.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/conventions.h"
#include "core/job_options.h"
#include "core/queue_summary.h"

namespace {

const qm::BatchConventions kWin = qm::BatchConventions::Windows();

TEST(QueueSummaryLine, WindowDefaultsAndFirstStartValues) {
    qm::JobOptions o;
    EXPECT_EQ(qm::QueueSummaryLine("D:\\in\\clip.avi", o, kWin),
              "clip.avi: video (DivX) - cbr:768; audio (Mencoder) - cbr:112");

    o.audioEncoder = qm::AudioEncoder::BeSweet;
    o.abr = true;
    o.hybridGain = true;
    // Together these settings turn the audio label from cbr to vbr; the bitrate stays 112.
    EXPECT_EQ(qm::QueueSummaryLine("D:\\in\\clip.avi", o, kWin),
              "clip.avi: video (DivX) - cbr:768; audio (BeSweet) - vbr:112");
}

TEST(QueueSummaryLine, ConstantQualityStillShowsTheBitrateBox) {
    qm::JobOptions o;
    o.rateMode = qm::RateMode::ConstantQuality;
    o.codec = "x264 (AVC)";
    o.bitrate = "520";
    EXPECT_EQ(qm::QueueSummaryLine("C:clip.mkv", o, kWin),
              "clip.mkv: video (x264 (AVC)) - vbr:520; audio (Mencoder) - cbr:112");
}

TEST(QueueSummaryLine, SubsOnlyWithAFile) {
    qm::JobOptions o;
    o.subtitles = true;
    EXPECT_EQ(qm::QueueSummaryLine("clip.avi", o, kWin), "clip.avi: video (DivX) - cbr:768; audio (Mencoder) - cbr:112");
    o.subtitleFile = "D:\\in\\clip.srt";
    EXPECT_EQ(qm::QueueSummaryLine("clip.avi", o, kWin),
              "clip.avi: video (DivX) - cbr:768; audio (Mencoder) - cbr:112; subs");
    o.subtitles = false;
    // The file is still set, so the switch alone removes the mark; both are needed to show it.
    EXPECT_EQ(qm::QueueSummaryLine("clip.avi", o, kWin), "clip.avi: video (DivX) - cbr:768; audio (Mencoder) - cbr:112");
}

TEST(QueueSummaryLine, NamePartFollowsTheFormsDelimiters) {
    qm::JobOptions o;
    const std::string suffix = ": video (DivX) - cbr:768; audio (Mencoder) - cbr:112";
    // A DVD source text is cut after its last backslash or colon like any other text.
    EXPECT_EQ(qm::QueueSummaryLine("-dvd-device \"D:\\\" dvd://2 -chapter 1-4", o, kWin),
              "//2 -chapter 1-4" + suffix);
    EXPECT_EQ(qm::QueueSummaryLine("/home/u/a:b.avi", o, qm::BatchConventions::Posix()), "a:b.avi" + suffix);
    // By Windows rules the colon also delimits, so the cut falls after "a:"; by Posix rules only
    // the slash did.
    EXPECT_EQ(qm::QueueSummaryLine("/home/u/a:b.avi", o, kWin), "b.avi" + suffix);
}

}  // namespace
