#pragma once
// Whether a finished file's sound and picture meet the source's as a viewer would notice: the pure
// part of the comparison (the loudness envelopes, their offset, where to look, the findings' words).
// The decoding is the sync_check tool's (src/tools/sync_check), outside the program's own process.
#include <optional>
#include <string>
#include <vector>

namespace qm {

// Seconds per value of a loudness envelope.
inline constexpr double kEnvelopeStep = 0.01;
// Limits past which a viewer notices: sound off its picture, and a picture that ends early.
inline constexpr double kSoundOffsetLimit = 0.08;
inline constexpr double kPictureShortLimit = 0.25;
// Loudness (dBFS) under which a stretch counts as silence, and the floor the envelope is cut at.
inline constexpr double kSilenceLevel = -50.0;
inline constexpr double kEnvelopeFloor = -70.0;

// The loudness of mono samples in dBFS, one value per `step` seconds (RMS over each step, never
// below kEnvelopeFloor); a last step shorter than `step` is left out.
std::vector<double> LoudnessEnvelope(const std::vector<float>& mono, int rate, double step = kEnvelopeStep);

// Whether every value of an envelope lies below kSilenceLevel.
bool IsSilent(const std::vector<double>& envelope);

struct EnvelopeMatch {
    double offset = 0;  // seconds the result's sound comes before the source's (negative: after)
    double score = 0;   // the normalised correlation at that offset, -1 .. 1
};

// Where `result` (the file's envelope) lies in `source` (the source's, starting `lead` seconds
// earlier than result's and as long as result plus 2 * lead): the shift with the best normalised
// correlation, over shifts of at most `lead`. A peak nearly as high as the best one (within 0.1) but
// nearer zero wins, so a sound that repeats itself (a beep each second) is taken as in time, as a
// viewer would take it; the edges of the stretch make such peaks differ a little. Nothing when either
// side has no change of loudness to follow (a steady tone, silence).
std::optional<EnvelopeMatch> MatchEnvelopes(const std::vector<double>& source, const std::vector<double>& result,
                                            double lead, double step = kEnvelopeStep);

// The instants the sound is compared at: near 10 %, 50 % and 90 % of a picture `length` seconds long.
std::vector<double> CheckInstants(double length);

// "0:05", "1:02:03": a time in whole seconds as a viewer reads it off a player.
std::string ClockText(double seconds);

// "sound 0.95 s early at 0:05" / "sound 0.30 s late at 1:10"; empty within kSoundOffsetLimit.
std::string SoundOffsetFinding(double offset, double at);
// "sound missing at 0:05" (the source has sound there, the file none); empty otherwise.
std::string SoundMissingFinding(bool sourceSilent, bool resultSilent, double at);
// "picture 1.20 s shorter than the source's (0:08 of 0:10)"; empty within kPictureShortLimit.
std::string PictureShortFinding(double picture, double expected);

// The length in seconds of a mencoder time option ("75", "1:15", "0:01:15.5"), or nothing for a
// text that is no time (a byte size such as "10mb").
std::optional<double> ParseTimeOption(const std::string& text);

}  // namespace qm
