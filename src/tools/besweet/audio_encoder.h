#pragma once
// Decodes one audio track of a source with FFmpeg (the chosen one, else the one the container marks
// default, else the first), down-mixes it to stereo and resamples it to 44.1 kHz (libswresample), applies delay,
// maximise/limit and gain, and encodes an MP3 (LAME). With
// --maximise or -L the source is decoded twice: once to find the peak, once to encode.
// The MP3 is written beside the target under a temporary name and renamed when complete.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "besweet_options.h"

namespace qm::audio {

class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct EncodeReport {
    std::string sourceDescription;  // codec, rate, channels of the track used
    double peak = 0;                // of the down-mix, before gain (0 when not measured)
    bool peakMeasured = false;
    double factor = 1;          // the whole level change applied
    uint64_t samples = 0;       // per channel, written to the MP3 (delay included)
    uint64_t clipped = 0;       // samples held at full scale
    uint64_t decodeErrors = 0;  // packets the decoder refused (skipped)
    int mp3Frames = 0;
};

using LogLine = std::function<void(const std::string&)>;
// The percent of the work done, 0 ... 99, told once per change.
using Progress = std::function<void(int percent)>;

// Throws EncodeError when no MP3 could be written; leaves no output file then. A source with a picture
// but no audio track gets silence of the picture's length (a PMP file needs sound to play).
EncodeReport EncodeAudio(const EncoderOptions& options, const LogLine& log, const Progress& progress = {});

// The length in seconds of the picture of a source that has no audio track; nullopt when the source
// has an audio track, has no picture, cannot be opened or gives no length.
std::optional<double> PictureLengthWithoutSound(const std::string& input);

// Where the sound was placed beside the picture (DecodePlaced).
struct SoundPlace {
    std::string track;   // codec, rate, channels of the track used
    double start = 0;    // the source's instant the output starts at (the picture's start)
    double gap = 0;      // seconds of silence put in front (positive) or of sound cut from its start (negative)
    double seconds = 0;  // handed on
};

// Interleaved 16-bit stereo samples at 44.1 kHz, `frames` of them; false stops the decoding.
using PcmOut = std::function<bool(const int16_t* samples, size_t frames)>;

// The source's sound as the picture's companion: decoded (the track of options.track), down-mixed
// to stereo and resampled to 44.1 kHz, from the instant the output's picture starts (the first whole
// picture, or `fragmentStart` seconds after the file's zero) for at most `length` seconds. Sound that
// starts later than that instant gets silence in front, sound before it is cut. Level options are not
// applied. Throws EncodeError.
SoundPlace DecodePlaced(const EncoderOptions& options, std::optional<double> fragmentStart,
                        std::optional<double> length, const PcmOut& out, const LogLine& log);

// Writes `seconds` of silence to options.output as the MP3 the options describe (rate mode, bitrate,
// quality, stereo mode); the input and level options are not used. Throws EncodeError.
EncodeReport EncodeSilence(const EncoderOptions& options, double seconds, const Progress& progress = {});

}  // namespace qm::audio
