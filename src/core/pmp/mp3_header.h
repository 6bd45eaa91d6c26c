#pragma once
// The 4-byte header of an MP3 frame, read by the muxer (which deals the frames out to packets) and by
// the PMP check (which holds the first frame against the players' limits).
#include <cstdint>
#include <optional>

namespace qm {

// The header's fields as they stand, valid or not.
struct Mp3HeaderBits {
    bool sync = false;    // the 11 sync bits are set
    int versionBits = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    int layerBits = 0;    // 1 Layer III, 2 Layer II, 3 Layer I, 0 reserved
    int bitrateIndex = 0;
    int rateIndex = 0;  // 3 reserved
    int padding = 0;
    int mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int emphasis = 0;
};
Mp3HeaderBits SplitMp3Header(const uint8_t* p);

// The sample rates of MPEG-1 by the header's rate index; MPEG-2 halves them, MPEG-2.5 quarters them.
inline constexpr uint32_t kMp3SampleRates[3] = {44100, 48000, 32000};
inline constexpr int kMp3ModeMono = 3;

struct Mp3Header {
    int version = 1;  // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
    int layer = 3;
    uint32_t bitrateKbps = 0;
    uint32_t sampleRate = 0;
    uint32_t samples = 0;  // per frame
    int mode = 0;
    int channels = 2;
    uint32_t size = 0;  // whole frame, header included
};

// Layer III headers only; anything else (free format, reserved values) is not a frame header.
std::optional<Mp3Header> ParseMp3Header(const uint8_t* p);

}  // namespace qm
