#include <gtest/gtest.h>

#include <cstdint>

#include "core/pmp/mp3_header.h"

namespace {

// Frame headers of MP3 files made with ffmpeg's LAME encoder (a 1 s sine, no Xing frame, no ID3 tag) at
// every rate of the three versions; the expected values are what ffprobe reported of each file (rate,
// channels, bitrate) and its packet size for that frame. A frame size follows from the rate, so a rate
// table out of order shows here for every version.
struct RealFrame {
    const char* what;
    uint8_t header[4];
    int version;
    uint32_t sampleRate, bitrateKbps;
    int channels;
    uint32_t size;
};

constexpr RealFrame kRealFrames[] = {
    {"MPEG-1 44.1 kHz 128 kbit/s joint stereo", {0xFF, 0xFB, 0x90, 0x64}, 1, 44100, 128, 2, 417},
    {"MPEG-1 44.1 kHz 128 kbit/s, padded", {0xFF, 0xFB, 0x92, 0x64}, 1, 44100, 128, 2, 418},
    {"MPEG-1 48 kHz 320 kbit/s joint stereo", {0xFF, 0xFB, 0xE4, 0x64}, 1, 48000, 320, 2, 960},
    {"MPEG-1 48 kHz 64 kbit/s mono", {0xFF, 0xFB, 0x54, 0xC4}, 1, 48000, 64, 1, 192},
    {"MPEG-1 32 kHz 128 kbit/s joint stereo", {0xFF, 0xFB, 0x98, 0x64}, 1, 32000, 128, 2, 576},
    {"MPEG-1 32 kHz 56 kbit/s mono", {0xFF, 0xFB, 0x48, 0xC4}, 1, 32000, 56, 1, 252},
    {"MPEG-2 22.05 kHz 64 kbit/s mono", {0xFF, 0xF3, 0x80, 0xC4}, 2, 22050, 64, 1, 208},
    {"MPEG-2 22.05 kHz 64 kbit/s mono, padded", {0xFF, 0xF3, 0x82, 0xC4}, 2, 22050, 64, 1, 209},
    {"MPEG-2 24 kHz 160 kbit/s joint stereo", {0xFF, 0xF3, 0xE4, 0x64}, 2, 24000, 160, 2, 480},
    {"MPEG-2 16 kHz 32 kbit/s joint stereo", {0xFF, 0xF3, 0x48, 0x64}, 2, 16000, 32, 2, 144},
    {"MPEG-2.5 11.025 kHz 16 kbit/s joint stereo", {0xFF, 0xE3, 0x20, 0x64}, 25, 11025, 16, 2, 104},
    {"MPEG-2.5 12 kHz 64 kbit/s joint stereo", {0xFF, 0xE3, 0x84, 0x64}, 25, 12000, 64, 2, 384},
    {"MPEG-2.5 8 kHz 8 kbit/s mono", {0xFF, 0xE3, 0x18, 0xC4}, 25, 8000, 8, 1, 72},
};

TEST(Mp3Header, RealFramesOfEveryRateAndVersion) {
    for (const RealFrame& f : kRealFrames) {
        const auto h = qm::ParseMp3Header(f.header);
        ASSERT_TRUE(h) << f.what;
        EXPECT_EQ(h->version, f.version) << f.what;
        EXPECT_EQ(h->sampleRate, f.sampleRate) << f.what;
        EXPECT_EQ(h->bitrateKbps, f.bitrateKbps) << f.what;
        EXPECT_EQ(h->channels, f.channels) << f.what;
        EXPECT_EQ(h->samples, f.version == 1 ? 1152u : 576u) << f.what;
        EXPECT_EQ(h->size, f.size) << f.what;
    }
}

// Each field one step past what a Layer III frame may hold, from the 44.1 kHz header above.
TEST(Mp3Header, ValuesOutsideLayerThreeAreNoFrame) {
    const struct {
        const char* what;
        uint8_t header[4];
    } cases[] = {
        {"reserved rate index", {0xFF, 0xFB, 0x9C, 0x64}},
        {"reserved version", {0xFF, 0xEB, 0x90, 0x64}},
        {"Layer II", {0xFF, 0xFD, 0x90, 0x64}},
        {"free format bitrate", {0xFF, 0xFB, 0x00, 0x64}},
        {"bitrate index 15", {0xFF, 0xFB, 0xF0, 0x64}},
        {"reserved emphasis", {0xFF, 0xFB, 0x90, 0x66}},
        {"sync bits cut short", {0xFF, 0xDB, 0x90, 0x64}},
    };
    for (const auto& c : cases) EXPECT_FALSE(qm::ParseMp3Header(c.header)) << c.what;
}

}  // namespace
