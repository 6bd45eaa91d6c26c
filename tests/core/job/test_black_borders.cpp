#include "core/job/black_borders.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct Rect {
    int left, top, width, height;
};

// A frame of `barLuma` with a picture of `pictureLuma` in `picture`; `noise` adds up to that much to
// every sample (compression noise), the same for a given seed.
qm::LumaFrame Frame(int w, int h, Rect picture, int pictureLuma, int barLuma = 0, int noise = 0, unsigned seed = 1) {
    qm::LumaFrame f;
    f.width = w;
    f.height = h;
    f.pixels.resize(size_t(w) * size_t(h));
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= picture.left && x < picture.left + picture.width && y >= picture.top &&
                                y < picture.top + picture.height;
            const int extra = noise ? int(random() % unsigned(noise + 1)) : 0;
            f.pixels[size_t(y) * size_t(w) + size_t(x)] =
                uint8_t(std::min(255, (inside ? pictureLuma : barLuma) + extra));
        }
    }
    return f;
}

qm::EdgeBars Bars(int top, int bottom, int left, int right) { return {top, bottom, left, right, true}; }

TEST(FindEdgeBars, BarsOfOnePoint) {
    struct Case {
        const char* what;
        std::vector<qm::LumaFrame> frames;
        qm::EdgeBars expected;
    };
    // A speck of light in a bar row: 8 bright samples of 720 are under 1/64.
    qm::LumaFrame specks = Frame(720, 576, {0, 135, 720, 306}, 128);
    for (int x = 100; x < 108; ++x) specks.pixels[10 * 720 + size_t(x)] = 250;
    // A picture row whose left part is bright: more than 1/64 of its samples are picture.
    qm::LumaFrame halfRow = Frame(720, 576, {0, 135, 720, 306}, 128);
    for (int x = 0; x < 40; ++x) halfRow.pixels[134 * 720 + size_t(x)] = 200;
    // A TV capture: closed-caption dots in the second line, a grey strip at the left edge.
    qm::LumaFrame capture = Frame(720, 576, {0, 135, 720, 306}, 128);
    for (int x = 0; x < 720; x += 4) capture.pixels[720 + size_t(x)] = capture.pixels[720 + size_t(x) + 1] = 220;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 6; ++x) capture.pixels[size_t(y) * 720 + size_t(x)] = 90;
    // A full picture whose first rows are light above a dark band: the band is picture, not a bar,
    // when fewer than 1/64 of black rows follow the light ones.
    qm::LumaFrame band = Frame(720, 576, {0, 0, 720, 576}, 128);
    for (int y = 4; y < 12; ++y)
        for (int x = 0; x < 720; ++x) band.pixels[size_t(y) * 720 + size_t(x)] = 0;
    qm::LumaFrame strip = Frame(1280, 720, {160, 0, 960, 720}, 128);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 8; ++x) strip.pixels[size_t(y) * 1280 + size_t(x)] = 100;
    const Case cases[] = {
        {"letterbox 2.35:1 in 720x576", {Frame(720, 576, {0, 135, 720, 306}, 128)}, Bars(135, 135, 0, 0)},
        {"noisy bars and picture", {Frame(720, 576, {0, 135, 720, 306}, 110, 2, 14)}, Bars(135, 135, 0, 0)},
        {"specks in a bar", {specks}, Bars(135, 135, 0, 0)},
        {"bright start of a row", {halfRow}, Bars(134, 135, 0, 0)},
        {"pillarbox 4:3 in 1280x720", {Frame(1280, 720, {160, 0, 960, 720}, 128)}, Bars(0, 0, 160, 160)},
        // Between the row bars a dim picture column is picture; over the whole height it would be black.
        {"dim picture letterboxed and pillarboxed", {Frame(720, 576, {90, 200, 540, 176}, 40)}, Bars(200, 200, 90, 90)},
        {"dim picture is no bar", {Frame(720, 576, {0, 0, 720, 576}, 36)}, Bars(0, 0, 0, 0)},
        // A row is black at a point only when it is black in every frame of it.
        {"frames of one point",
         {Frame(720, 576, {0, 135, 720, 306}, 128), Frame(720, 576, {0, 100, 720, 306}, 128)},
         Bars(100, 135, 0, 0)},
        {"all black", {Frame(720, 576, {0, 0, 0, 0}, 0, 3, 6)}, qm::EdgeBars{}},
        {"lines at the edge belong to the bar", {capture}, Bars(135, 135, 0, 0)},
        {"a thin dark band near the edge", {band}, Bars(0, 0, 0, 0)},
        {"a strip at the edge of a pillarbox", {strip}, Bars(0, 0, 160, 160)},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::FindEdgeBars(c.frames), c.expected) << c.what;
}

TEST(CombineEdgeBars, UnionOfThePictureOverAllPoints) {
    const qm::EdgeBars dark{};  // a point that showed no picture
    struct Case {
        const char* what;
        int width, height;
        std::vector<qm::EdgeBars> points;
        int cutX, cutY;
        bool offCentreX, offCentreY, picture;
    };
    const Case cases[] = {
        {"letterbox", 720, 576, {Bars(135, 135, 0, 0), Bars(136, 135, 0, 0)}, 0, 270, false, false, true},
        // Black points and a dark scene's black sky take nothing from the picture seen elsewhere.
        {"dark first half", 720, 576, {dark, Bars(300, 135, 0, 0), Bars(135, 135, 0, 0)}, 0, 270, false, false, true},
        {"mixed aspect ratios keep the smaller cut",
         720,
         576,
         {Bars(135, 135, 0, 0), Bars(93, 93, 0, 0)},
         0,
         186,
         false,
         false,
         true},
        {"pillarbox", 1280, 720, {Bars(0, 0, 160, 160), Bars(0, 0, 161, 160)}, 320, 0, false, false, true},
        // 1/64 of 576 is 9 rows: a thinner bar is the picture's edge.
        {"bars thinner than 1/64", 720, 576, {Bars(8, 8, 11, 11)}, 0, 0, false, false, true},
        {"bars of exactly 1/64", 768, 576, {Bars(9, 9, 12, 12)}, 24, 18, false, false, true},
        {"bars not centred keep the picture", 720, 576, {Bars(40, 230, 0, 100)}, 0, 80, true, true, true},
        {"a one-row difference is centred", 720, 576, {Bars(135, 136, 0, 0)}, 0, 270, false, false, true},
        {"no point showed picture", 720, 576, {dark, dark}, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        const qm::BorderCut cut = qm::CombineEdgeBars(c.width, c.height, c.points);
        EXPECT_EQ(cut.cutX, c.cutX) << c.what;
        EXPECT_EQ(cut.cutY, c.cutY) << c.what;
        EXPECT_EQ(cut.offCentreX, c.offCentreX) << c.what;
        EXPECT_EQ(cut.offCentreY, c.offCentreY) << c.what;
        EXPECT_EQ(cut.picture, c.picture) << c.what;
        EXPECT_EQ(qm::OffCentreNote(cut).empty(), !c.offCentreX && !c.offCentreY) << c.what;
    }
}

TEST(CombineEdgeBars, OffCentreNoteNamesBothBars) {
    const qm::EdgeBars points[] = {Bars(40, 230, 0, 0)};
    EXPECT_EQ(qm::OffCentreNote(qm::CombineEdgeBars(720, 576, points)),
              "The black borders are not centred: top 40, bottom 230 rows. The cut keeps the picture: 80 rows in "
              "all, half from each side.");
}

TEST(SamplePoints, SpreadOverTheMiddleNinetyPercent) {
    const std::vector<double> points = qm::SamplePoints(qm::kSamplePointCount);
    ASSERT_EQ(points.size(), size_t(qm::kSamplePointCount));
    EXPECT_GT(points.front(), 0.05);
    EXPECT_LT(points.back(), 0.95);
    for (size_t i = 1; i < points.size(); ++i) EXPECT_NEAR(points[i] - points[i - 1], 0.09, 1e-9);
}

TEST(ScaleCutToFields, CutInTheLinesTheFieldsHold) {
    qm::BorderCut cut;
    cut.width = 720;
    cut.height = 576;
    cut.cutX = 180;
    cut.cutY = 270;
    struct Case {
        uint16_t fieldWidth, fieldHeight, cropX, cropY;
    };
    const Case cases[] = {
        {720, 576, 180, 270},   // the stored size
        {720, 405, 180, 188},   // 16:9 shown height: 189.8 rounds down to an even 188
        {1024, 576, 256, 270},  // a shown width
    };
    for (const Case& c : cases) {
        const qm::FieldCut f = qm::ScaleCutToFields(cut, c.fieldWidth, c.fieldHeight);
        EXPECT_EQ(f.cropX, c.cropX) << c.fieldWidth << "x" << c.fieldHeight;
        EXPECT_EQ(f.cropY, c.cropY) << c.fieldWidth << "x" << c.fieldHeight;
    }
}

TEST(ApplyBorderCut, TargetFollowsThePictureLeft) {
    struct Case {
        const char* what;
        qm::AspectMode mode;
        std::string width, height;
        qm::FieldCut cut;
        std::string cropX, cropY, newWidth, newHeight;
    };
    using M = qm::AspectMode;
    const Case cases[] = {
        {"2.35:1 in 720x576, Save Aspect Ratio", M::SaveAspectRatio, "720", "576", {0, 270}, "0", "270", "480", "208"},
        {"pillarbox in 1280x720, Save Aspect Ratio",
         M::SaveAspectRatio,
         "1280",
         "720",
         {320, 0},
         "320",
         "0",
         "368",
         "272"},
        {"no cut is the probe's target", M::SaveAspectRatio, "720", "576", {0, 0}, "0", "0", "352", "272"},
        {"Wide Screen stretches what is left", M::WideScreen, "720", "576", {0, 270}, "0", "270", "480", "272"},
        // 720x306 is wider than the screen: its sides go as well.
        {"Crop and Wide Screen crops the rest",
         M::CropAndWideScreen,
         "720",
         "576",
         {0, 270},
         "180",
         "270",
         "480",
         "272"},
    };
    for (const Case& c : cases) {
        qm::GeometryFields f{c.width, c.height, "1", "1", "7", "7"};
        qm::GeometryValues v;
        EXPECT_EQ(qm::ApplyBorderCut(c.mode, c.cut, f, v), "") << c.what;
        EXPECT_EQ(f.cropX, c.cropX) << c.what;
        EXPECT_EQ(f.cropY, c.cropY) << c.what;
        EXPECT_EQ(f.NewWidthT, c.newWidth) << c.what;
        EXPECT_EQ(f.NewHeightT, c.newHeight) << c.what;
        // The job crops the full source: its size stays the source's.
        EXPECT_EQ(v.SrcWidth, std::stoi(c.width)) << c.what;
        EXPECT_EQ(std::to_string(v.CropCutY), c.cropY) << c.what;
    }
}

TEST(ApplyBorderCut, ChangesNothingWithoutAUsableSize) {
    struct Case {
        std::string width, height, error;
        qm::FieldCut cut;
    };
    const Case cases[] = {
        {"", "576", "", {0, 270}},
        {"720", "0", "", {0, 270}},
        {"720", "270", "", {0, 270}},  // the cut would leave nothing
        {"7x0", "576", "'7x0' is not a valid integer value", {0, 270}},
    };
    for (const Case& c : cases) {
        const qm::GeometryFields before{c.width, c.height, "352", "272", "0", "0"};
        qm::GeometryFields f = before;
        qm::GeometryValues v;
        EXPECT_EQ(qm::ApplyBorderCut(qm::AspectMode::SaveAspectRatio, c.cut, f, v), c.error) << c.width;
        EXPECT_EQ(f.cropY, "0") << c.width << "x" << c.height;
        EXPECT_EQ(f.NewWidthT, "352") << c.width << "x" << c.height;
    }
}

}  // namespace
