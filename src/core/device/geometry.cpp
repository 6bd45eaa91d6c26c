#include "core/device/geometry.h"

#include <cmath>

#include "core/job/int_text.h"

namespace qm {

bool IsNarrow(uint16_t srcWidth, uint16_t srcHeight) {
    // The integer form of W / H < 1.764706; exact for every pair of 16-bit sizes.
    return int64_t{srcWidth} * kNarrowDenominator < int64_t{srcHeight} * kNarrowNumerator;
}

namespace {

uint32_t RaiseToStep(uint32_t side, int step) {
    const uint32_t s = step > 0 ? static_cast<uint32_t>(step) : 1u;
    while (side % s != 0) ++side;
    return side;
}

}  // namespace

TargetSize FitTarget(uint16_t srcWidth, uint16_t srcHeight, int step) {
    TargetSize t;
    // Callers test for a zero size first; a zero here must not divide by zero.
    if (srcWidth == 0 || srcHeight == 0) return t;
    if (IsNarrow(srcWidth, srcHeight)) {
        t.OutHeight = kTargetHeight;
        t.OutWidth = static_cast<uint16_t>(RaiseToStep(uint32_t{srcWidth} * kTargetHeight / srcHeight, step));
    } else {
        t.OutWidth = kTargetWidth;
        t.OutHeight = static_cast<uint16_t>(RaiseToStep(uint32_t{srcHeight} * kTargetWidth / srcWidth, step));
    }
    return t;
}

CropResult CropTarget(uint16_t srcWidth, uint16_t srcHeight) {
    CropResult r;
    if (IsNarrow(srcWidth, srcHeight)) {
        // Narrow: the scaled-down width never exceeds the height, so the cut is never negative.
        r.CropCutY = static_cast<uint16_t>(srcHeight - uint32_t{srcWidth} * kTargetHeight / kTargetWidth);
    } else {
        r.CropCutX = static_cast<uint16_t>(srcWidth - uint32_t{srcHeight} * kTargetWidth / kTargetHeight);
    }
    return r;
}

bool ExceedsStreamcopyLimit(uint16_t srcWidth, uint16_t srcHeight) {
    return srcWidth > kStreamcopyMaxWidth || srcHeight > kStreamcopyMaxHeight;
}

namespace {

// A plain unsigned decimal such as "16", "2.35" or "1.222"; nothing before or after it.
std::optional<double> ReadDecimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    double whole = 0;
    double scale = 0;  // 0 before the point, then the place value of the next digit
    bool digits = false;
    for (char c : text) {
        if (c == '.' && scale == 0) {
            scale = 0.1;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0) {
                whole = whole * 10 + (c - '0');
            } else {
                whole += (c - '0') * scale;
                scale /= 10;
            }
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return whole;
}

std::string Trimmed(const std::string& text) {
    const size_t from = text.find_first_not_of(" \t");
    if (from == std::string::npos) return {};
    return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

}  // namespace

std::optional<double> ReadAspectRatio(const std::string& text) {
    const std::string t = Trimmed(text);
    const size_t sign = t.find_first_of(":/");
    std::optional<double> ratio;
    if (sign == std::string::npos) {
        ratio = ReadDecimal(t);
    } else {
        const std::optional<double> n = ReadDecimal(Trimmed(t.substr(0, sign)));
        const std::optional<double> d = ReadDecimal(Trimmed(t.substr(sign + 1)));
        if (n && d && *d > 0) ratio = *n / *d;
    }
    if (!ratio || !(*ratio > 0)) return std::nullopt;
    return ratio;
}

namespace {

std::optional<uint16_t> HeightForRatio(uint16_t width, uint16_t height, double shown) {
    if (width == 0 || height == 0) return std::nullopt;
    const double stored = double(width) / double(height);
    if (std::fabs(stored - shown) < 0.01 * shown) return height;
    const double lines = std::round(double(width) / shown);
    if (lines < 1 || lines > 65535) return std::nullopt;
    return static_cast<uint16_t>(lines);
}

}  // namespace

std::optional<uint16_t> AspectRatioHeight(uint16_t width, uint16_t height, const std::string& ratio) {
    const std::optional<double> shown = ReadAspectRatio(ratio);
    if (!shown) return std::nullopt;
    return HeightForRatio(width, height, *shown);
}

int ReadRotation(const std::string& text) {
    // The library writes degrees with decimals, and some versions a degree sign after them.
    std::string t = Trimmed(text);
    bool negative = false;
    if (!t.empty() && t[0] == '-') {
        negative = true;
        t.erase(0, 1);
    }
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\xC2\xB0") == 0) t.erase(t.size() - 2);
    const std::optional<double> degrees = ReadDecimal(t);
    if (!degrees) return 0;
    const double quarters = *degrees / 90;
    if (std::fabs(quarters - std::round(quarters)) > 0.01) return 0;
    int turn = static_cast<int>(std::lround(quarters)) % 4 * 90;
    if (negative) turn = (360 - turn) % 360;
    return turn;
}

SourceFrame UprightFrame(uint16_t width, uint16_t height, const std::string& ratio, int rotation) {
    const bool quarter = rotation == 90 || rotation == 270;
    std::optional<double> shown = ratio.empty() ? std::nullopt : ReadAspectRatio(ratio);
    // A ratio given for the turned picture (portrait for a frame stored landscape) is turned back.
    if (shown && quarter && (*shown < 1) != (width < height)) shown = 1 / *shown;
    const uint16_t shownHeight = shown ? HeightForRatio(width, height, *shown).value_or(height) : height;
    SourceFrame f;
    f.Rotation = rotation;
    f.StoredWidth = quarter ? height : width;
    f.StoredHeight = quarter ? width : height;
    f.ShownWidth = quarter ? shownHeight : width;
    f.ShownHeight = quarter ? width : shownHeight;
    return f;
}

std::optional<uint16_t> ReadU16(const std::string& text) {
    const std::optional<int32_t> value = StrToInt(text);
    if (!value) return std::nullopt;
    // Two's complement truncation: the value modulo 65536, as a 16-bit field stores it.
    return static_cast<uint16_t>(static_cast<uint32_t>(*value) & 0xFFFFu);
}

std::string WriteU16(uint16_t value) { return std::to_string(value); }

namespace {

// Reads one field into one value; on failure the value keeps what it had and the message is returned.
bool ReadField(const std::string& text, uint16_t& value, std::string& error) {
    const std::optional<uint16_t> read = ReadU16(text);
    if (!read) {
        error = InvalidIntegerMessage(text);
        return false;
    }
    value = *read;
    return true;
}

void ShowFullTarget(GeometryFields& f, GeometryValues& v) {
    v.OutWidth = kTargetWidth;
    v.OutHeight = kTargetHeight;
    f.NewWidthT = WriteU16(kTargetWidth);
    f.NewHeightT = WriteU16(kTargetHeight);
}

void ShowFit(int step, GeometryFields& f, GeometryValues& v) {
    const TargetSize t = FitTarget(v.SrcWidth, v.SrcHeight, step);
    v.OutWidth = t.OutWidth;
    v.OutHeight = t.OutHeight;
    f.NewWidthT = WriteU16(v.OutWidth);
    f.NewHeightT = WriteU16(v.OutHeight);
}

void ShowCrop(GeometryFields& f, GeometryValues& v) {
    const CropResult c = CropTarget(v.SrcWidth, v.SrcHeight);
    v.OutWidth = c.OutWidth;
    v.OutHeight = c.OutHeight;
    v.CropCutX = c.CropCutX;
    v.CropCutY = c.CropCutY;
    f.cropX = WriteU16(v.CropCutX);
    f.cropY = WriteU16(v.CropCutY);
    f.NewWidthT = WriteU16(v.OutWidth);
    f.NewHeightT = WriteU16(v.OutHeight);
}

// Reads both source fields, width first, so a good width stays read when the height is bad.
bool ReadSource(const GeometryFields& f, GeometryValues& v, std::string& error) {
    return ReadField(f.WidthT, v.SrcWidth, error) && ReadField(f.HeightT, v.SrcHeight, error);
}

}  // namespace

std::string ApplyGeometry(int step, AspectMode mode, GeometryFields& f, GeometryValues& v) {
    std::string error;
    if (f.WidthT.empty() || f.HeightT.empty()) return error;
    if (!ReadSource(f, v, error)) return error;
    switch (mode) {
        case AspectMode::WideScreen: ShowFullTarget(f, v); break;
        case AspectMode::CropAndWideScreen:
            if (v.SrcWidth == 0 || v.SrcHeight == 0) break;
            ShowCrop(f, v);
            break;
        case AspectMode::SaveAspectRatio:
            if (v.SrcWidth == 0 || v.SrcHeight == 0) break;
            ShowFit(step, f, v);
            break;
    }
    return error;
}

std::string SaveAspectRatioRule(GeometryFields& f, GeometryValues& v) {
    std::string error;
    // Only the fields: the crop values follow when the fields are read back for a job.
    f.cropX = "0";
    f.cropY = "0";
    if (f.WidthT.empty() || f.HeightT.empty()) {
        f.NewWidthT.clear();
        f.NewHeightT.clear();
        return error;
    }
    if (!ReadSource(f, v, error)) return error;
    if (v.SrcWidth == 0 || v.SrcHeight == 0) return error;
    ShowFit(kStepProbe, f, v);
    return error;
}

std::string WideScreenRule(GeometryFields& f, GeometryValues& v) {
    ShowFullTarget(f, v);
    f.cropX = "0";
    f.cropY = "0";
    return {};
}

std::string CropAndWideScreenRule(GeometryFields& f, GeometryValues& v) {
    ShowFullTarget(f, v);
    if (f.WidthT.empty() || f.HeightT.empty()) return {};
    // The stored source size as the last reading left it; the fields are not read again.
    if (v.SrcWidth == 0 || v.SrcHeight == 0) return {};
    ShowCrop(f, v);
    return {};
}

std::string ReadGeometryFields(const GeometryFields& f, GeometryValues& v) {
    std::string error;
    if (!ReadField(f.cropX, v.CropCutX, error)) return error;
    if (!ReadField(f.cropY, v.CropCutY, error)) return error;
    if (!ReadField(f.NewWidthT, v.OutWidth, error)) return error;
    if (!ReadField(f.NewHeightT, v.OutHeight, error)) return error;
    if (f.WidthT.empty()) {
        v.SrcWidth = v.OutWidth;
    } else if (!ReadField(f.WidthT, v.SrcWidth, error)) {
        return error;
    }
    if (f.HeightT.empty()) {
        v.SrcHeight = v.OutHeight;
    } else if (!ReadField(f.HeightT, v.SrcHeight, error)) {
        return error;
    }
    return error;
}

}  // namespace qm
