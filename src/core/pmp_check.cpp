/*
 * Checks a PMP file against the players' limits and collects one line of text per limit broken.
 * PmpFileCheck reads the file step by step: the header gives the stream count and frame count, the
 * index gives each packet's offset, and the packet heads lead to the first sound frame and the key
 * frame's bytes. The free Check functions judge those pieces and add to the same CheckResult
 * through Report. The order matters, as the later steps use offsets and counts that the earlier
 * ones have checked. A file that fails the header or index steps gets no packet or stream checks.
 */
#include "core/pmp_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/h264_headers.h"
#include "core/pmp_layout.h"
#include "core/mpeg4_headers.h"

namespace qm {

namespace {

// Held as 64-bit values, so sums with packet offsets and the file size are done in 64 bits.
constexpr uint64_t kHeaderBytes = kPmpHeaderBytes;
constexpr uint64_t kPacketFixedBytes = kPmpPacketHeadBytes;
// The player's frame rate ceiling: each packet needs an MP3 frame, and there are 44100 / 1152 of them a second.
constexpr uint64_t kMp3Rate = 44100, kMp3FrameSamples = 1152;
// What is read of a video frame: the first key frame for its stream headers (they lie at its start),
// and the start of the frames after it, for their slice headers.
constexpr size_t kKeyFrameBytes = 256 * 1024;
constexpr size_t kFrameStartBytes = 2048;
// Frames after the first key frame whose slice headers show whether B-frames serve as references:
// a group of pictures is seldom longer, and x264 puts its pyramid into every run of two or more B-frames.
constexpr uint32_t kPyramidFrames = 96;

// These texts fill the brackets at the end of a finding, which say who refuses the file.
const char* const kEveryPlayer = "every player";
const char* const kDecoder = "the device's decoder";
const char* const kMayStutter = "may stutter or show faults";
const char* const kOnePlayer = "one player refuses it";

// Puts the word together byte by byte, so neither the host's byte order nor the pointer's
// alignment matters. The casts come before the shifts because a byte of 0x80 or more shifted by 24
// would not fit a signed int. The bytes 38 00 00 00 give 56.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Prints at most three decimals and cuts trailing zeros: 25 becomes "25.000", then "25.", then
// "25". The decimal point stops the loop, so the zeros of 100 survive.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// Gives findings one form, "limit: value (who)". It holds a reference, so the CheckResult must
// outlive it.
class Report {
public:
    explicit Report(CheckResult& r) : r_(r) {}
    void Add(CheckSeverity severity, const std::string& limit, const std::string& value, const std::string& who) {
        r_.findings.push_back({severity, limit + ": " + value + " (" + who + ")"});
    }

private:
    CheckResult& r_;
};

// Small reads at any offset, without the stream's buffer: each packet header is a few bytes far from the last.
class File {
public:
    explicit File(const std::string& path) {
        // Set before the open, since a file buffer already in use may ignore the request.
        in_.rdbuf()->pubsetbuf(nullptr, 0);
        in_.open(path, std::ios::binary);
    }
    bool Ok() const { return bool(in_); }
    // Reads up to `size` bytes at `offset`; the number read.
    size_t Read(uint64_t offset, void* to, size_t size) {
        // An earlier read that ran into the end of the file leaves the fail bit set, and seekg
        // would then refuse to move.
        in_.clear();
        if (!in_.seekg(std::streamoff(offset))) return 0;
        in_.read(static_cast<char*>(to), std::streamsize(size));
        return size_t(in_.gcount());
    }
    // Allocates the full size first and then shrinks to what was read, so the caller must bound
    // the size and compare the length when it needs every byte.
    std::vector<uint8_t> Read(uint64_t offset, size_t size) {
        std::vector<uint8_t> bytes(size);
        bytes.resize(Read(offset, bytes.data(), size));
        return bytes;
    }

private:
    std::ifstream in_;
};

struct Header {
    // The 14 words of the 56-byte header in PmpHeaderField order; the accessors below depend on
    // that order.
    uint32_t f[14];
    uint32_t version() const { return f[1]; }
    uint32_t videoFormat() const { return f[2]; }
    uint32_t frames() const { return f[3]; }
    uint32_t width() const { return f[4]; }
    uint32_t height() const { return f[5]; }
    uint32_t scale() const { return f[6]; }
    uint32_t rate() const { return f[7]; }
    uint32_t audioFormat() const { return f[8]; }
    uint32_t audioStreams() const { return f[9]; }
    uint32_t maxAudioFrames() const { return f[10]; }
    uint32_t audioScale() const { return f[11]; }
    uint32_t audioRate() const { return f[12]; }
    uint32_t stereo() const { return f[13]; }
};

// audioFrames counts the frames of one stream, while audioBytes and headBytes cover all streams of
// the packet.
struct PacketHead {
    uint32_t audioFrames = 0;
    uint32_t videoSize = 0;
    uint64_t audioBytes = 0;
    uint64_t headBytes = 0;
};

// Grades the size in two stages: a missing size or one above 720x512 ends the check with one
// finding, and any other is measured side by side against the current player. 720x480 gets two
// findings, as both sides exceed 480x272 though both are multiples of 16.
void CheckFrameSize(const Header& h, Report& report) {
    const uint32_t w = h.width(), hh = h.height();
    if (w == 0 || hh == 0) {
        report.Add(CheckSeverity::NoPlayer, "no frame size", std::to_string(w) + "x" + std::to_string(hh),
                   kEveryPlayer);
        return;
    }
    if (w > 720 || hh > 512) {
        report.Add(CheckSeverity::NoPlayer, "frame larger than 720x512", std::to_string(w) + "x" + std::to_string(hh),
                   kEveryPlayer);
        return;
    }
    // The current player takes up to 480x272 in multiples of 16, the older one up to 720x512 in multiples of 8.
    struct Side {
        const char* name;
        uint32_t value, currentMax;
    } sides[] = {{"width", w, 480}, {"height", hh, 272}};
    for (const Side& s : sides) {
        const std::string value = std::to_string(s.value);
        const std::string name = std::string("frame ") + s.name;
        // Graded as a size the current player refuses, whether or not the older one would take it: the
        // exit status of --check promises 1 for every side that is not a multiple of 16.
        if (s.value % 16 != 0) {
            report.Add(CheckSeverity::SomePlayer, name + " not a multiple of 16", value,
                       s.value % 8 != 0 ? "the current player refuses it; the older one takes only multiples of 8"
                                        : "the current player refuses it; the older one takes multiples of 8");
        }
        // Separate from the multiple-of-16 test, so a width of 488 is reported for both. The value
        // of currentMax also tells width from height when the older player's limit is named.
        if (s.value > s.currentMax)
            report.Add(CheckSeverity::SomePlayer, name + " above " + std::to_string(s.currentMax), value,
                       std::string("the current player refuses it; the older one takes up to ") +
                           (s.currentMax == 480 ? "720" : "512"));
    }
}

void CheckFrameRate(const Header& h, Report& report) {
    if (h.scale() == 0 || h.rate() == 0) {
        report.Add(CheckSeverity::NoPlayer, "no frame rate", std::to_string(h.rate()) + "/" + std::to_string(h.scale()),
                   kEveryPlayer);
        return;
    }
    const std::string fps = Number(double(h.rate()) / h.scale());
    // Compares by cross multiplication, so nothing is rounded: 30000/1001 gives 34560000 against
    // 44144100 and passes, while 60/1 gives 69120 against 44100 and fails. The zero test above has
    // to come first, as the text is made by a division.
    if (uint64_t(h.rate()) * kMp3FrameSamples > kMp3Rate * h.scale())
        report.Add(CheckSeverity::NoPlayer, "frame rate above 38.28", fps,
                   "every player: each packet needs an audio frame");
    else if (h.rate() < h.scale())
        report.Add(CheckSeverity::NoPlayer, "frame rate below 1", fps, kEveryPlayer);
}

// Judges the sound by the file header and, when it could be read, by the first MP3 frame's own
// header. Without that frame the file header alone decides.
void CheckSound(const Header& h, const std::optional<uint32_t>& firstAudioFrame, Report& report) {
    if (h.audioFormat() != 0) {
        report.Add(CheckSeverity::NoPlayer, "sound not MP3",
                   h.audioFormat() == 1 ? std::string("AAC") : "audio format " + std::to_string(h.audioFormat()),
                   "the players take MP3 (MPEG-1 Layer III)");
        return;
    }
    uint32_t rate = h.audioRate();
    bool stereo = h.stereo() != 0;
    if (firstAudioFrame) {
        const uint32_t a = *firstAudioFrame;
        const bool sync = (a >> 21) == 0x7FF;
        // Bit fields of the MP3 frame header: version 3 is MPEG-1, layer 1 is Layer III, rate
        // index 3 is reserved and mode 3 is mono. The word 0xFFFB9064 gives 3, 1, 0 and 1: MPEG-1
        // Layer III at 44100 Hz in joint stereo.
        const uint32_t version = (a >> 19) & 3, layer = (a >> 17) & 3, rateIndex = (a >> 10) & 3, mode = (a >> 6) & 3;
        // Rate index 3 has to leave here, because the table of rates below has three entries.
        if (!sync || version != 3 || layer != 1 || rateIndex == 3) {
            static const char* const versions[] = {"MPEG-2.5", "an unknown version", "MPEG-2", "MPEG-1"};
            static const char* const layers[] = {"an unknown layer", "Layer III", "Layer II", "Layer I"};
            report.Add(CheckSeverity::NoPlayer, "sound not MPEG-1 Layer III",
                       sync ? std::string(versions[version]) + " " + layers[layer] : "no MP3 frame header",
                       "the players take MP3 (MPEG-1 Layer III)");
            return;
        }
        static const uint32_t rates[] = {44100, 48000, 32000};
        // The frames say what plays; a header that says otherwise is reported with them.
        if (rates[rateIndex] != 44100) rate = rates[rateIndex];
        if (mode == 3) stereo = false;
    }
    // 48000 Hz is refused by one player, any other rate by all. A frame at 44100 Hz does not clear
    // a file header that gives another rate.
    if (rate != 44100)
        report.Add(rate == 48000 ? CheckSeverity::SomePlayer : CheckSeverity::NoPlayer, "sound not at 44.1 kHz",
                   std::to_string(rate) + " Hz", rate == 48000 ? kOnePlayer : kEveryPlayer);
    if (!stereo) report.Add(CheckSeverity::SomePlayer, "sound not stereo", "mono", kOnePlayer);
}

// Judges the parameter sets found in the key frame, then looks for B-pyramid in the frames after
// it. Without a sequence parameter set there is nothing to judge and it stops; without a picture
// parameter set it reports that and still goes on to the later frames.
void CheckH264(const std::vector<uint8_t>& keyFrame, const std::vector<std::vector<uint8_t>>& laterFrames,
               Report& report) {
    std::optional<H264Sps> sps;
    std::optional<H264Pps> pps;
    // Types 7 and 8 are the sequence and the picture parameter set. Once one of a kind is held,
    // later ones are passed over.
    ForEachNalUnit(keyFrame.data(), keyFrame.size(), [&](const uint8_t* unit, size_t size) {
        const int type = unit[0] & 0x1F;
        if (type == 7 && !sps) sps = ReadH264Sps(NalPayload(unit, size));
        if (type == 8 && !pps) pps = ReadH264Pps(NalPayload(unit, size));
    });
    if (!sps) {
        report.Add(CheckSeverity::NoPlayer, "H.264 key frame without a sequence parameter set",
                   "none readable in the first key frame", kDecoder);
        return;
    }
    if (sps->profileIdc != 66 && sps->profileIdc != 77)
        report.Add(CheckSeverity::NoPlayer, "H.264 profile not Main or Baseline", H264ProfileText(*sps),
                   sps->profileIdc >= 100 ? "the device's decoder: High profile does not decode" : kDecoder);
    // The level is stored as ten times its number: 30 is level 3.0, 31 is 3.1.
    if (sps->levelIdc > 30)
        report.Add(CheckSeverity::SomePlayer, "H.264 level above 3.0", H264LevelText(*sps), kMayStutter);
    if (sps->chromaFormatIdc != 1) {
        static const char* const formats[] = {"monochrome", "4:2:0", "4:2:2", "4:4:4"};
        // Formats 0 to 3 have names; a larger number is printed as it is and does not index past
        // the table.
        report.Add(CheckSeverity::NoPlayer, "H.264 chroma format not 4:2:0",
                   sps->chromaFormatIdc <= 3 ? formats[sps->chromaFormatIdc] : std::to_string(sps->chromaFormatIdc),
                   kDecoder);
    }
    if (sps->bitDepthLuma != 8 || sps->bitDepthChroma != 8)
        report.Add(CheckSeverity::NoPlayer, "H.264 bit depth not 8",
                   std::to_string(std::max(sps->bitDepthLuma, sps->bitDepthChroma)) + " bits", kDecoder);
    if (!sps->frameMbsOnly)
        report.Add(CheckSeverity::NoPlayer, "H.264 not progressive", "field or frame/field coding", kDecoder);
    if (sps->maxNumRefFrames > 3)
        report.Add(CheckSeverity::SomePlayer, "H.264 more than 3 reference frames",
                   std::to_string(sps->maxNumRefFrames), kMayStutter);
    if (!pps) {
        report.Add(CheckSeverity::NoPlayer, "H.264 key frame without a picture parameter set",
                   "none readable in the first key frame", kDecoder);
    } else {
        if (pps->transform8x8) report.Add(CheckSeverity::NoPlayer, "H.264 8x8 transform", "on", kDecoder);
        if (pps->weightedPred) report.Add(CheckSeverity::NoPlayer, "H.264 weighted P prediction", "on", kDecoder);
    }
    // B-pyramid shows in the stream as B slices that other pictures refer to (nal_ref_idc above 0).
    uint32_t referenceB = 0;
    for (const auto& frame : laterFrames) {
        bool found = false;
        ForEachNalUnit(frame.data(), frame.size(), [&](const uint8_t* unit, size_t size) {
            // The walk over the units cannot be left early from inside the callback, so this flag
            // skips the rest. A frame made of several slices is thus counted at most once.
            if (found) return;
            if (auto slice = ReadH264SliceStart(unit, size)) {
                found = true;
                if (slice->sliceType == 1 && slice->nalRefIdc != 0) ++referenceB;
            }
        });
    }
    if (referenceB > 0)
        report.Add(CheckSeverity::SomePlayer, "H.264 B-pyramid",
                   std::to_string(referenceB) + " of the " + std::to_string(laterFrames.size()) +
                       " frames after the first key frame are B-frames used as references",
                   kMayStutter);
}

// Reads the layer header in the key frame and reports each coding tool the players' decoder lacks.
// A missing layer header or a shape that is not rectangular ends the check, so the tools are
// judged for rectangular video only.
void CheckMpeg4(const std::vector<uint8_t>& keyFrame, Report& report) {
    const Mpeg4Headers m = ReadMpeg4Headers(keyFrame.data(), keyFrame.size());
    const char* const decoder = "the players' decoder";
    if (!m.haveVol) {
        report.Add(CheckSeverity::NoPlayer, "MPEG-4 key frame without a video object layer header",
                   "none in the first key frame", decoder);
        return;
    }
    // The sequence header's profile when there is one; else the layer's object type (1 Simple, 17 Advanced Simple).
    if (m.profileAndLevel) {
        if (!Mpeg4SimpleOrAdvancedSimple(*m.profileAndLevel))
            report.Add(CheckSeverity::NoPlayer, "MPEG-4 profile not Simple or Advanced Simple",
                       Mpeg4ProfileText(*m.profileAndLevel), decoder);
    } else if (m.videoObjectType != 1 && m.videoObjectType != 17) {
        report.Add(CheckSeverity::NoPlayer, "MPEG-4 profile not Simple or Advanced Simple",
                   "video object type " + std::to_string(m.videoObjectType), decoder);
    }
    if (m.shape != 0) {
        report.Add(CheckSeverity::NoPlayer, "MPEG-4 video object not rectangular", "shape " + std::to_string(m.shape),
                   decoder);
        return;
    }
    if (m.spriteEnable == 2)
        report.Add(CheckSeverity::NoPlayer, "MPEG-4 global motion compensation", "on", decoder);
    else if (m.spriteEnable != 0)
        report.Add(CheckSeverity::NoPlayer, "MPEG-4 sprites", "static sprite", decoder);
    if (m.quarterSample) report.Add(CheckSeverity::NoPlayer, "MPEG-4 quarter-pel", "on", decoder);
    // Comes last and does not stop the check, so findings from the fields above stand beside it.
    if (!m.volComplete)
        report.Add(CheckSeverity::NoPlayer, "MPEG-4 video object layer header unreadable", "it ends early", decoder);
}

const char* const kStructure = "PMP structure broken";

// Names the first packet, counted from 0, and how many more share the fault: 3 and 5 give "packet
// 3 and 4 others". The count includes the first, so callers ask with a count of at least 1.
std::string WhichPackets(uint64_t first, uint64_t count) {
    return "packet " + std::to_string(first) +
           (count > 1 ? " and " + std::to_string(count - 1) + " others" : std::string());
}

// One file's check, in the order a player meets the file: header, index, packet headers, the first
// packet, the stream's own headers. Each step that finds the file unreadable further says so and stops
// the check (false).
class PmpFileCheck {
public:
    PmpFileCheck(const std::string& path, CheckResult& result) : result_(result), report_(result), file_(path) {
        std::error_code ec;
        // The error_code form does not throw when the path has no size to give; sizeKnown_ keeps
        // the outcome for ReadHeader.
        fileSize_ = std::filesystem::file_size(path, ec);
        sizeKnown_ = !ec;
    }

    // Runs the steps in an order each depends on: CheckHeaderFields sets streams_, which ReadIndex
    // needs, and ReadIndex fills index_ and offsets_, which every later step uses. Once the index
    // holds, the remaining steps all run, whatever they find.
    void Run() {
        if (!ReadHeader()) return;
        CheckVersionAndFileSize();
        if (!CheckHeaderFields() || !ReadIndex()) return;
        const std::optional<PacketHead> firstHead = CheckPacketHeads();
        CheckSound(h_, FirstAudioFrame(firstHead), report_);
        const std::vector<uint8_t> first = ReadVideo(0, kKeyFrameBytes);
        CheckFirstPacket(firstHead, first);
        CheckStreamHeaders(first);
    }

private:
    bool ReadHeader() {
        // Zeroed so that a file of 8 to 55 bytes still yields defined words. Eight bytes are
        // enough for the magic and the version; CheckHeaderFields later reports a header cut
        // short.
        uint8_t raw[kHeaderBytes] = {};
        if (!sizeKnown_ || !file_.Ok() || file_.Read(0, raw, sizeof raw) < 8) {
            result_.findings.push_back(
                {CheckSeverity::NoPlayer, "not a PMP file: it cannot be read or is too short (every player)"});
            return false;
        }
        if (std::string(reinterpret_cast<const char*>(raw), 4) != "pmpm") {
            result_.findings.push_back({CheckSeverity::NoPlayer, "not a PMP file: no \"pmpm\" header (every player)"});
            return false;
        }
        for (int i = 0; i < 14; ++i) h_.f[i] = Le32(raw + 4 * i);
        return true;
    }

    void CheckVersionAndFileSize() {
        if (h_.version() != 1)
            report_.Add(CheckSeverity::NoPlayer, "PMP version not 1", std::to_string(h_.version()), kEveryPlayer);
        // The larger limit is tested first, so a file of 4 GiB or more gets one finding and not
        // both.
        if (fileSize_ >= kPmpStickFileLimit)
            report_.Add(CheckSeverity::NoPlayer, "file size 4 GiB or more", std::to_string(fileSize_) + " bytes",
                        "the memory stick's FAT32 file system holds files under 4 GiB");
        else if (fileSize_ >= kPmpPlayerFileLimit)
            report_.Add(CheckSeverity::SomePlayer, "file size 2 GiB or more", std::to_string(fileSize_) + " bytes",
                        "one player measures the file with a signed 32-bit number");
    }

    bool CheckHeaderFields() {
        // Has to come before any other field is judged, since the words behind the end of a short
        // file are zeros from ReadHeader and not the file's values.
        if (fileSize_ < kHeaderBytes) {
            report_.Add(CheckSeverity::NoPlayer, kStructure, "the file ends inside the header", kEveryPlayer);
            return false;
        }
        // Does not stop the check: the packets can be walked without knowing the format, and
        // CheckStreamHeaders skips a format it has no reader for.
        if (h_.videoFormat() > 1)
            report_.Add(CheckSeverity::NoPlayer, kStructure, "video format " + std::to_string(h_.videoFormat()),
                        kEveryPlayer);
        CheckFrameSize(h_, report_);
        CheckFrameRate(h_, report_);
        streams_ = h_.audioStreams();
        // The stream count scales the list of sizes in every packet head, so a packet cannot be
        // taken apart without a believable one. With at most 16 streams and 255 frames the list
        // stays within 16320 bytes.
        if (streams_ == 0 || streams_ > 16) {
            report_.Add(CheckSeverity::NoPlayer, kStructure, std::to_string(streams_) + " audio streams",
                        kEveryPlayer);
            return false;
        }
        if (h_.maxAudioFrames() == 0)
            report_.Add(CheckSeverity::NoPlayer, kStructure, "the header's largest audio frame count is 0",
                        kEveryPlayer);
        if (h_.audioFormat() == 0 && h_.audioScale() != kMp3FrameSamples)
            report_.Add(CheckSeverity::NoPlayer, kStructure,
                        "the header gives " + std::to_string(h_.audioScale()) + " samples an MP3 frame, not 1152",
                        kEveryPlayer);
        return true;
    }

    // The index: one entry per packet, the packets' sizes adding up to the rest of the file.
    bool ReadIndex() {
        frames_ = h_.frames();
        // frames_ has 64 bits, so four times the largest 32-bit count does not wrap. Testing
        // against the file size before the read keeps a false count from asking for more memory
        // than the file is long.
        if (frames_ == 0 || kHeaderBytes + 4 * frames_ > fileSize_) {
            report_.Add(CheckSeverity::NoPlayer, kStructure,
                        frames_ == 0 ? std::string("no video frames")
                                     : "an index of " + std::to_string(frames_) + " entries does not fit in the file",
                        kEveryPlayer);
            return false;
        }
        index_ = file_.Read(kHeaderBytes, size_t(4 * frames_));
        if (index_.size() != 4 * frames_) {
            report_.Add(CheckSeverity::NoPlayer, kStructure, "the index cannot be read", kEveryPlayer);
            return false;
        }
        // Running sums of the packet sizes, with one entry more than there are packets. Two
        // packets of 1000 and 500 bytes give 64, 1064 and 1564, as 56 header bytes and 8 index
        // bytes come first.
        offsets_.assign(frames_ + 1, 0);
        offsets_[0] = kHeaderBytes + 4 * frames_;
        const uint64_t smallest = kPacketFixedBytes + 4 * uint64_t(streams_) + 1;
        uint64_t tooSmall = 0, firstTooSmall = 0;
        for (uint64_t i = 0; i < frames_; ++i) {
            // The lowest bit is the key frame mark, so the shift leaves the size: a word of 2001
            // is a key frame packet of 1000 bytes.
            const uint64_t size = Le32(&index_[4 * i]) >> 1;
            if (size < smallest && tooSmall++ == 0) firstTooSmall = i;
            offsets_[i + 1] = offsets_[i] + size;
        }
        // When the sum equals the file size, every packet's range lies inside the file, which the
        // reads after this build on.
        if (offsets_[frames_] != fileSize_) {
            report_.Add(CheckSeverity::NoPlayer, "PMP sizes not adding up to the file size",
                        std::to_string(fileSize_) + " bytes, the header, index and packets " +
                            std::to_string(offsets_[frames_]),
                        kEveryPlayer);
            return false;
        }
        // Stops the check because ReadHead takes the 13 fixed bytes of a packet for granted. With
        // one audio stream the smallest size let through is 13 + 4 + 1 = 18.
        if (tooSmall > 0) {
            report_.Add(CheckSeverity::NoPlayer, "packet smaller than a packet header with one audio frame",
                        WhichPackets(firstTooSmall, tooSmall), kEveryPlayer);
            return false;
        }
        return true;
    }

    uint64_t PacketSize(uint64_t i) const { return offsets_[i + 1] - offsets_[i]; }

    // Reads the fixed part of a packet's head and up to 64 audio sizes in one go, at most 269
    // bytes and never beyond the packet's own end. It gives nothing when the file returns fewer
    // bytes than asked.
    std::optional<PacketHead> ReadHead(uint64_t i) {
        uint8_t buf[kPacketFixedBytes + 4 * 64];
        const size_t want = size_t(std::min<uint64_t>(sizeof buf, PacketSize(i)));
        if (file_.Read(offsets_[i], buf, want) != want) return std::nullopt;
        PacketHead p;
        p.audioFrames = buf[0];
        p.videoSize = Le32(buf + 9);
        p.headBytes = kPacketFixedBytes + 4 * uint64_t(p.audioFrames) * streams_;
        if (p.headBytes > want) return p;  // more sizes than the buffer holds: no player sizes for that many
        // The test above ensures that all the sizes added here were read into the buffer. The sum
        // has 64 bits, so large false sizes do not wrap round to a fitting total.
        for (uint64_t k = 0; k < uint64_t(p.audioFrames) * streams_; ++k) p.audioBytes += Le32(buf + kPmpPacketHeadBytes + 4 * k);
        return p;
    }

    // Every packet's small header: its audio frame count, and its sizes adding up to the index's.
    // Returns the first packet's.
    std::optional<PacketHead> CheckPacketHeads() {
        // Each fault keeps a count and its first packet, so a film with thousands of bad packets
        // still gets one finding per kind.
        uint64_t noAudio = 0, firstNoAudio = 0, badSizes = 0, firstBadSize = 0, overMax = 0, firstOverMax = 0;
        std::optional<PacketHead> firstHead;
        for (uint64_t i = 0; i < frames_; ++i) {
            const auto p = ReadHead(i);
            if (!p) {
                if (badSizes++ == 0) firstBadSize = i;
                continue;
            }
            if (i == 0) firstHead = p;
            // The right side of && runs only when the packet has the fault, so the counter rises
            // once per bad packet and the index is stored at the first.
            if (p->audioFrames == 0 && noAudio++ == 0) firstNoAudio = i;
            if (p->audioFrames > h_.maxAudioFrames() && overMax++ == 0) firstOverMax = i;
            // With one stream, one audio frame of 417 bytes and a picture of 5000, the packet must
            // be 17 + 5000 + 417 = 5434 bytes.
            if (p->headBytes + p->videoSize + p->audioBytes != PacketSize(i) && badSizes++ == 0) firstBadSize = i;
        }
        if (noAudio)
            report_.Add(CheckSeverity::NoPlayer, "packet without an audio frame", WhichPackets(firstNoAudio, noAudio),
                        kEveryPlayer);
        if (overMax)
            report_.Add(CheckSeverity::NoPlayer, "packet with more audio frames than the header's largest count",
                        WhichPackets(firstOverMax, overMax), kEveryPlayer);
        if (badSizes)
            report_.Add(CheckSeverity::NoPlayer, "packet whose sizes do not add up to its index entry",
                        WhichPackets(firstBadSize, badSizes), kEveryPlayer);
        return firstHead;
    }

    // The header of the sound's first frame, in the first packet.
    std::optional<uint32_t> FirstAudioFrame(const std::optional<PacketHead>& firstHead) {
        if (!firstHead || firstHead->audioFrames == 0) return std::nullopt;
        uint8_t a[4];
        // The sound lies behind the picture in a packet, so both the head and the video size are
        // skipped.
        if (file_.Read(offsets_[0] + firstHead->headBytes + firstHead->videoSize, a, 4) != 4) return std::nullopt;
        // Built with the first byte highest, unlike the container's words, because CheckSound
        // takes the bit fields from the top down.
        return uint32_t(a[0]) << 24 | uint32_t(a[1]) << 16 | uint32_t(a[2]) << 8 | a[3];
    }

    // Gives at most `most` bytes of a packet's picture, and nothing when the head cannot be read
    // or the video size would run past the packet. Callers therefore have to take an empty result.
    std::vector<uint8_t> ReadVideo(uint64_t i, size_t most) {
        const auto p = ReadHead(i);
        if (!p || p->headBytes + p->videoSize > PacketSize(i)) return {};
        return file_.Read(offsets_[i] + p->headBytes, std::min<size_t>(p->videoSize, most));
    }

    // The first packet: a key frame with a picture.
    void CheckFirstPacket(const std::optional<PacketHead>& firstHead, const std::vector<uint8_t>& first) {
        const bool indexKey = Le32(&index_[0]) & 1;
        // Only a result of exactly 1 from the frame readers counts as a key frame.
        const bool pictureKey = (h_.videoFormat() == 1 ? H264FrameIsIdr(first.data(), first.size())
                                                       : Mpeg4FrameIsIntra(first.data(), first.size())) == 1;
        // The empty picture is tested first, so it is named as such and not as a wrong frame type.
        // The index mark and the picture must both say key frame; if both fail, the text names the
        // picture.
        if (!firstHead || firstHead->videoSize == 0)
            report_.Add(CheckSeverity::NoPlayer, "first packet without a picture", "its video frame is empty",
                        "a decoder starts only at a key frame");
        else if (!indexKey || !pictureKey)
            report_.Add(CheckSeverity::NoPlayer, "first packet not a key frame",
                        !pictureKey ? (h_.videoFormat() == 1 ? "its picture is no IDR picture" : "its picture is no I-VOP")
                                    : "the index does not mark it as one",
                        "a decoder starts only at a key frame");
    }

    // The stream's own headers, from the first key frame the index marks.
    void CheckStreamHeaders(const std::vector<uint8_t>& first) {
        uint64_t key = 0;
        while (key < frames_ && !(Le32(&index_[4 * key]) & 1)) ++key;
        // With no key frame marked, the first packet is unmarked too and CheckFirstPacket has
        // already reported it.
        if (key == frames_) return;
        const std::vector<uint8_t> keyFrame = key == 0 ? first : ReadVideo(key, kKeyFrameBytes);
        if (h_.videoFormat() == 1) {
            std::vector<std::vector<uint8_t>> later;
            // Stops at the end of the file or 96 frames after the key frame, whichever comes
            // first; at 2048 bytes a frame this holds at most 192 KiB.
            for (uint64_t i = key + 1; i < frames_ && i <= key + kPyramidFrames; ++i)
                later.push_back(ReadVideo(i, kFrameStartBytes));
            CheckH264(keyFrame, later, report_);
        } else if (h_.videoFormat() == 0) {
            CheckMpeg4(keyFrame, report_);
        }
    }

    CheckResult& result_;
    Report report_;
    File file_;
    uint64_t fileSize_ = 0;
    bool sizeKnown_ = false;
    Header h_{};
    uint32_t streams_ = 0;
    uint64_t frames_ = 0;
    std::vector<uint8_t> index_;
    std::vector<uint64_t> offsets_;  // where each packet starts, and the end of the last
};

}  // namespace

// Relies on the enum's values rising with severity. Without findings the result is Ok, which is 0
// as an exit status.
CheckSeverity CheckResult::Worst() const {
    CheckSeverity worst = CheckSeverity::Ok;
    for (const auto& f : findings) worst = std::max(worst, f.severity);
    return worst;
}

std::string WithinEveryLimitText() { return "within every limit"; }

CheckResult CheckPmpFile(const std::string& path) {
    CheckResult result;
    // The checker writes into result by reference and is gone at the end of this statement, which
    // also closes the file.
    PmpFileCheck(path, result).Run();
    return result;
}

}  // namespace qm
