/*
 * Checks the arithmetic that fits a source picture to the 480 x 272 screen, from the text of the
 * size fields to the target size and the crop. Display ratio and rotation are tested first, then
 * one table of worked sizes runs through the plain functions and again through the rules that work
 * on fields. Those rules share two structures: the fields hold text, the values hold the 16-bit
 * numbers last read or computed, and the two may differ until the fields are read back. The rules
 * return an empty string on success and a message when a text is no number.
 */
#include "core/device/geometry.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace qm {
namespace {

// One source size with its expected results. A narrow source fills the 272 lines and has its width
// computed; any other fills the 480 columns and has its height computed. The computed side is
// raised to a multiple of 16 or of 8, which is why there are two fits.
struct Example {
    uint16_t w, h;
    bool narrow;
    uint16_t fit16w, fit16h;  // probe / "Save Aspect Ratio"
    uint16_t fit8w, fit8h;    // after editing a size field
    uint16_t cutX, cutY;      // "Crop and Wide Screen"
};

// Quotients lose their fraction first. 720 x 576 is narrow: 720 * 272 / 576 = 340, raised to 352
// by step 16 and to 344 by step 8. Its crop keeps 720 * 272 / 480 = 408 lines and cuts 576 - 408 =
// 168. 640 x 352 is not narrow: 352 * 480 / 272 = 621 columns are kept and 19 cut. With 1 x 1000
// the width comes to 0, and raising leaves it 0.
const std::vector<Example> kExamples = {
    {720, 576, true, 352, 272, 344, 272, 0, 168},
    {720, 480, true, 416, 272, 408, 272, 0, 72},
    {640, 480, true, 368, 272, 368, 272, 0, 118},
    {352, 288, true, 336, 272, 336, 272, 0, 89},
    {320, 240, true, 368, 272, 368, 272, 0, 59},
    {480, 272, true, 480, 272, 480, 272, 0, 0},
    {624, 352, false, 480, 272, 480, 272, 3, 0},
    {640, 352, false, 480, 272, 480, 264, 19, 0},
    {704, 396, false, 480, 272, 480, 272, 6, 0},
    {1280, 720, false, 480, 272, 480, 272, 10, 0},
    {1920, 1080, false, 480, 272, 480, 272, 15, 0},
    {1920, 800, false, 480, 208, 480, 200, 509, 0},
    {1, 1000, true, 0, 272, 0, 272, 0, 1000},
    // Sizes the aspect-ratio height gives: 720 wide at 16/9 and at 4/3.
    {720, 405, false, 480, 272, 480, 272, 6, 0},
    {720, 540, true, 368, 272, 368, 272, 0, 132},
};

// Every form the information library answers a display ratio in.
TEST(AspectRatioHeight, FormsOfTheRatio) {
    struct Case {
        uint16_t w, h;
        const char* ratio;
        std::optional<uint16_t> height;
    };
    // The width is kept and the height follows from the ratio: 720 * 9 / 16 = 405. A result within
    // 1 % of the stored height gives the stored height back, so 1920 x 816 at 2.350 stays at 816
    // and not 817. No value means that the text or the size cannot be used.
    const Case cases[] = {
        {720, 576, "16:9", 405},
        {720, 576, "16/9", 405},
        {720, 576, "4:3", 540},
        {720, 480, "4/3", 540},
        {720, 576, "1.778", 405},
        {720, 480, "2.35:1", 306},  // 306.38: to the nearest line
        {720, 576, "1.85:1", 389},  // 389.19
        {720, 480, "2.350", 306},
        {704, 576, " 16 : 9 ", 396},
        {1440, 1080, "16:9", 810},  // HDV stores 1440 columns for a 16:9 picture
        // Square pixels stay as stored, also where the library's ratio is rounded (under 1 % apart).
        {640, 480, "4:3", 480},
        {720, 576, "5:4", 576},
        {1920, 1080, "16:9", 1080},
        {1920, 1088, "16:9", 1088},   // 0.7 % off: a macroblock row of padding
        {1080, 1920, "0.562", 1920},  // a phone clip stored upright
        {352, 288, "1.222", 288},
        {352, 288, "11:9", 288},
        {1920, 816, "2.350", 816},
        // Just over 1 % apart is used.
        {720, 400, "1.778", 405},
        // Forms that are no ratio leave the probe's values.
        {720, 576, "", std::nullopt},
        {720, 576, "wide", std::nullopt},
        {720, 576, "0/9", std::nullopt},
        {720, 576, "16:0", std::nullopt},
        {720, 576, "/9", std::nullopt},
        {720, 576, "-16:9", std::nullopt},
        {720, 576, "16:9:1", std::nullopt},
        {720, 576, "1.2.3", std::nullopt},
        {0, 576, "16:9", std::nullopt},
        {720, 576, "0.001", std::nullopt},  // beyond a 16-bit height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.ratio);
        EXPECT_EQ(AspectRatioHeight(c.w, c.h, c.ratio), c.height);
    }
}

TEST(ReadRotation, QuarterTurnsOnly) {
    // Angles are taken modulo a full turn, so -90 gives 270 and 450 gives 90. Anything that is not
    // a quarter turn, or not a number, counts as no rotation. A degree sign after the number does
    // no harm.
    const std::pair<const char*, int> cases[] = {
        {"90.000", 90}, {"90", 90}, {"180.000", 180}, {"270.000", 270},   {"0.000", 0},  {"", 0},
        {"-90", 270},   {"360", 0}, {"450.000", 90},  {"90\xC2\xB0", 90}, {"45.000", 0}, {"abc", 0},
    };
    for (const auto& [text, turn] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadRotation(text), turn);
    }
}

TEST(UprightFrame, RatioOnTheStoredFrameThenTheTurn) {
    struct Case {
        uint16_t w, h;
        const char* ratio;
        int rotation;
        SourceFrame frame;
    };
    // The expected frame lists the stored size, the size with the ratio applied, and the turn. For
    // 1440 x 1080 at 16:9 the ratio first gives 1440 x 810; the quarter turn then swaps both
    // pairs, to 1080 x 1440 and 810 x 1440. A half turn swaps nothing. For 1280 x 720 turned by
    // 90, "9:16" already describes the upright picture; applied to the stored frame it would give
    // a height of 2276.
    const Case cases[] = {
        {720, 576, "16:9", 0, {720, 576, 720, 405, 0}},
        {720, 576, "", 0, {720, 576, 720, 576, 0}},      // ratio not used
        {720, 576, "what", 0, {720, 576, 720, 576, 0}},  // unreadable: as stored
        {1280, 720, "16:9", 90, {720, 1280, 720, 1280, 90}},
        {1280, 720, "9:16", 90, {720, 1280, 720, 1280, 90}},  // the ratio of the picture as shown
        {1280, 720, "16:9", 270, {720, 1280, 720, 1280, 270}},
        {1280, 720, "16:9", 180, {1280, 720, 1280, 720, 180}},
        {1440, 1080, "16:9", 90, {1080, 1440, 810, 1440, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.ratio + " " +
                     std::to_string(c.rotation));
        EXPECT_EQ(UprightFrame(c.w, c.h, c.ratio, c.rotation), c.frame);
    }
}

// Fields as they stand after a source size is filled in: no crop, and the target texts left empty,
// so a rule that fails to write them shows up.
GeometryFields SourceFields(uint16_t w, uint16_t h) {
    GeometryFields f;
    f.WidthT = WriteU16(w);
    f.HeightT = WriteU16(h);
    f.cropX = "0";
    f.cropY = "0";
    return f;
}

TEST(GeometryExamples, EveryRowOfTheWorkedTable) {
    for (const Example& e : kExamples) {
        SCOPED_TRACE(std::to_string(e.w) + "x" + std::to_string(e.h));
        EXPECT_EQ(IsNarrow(e.w, e.h), e.narrow);

        const TargetSize t16 = FitTarget(e.w, e.h, kStepProbe);
        EXPECT_EQ(t16.OutWidth, e.fit16w);
        EXPECT_EQ(t16.OutHeight, e.fit16h);
        const TargetSize t8 = FitTarget(e.w, e.h, kStepTyped);
        EXPECT_EQ(t8.OutWidth, e.fit8w);
        EXPECT_EQ(t8.OutHeight, e.fit8h);

        const CropResult c = CropTarget(e.w, e.h);
        EXPECT_EQ(c.OutWidth, 480);
        EXPECT_EQ(c.OutHeight, 272);
        EXPECT_EQ(c.CropCutX, e.cutX);
        EXPECT_EQ(c.CropCutY, e.cutY);
        // A source is too wide or too tall for the screen's shape, not both, so at least one cut
        // is zero.
        EXPECT_TRUE(c.CropCutX == 0 || c.CropCutY == 0);
    }
}

TEST(GeometryExamples, RulesWriteTheTableIntoTheFields) {
    for (const Example& e : kExamples) {
        SCOPED_TRACE(std::to_string(e.w) + "x" + std::to_string(e.h));
        for (int step : {kStepProbe, kStepTyped}) {
            GeometryFields f = SourceFields(e.w, e.h);
            f.cropX = "7";  // mode 1 leaves the crop alone
            GeometryValues v;
            // Field and value both start at 7, so a rule that reset either one would be caught.
            v.CropCutX = 7;
            EXPECT_EQ(ApplyGeometry(step, AspectMode::SaveAspectRatio, f, v), "");
            EXPECT_EQ(v.SrcWidth, e.w);
            EXPECT_EQ(v.SrcHeight, e.h);
            EXPECT_EQ(f.NewWidthT, std::to_string(step == kStepProbe ? e.fit16w : e.fit8w));
            EXPECT_EQ(f.NewHeightT, std::to_string(step == kStepProbe ? e.fit16h : e.fit8h));
            EXPECT_EQ(v.OutWidth, step == kStepProbe ? e.fit16w : e.fit8w);
            EXPECT_EQ(f.cropX, "7");
            EXPECT_EQ(v.CropCutX, 7);
        }
        {
            GeometryFields f = SourceFields(e.w, e.h);
            GeometryValues v;
            EXPECT_EQ(ApplyGeometry(kStepTyped, AspectMode::CropAndWideScreen, f, v), "");
            EXPECT_EQ(f.cropX, std::to_string(e.cutX));
            EXPECT_EQ(f.cropY, std::to_string(e.cutY));
            EXPECT_EQ(f.NewWidthT, "480");
            EXPECT_EQ(f.NewHeightT, "272");
            // What the crop filter keeps: the "area kept" column.
            EXPECT_EQ(v.SrcWidth - v.CropCutX, e.w - e.cutX);
            EXPECT_EQ(v.SrcHeight - v.CropCutY, e.h - e.cutY);
        }
        {
            GeometryFields f = SourceFields(e.w, e.h);
            // Through ApplyGeometry the wide-screen mode leaves the crop field alone;
            // WideScreenRule, tested further down, sets it to "0".
            f.cropX = "5";
            GeometryValues v;
            EXPECT_EQ(ApplyGeometry(kStepTyped, AspectMode::WideScreen, f, v), "");
            EXPECT_EQ(f.NewWidthT, "480");
            EXPECT_EQ(f.NewHeightT, "272");
            EXPECT_EQ(f.cropX, "5");
        }
        {
            // "Save Aspect Ratio" computes with the probe's step and zeroes the crop fields.
            GeometryFields f = SourceFields(e.w, e.h);
            f.cropX = "12";
            f.cropY = "34";
            GeometryValues v;
            EXPECT_EQ(SaveAspectRatioRule(f, v), "");
            EXPECT_EQ(f.NewWidthT, std::to_string(e.fit16w));
            EXPECT_EQ(f.NewHeightT, std::to_string(e.fit16h));
            EXPECT_EQ(f.cropX, "0");
            EXPECT_EQ(f.cropY, "0");
        }
    }
}

TEST(GeometryNarrow, IntegerTestAgreesWithTheDecimalThreshold) {
    // 480 / 272 is 1.7647059, just below the threshold of 1.764706, so the screen's own shape
    // counts as narrow.
    EXPECT_TRUE(IsNarrow(480, 272));
    EXPECT_FALSE(IsNarrow(1, 0));
    EXPECT_TRUE(IsNarrow(0, 1));
    // The products overflow 32 bits for the largest sizes.
    EXPECT_FALSE(IsNarrow(65535, 1));
    EXPECT_TRUE(IsNarrow(65535, 65535));
    // Around the threshold for every height, where a rounding slip would show.
    for (uint32_t h = 1; h <= 65535; ++h) {
        // For a height of 272 the product is 480.00003, cut to 480, and the widths 479 to 481 are
        // tried. Widths above 65535 would wrap in the cast to 16 bits, so the walk ends there.
        const uint32_t edge = static_cast<uint32_t>(h * 1.764706);
        for (uint32_t w = edge > 0 ? edge - 1 : 0; w <= edge + 1 && w <= 65535; ++w) {
            ASSERT_EQ(IsNarrow(static_cast<uint16_t>(w), static_cast<uint16_t>(h)),
                      static_cast<double>(w) / h < 1.764706)
                << w << "x" << h;
        }
    }
}

// Raising to a multiple cannot pass the screen, because 480 and 272 are themselves multiples of 16
// and of 8. For 481 x 272 the height is 272 * 480 / 481 = 271, raised to 272; for 479 x 272 the
// width 479 is raised to 480.
TEST(GeometryFit, LargestSizesStayInsideTheScreen) {
    for (auto [w, h] : std::vector<std::pair<uint16_t, uint16_t>>{
             {65535, 65535}, {65535, 1}, {1, 65535}, {65535, 37137}, {65535, 37138}, {481, 272}, {479, 272}}) {
        for (int step : {kStepTyped, kStepProbe}) {
            const TargetSize t = FitTarget(w, h, step);
            EXPECT_LE(t.OutWidth, 480) << w << "x" << h;
            EXPECT_LE(t.OutHeight, 272) << w << "x" << h;
            EXPECT_TRUE(t.OutWidth == 480 || t.OutHeight == 272);
            EXPECT_EQ(t.OutWidth % step, 0);
            EXPECT_EQ(t.OutHeight % step, 0);
        }
        const CropResult c = CropTarget(w, h);
        // A cut is the source side less the part kept. It may equal almost the whole side, but a
        // cut above it would mean that the subtraction had wrapped.
        EXPECT_LE(c.CropCutX, w);
        EXPECT_LE(c.CropCutY, h);
    }
}

// Both sides have their own limit: 720 x 512 itself passes, one more column or one more line does
// not.
TEST(GeometryStreamcopy, LimitIs720By512Inclusive) {
    EXPECT_FALSE(ExceedsStreamcopyLimit(720, 512));
    EXPECT_TRUE(ExceedsStreamcopyLimit(721, 512));
    EXPECT_TRUE(ExceedsStreamcopyLimit(720, 513));
    EXPECT_TRUE(ExceedsStreamcopyLimit(1280, 720));
    EXPECT_FALSE(ExceedsStreamcopyLimit(640, 480));
}

TEST(GeometryReadU16, SignedDecimalModulo65536) {
    struct Case {
        const char* text;
        std::optional<uint16_t> value;
    };
    // The text is read as a signed 32-bit number and its low 16 bits are kept: 70000 - 65536 =
    // 4464, and -5 + 65536 = 65531. One past 2147483647 is refused rather than wrapped. Spaces,
    // trailing letters and a lone sign are refused too.
    const std::vector<Case> cases = {
        {"0", 0},
        {"720", 720},
        {"65535", 65535},
        {"65536", 0},
        {"70000", 4464},
        {"-5", 65531},
        {"-65536", 0},
        {"+12", 12},
        {"007", 7},
        {"2147483647", 65535},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"7a", std::nullopt},
        {"0x10", std::nullopt},
        {"2147483648", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadU16(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(WriteU16(0), "0");
    EXPECT_EQ(WriteU16(65531), "65531");
}

// The height is left empty here. That is no error, and even the width that could be read is not
// stored: SrcWidth stays 11.
TEST(GeometryApply, EmptySizeFieldChangesNothing) {
    for (AspectMode mode : {AspectMode::SaveAspectRatio, AspectMode::WideScreen, AspectMode::CropAndWideScreen}) {
        GeometryFields f;
        f.WidthT = "720";
        f.NewWidthT = "old";
        GeometryValues v;
        v.SrcWidth = 11;
        EXPECT_EQ(ApplyGeometry(kStepTyped, mode, f, v), "");
        EXPECT_EQ(v.SrcWidth, 11);
        EXPECT_EQ(f.NewWidthT, "old");
    }
}

TEST(GeometryApply, ZeroSizeComputesNothingExceptInWideScreen) {
    for (const char* w : {"0", "65536"}) {
        // The six texts are source width and height, target width and height, then crop x and y.
        // "65536" reads as 0, so both runs meet a zero width. The sizes are still stored, but the
        // two modes that would calculate with them leave the fields as they were. Wide screen is
        // tried last because it overwrites the "old" texts that the earlier checks rely on.
        GeometryFields f = {w, "576", "old", "old", "1", "2"};
        GeometryValues v;
        EXPECT_EQ(ApplyGeometry(kStepProbe, AspectMode::SaveAspectRatio, f, v), "");
        EXPECT_EQ(v.SrcWidth, 0);
        EXPECT_EQ(v.SrcHeight, 576);
        EXPECT_EQ(f.NewWidthT, "old");
        EXPECT_EQ(ApplyGeometry(kStepProbe, AspectMode::CropAndWideScreen, f, v), "");
        EXPECT_EQ(f.NewWidthT, "old");
        EXPECT_EQ(f.cropX, "1");
        EXPECT_EQ(ApplyGeometry(kStepProbe, AspectMode::WideScreen, f, v), "");
        EXPECT_EQ(f.NewWidthT, "480");
        EXPECT_EQ(f.NewHeightT, "272");
        EXPECT_EQ(f.cropX, "1");
    }
}

// Nothing is rolled back: the width is stored before the height fails, so the values can hold a
// new width beside an old height.
TEST(GeometryApply, BadTextStopsWhereItStandsAndKeepsWhatWasRead) {
    GeometryFields f = {"720", "57a", "old", "old", "0", "0"};
    GeometryValues v;
    v.SrcHeight = 99;
    EXPECT_EQ(ApplyGeometry(kStepTyped, AspectMode::SaveAspectRatio, f, v), "'57a' is not a valid integer value");
    EXPECT_EQ(v.SrcWidth, 720);
    EXPECT_EQ(v.SrcHeight, 99);
    EXPECT_EQ(f.NewWidthT, "old");

    // The height is still "57a", so the message naming 'x' shows that the width is read first.
    // Wide screen needs no source size for its target, yet a bad text stops it before it writes
    // one.
    f.WidthT = "x";
    v.SrcWidth = 5;
    EXPECT_EQ(ApplyGeometry(kStepTyped, AspectMode::WideScreen, f, v), "'x' is not a valid integer value");
    EXPECT_EQ(v.SrcWidth, 5);
    EXPECT_EQ(f.NewWidthT, "old");
}

TEST(GeometryApply, ModuloReadingsFeedTheRules) {
    // 70000 is read as 4464: a very tall source.
    GeometryFields f = {"720", "70000", "", "", "0", "0"};
    GeometryValues v;
    EXPECT_EQ(ApplyGeometry(kStepTyped, AspectMode::SaveAspectRatio, f, v), "");
    EXPECT_EQ(v.SrcHeight, 4464);
    EXPECT_EQ(f.NewWidthT, "48");  // 720 * 272 / 4464 = 43, raised to 48
    EXPECT_EQ(f.NewHeightT, "272");
    // 65531 x 4464 is far from narrow: 4464 * 480 / 272 = 7877 columns are kept and 57654 cut.
    f.WidthT = "-5";
    EXPECT_EQ(ApplyGeometry(kStepTyped, AspectMode::CropAndWideScreen, f, v), "");
    EXPECT_EQ(v.SrcWidth, 65531);
    EXPECT_EQ(f.cropX, std::to_string(65531 - 4464 * 480 / 272));
    EXPECT_EQ(f.cropY, "0");
}

// Unlike ApplyGeometry, which leaves all fields alone when a size is empty, this rule clears the
// target texts and sets the crop texts to "0".
TEST(GeometryModeRules, SaveAspectRatioWithEmptySizeEmptiesTheTarget) {
    GeometryFields f = {"", "576", "480", "272", "8", "9"};
    GeometryValues v;
    v.CropCutX = 8;
    v.OutWidth = 480;
    EXPECT_EQ(SaveAspectRatioRule(f, v), "");
    EXPECT_EQ(f.NewWidthT, "");
    EXPECT_EQ(f.NewHeightT, "");
    EXPECT_EQ(f.cropX, "0");
    EXPECT_EQ(f.cropY, "0");
    // The values wait for the fields to be read back.
    EXPECT_EQ(v.CropCutX, 8);
    EXPECT_EQ(v.OutWidth, 480);
}

// The crop text is set to "0" even though the zero height stops the calculation and leaves the
// target text as it was. With a bad height the width has already been stored.
TEST(GeometryModeRules, SaveAspectRatioStopsAtZeroOrBadText) {
    GeometryFields f = {"720", "0", "old", "old", "8", "9"};
    GeometryValues v;
    EXPECT_EQ(SaveAspectRatioRule(f, v), "");
    EXPECT_EQ(f.NewWidthT, "old");
    EXPECT_EQ(f.cropX, "0");
    f.HeightT = "abc";
    EXPECT_EQ(SaveAspectRatioRule(f, v), "'abc' is not a valid integer value");
    EXPECT_EQ(v.SrcWidth, 720);
}

// The rule writes the target to both fields and values, but the crop only to the fields: CropCutY
// keeps 168 until they are read back.
TEST(GeometryModeRules, WideScreenNeedsNoSource) {
    GeometryFields f = {"", "", "", "", "168", "3"};
    GeometryValues v;
    v.CropCutY = 168;
    EXPECT_EQ(WideScreenRule(f, v), "");
    EXPECT_EQ(f.NewWidthT, "480");
    EXPECT_EQ(f.NewHeightT, "272");
    EXPECT_EQ(f.cropX, "0");
    EXPECT_EQ(f.cropY, "0");
    EXPECT_EQ(v.OutWidth, 480);
    EXPECT_EQ(v.OutHeight, 272);
    EXPECT_EQ(v.CropCutY, 168);
}

TEST(GeometryModeRules, CropAndWideScreenUsesStoredSourceNotFields) {
    // Empty fields: the target is shown, the crop fields stay.
    GeometryFields f = {"", "", "", "", "5", "6"};
    GeometryValues v;
    v.SrcWidth = 720;
    v.SrcHeight = 576;
    EXPECT_EQ(CropAndWideScreenRule(f, v), "");
    EXPECT_EQ(f.NewWidthT, "480");
    EXPECT_EQ(f.NewHeightT, "272");
    EXPECT_EQ(f.cropX, "5");
    EXPECT_EQ(f.cropY, "6");

    // Fields that were edited but not yet read: the stored 720 x 576 decides, not 1280 x 720.
    f.WidthT = "1280";
    // "bad" would give a message if the rule read the field. It only needs the size fields not to
    // be empty, and cuts 576 - 720 * 272 / 480 = 168 lines from the stored size.
    f.HeightT = "bad";
    EXPECT_EQ(CropAndWideScreenRule(f, v), "");
    EXPECT_EQ(f.cropX, "0");
    EXPECT_EQ(f.cropY, "168");
    EXPECT_EQ(v.CropCutY, 168);

    // No source read yet: nothing beyond the target.
    GeometryFields g = {"720", "576", "", "", "5", "6"};
    GeometryValues zero;
    EXPECT_EQ(CropAndWideScreenRule(g, zero), "");
    EXPECT_EQ(g.cropX, "5");
    EXPECT_EQ(g.NewWidthT, "480");
}

// The order of reading is not the order of the fields: the crop comes first, then the target, then
// the source. The crop goes through the same 16-bit reading, so "70000" becomes 4464.
TEST(GeometryReadFields, ReadsAllSixInOrder) {
    GeometryFields f = {"720", "576", "352", "272", "3", "70000"};
    GeometryValues v;
    EXPECT_EQ(ReadGeometryFields(f, v), "");
    EXPECT_EQ(v.CropCutX, 3);
    EXPECT_EQ(v.CropCutY, 4464);
    EXPECT_EQ(v.OutWidth, 352);
    EXPECT_EQ(v.OutHeight, 272);
    EXPECT_EQ(v.SrcWidth, 720);
    EXPECT_EQ(v.SrcHeight, 576);
}

// The target has to be read before the source, because an empty source field takes over the target
// number just read, here 480 and 272 in place of the old 1 and 2.
TEST(GeometryReadFields, EmptySourceFieldsTakeTheTarget) {
    GeometryFields f = {"", "", "480", "272", "0", "0"};
    GeometryValues v;
    v.SrcWidth = 1;
    v.SrcHeight = 2;
    EXPECT_EQ(ReadGeometryFields(f, v), "");
    EXPECT_EQ(v.SrcWidth, 480);
    EXPECT_EQ(v.SrcHeight, 272);
}

// A bad target width leaves the crop already stored, the target values as they were and the source
// not yet read.
TEST(GeometryReadFields, StopsAtTheFirstBadField) {
    GeometryFields f = {"720", "576", "3x2", "272", "10", "0"};
    GeometryValues v;
    v.OutWidth = 1;
    v.OutHeight = 2;
    EXPECT_EQ(ReadGeometryFields(f, v), "'3x2' is not a valid integer value");
    EXPECT_EQ(v.CropCutX, 10);  // read before the failure
    EXPECT_EQ(v.OutWidth, 1);
    EXPECT_EQ(v.OutHeight, 2);
    EXPECT_EQ(v.SrcWidth, 0);

    // Only the source fields may be empty; an empty crop field is an error like any other bad
    // text.
    GeometryFields g = {"720", "576", "480", "272", "", "0"};
    EXPECT_EQ(ReadGeometryFields(g, v), "'' is not a valid integer value");
}

}  // namespace
}  // namespace qm
