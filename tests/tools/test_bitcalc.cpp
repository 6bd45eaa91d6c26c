// The bitrate calculator's arithmetic on cases worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "test_pmp_support.h"
#include "pmp_mux.h"
#include "tools/bitcalc/bitcalc.h"

using namespace qm::bitcalc;

// The calculator's container bytes are what the muxer writes beside the frames themselves: the same
// clip muxed, less its video and audio bytes.
TEST(BitCalc, ContainerBytesAreWhatTheMuxerAddsToTheFrames) {
    struct Case {
        double seconds;
        uint32_t scale, rate;
    } cases[] = {{10, 1, 25}, {4, 1001, 30000}, {3, 1, 1}, {2, 1152, 44100}};
    for (const Case& c : cases) {
        const double fps = double(c.rate) / c.scale;
        SCOPED_TRACE(fps);
        qm::testing::AviLayout layout;
        layout.scale = c.scale;
        layout.rate = c.rate;
        uint64_t videoBytes = 0;
        for (size_t i = 0; i < size_t(VideoFrames(c.seconds, fps)); ++i) {
            layout.frames.push_back(qm::testing::FakeVop(i % 25 == 0, 100 + i % 7));
            videoBytes += layout.frames.back().size();
        }
        const size_t audioFrames = size_t(AudioFrames(c.seconds));
        const std::vector<uint8_t> avi = qm::testing::BuildAvi(layout), mp3 = qm::testing::BuildMp3(audioFrames);
        qm::pmp::MemorySource aviIn(avi.data(), avi.size(), "clip.avi"), mp3In(mp3.data(), mp3.size(), "clip.mp3");
        qm::pmp::NullSink out;
        const qm::pmp::MuxReport r = qm::pmp::Mux(aviIn, mp3In, qm::pmp::VideoCodec::Mpeg4Part2, out);
        ASSERT_EQ(r.audioFrames, audioFrames);
        ASSERT_EQ(r.silentFrames, 0u);
        EXPECT_EQ(double(out.bytes - videoBytes - mp3.size()), ContainerBytes(c.seconds, fps));
        EXPECT_EQ(double(out.bytes), FileSizeBytes(c.seconds, 0, 0, fps) + double(videoBytes + mp3.size()));
    }
}

TEST(BitCalc, ContainerBytesWorkedOutByHand) {
    // One hour at 25 fps: 90000 video frames and ceil(3600 x 44100 / 1152) = 137813 MP3 frames.
    EXPECT_EQ(ContainerBytes(3600, 25), 2081308);
    // Ten seconds: 250 video frames, ceil(382.8125) = 383 audio frames.
    EXPECT_EQ(ContainerBytes(10, 25), 5838);
    EXPECT_EQ(FileSizeBytes(10, 1000, 128, 25), 1128 * 125 * 10 + 5838);
}

TEST(BitCalc, VideoBitrateFillsTheTargetWithoutPassingIt) {
    // 700 MB = 734003200 bytes; less 2081308 container bytes and 57600000 audio bytes leaves
    // 674321892 bytes = 1498.49 kbit/s over the hour.
    EXPECT_EQ(VideoBitrateKbps(3600, 700, 128, 25), 1498);

    struct Case {
        double seconds, sizeMB, audioKbps, fps;
    } cases[] = {
        {3600, 700, 128, 25},  {5400, 929, 96, 23.976}, {600, 100, 64, 29.97},
        {7200, 3714, 192, 25}, {45.5, 10, 128, 25},
    };
    for (const auto& c : cases) {
        auto kbps = VideoBitrateKbps(c.seconds, c.sizeMB, c.audioKbps, c.fps);
        ASSERT_TRUE(kbps) << c.seconds;
        const double room = c.sizeMB * kBytesPerMB;
        EXPECT_LE(FileSizeBytes(c.seconds, double(*kbps), c.audioKbps, c.fps), room) << c.seconds;
        EXPECT_GT(FileSizeBytes(c.seconds, double(*kbps + 1), c.audioKbps, c.fps), room) << c.seconds;
    }
}

TEST(BitCalc, NoBitrateWhenNothingIsLeftOrInputsAreOutOfRange) {
    EXPECT_FALSE(VideoBitrateKbps(3600, 50, 128, 25));  // the audio alone needs 57.6 million bytes
    EXPECT_FALSE(VideoBitrateKbps(0, 700, 128, 25));
    EXPECT_FALSE(VideoBitrateKbps(3600, 700, 128, 0));
    EXPECT_FALSE(VideoBitrateKbps(3600, -1, 128, 25));
    EXPECT_FALSE(VideoBitrateKbps(1, 1e300, 128, 25));  // beyond any bitrate a long can hold
}

TEST(BitCalc, DurationTexts) {
    const std::pair<const char*, double> good[] = {
        {"01:30:00", 5400},    {"1:30:00", 5400},    {"90:00", 5400},       {"5400", 5400},
        {"1:02:03.5", 3723.5}, {"0:00:07,25", 7.25}, {"100:00:00", 360000},
    };
    for (const auto& [text, seconds] : good) EXPECT_EQ(ParseDuration(text), seconds) << text;
    for (const char* bad : {"", "1:60:00", "1:00:60", "abc", "1::2", "1:2:3:4", "-5", "1:30:", "1.5:00", " 90"})
        EXPECT_FALSE(ParseDuration(bad)) << bad;

    EXPECT_EQ(FormatDuration(5400), "01:30:00");
    EXPECT_EQ(FormatDuration(3723.5), "01:02:03.5");
    EXPECT_EQ(FormatDuration(360000), "100:00:00");
    EXPECT_EQ(FormatDuration(0), "00:00:00");
    EXPECT_EQ(FormatDuration(59.9996), "00:01:00");  // rounded to the millisecond
}

// "From file..." takes the library's play time in milliseconds and keeps them: a 6.04 s clip is
// 6.04 s long, and its bitrate is worked out for 6.04 s, not for 6 s.
TEST(BitCalc, PlayTimeKeepsMilliseconds) {
    EXPECT_EQ(DurationFromPlayTime("6040"), "00:00:06.04");
    EXPECT_EQ(DurationFromPlayTime("5400000"), "01:30:00");
    EXPECT_EQ(DurationFromPlayTime("3723001"), "01:02:03.001");
    EXPECT_EQ(DurationFromPlayTime("6040.4"), "00:00:06.04");
    EXPECT_FALSE(DurationFromPlayTime(""));
    EXPECT_FALSE(DurationFromPlayTime("6 s"));

    const std::string duration = *DurationFromPlayTime("6040");
    EXPECT_EQ(ParseDuration(duration), 6.04);
    const Result r = Calculate({duration, "25", "128", "10", ""});
    EXPECT_EQ(r.videoKbps, std::to_string(*VideoBitrateKbps(6.04, 10, 128, 25)));
    EXPECT_NE(r.videoKbps, Calculate({"00:00:06", "25", "128", "10", ""}).videoKbps);
}

TEST(BitCalc, MediaLeaveRoomForTheFileSystem) {
    const auto& media = Media();
    auto find = [&](const std::string& name) {
        for (const auto& m : media)
            if (m.name == name) return m.megabytes;
        return -1.0;
    };
    EXPECT_EQ(find("Memory Stick 1 GB"), 929);  // 10^9 bytes x 0.975 = 929.8 MB
    EXPECT_EQ(find("Memory Stick 4 GB"), 3719);
    EXPECT_EQ(find("CD 700 MB"), 700);
}

TEST(BitCalc, WindowTexts) {
    Result r = Calculate({"01:00:00", "25", "128", "700", "1498"});
    EXPECT_EQ(r.videoKbps, "1498");
    EXPECT_EQ(r.fileSize, "699.8 MB (733781308 bytes)");
    EXPECT_EQ(r.container, "2.0 MB");
    EXPECT_EQ(r.message, "");

    // Inputs that stop the calculation, and a caution that does not.
    EXPECT_EQ(Calculate({"1h", "25", "128", "700", "1000"}).message, "Enter the duration as hh:mm:ss.");
    EXPECT_EQ(Calculate({"01:00:00", "", "128", "700", "1000"}).message, "Enter the frame rate, e.g. 25 or 23.976.");
    EXPECT_EQ(Calculate({"01:00:00", "25", "128", std::string(400, '9'), ""}).message, "Enter the target size in MB.");
    Result noRoom = Calculate({"01:00:00", "25", "128", "50", "1000"});
    EXPECT_EQ(noRoom.videoKbps, "");
    EXPECT_EQ(noRoom.message, "The target size leaves no room for video.");
    EXPECT_NE(noRoom.fileSize, "");
    // A size too large to work with says so, rather than that it leaves no room.
    const Result huge = Calculate({"01:30:00", "25", "128", "1" + std::string(23, '0'), ""});  // 10^23 MB
    EXPECT_EQ(huge.videoKbps, "");
    EXPECT_EQ(huge.message, "The target size is too large a number.");
    Result fast = Calculate({"00:10:00", "50", "128", "700", ""});
    EXPECT_NE(fast.videoKbps, "");
    EXPECT_EQ(fast.message, "The player takes at most 38.28 frames per second; lower the frame rate.");
}

// A result of 2 GiB or more, or 4 GiB or more, is said with the result: for the bitrate that fills a
// target (its file lies just under the target) and for the file size of a typed bitrate.
TEST(BitCalc, ResultsOf2And4GiBOrMoreAreCautioned) {
    const std::string over2 = "one player refuses files of 2 GiB or more.";
    const std::string over4 = "the memory stick's file system holds files under 4 GiB.";
    struct Case {
        const char *fps, *sizeMB, *videoKbps;
        std::string message;
    } cases[] = {
        {"25", "2048", "", ""},  // filled to 2 GiB exactly, the file stays under it
        {"25", "2049", "", "This video bitrate makes a file of 2 GiB or more: " + over2},
        {"25", "3719", "", "This video bitrate makes a file of 2 GiB or more: " + over2},  // Memory Stick 4 GB
        {"25", "4096", "", "This video bitrate makes a file of 2 GiB or more: " + over2},
        {"25", "4097", "", "This video bitrate makes a file of 4 GiB or more: " + over4},
        {"25", "", "2200", ""},                                          // 2,099,362,556 bytes
        {"25", "", "2300", "The file size is 2 GiB or more: " + over2},  // 2,189,362,556 bytes
        {"25", "", "4800", "The file size is 4 GiB or more: " + over4},
        {"25", "7438", "2300",  // Memory Stick 8 GB, and a bitrate typed beside it
         "This video bitrate makes a file of 4 GiB or more: " + over4 + " The file size is 2 GiB or more: " + over2},
        {"50", "4097", "",
         "The player takes at most 38.28 frames per second; lower the frame rate. This video bitrate makes a file of "
         "4 GiB or more: " +
             over4},
    };
    for (const Case& c : cases) {
        const Result r = Calculate({"02:00:00", c.fps, "128", c.sizeMB, c.videoKbps});
        EXPECT_EQ(r.message, c.message) << c.sizeMB << " MB, " << c.videoKbps << " kbit/s";
        EXPECT_EQ(r.videoKbps.empty(), *c.sizeMB == 0) << c.sizeMB;
    }
    // A wrong input still says only what is wrong.
    EXPECT_EQ(Calculate({"02:00:00", "25", "128", "8000", "x"}).message, "Enter the video bitrate in kbit/s.");
}

// The decoders' limit at 480 x 272 is named, with its source, once either figure passes it; another
// codec text, or a figure within it, says nothing of it.
TEST(BitCalc, FiguresAboveWhatThePlayerDecodesAreCautioned) {
    struct Case {
        const char* codec;
        const char* sizeMB;
        const char* videoKbps;
        const char* expected;  // part of the message, or "" for none about the decoders
    };
    const Case cases[] = {
        {"XviD", "", "3000", ""},
        {"XviD", "", "3001",
         "3001 kbit/s of video is above the 3000 kbit/s of MPEG-4 Advanced Simple Profile level 4 "
         "(ISO/IEC 14496-2, Annex N), what the player decodes at 480 x 272: it may stutter."},
        {"DivX", "", "3500", "above the 3000 kbit/s of MPEG-4 Advanced Simple Profile level 4"},
        {"x264 (AVC)", "", "3500", ""},
        {"x264 (AVC)", "", "10001", "above the 10000 kbit/s of H.264 Main Profile level 3.0 (ITU-T H.264, Table A-1)"},
        // Ten minutes on 2000 MB: the bitrate for the size passes it.
        {"XviD", "2000", "", "of video is above the 3000 kbit/s"},
        {"", "", "20000", ""},
        {"mpeg2", "", "20000", ""},
    };
    for (const Case& c : cases) {
        const qm::bitcalc::Result r = qm::bitcalc::Calculate({"00:10:00", "25", "128", c.sizeMB, c.videoKbps, c.codec});
        if (*c.expected) EXPECT_NE(r.message.find(c.expected), std::string::npos) << c.codec << " " << r.message;
        else EXPECT_EQ(r.message.find("decodes"), std::string::npos) << c.codec << " " << r.message;
    }
    EXPECT_FALSE(qm::bitcalc::DecoderLimitFor("x264"));
}
