#include <gtest/gtest.h>

#include <cmath>

#include "core/pmp/sound_sync.h"

namespace {

constexpr int kRate = 8000;

// Beeps of 1 kHz at irregular instants (seconds), each `length` long, over `seconds` of silence;
// `gain` scales them, as an encoder's own level would.
std::vector<float> Beeps(const std::vector<double>& at, double seconds, double length = 0.1, double gain = 0.8) {
    std::vector<float> s(static_cast<size_t>(seconds * kRate), 0.0f);
    for (double t : at)
        for (long i = std::lround(t * kRate); i < std::lround((t + length) * kRate); ++i)
            if (i >= 0 && i < static_cast<long>(s.size())) s[i] = float(gain * std::sin(2 * M_PI * 1000 * i / kRate));
    return s;
}

// The beeps a source has, and the part of them a file has `offset` seconds early, as the tool cuts
// them: the source's window starts `lead` seconds before the file's.
struct Pair {
    std::vector<double> source, result;
};
Pair Windows(const std::vector<double>& beeps, double offset, double lead, double window, double resultGain = 0.8) {
    std::vector<double> src, res;
    for (double t : beeps) {
        src.push_back(t);
        res.push_back(t - lead - offset);
    }
    return {qm::LoudnessEnvelope(Beeps(src, window + 2 * lead), kRate),
            qm::LoudnessEnvelope(Beeps(res, window, 0.1, resultGain), kRate)};
}

const std::vector<double> kIrregular = {2.3, 2.9, 3.15, 4.0, 4.7, 5.05, 5.9, 6.4};

TEST(LoudnessEnvelope, IsTheRmsOfEachStepInDecibels) {
    std::vector<float> s(kRate, 0.0f);
    for (int i = 0; i < kRate / 2; ++i) s[i] = float(std::sin(2 * M_PI * 1000 * i / kRate));
    const std::vector<double> e = qm::LoudnessEnvelope(s, kRate);
    ASSERT_EQ(e.size(), 100u);
    EXPECT_NEAR(e[10], -3.01, 0.05);  // a full-scale sine
    EXPECT_EQ(e[90], qm::kEnvelopeFloor);
    EXPECT_FALSE(qm::IsSilent(e));
    EXPECT_TRUE(qm::IsSilent(std::vector<double>(e.begin() + 50, e.end())));
    // A last step shorter than the others is left out.
    EXPECT_EQ(qm::LoudnessEnvelope(std::vector<float>(kRate / 100 * 3 + 7, 0.1f), kRate).size(), 3u);
}

TEST(MatchEnvelopes, FindsTheShiftOfTheFilesSound) {
    struct Case {
        double offset;  // seconds the file's sound is early (negative: late)
        double gain;    // the file's own level
    };
    for (const Case c :
         {Case{0.95, 0.8}, Case{-0.3, 0.8}, Case{0.0, 0.8}, Case{0.05, 0.8}, Case{-1.5, 0.8}, Case{0.45, 0.1}}) {
        SCOPED_TRACE(c.offset);
        const Pair p = Windows(kIrregular, c.offset, 2.0, 4.0, c.gain);
        const auto m = qm::MatchEnvelopes(p.source, p.result, 2.0);
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->offset, c.offset, 0.011);
        EXPECT_GT(m->score, 0.9);
    }
}

TEST(MatchEnvelopes, TakesASoundThatRepeatsItselfAsInTime) {
    // A beep every 0.5 s shifted by a whole period looks the same to a viewer and to the check.
    std::vector<double> periodic;
    for (double t = 0.2; t < 8; t += 0.5) periodic.push_back(t);
    const Pair p = Windows(periodic, 0.5, 2.0, 4.0);
    const auto m = qm::MatchEnvelopes(p.source, p.result, 2.0);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->offset, 0.0, 0.011);
}

TEST(MatchEnvelopes, HasNothingToFollowInASteadySoundOrSilence) {
    const std::vector<double> quiet = qm::LoudnessEnvelope(std::vector<float>(8 * kRate, 0.0f), kRate);
    std::vector<float> tone(8 * kRate);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.5 * std::sin(2 * M_PI * 440 * i / kRate));
    const std::vector<double> steady = qm::LoudnessEnvelope(tone, kRate);
    const std::vector<double> part(steady.begin(), steady.begin() + 400);
    const std::vector<double> quietPart(quiet.begin(), quiet.begin() + 400);
    EXPECT_FALSE(qm::MatchEnvelopes(steady, part, 2.0));
    EXPECT_FALSE(qm::MatchEnvelopes(quiet, quietPart, 2.0));
    // Beeps in the source and none in the file: nothing lines up either.
    const Pair p = Windows(kIrregular, 0, 2.0, 4.0);
    EXPECT_FALSE(qm::MatchEnvelopes(p.source, quietPart, 2.0));
}

TEST(SoundSyncFindings, SayWhatAViewerNotices) {
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {qm::SoundOffsetFinding(0.953, 5.4), "sound 0.95 s early at 0:05"},
        {qm::SoundOffsetFinding(-0.3, 70), "sound 0.30 s late at 1:10"},
        {qm::SoundOffsetFinding(0.081, 3725), "sound 0.08 s early at 1:02:05"},
        {qm::SoundOffsetFinding(0.08, 5), ""},  // at the limit
        {qm::SoundOffsetFinding(-0.05, 5), ""},
        {qm::SoundMissingFinding(false, true, 12), "sound missing at 0:12"},
        {qm::SoundMissingFinding(true, true, 12), ""},  // silence on both sides
        {qm::SoundMissingFinding(true, false, 12), ""},
        {qm::PictureShortFinding(8.8, 10.0), "picture 1.20 s shorter than the source's (0:08 of 0:10)"},
        {qm::PictureShortFinding(9.76, 10.0), ""},
        {qm::PictureShortFinding(10.5, 10.0), ""},  // longer is no fault of this kind
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(SoundSyncFindings, LookNear10And50And90PercentOfThePicture) {
    EXPECT_EQ(qm::CheckInstants(60), (std::vector<double>{6, 30, 54}));
    EXPECT_TRUE(qm::CheckInstants(0).empty());
}

TEST(ParseTimeOption, ReadsTheEncodersTimesAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"75", 75}, {"12.5", 12.5}, {"1:15", 75},   {"00:01:00", 60}, {"0:01:15.5", 75.5}, {"10mb", {}},
        {"", {}},   {"1::2", {}},   {"1.5:00", {}}, {"1:2:3:4", {}},  {"-5", {}},          {".", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qm::ParseTimeOption(c.text), c.seconds);
    }
}

}  // namespace
