/*
 * Turns mono samples into loudness curves, finds the time shift at which two curves agree best,
 * and words the findings about sound and picture. LoudnessEnvelope makes the curves that IsSilent
 * and MatchEnvelopes take, and both curves of a match need the same step. An offset above zero
 * means the result's sound is early, a sign SoundOffsetFinding relies on. The finding functions
 * return an empty string when there is nothing to report, and no state is kept between calls.
 */
#include "core/pmp/sound_sync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qm {

std::vector<double> LoudnessEnvelope(const std::vector<float>& mono, int rate, double step) {
    std::vector<double> out;
    // At 44100 Hz and a step of 0.01 s this is 441 samples; zero would keep the loop below from
    // advancing.
    const size_t per = static_cast<size_t>(std::lround(rate * step));
    if (per == 0) return out;
    out.reserve(mono.size() / per);
    for (size_t at = 0; at + per <= mono.size(); at += per) {
        double sum = 0;
        for (size_t i = at; i < at + per; ++i) sum += double(mono[i]) * mono[i];
        const double rms = std::sqrt(sum / per);
        // A zero RMS takes the floor directly, as its logarithm is minus infinity. An RMS of 0.1
        // gives -20 dBFS.
        out.push_back(rms > 0 ? std::max(kEnvelopeFloor, 20 * std::log10(rms)) : kEnvelopeFloor);
    }
    return out;
}

// An empty envelope counts as silent too, because all_of holds for an empty range.
bool IsSilent(const std::vector<double>& envelope) {
    return std::all_of(envelope.begin(), envelope.end(), [](double v) { return v < kSilenceLevel; });
}

namespace {

// Pearson's correlation of a[i] and b[i + shift] over the values both have; nothing where they share
// fewer than `least` values or either side is steady there.
std::optional<double> Correlation(const std::vector<double>& a, const std::vector<double>& b, long shift,
                                  size_t least) {
    // These bounds keep both i and i + shift inside their vectors, for negative shifts as well.
    const long from = std::max(0L, -shift);
    const long to = std::min(static_cast<long>(a.size()), static_cast<long>(b.size()) - shift);
    if (to - from < static_cast<long>(least) || to <= from) return std::nullopt;
    const double n = double(to - from);
    double ma = 0, mb = 0;
    for (long i = from; i < to; ++i) {
        ma += a[i];
        mb += b[i + shift];
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (long i = from; i < to; ++i) {
        const double da = a[i] - ma, db = b[i + shift] - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    // A spread of under 1 dB is a steady sound: nothing in it to line up.
    if (saa / n < 1.0 || sbb / n < 1.0) return std::nullopt;
    return sab / std::sqrt(saa * sbb);
}

}  // namespace

std::optional<EnvelopeMatch> MatchEnvelopes(const std::vector<double>& source, const std::vector<double>& result,
                                            double lead, double step) {
    // With a lead of 2 s and a step of 0.01 s, 401 shifts are scored and index 200 stands for zero
    // offset, because source begins 200 values before result.
    const long leadSteps = std::lround(lead / step);
    const size_t least = std::max<size_t>(1, result.size() / 2);
    std::vector<std::optional<double>> scores;
    for (long s = -leadSteps; s <= leadSteps; ++s) scores.push_back(Correlation(result, source, s + leadSteps, least));
    // -2 lies below any correlation, so it is left standing when no shift had a score.
    double best = -2;
    for (const auto& v : scores)
        if (v) best = std::max(best, *v);
    if (best < -1) return std::nullopt;
    // Among the peaks nearly as high as the best (a sound that repeats), the one nearest zero.
    constexpr double kTie = 0.1;
    std::optional<long> pick;
    for (size_t k = 0; k < scores.size(); ++k) {
        if (!scores[k] || *scores[k] < best - kTie) continue;
        // A neighbour that is absent or has no score counts as lower, so a peak may sit at either
        // end of the range.
        const bool peak = (k == 0 || !scores[k - 1] || *scores[k - 1] <= *scores[k]) &&
                          (k + 1 == scores.size() || !scores[k + 1] || *scores[k + 1] <= *scores[k]);
        if (!peak) continue;
        const long s = static_cast<long>(k) - leadSteps;
        if (!pick || std::labs(s) < std::labs(*pick)) pick = s;
    }
    if (!pick) return std::nullopt;
    return EnvelopeMatch{*pick * step, *scores[*pick + leadSteps]};
}

std::vector<double> CheckInstants(double length) {
    // Written as a negation so that a NaN length gives no instants either.
    if (!(length > 0)) return {};
    return {length * 0.1, length * 0.5, length * 0.9};
}

std::string ClockText(double seconds) {
    // Rounding down first makes 59.6 read 0:59 and not 1:00; negative times read 0:00.
    const long s = std::max(0L, std::lround(std::floor(seconds)));
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string SoundOffsetFinding(double offset, double at) {
    if (!(std::fabs(offset) > kSoundOffsetLimit)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "sound %.2f s %s at ", std::fabs(offset), offset > 0 ? "early" : "late");
    return text + ClockText(at);
}

std::string SoundMissingFinding(bool sourceSilent, bool resultSilent, double at) {
    if (sourceSilent || !resultSilent) return {};
    return "sound missing at " + ClockText(at);
}

std::string PictureShortFinding(double picture, double expected) {
    if (!(expected - picture > kPictureShortLimit)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "picture %.2f s shorter than the source's (", expected - picture);
    return text + ClockText(picture) + " of " + ClockText(expected) + ")";
}

std::optional<double> ParseTimeOption(const std::string& text) {
    if (text.empty()) return std::nullopt;
    double total = 0;
    size_t start = 0;
    int parts = 0;
    while (true) {
        const size_t colon = text.find(':', start);
        const std::string piece = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (piece.empty() || piece.find_first_not_of("0123456789.") != std::string::npos ||
            std::count(piece.begin(), piece.end(), '.') > 1 || piece == ".")
            return std::nullopt;
        const bool last = colon == std::string::npos;
        if (!last && piece.find('.') != std::string::npos) return std::nullopt;
        // Each further part moves the earlier ones up by a factor of 60: "0:01:15.5" runs through
        // 0, 1 and 75.5.
        total = total * 60 + std::stod(piece);
        if (++parts > 3) return std::nullopt;
        if (last) break;
        start = colon + 1;
    }
    return total;
}

}  // namespace qm
