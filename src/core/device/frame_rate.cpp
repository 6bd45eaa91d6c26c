#include "core/device/frame_rate.h"

#include <cmath>
#include <cstdio>

#include "core/device/geometry.h"

namespace qm {

namespace {

// Two rates are the same where they agree to the three decimals the rates are written with.
bool SameRate(double a, double b) { return std::fabs(a - b) < 0.0005; }

}  // namespace

// A rate is written as a ratio is: a decimal, or N/D.
std::optional<double> ReadFrameRate(const std::string& text) { return ReadAspectRatio(text); }

bool AbovePmpFrameRate(double rate) { return rate > kMaxPmpFrameRate; }

std::string ReducedFrameRate(double rate, const std::vector<std::string>& listItems) {
    const double divisor = std::ceil(rate / kMaxPmpFrameRate);
    const double reduced = rate / (divisor < 1 ? 1 : divisor);
    for (const std::string& item : listItems) {
        const std::optional<double> value = ReadFrameRate(item);
        if (value && SameRate(*value, reduced)) return item;
    }
    char text[32];
    if (SameRate(reduced, std::round(reduced))) {
        std::snprintf(text, sizeof text, "%.0f", std::round(reduced));
    } else {
        std::snprintf(text, sizeof text, "%.3f", reduced);
    }
    return text;
}

}  // namespace qm
