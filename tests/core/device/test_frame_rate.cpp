/*
 * Checks how a frame rate is read from text, tested against the upper limit and, when too fast,
 * divided down to a rate that is returned as text.
 */
#include "core/device/frame_rate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

TEST(FrameRate, ReadsTheFormsOfTheFieldsAndTheLibrary) {
    // The whole text must be a positive plain number or fraction; a unit, an exponent, a zero or a
    // zero divisor gives no rate.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"25", 25.0},          {"59.940", 59.94},      {"29.970", 29.97},        {"30000/1001", 30000.0 / 1001},
        {"", std::nullopt},    {"0", std::nullopt},    {"abc", std::nullopt},    {"-50", std::nullopt},
        {"1e3", std::nullopt}, {"25/0", std::nullopt}, {"25 fps", std::nullopt},
    };
    for (const auto& [text, rate] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadFrameRate(text), rate);
    }
}

// 38.28125 is 44100 samples a second over the 1152 samples of an MP3 frame; the limit itself still
// passes.
TEST(FrameRate, TheLimitIsOneMp3FrameAPicture) {
    EXPECT_FALSE(AbovePmpFrameRate(38.28125));
    EXPECT_TRUE(AbovePmpFrameRate(38.2813));
    EXPECT_FALSE(AbovePmpFrameRate(30));
}

TEST(FrameRate, ReducedBySmallestWholeDivisor) {
    const std::vector<std::string> list{"15", "18", "20", "23", "23.976", "24", "25", "29.970"};
    // 120 / 3 = 40 is still above the limit, so 120 is divided by 4.
    const std::pair<double, const char*> cases[] = {
        {50, "25"},      {59.94, "29.970"}, {60000.0 / 1001, "29.970"},
        {120, "30"},     {60, "30"},        {47.952, "23.976"},
        {100, "33.333"}, {38.3, "19.150"},  {76.6, "25.533"},  // 38.3 is still too fast
        {240, "34.286"}, {30, "30"},        {25, "25"},        // already within the limit
    };
    for (const auto& [rate, text] : cases) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(ReducedFrameRate(rate, list), text);
    }
    EXPECT_EQ(ReducedFrameRate(59.94, {}), "29.970");  // the same text without the list
}

}  // namespace
}  // namespace qm
