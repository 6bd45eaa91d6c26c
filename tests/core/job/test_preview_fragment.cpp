/*
 * Runs ProposePreviewFragment on play times given as text in milliseconds and holds the start and
 * duration it writes against expected strings. One test covers texts that are accepted, the other
 * texts that are refused, where the fields must keep their earlier values.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/job/preview_fragment.h"

namespace {

TEST(ProposePreviewFragment, TenSecondsFromTheMiddle) {
    struct Case {
        const char* playTime;
        const char* start;
        const char* duration;
    };
    // The start is half the play time in whole seconds, and its last part gets no leading zero:
    // 7322000 ms halves to 3661 s, written 01:01:1.
    const Case cases[] = {
        {"5400000", "00:45:0", "00:00:10"},  // 90 minutes
        {"7322000", "01:01:1", "00:00:10"},  // 2 h 2 min 2 s
        {"18000", "00:00:00", "NO SPLIT"},
        {"19000", "00:00:9", "00:00:10"},
        {"19999", "00:00:9", "00:00:10"},
        {"20000", "00:00:10", "00:00:10"},
        {"14400000", "02:00:0", "00:00:10"},  // 4 hours
        {"1198000", "00:09:59", "00:00:10"},
        {"0", "00:00:00", "NO SPLIT"},
        {"-60000", "00:00:00", "NO SPLIT"},
        {"", "00:00:00", "00:00:15"},
        // The longest duration the text may hold: about 596 hours, no overflow in the arithmetic.
        {"2147483647", "298:15:41", "00:00:10"},
    };
    for (const Case& c : cases) {
        qm::PreviewFragment f;
        std::string error;
        ASSERT_TRUE(qm::ProposePreviewFragment(c.playTime, f, &error)) << c.playTime;
        EXPECT_EQ(f.PrStartAt, c.start) << c.playTime;
        EXPECT_EQ(f.PrDuration, c.duration) << c.playTime;
        EXPECT_TRUE(error.empty());
    }
}

TEST(ProposePreviewFragment, NotAnIntegerLeavesTheFieldsAlone) {
    for (const char* text : {"12.5", " 1000", "abc", "9999999999"}) {
        // The fields are filled beforehand so that a partial write on failure would show.
        qm::PreviewFragment f{"01:02:03", "00:00:07"};
        std::string error;
        EXPECT_FALSE(qm::ProposePreviewFragment(text, f, &error)) << text;
        EXPECT_EQ(error, "'" + std::string(text) + "' is not a valid integer value");
        EXPECT_EQ(f.PrStartAt, "01:02:03");
        EXPECT_EQ(f.PrDuration, "00:00:07");
    }
    qm::PreviewFragment f;
    // The error pointer may be null; the call still returns false.
    EXPECT_FALSE(qm::ProposePreviewFragment("x", f, nullptr));
}

}  // namespace
