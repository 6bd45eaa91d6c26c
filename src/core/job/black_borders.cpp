#include "core/job/black_borders.h"

#include <algorithm>
#include <cstdlib>

#include "core/job/int_text.h"

namespace qm {

namespace {

// A line is black when it is dark on the whole and nearly none of it is bright: compression noise and
// the soft edge of a bar stay below these, a picture line (even a dim one with a few lights) does not.
constexpr int kBlackMean = 20;     // of 255
constexpr int kBrightSample = 60;  // a sample above this is picture ...
constexpr int kBrightShare = 64;   // ... and more than 1/64 of the line's samples being so is picture

// One line of samples, from `first` stepping by `stride`, `count` long.
bool BlackLine(const uint8_t* first, size_t stride, int count) {
    if (count <= 0) return true;
    long sum = 0;
    int bright = 0;
    const uint8_t* p = first;
    for (int i = 0; i < count; ++i, p += stride) {
        sum += *p;
        if (*p > kBrightSample) ++bright;
    }
    return sum <= long(kBlackMean) * count && long(bright) * kBrightShare <= count;
}

// The bar at one edge of a side whose lines are judged black or not, counted from its start or its end.
// A few lines right at the edge that are not black (the half line or the closed-caption dots of a TV
// capture, a capture card's grey strip), fewer than 1/64 of the side, belong to the bar when a black
// run of at least 1/64 follows them: they are no picture either.
int EdgeBar(const std::vector<char>& black, bool fromEnd) {
    const int n = int(black.size());
    auto isBlack = [&](int i) { return black[size_t(fromEnd ? n - 1 - i : i)] != 0; };
    auto run = [&](int from) {
        int r = 0;
        while (from + r < n && isBlack(from + r)) ++r;
        return r;
    };
    const int edgeLines = (n - 1) / 64;  // thinner than 1/64
    const int barLines = (n + 63) / 64;  // at least 1/64
    for (int start = 0; start <= edgeLines; ++start) {
        const int r = run(start);
        if (r >= barLines) return start + r;
    }
    return run(0);
}

// A bar thinner than 1/64 of its side is the edge of the picture, not a bar.
int Bar(int lines, int side) { return long(lines) * 64 < side ? 0 : lines; }

// The bars of an axis differ by more than 1/64 of its side.
bool OffCentre(int a, int b, int side) { return long(std::abs(a - b)) * 64 > side; }

}  // namespace

EdgeBars FindEdgeBars(std::span<const LumaFrame> frames) {
    EdgeBars bars;
    if (frames.empty()) return bars;
    const int w = frames.front().width, h = frames.front().height;
    if (w <= 0 || h <= 0) return bars;

    // A row is black at this point when it is black in every frame of it.
    std::vector<char> blackRow(size_t(h), 1);
    for (const LumaFrame& f : frames) {
        for (int y = 0; y < h; ++y) {
            if (blackRow[size_t(y)] && !BlackLine(&f.pixels[size_t(y) * size_t(w)], 1, w)) blackRow[size_t(y)] = 0;
        }
    }
    bars.top = EdgeBar(blackRow, false);
    bars.bottom = EdgeBar(blackRow, true);
    if (bars.top + bars.bottom >= h) return {};  // no picture here
    bars.picture = true;

    // Columns are judged between the row bars only: over the whole height, the bars' black would
    // darken a column of dim picture into a black one.
    const int rows = h - bars.top - bars.bottom;
    std::vector<char> blackColumn(size_t(w), 1);
    for (const LumaFrame& f : frames) {
        const uint8_t* top = &f.pixels[size_t(bars.top) * size_t(w)];
        for (int x = 0; x < w; ++x) {
            if (blackColumn[size_t(x)] && !BlackLine(top + x, size_t(w), rows)) blackColumn[size_t(x)] = 0;
        }
    }
    bars.left = EdgeBar(blackColumn, false);
    bars.right = EdgeBar(blackColumn, true);
    // Rows of picture whose only light lies in the edge lines: nothing is cut across.
    if (bars.left + bars.right >= w) bars.left = bars.right = 0;
    return bars;
}

std::vector<double> SamplePoints(int count) {
    std::vector<double> points;
    if (count <= 0) return points;
    // The middle of each of `count` equal parts of the 5 % ... 95 % span.
    for (int i = 0; i < count; ++i) points.push_back(0.05 + 0.9 * (i + 0.5) / count);
    return points;
}

BorderCut CombineEdgeBars(int width, int height, std::span<const EdgeBars> points) {
    BorderCut cut;
    cut.width = width;
    cut.height = height;
    for (const EdgeBars& p : points) {
        if (!p.picture) continue;
        if (!cut.picture) {
            cut.bars = p;
            cut.picture = true;
            continue;
        }
        cut.bars.top = std::min(cut.bars.top, p.top);
        cut.bars.bottom = std::min(cut.bars.bottom, p.bottom);
        cut.bars.left = std::min(cut.bars.left, p.left);
        cut.bars.right = std::min(cut.bars.right, p.right);
    }
    if (!cut.picture) return cut;
    EdgeBars& b = cut.bars;
    b.top = Bar(b.top, height);
    b.bottom = Bar(b.bottom, height);
    b.left = Bar(b.left, width);
    b.right = Bar(b.right, width);
    // The job's crop is centred: twice the thinner bar takes only black from both sides.
    cut.cutY = 2 * std::min(b.top, b.bottom);
    cut.cutX = 2 * std::min(b.left, b.right);
    cut.offCentreY = OffCentre(b.top, b.bottom, height);
    cut.offCentreX = OffCentre(b.left, b.right, width);
    return cut;
}

FieldCut ScaleCutToFields(const BorderCut& cut, uint16_t fieldWidth, uint16_t fieldHeight) {
    auto scale = [](int lines, int field, int stored) -> uint16_t {
        if (stored <= 0 || lines <= 0) return 0;
        const long scaled = long(lines) * field / stored;  // rounded down: never into the picture
        return uint16_t(scaled - scaled % 2);
    };
    return {scale(cut.cutX, fieldWidth, cut.width), scale(cut.cutY, fieldHeight, cut.height)};
}

std::string ApplyBorderCut(AspectMode mode, FieldCut cut, GeometryFields& f, GeometryValues& v) {
    if (f.WidthT.empty() || f.HeightT.empty()) return {};
    const std::optional<uint16_t> w = ReadU16(f.WidthT);
    if (!w) return InvalidIntegerMessage(f.WidthT);
    const std::optional<uint16_t> h = ReadU16(f.HeightT);
    if (!h) return InvalidIntegerMessage(f.HeightT);
    if (*w == 0 || *h == 0 || cut.cropX >= *w || cut.cropY >= *h) return {};
    v.SrcWidth = *w;
    v.SrcHeight = *h;
    const uint16_t leftWidth = uint16_t(*w - cut.cropX), leftHeight = uint16_t(*h - cut.cropY);

    uint16_t cropX = cut.cropX, cropY = cut.cropY;
    switch (mode) {
        case AspectMode::SaveAspectRatio: {
            const TargetSize t = FitTarget(leftWidth, leftHeight, kStepProbe);
            v.OutWidth = t.OutWidth;
            v.OutHeight = t.OutHeight;
            break;
        }
        case AspectMode::WideScreen:
            v.OutWidth = kTargetWidth;
            v.OutHeight = kTargetHeight;
            break;
        case AspectMode::CropAndWideScreen: {
            const CropResult c = CropTarget(leftWidth, leftHeight);
            v.OutWidth = c.OutWidth;
            v.OutHeight = c.OutHeight;
            cropX = uint16_t(cropX + c.CropCutX);
            cropY = uint16_t(cropY + c.CropCutY);
            break;
        }
    }
    v.CropCutX = cropX;
    v.CropCutY = cropY;
    f.cropX = WriteU16(cropX);
    f.cropY = WriteU16(cropY);
    f.NewWidthT = WriteU16(v.OutWidth);
    f.NewHeightT = WriteU16(v.OutHeight);
    return {};
}

std::string OffCentreNote(const BorderCut& cut) {
    std::string note;
    auto axis = [&note](const char* first, int a, const char* second, int b, const char* lines, int cutLines) {
        if (!note.empty()) note += "\n";
        note += "The black borders are not centred: " + std::string(first) + " " + std::to_string(a) + ", " + second +
                " " + std::to_string(b) + " " + lines + ". The cut keeps the picture: " + std::to_string(cutLines) +
                " " + lines + " in all, half from each side.";
    };
    if (cut.offCentreY) axis("top", cut.bars.top, "bottom", cut.bars.bottom, "rows", cut.cutY);
    if (cut.offCentreX) axis("left", cut.bars.left, "right", cut.bars.right, "columns", cut.cutX);
    return note;
}

}  // namespace qm
