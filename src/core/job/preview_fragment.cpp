#include "core/job/preview_fragment.h"

#include <cstdint>

#include "core/job/int_text.h"

namespace qm {

namespace {

std::string TwoDigits(int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

bool ProposePreviewFragment(const std::string& SourcePlayTime, PreviewFragment& out, std::string* error) {
    if (SourcePlayTime.empty()) {
        out.PrStartAt = "00:00:00";
        out.PrDuration = "00:00:15";
        return true;
    }
    const auto parsed = StrToInt(SourcePlayTime);
    if (!parsed) {
        if (error) *error = InvalidIntegerMessage(SourcePlayTime);
        return false;
    }
    const int64_t t = *parsed;
    // Shorter than about twenty seconds: ten seconds from the middle would run past the end.
    if (t / 1000 < t / 2000 + 10) {
        out.PrStartAt = "00:00:00";
        out.PrDuration = "NO SPLIT";
        return true;
    }
    const int64_t half = t / 2000;
    const int64_t h = half / 3600;
    const int64_t m = (half - 3600 * h) / 60;
    const int64_t s = half - 3600 * h - 60 * m;
    // The seconds carry no leading zero; the encoder reads "00:45:0" as well as "00:45:00".
    out.PrStartAt = TwoDigits(h) + ":" + TwoDigits(m) + ":" + std::to_string(s);
    out.PrDuration = "00:00:10";
    return true;
}

}  // namespace qm
