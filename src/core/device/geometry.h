#pragma once
// The target frame: the player's 480 x 272 screen, a fitted or cropped target, and the streamcopy limit.
#include <cstdint>
#include <optional>
#include <string>

#include "core/device/device_limits.h"
#include "core/job/job_options.h"

namespace qm {

inline constexpr int kTargetWidth = kDeviceScreenWidth;
inline constexpr int kTargetHeight = kDeviceScreenHeight;
inline constexpr int kStepTyped = 8;   // a size typed into the fields
inline constexpr int kStepProbe = 16;  // a size read from the source
inline constexpr int kStreamcopyMaxWidth = kOlderPlayerMaxWidth;
inline constexpr int kStreamcopyMaxHeight = kOlderPlayerMaxHeight;
// 1.764706 = 882353 / 500000, just above 480 / 272
inline constexpr int64_t kNarrowNumerator = 882353;
inline constexpr int64_t kNarrowDenominator = 500000;

enum class AspectMode { SaveAspectRatio = 1, WideScreen = 2, CropAndWideScreen = 3 };

bool IsNarrow(uint16_t srcWidth, uint16_t srcHeight);

struct TargetSize {
    uint16_t OutWidth = 0;
    uint16_t OutHeight = 0;
};
// Both sizes non-zero; step 8 or 16.
TargetSize FitTarget(uint16_t srcWidth, uint16_t srcHeight, int step);

struct CropResult {
    uint16_t OutWidth = kTargetWidth;
    uint16_t OutHeight = kTargetHeight;
    uint16_t CropCutX = 0;
    uint16_t CropCutY = 0;
};
CropResult CropTarget(uint16_t srcWidth, uint16_t srcHeight);

bool ExceedsStreamcopyLimit(uint16_t srcWidth, uint16_t srcHeight);

// A display aspect ratio in any form the information library answers it: "16:9", "16/9", "2.35:1",
// "1.222". nullopt for a text that is no positive ratio.
std::optional<double> ReadAspectRatio(const std::string& text);

// The height that shows a picture stored at width x height in the display ratio: the width divided by
// the ratio, to the nearest line. The stored height itself where the two ratios differ by less than
// 1 % (square pixels, and sizes rounded to a macroblock), nullopt where the ratio cannot be read.
std::optional<uint16_t> AspectRatioHeight(uint16_t width, uint16_t height, const std::string& ratio);

// The library's "Rotation" ("90.000", "270", "-90") as a clockwise turn of 0, 90, 180 or 270; a text
// that is no multiple of a quarter turn gives 0.
int ReadRotation(const std::string& text);

// The frame as the probe shows it, from the stored size, the display ratio (empty: not used) and the
// turn. A quarter turn swaps the sides; the ratio describes the stored frame, so it is applied first
// (a ratio that can only describe the turned picture is taken as such).
SourceFrame UprightFrame(uint16_t width, uint16_t height, const std::string& ratio, int rotation);

// A field's value: a signed decimal integer reduced to 16 bits; nullopt when not an integer.
std::optional<uint16_t> ReadU16(const std::string& text);
std::string WriteU16(uint16_t value);

// The six fields of the main window that show the geometry values.
struct GeometryFields {
    std::string WidthT, HeightT, NewWidthT, NewHeightT, cropX, cropY;
};

// The rules below change fields and values in place, exactly as far as they get. They return an
// empty text on success, or the invalid-integer message for the text that stopped them.
std::string ApplyGeometry(int step, AspectMode mode, GeometryFields& f, GeometryValues& v);
std::string SaveAspectRatioRule(GeometryFields& f, GeometryValues& v);    // RadioButton1Click
std::string WideScreenRule(GeometryFields& f, GeometryValues& v);         // RadioButton2Click
std::string CropAndWideScreenRule(GeometryFields& f, GeometryValues& v);  // RadioButton3Click
std::string ReadGeometryFields(const GeometryFields& f, GeometryValues& v);

}  // namespace qm
