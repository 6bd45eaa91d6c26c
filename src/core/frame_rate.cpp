/*
 * Reads frame rates written as a decimal or a fraction, and brings a rate above the PMP limit down
 * by a whole divisor. ReducedFrameRate reads the list items through ReadFrameRate too, so an item
 * may have either form, and one that cannot be read is passed over.
 */
#include "core/frame_rate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qm {

namespace {

// A plain decimal without sign, blanks or exponent; strtod alone would take "1e3" and " 25".
std::optional<double> ReadDecimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    bool point = false, digit = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone "." passes the loop, so at least one digit is required.
    if (!digit) return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

// Two rates are the same where they agree to the three decimals the rates are written with.
bool SameRate(double a, double b) { return std::fabs(a - b) < 0.0005; }

}  // namespace

std::optional<double> ReadFrameRate(const std::string& text) {
    const size_t slash = text.find('/');
    std::optional<double> rate;
    if (slash == std::string::npos) {
        rate = ReadDecimal(text);
    } else {
        const std::optional<double> n = ReadDecimal(text.substr(0, slash));
        const std::optional<double> d = ReadDecimal(text.substr(slash + 1));
        if (n && d && *d > 0) rate = *n / *d;
    }
    // Refuses zero, and digits so many that the value becomes infinite.
    if (!rate || !(*rate > 0) || !std::isfinite(*rate)) return std::nullopt;
    return rate;
}

bool AbovePmpFrameRate(double rate) { return rate > kMaxPmpFrameRate; }

std::string ReducedFrameRate(double rate, const std::vector<std::string>& listItems) {
    // The smallest whole divisor that brings the rate to the limit or below; for a rate just above
    // the limit it is 2.
    const double divisor = std::ceil(rate / kMaxPmpFrameRate);
    const double reduced = rate / (divisor < 1 ? 1 : divisor);
    for (const std::string& item : listItems) {
        const std::optional<double> value = ReadFrameRate(item);
        // The item's own spelling is returned: a reduced rate of 24000/1001, about 23.976024,
        // matches an item "23.976".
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
