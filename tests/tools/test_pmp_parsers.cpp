// The muxer's readers and planner, driven directly with AVI and MP3 bytes built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "avi_reader.h"
#include "mp3_frames.h"
#include "pmp_mux.h"
#include "test_pmp_support.h"

namespace {

using namespace qm::pmp;
using namespace qm::testing;

class VectorSink : public ByteSink {
public:
    void Write(const void* data, size_t n) override {
        auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    void WriteAt(uint64_t offset, const void* data, size_t n) override {
        ASSERT_LE(offset + n, bytes.size());
        std::memcpy(bytes.data() + offset, data, n);
    }
    void Restart() override { bytes.clear(); }
    std::vector<uint8_t> bytes;
};

struct Packet {
    bool key;
    unsigned audioFrames;
    uint32_t first, last, videoSize;
    std::vector<uint32_t> audioSizes;
};

// Reads a PMP file back, checking that the index and the packets agree.
std::vector<Packet> ParsePmp(const std::vector<uint8_t>& b) {
    std::vector<Packet> packets;
    uint32_t n = Get32(b, 12);
    size_t pos = 56 + 4 * size_t{n};
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t entry = Get32(b, 56 + 4 * i);
        Packet p{(entry & 1) != 0, b.at(pos), Get32(b, pos + 1), Get32(b, pos + 5), Get32(b, pos + 9), {}};
        size_t sum = 13 + 4 * p.audioFrames + p.videoSize;
        for (unsigned k = 0; k < p.audioFrames; ++k) {
            p.audioSizes.push_back(Get32(b, pos + 13 + 4 * k));
            sum += p.audioSizes.back();
        }
        EXPECT_EQ(sum, entry >> 1) << "packet " << i;
        pos += entry >> 1;
        packets.push_back(p);
    }
    EXPECT_EQ(pos, b.size());
    return packets;
}

std::vector<std::vector<uint8_t>> Frames(size_t count, size_t gop = 10) {
    std::vector<std::vector<uint8_t>> f;
    for (size_t i = 0; i < count; ++i) f.push_back(FakeVop(i % gop == 0, 100 + (i * 37) % 400));
    return f;
}

TEST(PmpPlan, AudioFramesAreDealtByStartTime) {
    struct Case {
        uint32_t scale, rate;
        uint64_t videoFrame, expected;
    } cases[] = {
        {1, 25, 0, 0},         {1, 25, 1, 2},        // 40 ms: frames at 0 and 26.1 ms
        {1, 25, 2, 4},         {1, 25, 25, 39},      // one second: ceil(38.28)
        {1001, 30000, 30, 39}, {1152, 44100, 7, 7},  // the highest rate: one audio frame per video frame
        {1, 1, 3600, 137813},                        // an hour at 1 fps: ceil(3600 * 44100 / 1152)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AudioFramesBefore(c.videoFrame, c.scale, c.rate), c.expected)
            << c.rate << "/" << c.scale << " #" << c.videoFrame;
    }
    EXPECT_FALSE(FrameRateTooHigh(1152, 44100));
    EXPECT_TRUE(FrameRateTooHigh(1151, 44100));
    EXPECT_TRUE(FrameRateTooHigh(1, 50));
    EXPECT_FALSE(FrameRateTooHigh(1001, 30000));
}

TEST(PmpPlan, DelaysAddUpToTheVideoFrameDuration) {
    // 25 fps: video frame 1 starts at 40000 us, its first audio frame (#2) at 52245 us.
    PacketDelays d = DelaysOf(1, 2, 1, 1, 25);
    EXPECT_EQ(d.first, 12245u);
    EXPECT_EQ(d.first + d.last, 40000u);
    d = DelaysOf(0, 0, 2, 1, 25);
    EXPECT_EQ(d.first, 0u);
    EXPECT_EQ(d.first + 26122 + d.last, 40000u);
    // Leftover audio in a last packet cannot make the delay after it negative.
    d = DelaysOf(9, 15, 20, 1, 25);
    EXPECT_EQ(d.last, 0u);
}

TEST(PmpMux, PacketsCarryTheAudioDueBeforeTheNextFrame) {
    AviLayout layout;
    layout.frames = Frames(50);
    auto avi = BuildAvi(layout);
    auto mp3 = BuildMp3(78);  // 2.04 s of audio for 2 s of video: one frame left over
    MemorySource a(avi.data(), avi.size(), "v.avi"), m(mp3.data(), mp3.size(), "a.mp3");
    VectorSink out;
    MuxReport r = Mux(a, m, VideoCodec::Mpeg4Part2, out);
    EXPECT_EQ(r.videoFrames, 50u);
    EXPECT_EQ(r.audioFrames, 78u);
    EXPECT_EQ(r.silentFrames, 0u);
    EXPECT_EQ(r.keyFrames, 5u);
    EXPECT_EQ(Get32(out.bytes, 0), 0x6d706d70u);
    const uint32_t expectedHeader[] = {1, 0, 50, 480, 272, 1, 25, 0, 1, 2, 1152, 44100, 1};
    for (int k = 0; k < 13; ++k) EXPECT_EQ(Get32(out.bytes, 4 + 4 * k), expectedHeader[k]) << "field " << k + 1;
    auto packets = ParsePmp(out.bytes);
    ASSERT_EQ(packets.size(), 50u);
    unsigned total = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const auto& p = packets[i];
        EXPECT_GE(p.audioFrames, 1u);
        EXPECT_EQ(p.key, i % 10 == 0);
        EXPECT_EQ(p.videoSize, layout.frames[i].size());
        if (i + 1 < packets.size()) {
            EXPECT_EQ(p.first + (p.audioFrames - 1) * 26122 + p.last, 40000u) << i;
        }
        total += p.audioFrames;
    }
    EXPECT_EQ(total, 78u);
    EXPECT_EQ(packets.back().audioFrames, 2u);  // 77 are due before the end, the 78th is left over
}

// An index entry found wrong late, while the frames are copied (after the output has taken megabytes):
// what was written goes, and the file comes out as from an AVI without an index, with the warning.
TEST(PmpMux, AnIndexFoundWrongWhileCopyingStartsAgainFromTheMoviList) {
    AviLayout layout;
    for (size_t i = 0; i < 300; ++i) layout.frames.push_back(FakeVop(i % 10 == 0, 9000 + 13 * i));
    auto avi = BuildAvi(layout);
    const size_t idx1 = avi.size() - 16 * 300;
    ASSERT_EQ(std::memcmp(&avi[idx1 - 8], "idx1", 4), 0);
    Set32(avi, idx1 + 16 * 280 + 8, Get32(avi, idx1 + 16 * 280 + 8) + 2);  // entry 280: two bytes off
    layout.index = AviIndex::None;
    const auto plain = BuildAvi(layout);
    const auto mp3 = BuildMp3(460);
    MemorySource a(avi.data(), avi.size(), "v.avi"), p(plain.data(), plain.size(), "p.avi"),
        m(mp3.data(), mp3.size(), "a.mp3");
    VectorSink out, expected;
    const MuxReport r = Mux(a, m, VideoCodec::Mpeg4Part2, out);
    Mux(p, m, VideoCodec::Mpeg4Part2, expected);
    ASSERT_GT(expected.bytes.size(), size_t(2) << 20);
    EXPECT_EQ(out.bytes, expected.bytes);
    EXPECT_EQ(r.video.framesFrom, "movi list");
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("index entry 280 does not match the chunk"), std::string::npos) << r.warnings[0];
}

// The header's last field tells the player whether the MP3 is stereo: 1 only for a stereo MP3.
TEST(PmpMux, StereoFlagFollowsTheMp3) {
    AviLayout layout;
    layout.frames = Frames(10);
    const auto avi = BuildAvi(layout);
    for (bool mono : {false, true}) {
        const auto mp3 = BuildMp3(20, mono);
        MemorySource a(avi.data(), avi.size(), "v.avi"), m(mp3.data(), mp3.size(), "a.mp3");
        VectorSink out;
        MuxReport r = Mux(a, m, VideoCodec::Mpeg4Part2, out);
        EXPECT_EQ(r.audioChannels, mono ? 1 : 2);
        EXPECT_EQ(Get32(out.bytes, 4 * 13), mono ? 0u : 1u) << (mono ? "mono" : "stereo");
        EXPECT_EQ(r.warnings.size(), mono ? 1u : 0u);
    }
}

TEST(PmpMux, SilentFramesFillWhereTheAudioEnds) {
    AviLayout layout;
    layout.frames = Frames(50);
    auto avi = BuildAvi(layout);
    auto mp3 = BuildMp3(10);
    MemorySource a(avi.data(), avi.size(), "v.avi"), m(mp3.data(), mp3.size(), "a.mp3");
    VectorSink out;
    MuxReport r = Mux(a, m, VideoCodec::Mpeg4Part2, out);
    EXPECT_EQ(r.audioFrames, 10u);
    EXPECT_EQ(r.silentFrames, 77u - 10u);
    auto packets = ParsePmp(out.bytes);
    for (const auto& p : packets) {
        EXPECT_GE(p.audioFrames, 1u);
        for (uint32_t size : p.audioSizes) EXPECT_EQ(size, 417u);  // same format as the stream
    }
}

TEST(PmpMux, AudioBeyondAPacketsCapacityIsLeftOut) {
    AviLayout layout;
    layout.frames = Frames(2);
    auto avi = BuildAvi(layout);
    auto mp3 = BuildMp3(400);
    MemorySource a(avi.data(), avi.size(), "v.avi"), m(mp3.data(), mp3.size(), "a.mp3");
    VectorSink out;
    MuxReport r = Mux(a, m, VideoCodec::Mpeg4Part2, out);
    EXPECT_EQ(r.maxAudioFrames, 255u);
    EXPECT_EQ(r.audioFrames + r.audioFramesLeftOut, 400u);
    EXPECT_EQ(Get32(out.bytes, 40), 255u);
}

// The first packet always holds a key frame with a picture. Leading empty frames go without taking
// time from the sound (they stand for pictures the encoder had not got yet); leading pictures that are
// not key frames take their time along: the sound is cut by as much, to the nearest MP3 frame.
TEST(PmpMux, TheFirstPacketIsAKeyFrameWithAPictureForBothCodecs) {
    const std::vector<uint8_t> idr = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88, 0x84};
    const std::vector<uint8_t> pSlice = {0, 0, 0, 1, 0x41, 0x9A, 0x02};
    const std::vector<uint8_t> empty;
    const auto intra = FakeVop(true, 300), inter = FakeVop(false, 120);
    struct Case {
        const char* name;
        VideoCodec codec;
        std::vector<std::vector<uint8_t>> lead;  // in front of 40 frames that start with a key frame
        uint64_t audioCut;                       // MP3 frames of 26.12 ms; a frame at 25 fps is 40 ms
    } cases[] = {
        {"MPEG-4, nothing to leave out", VideoCodec::Mpeg4Part2, {}, 0},
        {"MPEG-4, an empty frame", VideoCodec::Mpeg4Part2, {empty}, 0},
        {"MPEG-4, two empty frames", VideoCodec::Mpeg4Part2, {empty, empty}, 0},
        {"MPEG-4, an empty frame and a P frame", VideoCodec::Mpeg4Part2, {empty, inter}, 2},  // 40 ms: 1.53
        {"MPEG-4, three P frames", VideoCodec::Mpeg4Part2, {inter, inter, inter}, 5},         // 120 ms: 4.59
        {"H.264, an empty frame", VideoCodec::H264, {empty}, 0},
        {"H.264, a P slice", VideoCodec::H264, {pSlice}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool avc = c.codec == VideoCodec::H264;
        AviLayout layout;
        layout.fourcc = avc ? "H264" : "FMP4";
        layout.frames = c.lead;
        for (size_t i = 0; i < 40; ++i) {
            if (avc) layout.frames.push_back(i % 10 == 0 ? idr : pSlice);
            else layout.frames.push_back(i % 10 == 0 ? intra : inter);
        }
        const auto avi = BuildAvi(layout);
        const auto mp3 = BuildMp3(70);  // more than the 1.6 s of picture
        MemorySource a(avi.data(), avi.size(), "v.avi"), m(mp3.data(), mp3.size(), "a.mp3");
        VectorSink out;
        const MuxReport r = Mux(a, m, c.codec, out);
        EXPECT_EQ(r.videoFrames, 40u);
        const auto packets = ParsePmp(out.bytes);
        ASSERT_EQ(packets.size(), 40u);
        EXPECT_TRUE(packets[0].key);
        EXPECT_EQ(packets[0].videoSize, avc ? idr.size() : intra.size());
        // The sound of the 40 packets (62 frames are due in 1.6 s), the rest after the cut in the last one.
        EXPECT_EQ(r.audioFrames, 70u - c.audioCut);
        const bool noted = std::any_of(r.warnings.begin(), r.warnings.end(),
                                       [](const std::string& w) { return w.find("left out") != std::string::npos; });
        EXPECT_EQ(noted, !c.lead.empty());
    }
    // A file without a key frame with a picture has nothing to start from.
    AviLayout none;
    none.frames = {empty, inter, inter};
    const auto avi = BuildAvi(none);
    const auto mp3 = BuildMp3(10);
    MemorySource a(avi.data(), avi.size(), "v.avi"), m(mp3.data(), mp3.size(), "a.mp3");
    VectorSink out;
    EXPECT_THROW(Mux(a, m, VideoCodec::Mpeg4Part2, out), MuxError);
}

TEST(PmpMux, RefusesWhatThePlayerCannotTake) {
    struct Case {
        const char* name;
        AviLayout layout;
        std::vector<uint8_t> mp3;
        VideoCodec codec;
        const char* message;
    };
    AviLayout fast;
    fast.frames = Frames(5);
    fast.rate = 50;
    AviLayout avc = fast;
    avc.rate = 25;
    avc.fourcc = "H264";
    AviLayout wmv = avc;
    wmv.fourcc = "WMV3";
    AviLayout slow = avc;
    slow.fourcc = "XVID";
    slow.scale = 10;
    slow.rate = 1;  // 0.1 fps: 383 audio frames per packet
    AviLayout ok = avc;
    ok.fourcc = "DIVX";
    Case cases[] = {
        {"frame rate above 38.28", fast, BuildMp3(20), VideoCodec::Mpeg4Part2, "38.28"},
        {"H.264 to the MPEG-4 muxer", avc, BuildMp3(20), VideoCodec::Mpeg4Part2, "pmp_muxer_avc takes it"},
        {"unknown video", wmv, BuildMp3(20), VideoCodec::H264, "WMV3"},
        {"frame rate too low", slow, BuildMp3(2000), VideoCodec::Mpeg4Part2, "too low"},
        {"empty MP3", ok, {}, VideoCodec::Mpeg4Part2, "no MP3 frames"},
        {"MP3 at 48 kHz", ok, BuildMp3(20, false, 1), VideoCodec::Mpeg4Part2, "44100 Hz only"},
        {"not MP3 at all", ok, std::vector<uint8_t>(5000, 0x41), VideoCodec::Mpeg4Part2, "no MP3 frames"},
        {"an Info frame alone", ok,
         [] {
             auto b = BuildMp3(1);
             std::memcpy(b.data() + 36, "Info", 4);
             return b;
         }(),
         VideoCodec::Mpeg4Part2, "no MP3 frames"},
    };
    for (auto& c : cases) {
        auto avi = BuildAvi(c.layout);
        MemorySource a(avi.data(), avi.size(), "v.avi"), m(c.mp3.data(), c.mp3.size(), "a.mp3");
        NullSink out;
        try {
            Mux(a, m, c.codec, out);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const MuxError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(AviReader, FindsTheFramesThroughEveryKindOfIndex) {
    struct Case {
        AviIndex index;
        bool recLists;
        bool audioFirst;
        const char* from;
    } cases[] = {
        {AviIndex::Idx1, false, false, "idx1 index"},       {AviIndex::Idx1Absolute, false, false, "idx1 index"},
        {AviIndex::OpenDml, false, false, "OpenDML index"}, {AviIndex::None, false, false, "movi list"},
        {AviIndex::None, true, false, "movi list"},         {AviIndex::Idx1, false, true, "idx1 index"},
        {AviIndex::None, true, true, "movi list"},
    };
    for (const auto& c : cases) {
        AviLayout layout;
        layout.frames = Frames(23, 7);
        layout.frames[5].resize(0);  // a dropped frame is kept as an empty one
        layout.index = c.index;
        layout.wrapInRecLists = c.recLists;
        layout.audioStreamFirst = c.audioFirst;
        auto bytes = BuildAvi(layout);
        MemorySource src(bytes.data(), bytes.size(), "x.avi");
        AviVideo v = ReadAviVideo(src);
        SCOPED_TRACE(c.from);
        EXPECT_EQ(v.framesFrom, c.from);
        EXPECT_EQ(v.streamNumber, c.audioFirst ? 1 : 0);
        EXPECT_TRUE(v.warnings.empty());
        EXPECT_EQ(v.width, 480u);
        EXPECT_EQ(v.height, 272u);
        EXPECT_EQ(v.rate, 25u);
        ASSERT_EQ(v.frames.size(), 23u);
        for (size_t i = 0; i < 23; ++i) {
            ASSERT_EQ(v.frames[i].size, layout.frames[i].size());
            EXPECT_EQ(0,
                      std::memcmp(bytes.data() + v.frames[i].offset, layout.frames[i].data(), layout.frames[i].size()));
            EXPECT_EQ(v.frames[i].key, i % 7 == 0 && i != 5) << i;
        }
    }
}

TEST(AviReader, AWrongIndexFallsBackToTheMoviList) {
    AviLayout layout;
    layout.frames = Frames(12);
    auto bytes = BuildAvi(layout);
    size_t idx1 = bytes.size() - 16 * 12;
    Set32(bytes, idx1 + 16 * 4 + 8, 7);  // entry 4 points into the middle of a frame
    MemorySource src(bytes.data(), bytes.size(), "x.avi");
    AviVideo v = ReadAviVideo(src);
    EXPECT_EQ(v.framesFrom, "movi list");
    ASSERT_EQ(v.warnings.size(), 1u);
    EXPECT_NE(v.warnings[0].find("index entry 4"), std::string::npos) << v.warnings[0];
    EXPECT_EQ(v.frames.size(), 12u);
    EXPECT_TRUE(v.frames[0].key);
    EXPECT_FALSE(v.frames[1].key);
}

// An OpenDML chunk index whose base lies near the top of the 64-bit range: offset plus size wraps
// around. Read from a real file, the index must be found wrong and the frames read from the list.
TEST(AviReader, AnIndexOffsetNearTheTopOfTheRangeFallsBackToTheMoviList) {
    AviLayout layout;
    layout.frames = Frames(8);
    layout.index = AviIndex::OpenDml;
    auto bytes = BuildAvi(layout);
    const uint8_t ix00[4] = {'i', 'x', '0', '0'};
    auto ix = std::search(bytes.begin(), bytes.end(), ix00, ix00 + 4) - bytes.begin();
    ASSERT_LT(size_t(ix), bytes.size());
    Set32(bytes, ix + 20, 0);  // base 0xFFFFFFFF00000000
    Set32(bytes, ix + 24, 0xFFFFFFFFu);
    Set32(bytes, ix + 32, 0x90000000u);  // entry 0: offset + size = 2^64
    Set32(bytes, ix + 36, 0x70000000u);
    ScratchDir dir;
    WriteFile(dir / "x.avi", bytes);
    FileSource src(dir / "x.avi");
    AviVideo v = ReadAviVideo(src);
    EXPECT_EQ(v.framesFrom, "movi list");
    ASSERT_EQ(v.warnings.size(), 1u);
    EXPECT_NE(v.warnings[0].find("index entry 0 points past the end"), std::string::npos) << v.warnings[0];
    EXPECT_EQ(v.frames.size(), 8u);
}

TEST(AviReader, DamagedFilesAreRefusedWithAReason) {
    AviLayout layout;
    layout.frames = Frames(12);
    const auto good = BuildAvi(layout);
    auto truncated = [&](size_t keep) { return std::vector<uint8_t>(good.begin(), good.begin() + keep); };
    auto noVideo = good;
    std::memcpy(noVideo.data() + 100, "auds", 4);  // the only stream becomes audio
    auto brokenChunk = good;
    brokenChunk[good.size() / 2] ^= 0xFF;
    auto noIndexBadChunk = BuildAvi([&] {
        AviLayout s = layout;
        s.index = AviIndex::None;
        return s;
    }());
    Set32(noIndexBadChunk, 4 + 8 + 4 + 2000, 0);  // somewhere inside the frames
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "not an AVI"},
        {"header only", truncated(12), "truncated"},
        {"cut in the header", truncated(150), "truncated"},
        {"cut in the frames", truncated(good.size() / 2), "truncated"},
        {"cut in idx1", truncated(good.size() - 20), "truncated"},
        {"no video stream", noVideo, "no video stream"},
        {"RIFF WAVE",
         [&] {
             auto b = good;
             std::memcpy(b.data() + 8, "WAVE", 4);
             return b;
         }(),
         "not an AVI"},
    };
    for (const auto& c : cases) {
        MemorySource src(c.bytes.data(), c.bytes.size(), "x.avi");
        try {
            ReadAviVideo(src);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const MuxError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // Damage inside the frames: the index no longer matches, and the walk over the list finds the break.
    for (const auto* bytes : {&brokenChunk, &noIndexBadChunk}) {
        MemorySource src(bytes->data(), bytes->size(), "x.avi");
        try {
            AviVideo v = ReadAviVideo(src);
            // A flipped byte inside frame data changes nothing the muxer reads.
            EXPECT_EQ(v.frames.size(), 12u);
        } catch (const MuxError& e) {
            EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
        }
    }
}

TEST(AviReader, KeyFramesOfH264AreIdrPictures) {
    const uint8_t idr[] = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88};
    const uint8_t nonIdrIntra[] = {0, 0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x06, 0x05, 0, 0, 1, 0x41, 0x9A};
    const uint8_t lengthPrefixed[] = {0, 0, 0, 5, 0x65, 0x88, 0x80, 0x40, 0x20};
    EXPECT_EQ(H264FrameIsIdr(idr, sizeof idr), 1);
    EXPECT_EQ(H264FrameIsIdr(nonIdrIntra, sizeof nonIdrIntra), 0);
    EXPECT_EQ(H264FrameIsIdr(lengthPrefixed, sizeof lengthPrefixed), -1);
    EXPECT_EQ(H264FrameIsIdr(idr, 15), -1);  // parameter sets only: no picture yet
    // The index's key flag does not decide for H.264: an I picture that is not IDR is no key frame.
    AviLayout layout;
    layout.fourcc = "H264";
    layout.frames = {std::vector<uint8_t>(idr, idr + sizeof idr),
                     std::vector<uint8_t>(nonIdrIntra, nonIdrIntra + sizeof nonIdrIntra),
                     std::vector<uint8_t>(idr, idr + sizeof idr)};
    layout.key = {true, true, true};
    auto bytes = BuildAvi(layout);
    MemorySource src(bytes.data(), bytes.size(), "x.avi");
    AviVideo v = ReadAviVideo(src);
    ASSERT_EQ(v.frames.size(), 3u);
    EXPECT_TRUE(v.frames[0].key);
    EXPECT_FALSE(v.frames[1].key);
    EXPECT_TRUE(v.frames[2].key);
    // The muxer makes the same tests on the frames as it copies them, and its index gives their answers.
    auto mp3 = BuildMp3(10);
    MemorySource m(mp3.data(), mp3.size(), "a.mp3");
    VectorSink out;
    const MuxReport r = Mux(src, m, VideoCodec::H264, out);
    const auto packets = ParsePmp(out.bytes);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_TRUE(packets[0].key);
    EXPECT_FALSE(packets[1].key);
    EXPECT_TRUE(packets[2].key);
    EXPECT_EQ(r.keyFrames, 2u);
}

std::vector<Mp3Frame> ScanAll(const std::vector<uint8_t>& bytes, Mp3FrameScanner** keep = nullptr) {
    static std::unique_ptr<MemorySource> src;
    static std::unique_ptr<Mp3FrameScanner> scan;
    src = std::make_unique<MemorySource>(bytes.data(), bytes.size(), "a.mp3");
    scan = std::make_unique<Mp3FrameScanner>(*src);
    std::vector<Mp3Frame> frames;
    Mp3Frame f;
    while (scan->Next(f)) frames.push_back(f);
    if (keep) *keep = scan.get();
    return frames;
}

TEST(Mp3Scanner, SkipsTagsJunkAndInfoFramesAndACutLastFrame) {
    const auto five = BuildMp3(5);
    const size_t frame = 417;
    std::vector<uint8_t> id3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 1, 0};  // 128 bytes of tag body
    id3.resize(10 + 128, 0);
    id3.insert(id3.end(), five.begin(), five.end());
    std::vector<uint8_t> junk(five.begin(), five.begin() + 2 * frame);
    junk.insert(junk.end(), {0xFF, 0xFB, 0xF2, 0x00, 'J', 'U', 'N', 'K'});  // a sync word with a bad bitrate
    junk.insert(junk.end(), five.begin() + 2 * frame, five.end());
    auto info = five;
    std::memcpy(info.data() + 4 + 32, "Info", 4);
    auto cut = five;
    cut.resize(cut.size() - 100);
    auto id3v1 = five;
    id3v1.insert(id3v1.end(), 128, 0);
    std::memcpy(id3v1.data() + five.size(), "TAG", 3);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t frames;
        uint64_t skipped;
        bool info, cut;
    } cases[] = {
        {"plain", five, 5, 0, false, false},
        {"ID3v2 in front", id3, 5, 0, false, false},
        {"junk between", junk, 5, 8, false, false},
        {"Info frame", info, 4, 0, true, false},
        {"cut last frame", cut, 4, 0, false, true},
        {"ID3v1 at the end", id3v1, 5, 0, false, false},
        {"no frames", std::vector<uint8_t>(3000, 0xFF), 0, 3000, false, false},
    };
    for (const auto& c : cases) {
        Mp3FrameScanner* scan = nullptr;
        auto frames = ScanAll(c.bytes, &scan);
        EXPECT_EQ(frames.size(), c.frames) << c.name;
        EXPECT_EQ(scan->SkippedBytes(), c.skipped) << c.name;
        EXPECT_EQ(scan->DroppedInfoFrame(), c.info) << c.name;
        EXPECT_EQ(scan->DroppedCutFrame(), c.cut) << c.name;
        for (const auto& f : frames) EXPECT_EQ(f.size, frame) << c.name;
    }
}

// A source that ends before the size it gave when opened: a file cut short while the muxer reads it.
TEST(Mp3Scanner, AFileThatShrankWhileBeingReadIsAnError) {
    class ShrunkSource : public MemorySource {
    public:
        using MemorySource::MemorySource;
        uint64_t Size() const override { return MemorySource::Size() + 1000; }
    };
    const auto five = BuildMp3(5);
    ShrunkSource src(five.data(), five.size(), "a.mp3");
    Mp3FrameScanner scan(src);
    Mp3Frame f;
    size_t frames = 0;
    try {
        while (scan.Next(f)) ++frames;
        ADD_FAILURE() << "the missing end was not noticed";
    } catch (const MuxError& e) {
        EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << e.what();
    }
    EXPECT_EQ(frames, 5u);
}

TEST(Mp3Scanner, SilentFrameHasTheStreamsFormat) {
    const uint8_t header[4] = {0xFF, 0xFA, 0x92, 0x44};  // CRC, padding
    auto silent = SilentMp3Frame(header);
    ASSERT_EQ(silent.size(), 417u);
    auto h = ParseMp3Header(silent.data());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->sampleRate, 44100u);
    EXPECT_EQ(h->channels, 2);
    EXPECT_EQ(silent[1] & 1, 1);  // no CRC to fill in
}

}  // namespace
