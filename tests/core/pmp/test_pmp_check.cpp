// The PMP check on files that break each of the players' limits: files muxed by the build's own muxers
// from ffmpeg's encodings, and good files with header fields or packets changed. Its H.264 and MPEG-4
// header readers are held against ffprobe's answers on the same files, and `quillmark --check` against
// its output and exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "../../require_tools.h"
#include "../../tool_paths.h"
#include "../../tools/test_pmp_support.h"
#include "core/pmp/h264_headers.h"
#include "core/pmp/mpeg4_headers.h"
#include "core/pmp/pmp_check.h"
#include "core/pmp/pmp_layout.h"
#include "h264_writer.h"

namespace {

using namespace qm::testing;
using qm::CheckSeverity;

// The limit of each finding: its text up to the first ": ".
std::vector<std::string> Limits(const qm::CheckResult& r) {
    // The findings keep their order, so the tables below fix the order of the limits as well as
    // their names. A text without ": " is taken whole, because find then gives npos and substr
    // runs to the end.
    std::vector<std::string> limits;
    for (const auto& f : r.findings) limits.push_back(f.text.substr(0, f.text.find(": ")));
    return limits;
}

// Serves both to compare full wording and to show the findings when another expectation fails.
// Each finding ends in a newline, so two findings can't run together.
std::string Texts(const qm::CheckResult& r) {
    std::string all;
    for (const auto& f : r.findings) all += f.text + "\n";
    return all;
}

// The first packet's video frame of a PMP file.
std::vector<uint8_t> FirstVideoFrame(const std::vector<uint8_t>& pmp) {
    // The first packet follows the 56-byte header and an index of 4 bytes per frame, whose count
    // stands at offset 12. With 50 frames the packet starts at 56 + 200 = 256.
    const size_t at = 56 + 4 * size_t(Get32(pmp, 12));
    // A packet opens with its audio frame count in one byte, has the video size at offset 9 and
    // the audio sizes from offset 13, 4 bytes each; the video comes after them. Two audio frames
    // put the video at offset 21. The offsets are taken straight from the bytes, so the input must
    // be a whole file with at least one packet.
    const size_t video = at + 13 + 4 * size_t(pmp[at]);
    return std::vector<uint8_t>(pmp.begin() + long(video), pmp.begin() + long(video + Get32(pmp, at + 9)));
}

// One encoding to be made and muxed. The name is also the file name and the key by which the tests
// find the result, so it must be unique and match the tables. The avc flag chooses both the muxer
// and the header reader that is held against ffprobe; mono chooses the sound file.
struct Source {
    const char* name;
    std::string ffmpeg;  // the video encoding's options after the test picture's input
    bool avc;
    bool mono = false;
};

// Must stay defined before kSources, which joins it into its entries: objects of one translation
// unit are initialized in the order of their definitions. The pixel format sets 4:2:0 sampling,
// which the Main and Baseline profiles require.
const std::string kX264 = "-pix_fmt yuv420p -c:v libx264 ";
const Source kSources[] = {
    {"x264 Main", kX264 + "-profile:v main -x264-params ref=3:weightp=0:b-pyramid=none", true},
    {"x264 Baseline", kX264 + "-profile:v baseline", true},
    {"x264 High", kX264 + "-profile:v high -x264-params 8x8dct=1:weightp=2:ref=5:bframes=3:b-pyramid=normal", true},
    // x264 keeps to Main unless a High tool is used: here its quantizer matrices, not the 8x8 transform.
    {"x264 High without 8x8", kX264 + "-profile:v high -x264-params 8x8dct=0:cqm=jvt:weightp=0:b-pyramid=none", true},
    {"x264 Main level 3.1", kX264 + "-profile:v main -level 3.1 -x264-params ref=3:weightp=0:bframes=0", true},
    {"x264 Main refs 5 pyramid", kX264 + "-profile:v main -x264-params ref=5:weightp=0:bframes=3:b-pyramid=normal",
     true},
    {"x264 interlaced", kX264 + "-profile:v main -x264-params interlaced=1:ref=3:weightp=0:bframes=0", true},
    {"MPEG-4", "-c:v mpeg4", false},
    {"MPEG-4 mono", "-c:v mpeg4", false, true},
    {"MPEG-4 quarter-pel", "-c:v mpeg4 -flags +qpel", false},
    {"XviD quarter-pel and GMC", "-c:v libxvid -flags +qpel -gmc 1", false},
    {"MPEG-4 344x272", "-c:v mpeg4 -s 344x272", false},
    {"MPEG-4 470x260", "-c:v mpeg4 -s 470x260", false},
    {"MPEG-4 640x360", "-c:v mpeg4 -s 640x360", false},
    {"MPEG-4 800x600", "-c:v mpeg4 -s 800x600", false},
};

// Encodes and muxes the sources once for the whole suite, since that is far slower than the checks
// themselves. The tests share the folder: they read the muxed files and write changed copies under
// other names, so that no test depends on one before it.
class PmpCheckTest : public ::testing::Test {
protected:
    // Returning early leaves dir_ null, and that null is how SetUp learns that the tools are
    // missing. The folder must therefore not be created before this test.
    static void SetUpTestSuite() {
        if (!HaveTool("ffmpeg") || !HaveTool("ffprobe") || !fs::exists(BuiltTool(kMuxerTool))) return;
        dir_ = new ScratchDir;
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        Shell(ff + "-f lavfi -i sine -t 2 -ar 44100 -ac 2 -c:a libmp3lame -f mp3 " + Quote(*dir_ / "stereo.mp3"));
        Shell(ff + "-f lavfi -i sine -t 2 -ar 44100 -ac 1 -c:a libmp3lame -f mp3 " + Quote(*dir_ / "mono.mp3"));
        for (const Source& s : kSources) {
            const std::string avi = *dir_ / (std::string(s.name) + ".avi");
            // The picture is 480x272 at 25 frames a second for 2 seconds. The source's options
            // come after the input, so a "-s 344x272" among them rescales this picture for the
            // output.
            Shell(ff + "-f lavfi -i testsrc=size=480x272:rate=25 -t 2 " + s.ffmpeg + " -an " + Quote(avi));
            // The result isn't looked at here. A source that fails to encode or mux leaves no PMP
            // file, and MuxedFilesBreakingEachLimit reports that by name when it looks for the
            // file.
            ShellArgs({BuiltTool(s.avc ? kAvcMuxerTool : kMuxerTool), "-v", avi, "-a",
                       *dir_ / (s.mono ? "mono.mp3" : "stereo.mp3"), "-o", Pmp(s.name)});
        }
        // A file that starts without a key frame cannot come from our muxers, which leave such leading frames
        // out: the changed-header table below clears the first key bit instead.
    }
    static void TearDownTestSuite() {
        // The pointer is still null when the tools were missing, and deleting a null pointer does
        // nothing.
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        // Runs before each test body, because Pmp and the bodies dereference dir_ without looking.
        if (!dir_) QM_GTEST_MISSING_TOOL("ffmpeg/ffprobe not installed or the muxers not built");
    }
    // Set-up writes to this path and the tests read from it, so both sides agree on the name
    // through this one function.
    static std::string Pmp(const std::string& name) { return *dir_ / (name + ".pmp"); }
    static ScratchDir* dir_;
};
ScratchDir* PmpCheckTest::dir_ = nullptr;

TEST_F(PmpCheckTest, MuxedFilesBreakingEachLimit) {
    // A case names a source, the limits expected in the order they are reported, and the worst
    // severity among them. Sizes follow from multiples of 16: 344 is 21.5 times 16 but 43 times 8,
    // and 470x260 misses in both directions. 640x360 lies within 720x512 and gets one finding per
    // limit it breaks, while 800x600 gets just the one for being larger than that, although 600 is
    // no multiple of 16 either.
    struct Case {
        const char* file;
        std::vector<std::string> limits;
        CheckSeverity worst;
    } cases[] = {
        {"x264 Main", {}, CheckSeverity::Ok},
        {"x264 Baseline", {}, CheckSeverity::Ok},
        {"MPEG-4", {}, CheckSeverity::Ok},
        {"x264 High",
         {"H.264 profile not Main or Baseline", "H.264 more than 3 reference frames", "H.264 8x8 transform",
          "H.264 weighted P prediction", "H.264 B-pyramid"},
         CheckSeverity::NoPlayer},
        // High profile's picture parameter set has a tail (with its matrices); the 8x8 transform flag is off there.
        {"x264 High without 8x8", {"H.264 profile not Main or Baseline"}, CheckSeverity::NoPlayer},
        {"x264 Main level 3.1", {"H.264 level above 3.0"}, CheckSeverity::SomePlayer},
        {"x264 Main refs 5 pyramid",
         {"H.264 more than 3 reference frames", "H.264 B-pyramid"},
         CheckSeverity::SomePlayer},
        {"x264 interlaced", {"H.264 not progressive"}, CheckSeverity::NoPlayer},
        {"MPEG-4 mono", {"sound not stereo"}, CheckSeverity::SomePlayer},
        {"MPEG-4 quarter-pel", {"MPEG-4 quarter-pel"}, CheckSeverity::NoPlayer},
        {"XviD quarter-pel and GMC",
         {"MPEG-4 global motion compensation", "MPEG-4 quarter-pel"},
         CheckSeverity::NoPlayer},
        {"MPEG-4 344x272", {"frame width not a multiple of 16"}, CheckSeverity::SomePlayer},
        {"MPEG-4 470x260",
         {"frame width not a multiple of 16", "frame height not a multiple of 16"},
         CheckSeverity::SomePlayer},
        {"MPEG-4 640x360",
         {"frame width above 480", "frame height not a multiple of 16", "frame height above 272"},
         CheckSeverity::SomePlayer},
        {"MPEG-4 800x600", {"frame larger than 720x512"}, CheckSeverity::NoPlayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // An assertion and not an expectation: without the file the check would report a missing
        // file, which would hide the real cause.
        ASSERT_TRUE(fs::exists(Pmp(c.file))) << "the muxer wrote nothing";
        const qm::CheckResult r = qm::CheckPmpFile(Pmp(c.file));
        EXPECT_EQ(Limits(r), c.limits) << Texts(r);
        EXPECT_EQ(r.Worst(), c.worst) << Texts(r);
    }
    // The value found and who refuses it, in the finding's own words.
    EXPECT_EQ(
        Texts(qm::CheckPmpFile(Pmp("MPEG-4 344x272"))),
        "frame width not a multiple of 16: 344 (the current player refuses it; the older one takes multiples of 8)\n");
    // Compares the start of the first finding only, 62 characters that end inside the word
    // "faults". The B-pyramid finding that follows holds a frame count that comes from the
    // encoder's choices.
    EXPECT_EQ(Texts(qm::CheckPmpFile(Pmp("x264 Main refs 5 pyramid"))).substr(0, 62),
              "H.264 more than 3 reference frames: 5 (may stutter or show fau");
}

// A good file with one header field, a packet or its length changed.
TEST_F(PmpCheckTest, ChangedHeaderFieldsAndBrokenStructure) {
    const std::vector<uint8_t> good = ReadFile(Pmp("x264 Main"));
    // Guards the reads of the header and index below, which take their offsets without looking at
    // the size.
    ASSERT_GT(good.size(), 1000u);
    const uint32_t frames = Get32(good, 12);
    const size_t packets = 56 + 4 * size_t(frames);
    // An index entry is the packet's size shifted left by one, with the key frame flag in the
    // lowest bit. Entries 2001 and 1000 stand for packets of 1000 and 500 bytes, so the third
    // packet would start 1500 bytes after the first. Without the shift the offset would be about
    // double.
    const size_t third = packets + (Get32(good, 56) >> 1) + (Get32(good, 60) >> 1);  // packet 2's offset
    // Header fields are 4 bytes wide, so offset 24 is field 6 and offset 28 field 7; the frame
    // rate is field 7 divided by field 6. The upper limit is the exact fraction 44100/1152 =
    // 38.28125, and the rate of 44101/1152 already breaks it. A change may break two limits at
    // once: clearing a packet's audio count also upsets the sum of its sizes.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        std::vector<std::string> limits;
        CheckSeverity worst;
    } cases[] = {
        {"version 2", [](auto& b) { Set32(b, 4, 2); }, {"PMP version not 1"}, CheckSeverity::NoPlayer},
        {"magic", [](auto& b) { b[0] = 'P'; }, {"not a PMP file"}, CheckSeverity::NoPlayer},
        {"50 fps",
         [](auto& b) { Set32(b, 24, 1), Set32(b, 28, 50); },
         {"frame rate above 38.28"},
         CheckSeverity::NoPlayer},
        {"38.28 fps passes", [](auto& b) { Set32(b, 24, 1152), Set32(b, 28, 44100); }, {}, CheckSeverity::Ok},
        {"just above 38.28 fps",
         [](auto& b) { Set32(b, 24, 1152), Set32(b, 28, 44101); },
         {"frame rate above 38.28"},
         CheckSeverity::NoPlayer},
        {"half a frame a second",
         [](auto& b) { Set32(b, 24, 2), Set32(b, 28, 1); },
         {"frame rate below 1"},
         CheckSeverity::NoPlayer},
        {"48 kHz in the header",
         [](auto& b) { Set32(b, 48, 48000); },
         {"sound not at 44.1 kHz"},
         CheckSeverity::SomePlayer},
        {"mono flag", [](auto& b) { Set32(b, 52, 0); }, {"sound not stereo"}, CheckSeverity::SomePlayer},
        {"AAC", [](auto& b) { Set32(b, 32, 1); }, {"sound not MP3"}, CheckSeverity::NoPlayer},
        {"one byte short",
         [](auto& b) { b.pop_back(); },
         {"PMP sizes not adding up to the file size"},
         CheckSeverity::NoPlayer},
        {"one byte more",
         [](auto& b) { b.push_back(0); },
         {"PMP sizes not adding up to the file size"},
         CheckSeverity::NoPlayer},
        {"more frames than the index holds",
         [&](auto& b) { Set32(b, 12, frames + 1); },
         {"PMP sizes not adding up to the file size"},
         CheckSeverity::NoPlayer},
        {"a packet without audio",
         [&](auto& b) { b[third] = 0; },
         {"packet without an audio frame", "packet whose sizes do not add up to its index entry"},
         CheckSeverity::NoPlayer},
        {"a packet's video size off",
         [&](auto& b) { Set32(b, third + 9, Get32(b, third + 9) + 1); },
         {"packet whose sizes do not add up to its index entry"},
         CheckSeverity::NoPlayer},
        {"more audio frames than the header's largest",
         [](auto& b) { Set32(b, 40, 1); },
         {"packet with more audio frames than the header's largest count"},
         CheckSeverity::NoPlayer},
        {"first key bit cleared",
         [&](auto& b) { Set32(b, 56, Get32(b, 56) & ~1u); },
         {"first packet not a key frame"},
         CheckSeverity::NoPlayer},
        {"SPS turned into SEI",
         [&](auto& b) {
             // The search starts at the first packet's video, past its header and audio sizes, so
             // that bytes of the index can't be mistaken for a start code.
             const size_t video = packets + 13 + 4 * size_t(b[packets]);
             // Looks for the start code 00 00 01 followed by a unit whose type, the low five bits,
             // is 7, a sequence parameter set. The bound keeps the byte after the start code
             // inside the file.
             for (size_t i = video; i + 4 < b.size(); ++i)
                 if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (b[i + 3] & 0x1F) == 7) {
                     // Type 6 is supplemental information. Only this byte changes, so the sizes
                     // still add up and the missing parameter set is the one limit broken.
                     b[i + 3] = 0x06;
                     break;
                 }
         },
         {"H.264 key frame without a sequence parameter set"},
         CheckSeverity::NoPlayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each change works on a fresh copy, so that cases don't add up.
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        WriteFile(*dir_ / "changed.pmp", bytes);
        const qm::CheckResult r = qm::CheckPmpFile(*dir_ / "changed.pmp");
        EXPECT_EQ(Limits(r), c.limits) << Texts(r);
        EXPECT_EQ(r.Worst(), c.worst) << Texts(r);
    }
}

// Files of 2 GiB and 4 GiB or more: the good file's last packets grown to nearly 2 GiB each, with
// their video sizes to match and the rest of the file left sparse.
TEST_F(PmpCheckTest, FileSizeLimits) {
    // A packet is grown to 0x7FFFFF00 bytes, which is 256 less than 2 GiB. The rest of the file
    // brings the total over 2 GiB with one packet grown and over 4 GiB with two. The size can't go
    // much higher, since the index keeps it in 31 bits above the key flag.
    const std::vector<uint8_t> good = ReadFile(Pmp("MPEG-4"));
    const uint32_t frames = Get32(good, 12);
    const uint64_t packets = 56 + 4 * uint64_t(frames);
    struct Case {
        int grown;
        const char* limit;
        CheckSeverity worst;
    } cases[] = {{1, "file size 2 GiB or more", CheckSeverity::SomePlayer},
                 {2, "file size 4 GiB or more", CheckSeverity::NoPlayer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        std::vector<uint8_t> bytes = good;
        // The packets' offsets before and after the growth.
        std::vector<uint64_t> at(frames + 1, packets), grownAt(frames + 1, packets);
        // Walks the packets once, changing the sizes in memory while tracking where each packet
        // lies in the good file and where it will lie in the grown one.
        for (uint32_t i = 0; i < frames; ++i) {
            const uint32_t size = Get32(bytes, 56 + 4 * i) >> 1;
            // Picks the last c.grown packets: with 50 frames and two to grow, those are 48 and 49.
            // The others get 0 added and keep their size.
            const uint32_t add = i + uint32_t(c.grown) >= frames ? 0x7FFFFF00u - size : 0;
            // The key flag is taken from the old entry and put back, because losing it on a key
            // frame would change what the checker sees.
            Set32(bytes, 56 + 4 * i, (size + add) << 1 | (Get32(bytes, 56 + 4 * i) & 1));
            // The video size grows by the same amount as the index entry; otherwise the packet
            // would be reported for sizes that don't add up. The field is changed at its place in
            // the good file, as the bytes are moved only when written.
            Set32(bytes, size_t(at[i] + 9), Get32(bytes, size_t(at[i] + 9)) + add);
            at[i + 1] = at[i] + size;
            grownAt[i + 1] = grownAt[i] + size + add;
        }
        const std::string path = *dir_ / "big.pmp";
        // Only the header and the changed index are written here; the packets go to their new
        // places afterwards.
        WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(packets)));
        // Extends the file to its full length without writing data, so that file systems with
        // sparse files need little space.
        fs::resize_file(path, grownAt[frames]);
        {
            // Opening for both reading and writing keeps the contents; for writing alone the
            // stream would empty the file. The inner block closes the stream, so the data is
            // flushed before the check reads it.
            std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
            for (uint32_t i = 0; i < frames; ++i) {
                out.seekp(std::streamoff(grownAt[i]));
                // Writes just the bytes the packet had before. For a grown packet the added video
                // size, and the place where its audio now falls, lie in the zeros that follow.
                out.write(reinterpret_cast<const char*>(&bytes[at[i]]), std::streamsize(at[i + 1] - at[i]));
            }
        }
        const qm::CheckResult r = qm::CheckPmpFile(path);
        EXPECT_EQ(Limits(r), std::vector<std::string>{c.limit}) << Texts(r);
        EXPECT_EQ(r.Worst(), c.worst);
        fs::remove(path);
    }
}

// The readers' profile, level, reference frames and frame size against ffprobe's on the same files.
TEST_F(PmpCheckTest, HeaderReadersAgreeWithFfprobe) {
    // Goes over the sources themselves and not a table of expected numbers, so a new source is
    // compared with ffprobe without further work here.
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.name);
        const std::vector<uint8_t> frame = FirstVideoFrame(ReadFile(Pmp(s.name)));
        auto probe = ProbeStream(Pmp(s.name), "v:0");
        if (s.avc) {
            std::optional<qm::H264Sps> sps;
            qm::ForEachNalUnit(frame.data(), frame.size(), [&](const uint8_t* unit, size_t size) {
                // Picks the sequence parameter set by its unit type. If the frame holds several,
                // the last one counts.
                if ((unit[0] & 0x1F) == 7) sps = qm::ReadH264Sps(qm::NalPayload(unit, size));
            });
            ASSERT_TRUE(sps);
            EXPECT_EQ(qm::H264ProfileText(*sps), probe["profile"]);
            // The level is stored as ten times its number, 30 for level 3.0, and ffprobe prints it
            // in that form too.
            EXPECT_EQ(std::to_string(sps->levelIdc), probe["level"]);
            EXPECT_EQ(std::to_string(sps->maxNumRefFrames), probe["refs"]);
            EXPECT_EQ(std::to_string(sps->width) + "x" + std::to_string(sps->height),
                      probe["width"] + "x" + probe["height"]);
        } else {
            const qm::Mpeg4Headers m = qm::ReadMpeg4Headers(frame.data(), frame.size());
            // These are optional values that are dereferenced below, so the test must stop here if
            // the headers were not found.
            ASSERT_TRUE(m.profileAndLevel);
            ASSERT_TRUE(m.volComplete);
            const std::string profile = qm::Mpeg4ProfileText(*m.profileAndLevel);
            // The reader's text names profile and level together, while ffprobe reports them
            // apart; the part before " level" is the profile alone.
            EXPECT_EQ(profile.substr(0, profile.find(" level")), probe["profile"]);
            // The low four bits of the byte hold the level.
            EXPECT_EQ(std::to_string(*m.profileAndLevel & 15), probe["level"]);
            EXPECT_EQ(std::to_string(m.width) + "x" + std::to_string(m.height), probe["width"] + "x" + probe["height"]);
            // Type 0 is an I-VOP, the only kind that can be decoded without an earlier picture, as
            // the first frame must be.
            EXPECT_EQ(m.firstVopType, 0);
        }
    }
}

// `quillmark --check FILE...` without a display: one line per finding per file, the worst severity as
// the exit status.
TEST_F(PmpCheckTest, CommandLineCheck) {
    const std::string program = std::string(QM_BUILD_DIR) + "/quillmark";
    if (!fs::exists(program)) QM_GTEST_MISSING_TOOL("the program is not built");
    const std::string good = Pmp("x264 Main"), mono = Pmp("MPEG-4 mono"), high = Pmp("x264 Main level 3.1"),
                      gmc = Pmp("XviD quarter-pel and GMC");
    // The status is the worst severity over all files, not that of the last: 0 for files within
    // the limits, 1 if some player is affected, 2 if none can play it. With a 2 followed by a 1 it
    // stays 2. A missing file counts as 2 and does not stop the files after it from being checked.
    struct Case {
        std::vector<std::string> files;
        int status;
        std::string out;
    } cases[] = {
        {{good}, 0, good + ": within every limit\n"},
        {{good, mono},
         1,
         good + ": within every limit\n" + mono + ": sound not stereo: mono (one player refuses it)\n"},
        {{high}, 1, high + ": H.264 level above 3.0: 3.1 (may stutter or show faults)\n"},
        {{gmc, mono},
         2,
         gmc + ": MPEG-4 global motion compensation: on (the players' decoder)\n" + gmc +
             ": MPEG-4 quarter-pel: on (the players' decoder)\n" + mono +
             ": sound not stereo: mono (one player refuses it)\n"},
        {{*dir_ / "stereo.mp3"}, 2, *dir_ / "stereo.mp3" + ": not a PMP file: no \"pmpm\" header (every player)\n"},
        {{*dir_ / "gone.pmp", good}, 2, *dir_ / "gone.pmp" + ": no such file\n" + good + ": within every limit\n"},
    };
    for (const Case& c : cases) {
        // Takes the display variables out of the environment, so the run would fail if the check
        // needed a window system. The paths are quoted because the source names hold spaces.
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Quote(program) + " --check";
        for (const auto& f : c.files) command += " " + Quote(f);
        const RunResult r = Shell(command);
        EXPECT_EQ(r.status, c.status) << command;
        EXPECT_EQ(r.out, c.out) << command;
    }
    // A file before the option is checked too, in its place.
    const RunResult before = Shell(Quote(program) + " " + Quote(mono) + " --check " + Quote(good));
    EXPECT_EQ(before.out,
              mono + ": sound not stereo: mono (one player refuses it)\n" + good + ": within every limit\n");
    EXPECT_EQ(before.status, 1);
    // No file at all gives the same status 2 as a file that no player takes, so a script can't
    // read it as success.
    const RunResult none = Shell(Quote(program) + " --check");
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.out.find("--check needs at least one FILE"), std::string::npos) << none.out;
    EXPECT_NE(Shell(Quote(program) + " --help").out.find("--check PMPFILE..."), std::string::npos);
}

// Small PMP files built packet by packet: each edge of the device check, one field away from the
// other side of its limit.
namespace built {

// The default audio frame is only the 4 bytes of a frame header. That is enough for the checker,
// which finds nothing wrong with such packets in the unchanged file.
struct Packet {
    std::vector<uint8_t> video;
    bool key = false;
    std::vector<std::vector<uint8_t>> audio{{0xFF, 0xFB, 0x90, 0x44}};  // MPEG-1 Layer III, 44.1 kHz, joint stereo
};

// A PMP file in parts that a test can change one by one before Bytes puts it together. The default
// fields describe 480x272 at 25 frames a second with 44.1 kHz stereo sound, within every limit, so
// a finding comes from what the test changed.
struct File {
    std::vector<Packet> packets;
    uint32_t fields[qm::kPmpHeaderFields] = {
        qm::kPmpMagicWord, 1, qm::kPmpFormatH264, 0, 480, 272, 1, 25, qm::kPmpAudioMp3, 1, 1, 1152, 44100, 1};
    // Room for the header and index is set aside first; then the packets are appended and each
    // index entry is filled in once its packet's size is known. A packet of 100 video bytes and
    // one 4-byte audio frame takes 13 + 4 + 100 + 4 = 121 bytes, entered as 242, or 243 for a key
    // frame.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(qm::kPmpHeaderBytes + 4 * packets.size());
        for (size_t k = 0; k < qm::kPmpHeaderFields; ++k) Set32(out, 4 * k, fields[k]);
        // Overwrites the count in fields with the real number of packets, so a value set there by
        // a test has no effect.
        Set32(out, 4 * qm::kPmpVideoFrames, uint32_t(packets.size()));
        for (size_t i = 0; i < packets.size(); ++i) {
            const Packet& p = packets[i];
            const size_t at = out.size();
            // The new bytes are zero, and bytes 1 to 8 of the packet header stay so. What is
            // filled in are the audio count at 0, the video size at 9 and the audio sizes from 13.
            out.resize(at + 13 + 4 * p.audio.size());
            out[at] = uint8_t(p.audio.size());
            Set32(out, at + 9, uint32_t(p.video.size()));
            for (size_t k = 0; k < p.audio.size(); ++k) Set32(out, at + 13 + 4 * k, uint32_t(p.audio[k].size()));
            out.insert(out.end(), p.video.begin(), p.video.end());
            for (const auto& a : p.audio) out.insert(out.end(), a.begin(), a.end());
            Set32(out, qm::kPmpHeaderBytes + 4 * i, uint32_t(out.size() - at) << 1 | (p.key ? 1 : 0));
        }
        return out;
    }
};

// An H.264 file: a key frame of the given parameter sets, then `others` P frames.
File H264(const qmtest::SpsFields& sps = {}, size_t others = 9) {
    File f;
    f.packets.push_back({qmtest::H264KeyFrame(sps), true});
    for (size_t i = 0; i < others; ++i) f.packets.push_back({qmtest::AnnexB({qmtest::SliceUnit(2, 1, 0)})});
    return f;
}

// Checks the bytes in memory, so these cases need neither the muxers nor a file on disk.
qm::CheckResult Check(const File& f) {
    const std::vector<uint8_t> bytes = f.Bytes();
    return qm::CheckPmpBytes(bytes.data(), bytes.size());
}

}  // namespace built

TEST(PmpCheckEdges, EachLimitAtItsEdge) {
    using built::File;
    // Takes the file by value and returns the changed copy, which lets a table entry be written as
    // a good file with one difference.
    auto with = [](File f, auto change) {
        change(f);
        return f;
    };
    auto sps = [](auto change) {
        qmtest::SpsFields s;
        change(s);
        return s;
    };
    // Byte 2 holds the sampling rate index in bits 2 and 3: 0x90 is 44.1 kHz, 0x94 is 48 and 0x98
    // is 32. The top two bits of byte 3 are the channel mode: 0x44 is joint stereo, 0x84 dual
    // channel and 0xC4 mono.
    auto firstAudio = [](uint8_t byte2, uint8_t byte3) {
        // Captures by value, because the returned function runs after the parameters are gone.
        return [=](File& f) { f.packets[0].audio[0] = {0xFF, 0xFB, byte2, byte3}; };
    };
    // Makes the first packet a bare MPEG-4 picture with no headers before it. The top two bits of
    // vopByte are the picture type, 0x00 for an I-VOP and 0x40 for a P-VOP.
    auto mpeg4 = [](uint8_t vopByte) {
        return [=](File& f) {
            f.fields[qm::kPmpVideoFormat] = qm::kPmpFormatMpeg4;
            f.packets[0].video = {0, 0, 1, 0xB6, vopByte, 0x12, 0x34};
        };
    };
    // The smallest packet is 13 bytes of header, one 4-byte audio size and one byte of audio, 18
    // in all; emptying that audio frame leaves 17. The lower rate limit is met exactly by
    // 1001/1001 and missed by 1000/1001. Sound at 48 kHz is refused by one player, but at 32 kHz
    // by all.
    struct Case {
        const char* name;
        File file;
        std::vector<std::string> limits;
        CheckSeverity worst;
    } cases[] = {
        {"within every limit", built::H264(), {}, CheckSeverity::Ok},
        {"exactly 1 fps",
         with(built::H264(), [](File& f) { f.fields[6] = 1001, f.fields[7] = 1001; }),
         {},
         CheckSeverity::Ok},
        {"just under 1 fps",
         with(built::H264(), [](File& f) { f.fields[6] = 1001, f.fields[7] = 1000; }),
         {"frame rate below 1"},
         CheckSeverity::NoPlayer},
        {"level exactly 3.0", built::H264(sps([](auto& s) { s.level = 30; })), {}, CheckSeverity::Ok},
        {"level 3.1",
         built::H264(sps([](auto& s) { s.level = 31; })),
         {"H.264 level above 3.0"},
         CheckSeverity::SomePlayer},
        {"3 reference frames", built::H264(sps([](auto& s) { s.refFrames = 3; })), {}, CheckSeverity::Ok},
        {"4 reference frames",
         built::H264(sps([](auto& s) { s.refFrames = 4; })),
         {"H.264 more than 3 reference frames"},
         CheckSeverity::SomePlayer},
        {"POC type 1 with escaped bytes",
         built::H264(sps([](auto& s) {
             s.pocType = 1;
             // The large offsets are coded as long runs of zeros: 2^30 becomes 31 zeros, a one and
             // 31 zeros more. Such runs need emulation prevention bytes in the stream, and the
             // reader must drop them to stay in step.
             s.pocOffsetNonRef = -(int64_t(1) << 29);
             s.pocRefOffsets = {int64_t(1) << 30};
         })),
         {},
         CheckSeverity::Ok},
        {"chroma format 2^31",
         built::H264(sps([](auto& s) { s.profile = 100, s.chromaFormat = uint64_t(1) << 31; })),
         {"H.264 key frame without a sequence parameter set"},
         CheckSeverity::NoPlayer},
        {"a packet of exactly the smallest size",
         with(built::H264(), [](File& f) { f.packets[3].video.clear(), f.packets[3].audio = {{0xFF}}; }),
         {},
         CheckSeverity::Ok},
        {"a packet one byte smaller",
         with(built::H264(), [](File& f) { f.packets[3].video.clear(), f.packets[3].audio = {{}}; }),
         {"packet smaller than a packet header with one audio frame"},
         CheckSeverity::NoPlayer},
        {"MP3 dual channel (mode 2)", with(built::H264(), firstAudio(0x90, 0x84)), {}, CheckSeverity::Ok},
        {"MP3 mono (mode 3)",
         with(built::H264(), firstAudio(0x90, 0xC4)),
         {"sound not stereo"},
         CheckSeverity::SomePlayer},
        // The frames' own rate counts, whatever the header says.
        {"frames at 48 kHz under a 44.1 kHz header",
         with(built::H264(), firstAudio(0x94, 0x44)),
         {"sound not at 44.1 kHz"},
         CheckSeverity::SomePlayer},
        {"frames at 32 kHz under a 44.1 kHz header",
         with(built::H264(), firstAudio(0x98, 0x44)),
         {"sound not at 44.1 kHz"},
         CheckSeverity::NoPlayer},
        {"MPEG-2 frames",
         with(built::H264(),
              [](File& f) {
                  // 0xF3 differs from 0xFB in the one bit that tells MPEG-2 from MPEG-1. The same
                  // rate index then means 22.05 kHz, yet only the version is reported and not the
                  // rate as well.
                  f.packets[0].audio[0] = {0xFF, 0xF3, 0x90, 0x44};
              }),
         {"sound not MPEG-1 Layer III"},
         CheckSeverity::NoPlayer},
        {"the index marks a P picture as a key frame",
         with(built::H264(), [](File& f) { f.packets[0].video = qmtest::AnnexB({qmtest::SliceUnit(2, 1, 0)}); }),
         {"first packet not a key frame", "H.264 key frame without a sequence parameter set"},
         CheckSeverity::NoPlayer},
        {"the index marks an MPEG-4 P-VOP as a key frame",
         with(built::H264(), mpeg4(0x40)),
         {"first packet not a key frame", "MPEG-4 key frame without a video object layer header"},
         CheckSeverity::NoPlayer},
        {"an I-VOP without its headers",
         with(built::H264(), mpeg4(0x00)),
         {"MPEG-4 key frame without a video object layer header"},
         CheckSeverity::NoPlayer},
        {"an IDR picture the index does not mark",
         with(built::H264(), [](File& f) { f.packets[0].key = false; }),
         {"first packet not a key frame"},
         CheckSeverity::NoPlayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qm::CheckResult r = built::Check(c.file);
        EXPECT_EQ(Limits(r), c.limits) << Texts(r);
        EXPECT_EQ(r.Worst(), c.worst) << Texts(r);
    }
    // The value found, in the finding's own words.
    auto text = [&](const std::string& name) {
        // Finds a case by its name, so the wording is tested on the same file as the limits. A
        // misspelt name gives a text that fails the comparison and says why.
        for (const Case& c : cases)
            if (c.name == name) return Texts(built::Check(c.file));
        return std::string("no case ") + name;
    };
    EXPECT_EQ(text("frames at 48 kHz under a 44.1 kHz header"),
              "sound not at 44.1 kHz: 48000 Hz (one player refuses it)\n");
    EXPECT_EQ(text("frames at 32 kHz under a 44.1 kHz header"), "sound not at 44.1 kHz: 32000 Hz (every player)\n");
    EXPECT_EQ(text("4 reference frames"), "H.264 more than 3 reference frames: 4 (may stutter or show faults)\n");
}

// B-frames used as references are looked for in the 96 frames after the first key frame, no further.
TEST(PmpCheckEdges, BPyramidSeenUpToTheNinetySixthFrame) {
    // Packet 0 is the key frame, so packet n is the nth frame after it: 96 is the last one looked
    // at and 97 the first one left out.
    for (size_t at : {size_t(1), size_t(96), size_t(97)}) {
        SCOPED_TRACE(at);
        // With 100 frames after the key frame the file reaches past the window, so the window and
        // not the end of the file sets the limit.
        built::File f = built::H264({}, 100);
        f.packets[at].video = qmtest::AnnexB({qmtest::SliceUnit(2, 1, 1)});  // a B slice with nal_ref_idc 2
        const qm::CheckResult r = built::Check(f);
        if (at <= 96) {
            EXPECT_EQ(Texts(r),
                      "H.264 B-pyramid: 1 of the 96 frames after the first key frame are B-frames used as references "
                      "(may stutter or show faults)\n");
        } else {
            EXPECT_TRUE(r.findings.empty()) << Texts(r);
        }
    }
    // B-frames no picture refers to are no pyramid.
    built::File f = built::H264({}, 20);
    // Turns packets 2, 5, 8, 11, 14 and 17 into B slices with a reference value of 0, the one
    // difference from the slices counted above.
    for (size_t i = 2; i < 20; i += 3) f.packets[i].video = qmtest::AnnexB({qmtest::SliceUnit(0, 1, 1)});
    EXPECT_TRUE(built::Check(f).findings.empty()) << Texts(built::Check(f));
}

// What is not a PMP file is named for what it is, and nothing waits on a pipe.
TEST(PmpCheckEdges, MissingFilesFoldersAndPipes) {
    ScratchDir dir;
    const std::string fifo = dir / "pipe.pmp";
    // Opening a pipe for reading blocks until something opens it for writing, and nothing here
    // does. A checker that opened the path before looking at its type would hang this test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteFile(dir / "empty.pmp", {});
    struct Case {
        std::string path;
        std::string text;
    } cases[] = {
        {dir / "no such file.pmp", "no such file"},
        {dir / "no folder/a.pmp", "no such file"},
        {fifo, "not a regular file: a named pipe (only files are checked)"},
        {dir.path.string(), "not a regular file: a folder (only files are checked)"},
        {dir / "empty.pmp", "not a PMP file: it cannot be read or is too short (every player)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const qm::CheckResult r = qm::CheckPmpFile(c.path);
        EXPECT_EQ(Texts(r), c.text + "\n");
        EXPECT_EQ(r.Worst(), CheckSeverity::NoPlayer);
    }
}

// The file-size limits at their edges, on sparse files: the size findings come before the structure's.
TEST(PmpCheckEdges, FileSizesAtTwoAndFourGiB) {
    ScratchDir dir;
    // The packets are good and stay at the front, so what the growth of the file adds is a finding
    // on its size, where due, and the one on the sum of the sizes.
    const std::vector<uint8_t> small = built::H264().Bytes();
    const uint64_t gib = uint64_t(1) << 30;
    // 2 GiB less one byte is 2147483647, the largest signed 32-bit number, and brings no size
    // finding. From 2 GiB up to 4 GiB less one byte the first limit applies; at 4 GiB the second
    // takes its place.
    struct Case {
        uint64_t size;
        const char* finding;  // nullptr: none about the size
    } cases[] = {
        {2 * gib - 1, nullptr},
        {2 * gib,
         "file size 2 GiB or more: 2147483648 bytes (one player measures the file with a signed 32-bit number)"},
        {4 * gib - 1,
         "file size 2 GiB or more: 4294967295 bytes (one player measures the file with a signed 32-bit number)"},
        {4 * gib,
         "file size 4 GiB or more: 4294967296 bytes (the memory stick's FAT32 file system holds files under 4 GiB)"},
    };
    const std::string path = dir / "sparse.pmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        WriteFile(path, small);
        std::error_code ec;
        fs::resize_file(path, c.size, ec);
        // The error code keeps resize_file from throwing. A file system that can't hold a file of
        // this length leads to a skip, as that says nothing about the checker.
        if (ec) GTEST_SKIP() << "no sparse file of " << c.size << " bytes here: " << ec.message();
        const qm::CheckResult r = qm::CheckPmpFile(path);
        std::vector<std::string> sizeFindings;
        for (const auto& f : r.findings)
            if (f.text.rfind("file size", 0) == 0) sizeFindings.push_back(f.text);
        EXPECT_EQ(sizeFindings, c.finding ? std::vector<std::string>{c.finding} : std::vector<std::string>{});
        // The sparse rest adds no packets the index does not hold.
        EXPECT_EQ(Limits(r).back(), "PMP sizes not adding up to the file size");
    }
}

// An index far larger than any film, in a sparse file: refused by its length before it is read.
TEST(PmpCheckEdges, AnIndexLongerThanTheFileCanHoldIsRefusedUnread) {
    ScratchDir dir;
    // An index of 1000000000 entries takes 4000000000 bytes and fits in 4 GiB, but what is left
    // can't hold as many packets of 18 bytes. With 4294967295 entries the index alone needs about
    // 16 GiB, a product that would wrap in 32 bits. With 100000000 both fit, so the index is read
    // and its sum is 56 + 400000000.
    struct Case {
        uint32_t entries;
        uint64_t size;
        const char* text;
    } cases[] = {
        {1000000000, uint64_t(4) << 30,
         "PMP structure broken: the file is too small for 1000000000 packets of at least 18 bytes (every player)"},
        {0xFFFFFFFF, uint64_t(4) << 30,
         "PMP structure broken: an index of 4294967295 entries does not fit in the file (every player)"},
        // It fits: read in pieces, its entries of 0 bytes add up to no file.
        {100000000, uint64_t(4) << 30,
         "PMP sizes not adding up to the file size: 4294967296 bytes, the header, index and packets 400000056 "
         "(every player)"},
    };
    const std::string path = dir / "index.pmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        built::File f = built::H264();
        std::vector<uint8_t> bytes = f.Bytes();
        // Drops the index and packets and keeps the header. Growing the file afterwards fills the
        // index with zeros.
        bytes.resize(qm::kPmpHeaderBytes);
        Set32(bytes, 4 * qm::kPmpVideoFrames, c.entries);
        WriteFile(path, bytes);
        std::error_code ec;
        fs::resize_file(path, c.size, ec);
        if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
        const qm::CheckResult r = qm::CheckPmpFile(path);
        ASSERT_FALSE(r.findings.empty());
        EXPECT_EQ(r.findings.back().text, c.text);  // after the file size's own finding
    }
}

// What `--check` tells on its error stream while it reads a large file: nothing for a file read
// quickly or a small one; for a slow one a note on the speed once, then each tenth read.
TEST(PmpCheckEdges, ProgressOfALargeFileOnSlowMedia) {
    // A step gives the bytes read, the total and the seconds passed. In the slow case 64 MB in 0.5
    // s is still quick; 200 MB in 6.7 s is 209.7 million bytes, about 31 MB/s, and so about 69 s
    // for the whole. That is 9.8 % and prints no tenth; 420 MB is 20.5 % and prints 20, passing
    // over 10, and 430 MB prints nothing new.
    const uint64_t mb = 1 << 20;
    struct Case {
        const char* name;
        uint64_t total;
        std::vector<qm::CheckProgress> steps;
        std::string printed;
    } cases[] = {
        {"256 MB, slow", 256 * mb, {{100 * mb, 256 * mb, 10}, {256 * mb, 256 * mb, 25}}, ""},
        {"2 GB from the cache", 2048 * mb, {{1024 * mb, 2048 * mb, 0.05}, {2048 * mb, 2048 * mb, 0.1}}, ""},
        {"2 GB from a stick",
         2048 * mb,
         {{64 * mb, 2048 * mb, 0.5},
          {200 * mb, 2048 * mb, 6.7},
          {420 * mb, 2048 * mb, 14},
          {430 * mb, 2048 * mb, 14.4},
          {2048 * mb, 2048 * mb, 68}},
         "f.pmp: read from slow media (31 MB/s): the check takes about 69 s\n"
         "f.pmp: 20 % read\nf.pmp: 100 % read\n"},
        {"2 GB from a disk that took a second",
         2048 * mb,
         {{512 * mb, 2048 * mb, 1.2}, {2048 * mb, 2048 * mb, 4}},
         "f.pmp: 20 % read\nf.pmp: 100 % read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char* text = nullptr;
        size_t size = 0;
        std::FILE* out = ::open_memstream(&text, &size);
        ASSERT_NE(out, nullptr);
        // The returned function remembers what it has told, so each case needs its own.
        const qm::CheckProgressFn tell = qm::PrintCheckProgress(out, "f.pmp");
        for (const auto& step : c.steps) tell(step);
        // The text and size of a memory stream are valid only after a flush or close, so this must
        // come before they are read. The buffer then belongs to the caller, who frees it.
        std::fclose(out);
        EXPECT_EQ(std::string(text, size), c.printed);
        std::free(text);
    }
}

}  // namespace
