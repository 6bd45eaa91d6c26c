/*
 * Measures a PMP file against its source and sorts the results into findings, for the viewer, and
 * measurements, for the log. The picture lengths are compared first, then the sound at the
 * instants CheckInstants gives. At each instant the loudness curve of a short piece of the file is
 * looked for in a wider piece of the source, and the place where it fits best gives the offset. An
 * instant that is silent in both or has no clear match is only logged.
 */
#include "sync_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/pmp/sound_sync.h"

namespace qm::sync {

namespace {

std::string Format(const char* format, double a, double b = 0, double c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

}  // namespace

SyncReport CompareWithSource(const SyncRequest& request) {
    SourceFile source(request.source, request.track);
    PmpFile pmp(request.pmp);
    SyncReport report;
    const double start = std::max(0.0, request.start.value_or(0));
    // What is left of the source after the fragment's start, cut to the fragment's length: 60 s
    // with a start of 50 and a length of 20 leaves 10 s.
    double expected = source.PictureLength() - start;
    if (request.length && *request.length > 0) expected = std::min(expected, *request.length);
    const double picture = pmp.PictureLength();
    report.measured.push_back(Format("picture: %.3f s, the source's %.3f s", picture, expected));
    if (expected > 0) {
        const std::string shorter = PictureShortFinding(picture, expected);
        if (!shorter.empty()) report.findings.push_back(shorter);
    }
    if (!source.HasSound()) {
        report.measured.push_back("the source has no sound to compare");
        return report;
    }
    // The file's time t shows the source's picture at its first picture's time, plus the fragment's start, plus t.
    const double zero = source.PictureStart() + start;
    // With nothing expected, as when the start lies past the source's end, the file's own length
    // is used.
    const double span = expected > 0 ? std::min(picture, expected) : picture;
    for (const double at : CheckInstants(span)) {
        const double from = std::max(0.0, at - kCompareSpan / 2), to = std::min(span, at + kCompareSpan / 2);
        // Near the ends the piece is clipped to the picture, and under a second is too little to
        // compare.
        if (to - from < 1.0) continue;
        const Sound heard = pmp.SoundBetween(from, to);
        // The source is read 2.5 s further on both sides, so a 4 s piece is looked for within 9 s.
        const Sound original = source.SoundBetween(zero + from - kLargestOffset, zero + to + kLargestOffset);
        const std::vector<double> result = LoudnessEnvelope(heard.samples, heard.rate);
        const std::vector<double> wide = LoudnessEnvelope(original.samples, original.rate);
        const size_t lead = static_cast<size_t>(kLargestOffset / kEnvelopeStep);
        // The part of the source's curve that stands opposite the file's piece if there is no
        // offset. The limits keep both ends inside a curve that came out shorter.
        const std::vector<double> same(wide.begin() + std::min(lead, wide.size()),
                                       wide.begin() + std::min(lead + result.size(), wide.size()));
        const std::string when = ClockText(at);
        const bool sourceSilent = IsSilent(same), resultSilent = IsSilent(result);
        // The wide piece must be silent too: sound just outside the stretch may mean that the
        // file's sound is shifted, not absent.
        if (sourceSilent && resultSilent && IsSilent(wide)) {
            report.measured.push_back("at " + when + ": silence in both");
            continue;
        }
        const std::string missing = SoundMissingFinding(sourceSilent, resultSilent, at);
        if (!missing.empty()) {
            report.findings.push_back(missing);
            report.measured.push_back("at " + when + ": the source has sound, the file none");
            continue;
        }
        const auto match = MatchEnvelopes(wide, result, kLargestOffset);
        // Too weak a match is logged but never becomes a finding, since an offset read from it
        // would mean little.
        if (!match || match->score < kLeastMatch) {
            report.measured.push_back("at " + when +
                                      (match ? Format(": no clear match (best %.2f)", match->score)
                                             : std::string(": no change of loudness to follow")));
            continue;
        }
        // A positive offset means the file's sound comes before the source's. Less than half an
        // envelope step counts as none.
        const std::string how =
            std::fabs(match->offset) < kEnvelopeStep / 2
                ? std::string("in time")
                : Format("%.3f s ", std::fabs(match->offset)) + (match->offset > 0 ? "early" : "late");
        report.measured.push_back("at " + when + ": the file's sound " + how + Format(" (match %.2f)", match->score));
        const std::string offset = SoundOffsetFinding(match->offset, at);
        if (!offset.empty()) report.findings.push_back(offset);
    }
    return report;
}

}  // namespace qm::sync
