#pragma once
// Black borders found from the picture: which edge rows and columns are black at every sampled point
// of a source, and the centred cut that removes them without losing any picture.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/device/geometry.h"

namespace qm {

// One decoded picture's brightness, row after row: 0 is black, 255 white (full range).
struct LumaFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height
    uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The bars at one point of the source: rows (top, bottom) and columns (left, right) counted from each
// edge that are black in every frame looked at there. picture is false when the whole frame was black
// (a dark scene, a fade): such a point tells nothing about the bars.
struct EdgeBars {
    int top = 0, bottom = 0, left = 0, right = 0;
    bool picture = false;
    bool operator==(const EdgeBars&) const = default;
};

// The frames of one point (all of the same size, at least one).
EdgeBars FindEdgeBars(std::span<const LumaFrame> frames);

// Where to look: `count` points spread evenly over the source, leaving out its first and last 5 %
// (titles and credits), as fractions of its length, in order.
std::vector<double> SamplePoints(int count);
inline constexpr int kSamplePointCount = 10;
inline constexpr int kFramesPerPoint = 3;

struct BorderCut {
    int width = 0, height = 0;  // the frame as stored
    EdgeBars bars;              // black at every point that showed picture; bars thinner than 1/64 are 0
    int cutX = 0, cutY = 0;     // the total cut of each axis, centred: twice the thinner bar, so even
    bool offCentreX = false;    // the two bars of that axis differ clearly: the cut keeps the picture
    bool offCentreY = false;
    bool picture = false;  // false: no point showed picture, so nothing is cut
};

// The union of the picture over all points: a bar is what is black at every point that showed
// picture, so a dark scene cannot cut picture seen elsewhere, and of mixed aspect ratios the smaller
// bars stand.
BorderCut CombineEdgeBars(int width, int height, std::span<const EdgeBars> points);

// The cut in the lines of the size fields, which may hold another size than the stored frame (the
// shown size of an anamorphic source): scaled by field / stored on each axis and rounded down to an
// even number, so that no picture line is cut.
struct FieldCut {
    uint16_t cropX = 0, cropY = 0;
};
FieldCut ScaleCutToFields(const BorderCut& cut, uint16_t fieldWidth, uint16_t fieldHeight);

// Puts a found cut into the crop fields and gives the target frame of the picture that is left, by
// the rules the source probe uses for a source of that size: mode 1 fits it (step 16), mode 2 stretches
// it to the screen, mode 3 crops the rest of it to the screen's shape, on top of the bars. The source
// size comes from WidthT and HeightT. Returns the invalid-integer message for a bad size text; an
// empty size field, a zero size or a cut that leaves nothing changes nothing.
std::string ApplyBorderCut(AspectMode mode, FieldCut cut, GeometryFields& f, GeometryValues& v);

// What the user is told of a cut whose bars are not centred; empty when both axes are centred.
std::string OffCentreNote(const BorderCut& cut);

}  // namespace qm
