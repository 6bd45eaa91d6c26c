/*
 * Takes an MP3 frame header apart and works out the frame's rates and size from it. SplitMp3Header
 * only cuts out the bits, while ParseMp3Header refuses what is not a usable Layer III header. Both
 * read four bytes without a length, so the caller must have that many.
 */
#include "core/pmp/mp3_header.h"

namespace qm {
namespace {

constexpr uint32_t kBitrateV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr uint32_t kBitrateV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

}  // namespace

Mp3HeaderBits SplitMp3Header(const uint8_t* p) {
    Mp3HeaderBits b;
    b.sync = p[0] == 0xFF && (p[1] & 0xE0) == 0xE0;
    b.versionBits = (p[1] >> 3) & 3;
    b.layerBits = (p[1] >> 1) & 3;
    b.bitrateIndex = p[2] >> 4;
    b.rateIndex = (p[2] >> 2) & 3;
    b.padding = (p[2] >> 1) & 1;
    b.mode = p[3] >> 6;
    b.emphasis = p[3] & 3;
    return b;
}

std::optional<Mp3Header> ParseMp3Header(const uint8_t* p) {
    const Mp3HeaderBits b = SplitMp3Header(p);
    // Rate index 3 would read past the rate table, and bitrate indexes 0 and 15 have no rate in
    // theirs.
    if (!b.sync || b.versionBits == 1 || b.layerBits != 1 || b.bitrateIndex == 0 || b.bitrateIndex == 15 ||
        b.rateIndex == 3 || b.emphasis == 2)
        return std::nullopt;
    Mp3Header h;
    h.version = b.versionBits == 3 ? 1 : b.versionBits == 2 ? 2 : 25;
    h.layer = 3;
    h.bitrateKbps = h.version == 1 ? kBitrateV1[b.bitrateIndex] : kBitrateV2[b.bitrateIndex];
    h.sampleRate = kMp3SampleRates[b.rateIndex] >> (h.version == 1 ? 0 : h.version == 2 ? 1 : 2);
    h.samples = h.version == 1 ? 1152 : 576;
    h.mode = b.mode;
    h.channels = b.mode == kMp3ModeMono ? 1 : 2;
    // MPEG-1 at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, rounded down, or
    // 418 with padding.
    h.size = (h.samples / 8) * h.bitrateKbps * 1000 / h.sampleRate + uint32_t(b.padding);
    return h;
}

}  // namespace qm
