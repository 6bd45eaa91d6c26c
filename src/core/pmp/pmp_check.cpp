/*
 * Judges a PMP film, from a file or from memory, against what its players and the device's decoder
 * accept, and lists each breach with a severity. Both entry points put a byte reader under one
 * checker object, which walks from the file header over the index and the packet heads to the
 * sound and picture data. The order is fixed, because each stage leaves numbers the next ones
 * need: the stream count, the start of the packets, the first key frame, the places of the packets
 * around it. Damage that makes those numbers useless ends the walk early, while other findings
 * gather and the walk goes on. Codec details are taken from the start of a few frames only, so a
 * long film costs little more than the reading of its index and packet heads.
 */
#include "core/pmp/pmp_check.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/device/device_limits.h"
#include "core/pmp/h264_headers.h"
#include "core/pmp/mp3_header.h"
#include "core/pmp/mpeg4_headers.h"
#include "core/pmp/pmp_layout.h"
#include "core/files/read_file.h"

namespace qm {

namespace {

// Both sizes are held in 64 bits, so the offset sums built on them are 64-bit sums too and hold
// for files past 4 GiB.
constexpr uint64_t kHeaderBytes = kPmpHeaderBytes;
constexpr uint64_t kPacketFixedBytes = kPmpPacketHeadBytes;
// Packet headers are read in windows of this size, aligned to it: one read for some seventy packets
// of a film, and whole pages for the disk.
constexpr size_t kWindowBytes = size_t(1) << 20;
// The index is read in pieces of this many entries, twice: once for the sizes, once beside the packets.
constexpr uint64_t kIndexPieceEntries = 64 * 1024;
// What is read of a video frame: the first key frame for its stream headers (they lie at its start),
// and the start of the frames after it, for their slice headers.
constexpr size_t kKeyFrameBytes = 256 * 1024;
constexpr size_t kFrameStartBytes = 2048;
// Frames after the first key frame whose slice headers show whether B-frames serve as references:
// a group of pictures is seldom longer, and x264 puts its pyramid into every run of two or more B-frames.
constexpr uint32_t kPyramidFrames = 96;

// These phrases fill the parentheses at the end of a finding, as in "PMP version not 1: 2 (every
// player)".
const char* const kEveryPlayer = "every player";
const char* const kDecoder = "the device's decoder";
const char* const kMayStutter = "may stutter or show faults";
const char* const kOnePlayer = "one player refuses it";

// Puts the number together byte by byte, so p needs no alignment and the host's byte order does
// not matter. Each byte is widened to unsigned before its shift, since a promoted int shifted by
// 24 could reach the sign bit.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Three decimals at most, without idle zeros: 29.970 becomes "29.97", and 25.000 loses its zeros
// and then its point to become "25". The format puts a point into every finite number, so the loop
// stops there and the zeros of 100.000 before the point stay.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// Gives findings one form, "limit: value (who)", and appends them in the order of the calls. It
// holds only a reference, so the CheckResult has to outlive it.
class Report {
public:
    explicit Report(CheckResult& r) : r_(r) {}
    void Add(CheckSeverity severity, const std::string& limit, const std::string& value, const std::string& who) {
        r_.findings.push_back({severity, limit + ": " + value + " (" + who + ")"});
    }

private:
    CheckResult& r_;
};

// The packet headers through an aligned window, so that a film's hundred thousand small headers cost a
// few thousand reads.
class Window {
public:
    explicit Window(ByteReader& in) : in_(in) {}
    // `size` bytes at `offset`, valid until the next call; nullptr when the file ends before them.
    const uint8_t* At(uint64_t offset, size_t size) {
        // The first comparison has to come first: the offsets are unsigned, and an offset before
        // start_ would wrap in the subtraction.
        if (offset >= start_ && offset - start_ + size <= length_) return buffer_.data() + (offset - start_);
        // A refill starts less than one window before the offset, so a request of up to one window
        // fits the two windows of buffer. The packet heads asked for here stay far below that.
        if (size > kWindowBytes) return nullptr;
        if (buffer_.empty()) buffer_.resize(2 * kWindowBytes);
        // Rounds down to a multiple of the window: offset 3,000,000 gives 2 * 1,048,576 =
        // 2,097,152, and the bytes asked for then lie 902,848 into the buffer.
        start_ = offset / kWindowBytes * kWindowBytes;
        // Two windows' room: a header that starts near a window's end is read whole.
        const size_t want = size_t(std::min<uint64_t>(buffer_.size(), in_.Size() - std::min(in_.Size(), start_)));
        // For a start past the file's end the inner min above makes the wanted size 0 instead of
        // letting the subtraction wrap. A short read leaves length_ small, and the test below then
        // refuses the request.
        length_ = in_.ReadAt(start_, buffer_.data(), want);
        ++reads_;
        if (offset - start_ + size > length_) return nullptr;
        return buffer_.data() + (offset - start_);
    }
    // Grows by one with each refill. CheckPacketHeads compares it with the last value it saw to
    // tell progress once per refill and not once per packet.
    uint64_t Reads() const { return reads_; }

private:
    ByteReader& in_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;
    size_t length_ = 0;
    uint64_t reads_ = 0;
};

// The header as 32-bit words in file order: f[i] is the word at byte 4 * i, and the kPmp...
// constants are indexes into it, not byte offsets. ReadHeader fills it, and the fields hold
// whatever the file says until CheckHeaderFields has judged them.
struct Header {
    uint32_t f[kPmpHeaderFields];
    uint32_t version() const { return f[kPmpVersion]; }
    uint32_t videoFormat() const { return f[kPmpVideoFormat]; }
    uint32_t frames() const { return f[kPmpVideoFrames]; }
    uint32_t width() const { return f[kPmpWidth]; }
    uint32_t height() const { return f[kPmpHeight]; }
    uint32_t scale() const { return f[kPmpVideoScale]; }
    uint32_t rate() const { return f[kPmpVideoRate]; }
    uint32_t audioFormat() const { return f[kPmpAudioFormat]; }
    uint32_t audioStreams() const { return f[kPmpAudioStreams]; }
    uint32_t maxAudioFrames() const { return f[kPmpMaxAudioFrames]; }
    uint32_t audioScale() const { return f[kPmpAudioScale]; }
    uint32_t audioRate() const { return f[kPmpAudioRate]; }
    uint32_t stereo() const { return f[kPmpStereo]; }
};

// A packet lies in the file as head, video frame, audio frames. headBytes covers the fixed part
// and the list of audio sizes after it, so the video starts at headBytes and the sound at
// headBytes + videoSize. audioBytes is the sum of that list, over all streams.
struct PacketHead {
    uint32_t audioFrames = 0;
    uint32_t videoSize = 0;
    uint64_t audioBytes = 0;
    uint64_t headBytes = 0;
};

// A missing size or one beyond the older player ends the check with a single finding. Otherwise
// each side is graded by itself for step and for maximum, so 500x270 gives three findings: a width
// off the step of 16, a width above 480, and a height off the step.
void CheckFrameSize(const Header& h, Report& report) {
    const uint32_t w = h.width(), hh = h.height();
    if (w == 0 || hh == 0) {
        report.Add(CheckSeverity::NoPlayer, "no frame size", std::to_string(w) + "x" + std::to_string(hh),
                   kEveryPlayer);
        return;
    }
    if (w > uint32_t(kOlderPlayerMaxWidth) || hh > uint32_t(kOlderPlayerMaxHeight)) {
        report.Add(CheckSeverity::NoPlayer,
                   "frame larger than " + std::to_string(kOlderPlayerMaxWidth) + "x" +
                       std::to_string(kOlderPlayerMaxHeight),
                   std::to_string(w) + "x" + std::to_string(hh), kEveryPlayer);
        return;
    }
    // The current player takes up to 480x272 in multiples of 16, the older one up to 720x512 in multiples of 8.
    struct Side {
        const char* name;
        uint32_t value, currentMax, olderMax;
    } sides[] = {{"width", w, kDeviceScreenWidth, kOlderPlayerMaxWidth},
                 {"height", hh, kDeviceScreenHeight, kOlderPlayerMaxHeight}};
    for (const Side& s : sides) {
        const std::string value = std::to_string(s.value);
        const std::string name = std::string("frame ") + s.name;
        // Graded as a size the current player refuses, whether or not the older one would take it: the
        // exit status of --check promises 1 for every side that is not a multiple of 16.
        if (s.value % kDeviceFrameStep != 0) {
            // Only the wording depends on the older player's step of 8. A side of 360 leaves 8 at
            // a step of 16 but 0 at a step of 8, so the older player takes it; a side of 500
            // leaves 4 at both.
            const std::string older = std::to_string(kOlderPlayerFrameStep);
            report.Add(CheckSeverity::SomePlayer, name + " not a multiple of " + std::to_string(kDeviceFrameStep),
                       value,
                       s.value % kOlderPlayerFrameStep != 0
                           ? "the current player refuses it; the older one takes only multiples of " + older
                           : "the current player refuses it; the older one takes multiples of " + older);
        }
        if (s.value > s.currentMax)
            report.Add(CheckSeverity::SomePlayer, name + " above " + std::to_string(s.currentMax), value,
                       "the current player refuses it; the older one takes up to " + std::to_string(s.olderMax));
    }
}

void CheckFrameRate(const Header& h, Report& report) {
    // A zero in either number is caught here, before the division below.
    if (h.scale() == 0 || h.rate() == 0) {
        report.Add(CheckSeverity::NoPlayer, "no frame rate", std::to_string(h.rate()) + "/" + std::to_string(h.scale()),
                   kEveryPlayer);
        return;
    }
    const std::string fps = Number(double(h.rate()) / h.scale());
    // Compares the two fractions by cross-multiplying in 64 bits, with neither rounding nor
    // overflow. A packet holds one video frame and needs at least one MP3 frame of 1152 samples,
    // so 30000/1001 passes with 34,560,000 against 44,144,100, while 40/1 fails with 46,080
    // against 44,100. The limit printed is rounded down to two decimals, so the text does not
    // promise more than the test allows.
    if (uint64_t(h.rate()) * kMp3FrameSamples > uint64_t(kDeviceAudioRate) * h.scale())
        report.Add(CheckSeverity::NoPlayer, "frame rate above " + Number(std::floor(kDeviceMaxFrameRate * 100) / 100),
                   fps, "every player: each packet needs an audio frame");
    else if (h.rate() < h.scale()) report.Add(CheckSeverity::NoPlayer, "frame rate below 1", fps, kEveryPlayer);
}

// Starts from the header's rate and stereo field, then lets the first MP3 frame make them worse
// but never better: a frame at the right rate does not clear a wrong rate in the header. Without a
// readable frame the header alone is judged.
void CheckSound(const Header& h, const std::optional<std::array<uint8_t, 4>>& firstAudioFrame, Report& report) {
    if (h.audioFormat() != kPmpAudioMp3) {
        report.Add(CheckSeverity::NoPlayer, "sound not MP3",
                   h.audioFormat() == kPmpAudioAac ? std::string("AAC")
                                                   : "audio format " + std::to_string(h.audioFormat()),
                   "the players take MP3 (MPEG-1 Layer III)");
        return;
    }
    uint32_t rate = h.audioRate();
    bool stereo = h.stereo() != 0;
    if (firstAudioFrame) {
        const Mp3HeaderBits a = SplitMp3Header(firstAudioFrame->data());
        // Rate code 3 is reserved in MPEG audio; turning it away here keeps it out of the sample
        // rate table further down.
        if (!a.sync || a.versionBits != 3 || a.layerBits != 1 || a.rateIndex == 3) {
            // Both tables are indexed by the raw codes from the frame header, which explains their
            // order: version code 2 with layer code 1 reads "MPEG-2 Layer III".
            static const char* const versions[] = {"MPEG-2.5", "an unknown version", "MPEG-2", "MPEG-1"};
            static const char* const layers[] = {"an unknown layer", "Layer III", "Layer II", "Layer I"};
            report.Add(CheckSeverity::NoPlayer, "sound not MPEG-1 Layer III",
                       a.sync ? std::string(versions[a.versionBits]) + " " + layers[a.layerBits]
                              : "no MP3 frame header",
                       "the players take MP3 (MPEG-1 Layer III)");
            return;
        }
        // The frames say what plays; a header that says otherwise is reported with them.
        if (kMp3SampleRates[a.rateIndex] != kDeviceAudioRate) rate = kMp3SampleRates[a.rateIndex];
        if (a.mode == kMp3ModeMono) stereo = false;
    }
    // One other rate is refused by a single player only, hence the milder grade; any rate besides
    // these two fails everywhere.
    if (rate != kDeviceAudioRate)
        report.Add(rate == kDeviceOtherAudioRate ? CheckSeverity::SomePlayer : CheckSeverity::NoPlayer,
                   "sound not at 44.1 kHz", std::to_string(rate) + " Hz",
                   rate == kDeviceOtherAudioRate ? kOnePlayer : kEveryPlayer);
    if (!stereo) report.Add(CheckSeverity::SomePlayer, "sound not stereo", "mono", kOnePlayer);
}

// The parameter sets are looked for in the first key frame alone, and later frames serve only the
// B-pyramid count. Most tests are independent, so one stream can collect several findings; only a
// missing sequence parameter set ends the check, since the tests that follow read it.
void CheckH264(const std::vector<uint8_t>& keyFrame, const std::vector<std::vector<uint8_t>>& laterFrames,
               Report& report) {
    std::optional<H264Sps> sps;
    std::optional<H264Pps> pps;
    ForEachNalUnit(keyFrame.data(), keyFrame.size(), [&](const uint8_t* unit, size_t size) {
        // The low five bits of a unit's first byte are its type: 0x67 gives 7, a sequence
        // parameter set, and 0x68 gives 8, a picture parameter set. The tests on sps and pps keep
        // the first one read of each kind.
        const int type = unit[0] & 0x1F;
        if (type == 7 && !sps) sps = ReadH264Sps(NalPayload(unit, size));
        if (type == 8 && !pps) pps = ReadH264Pps(NalPayload(unit, size));
    });
    if (!sps) {
        report.Add(CheckSeverity::NoPlayer, "H.264 key frame without a sequence parameter set",
                   "none readable in the first key frame", kDecoder);
        return;
    }
    if (sps->profileIdc != kH264Baseline && sps->profileIdc != kH264Main)
        report.Add(CheckSeverity::NoPlayer, "H.264 profile not Main or Baseline", H264ProfileText(*sps),
                   sps->profileIdc >= 100 ? "the device's decoder: High profile does not decode" : kDecoder);
    if (sps->levelIdc > kDeviceH264MaxLevelIdc)
        report.Add(CheckSeverity::SomePlayer, std::string("H.264 level above ") + kDeviceH264MaxLevelText,
                   H264LevelText(*sps), kMayStutter);
    if (sps->chromaFormatIdc != 1) {
        static const char* const formats[] = {"monochrome", "4:2:0", "4:2:2", "4:4:4"};
        report.Add(CheckSeverity::NoPlayer, "H.264 chroma format not 4:2:0",
                   sps->chromaFormatIdc >= 0 && sps->chromaFormatIdc <= 3 ? formats[sps->chromaFormatIdc]
                                                                          : std::to_string(sps->chromaFormatIdc),
                   kDecoder);
    }
    if (sps->bitDepthLuma != 8 || sps->bitDepthChroma != 8)
        report.Add(CheckSeverity::NoPlayer, "H.264 bit depth not 8",
                   std::to_string(std::max(sps->bitDepthLuma, sps->bitDepthChroma)) + " bits", kDecoder);
    // The flag speaks for the whole sequence. When it is clear, field pictures or frame/field
    // macroblocks are permitted, and the stream is reported whether or not a picture uses them.
    if (!sps->frameMbsOnly)
        report.Add(CheckSeverity::NoPlayer, "H.264 not progressive", "field or frame/field coding", kDecoder);
    if (sps->maxNumRefFrames > kDeviceH264MaxRefFrames)
        report.Add(CheckSeverity::SomePlayer,
                   "H.264 more than " + std::to_string(kDeviceH264MaxRefFrames) + " reference frames",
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
            // A return leaves only this one call, not the walk over the units, so the flag makes
            // later units do nothing. Only the first slice that can be read counts, and a frame
            // cut into several slices adds at most one to referenceB.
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

// Fields that the layer header ended too early to give keep their starting values. For shape,
// sprites and quarter-pel these are the harmless ones, so a broken-off header is caught by
// volComplete and not by those tests.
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
    // Another shape is reported alone: the tests for sprites, quarter-pel and completeness below
    // are not run on it.
    if (m.shape != 0) {
        report.Add(CheckSeverity::NoPlayer, "MPEG-4 video object not rectangular", "shape " + std::to_string(m.shape),
                   decoder);
        return;
    }
    if (m.spriteEnable == 2) report.Add(CheckSeverity::NoPlayer, "MPEG-4 global motion compensation", "on", decoder);
    else if (m.spriteEnable != 0) report.Add(CheckSeverity::NoPlayer, "MPEG-4 sprites", "static sprite", decoder);
    if (m.quarterSample) report.Add(CheckSeverity::NoPlayer, "MPEG-4 quarter-pel", "on", decoder);
    if (!m.volComplete)
        report.Add(CheckSeverity::NoPlayer, "MPEG-4 video object layer header unreadable", "it ends early", decoder);
}

const char* const kStructure = "PMP structure broken";

// count includes the first packet itself, so first 5 with count 4 reads "packet 5 and 3 others".
// Callers call it only with a count above 0.
std::string WhichPackets(uint64_t first, uint64_t count) {
    return "packet " + std::to_string(first) +
           (count > 1 ? " and " + std::to_string(count - 1) + " others" : std::string());
}

// One file's check, in the order a player meets the file: header, index, packet headers, the first
// packet, the stream's own headers. Each step that finds the file unreadable further says so and stops
// the check (false). The index and the packets are read as they come, never held whole.
class PmpFileCheck {
public:
    // The reader, the result and the progress function are held by reference and have to outlive
    // the object. The clock for the progress reports starts here too, at construction.
    PmpFileCheck(ByteReader& in, CheckResult& result, const CheckProgressFn& progress)
        : result_(result), report_(result), in_(in), window_(in), fileSize_(in.Size()), progress_(progress) {}

    // Only three steps can stop the run: no PMP header, header fields that leave the packets
    // unreadable, or an index that does not fit the file. A wrong version, frame size or frame
    // rate is reported and the walk goes on, so one run shows as many problems as it can.
    void Run() {
        if (!ReadHeader()) return;
        CheckVersionAndFileSize();
        if (!CheckHeaderFields() || !ReadIndex()) return;
        const std::optional<PacketHead> firstHead = CheckPacketHeads();
        CheckSound(h_, FirstAudioFrame(firstHead), report_);
        // Has to follow CheckPacketHeads, which records where the first packet lies. The bytes are
        // read once for both checks below, as the first packet is normally also the first key
        // frame.
        const std::vector<uint8_t> first = ReadVideo(0, kKeyFrameBytes);
        CheckFirstPacket(firstHead, first);
        CheckStreamHeaders(first);
    }

private:
    bool ReadHeader() {
        uint8_t raw[kHeaderBytes] = {};
        // Eight bytes are enough to go on, with the rest of raw left at zero. A truncated file
        // that still has the right first word is then reported by CheckHeaderFields as ending
        // inside its header, not as some other kind of file.
        if (in_.ReadAt(0, raw, sizeof raw) < 8) {
            result_.findings.push_back(
                {CheckSeverity::NoPlayer, "not a PMP file: it cannot be read or is too short (every player)"});
            return false;
        }
        if (Le32(raw + 4 * kPmpMagic) != kPmpMagicWord) {
            result_.findings.push_back({CheckSeverity::NoPlayer, "not a PMP file: no \"pmpm\" header (every player)"});
            return false;
        }
        for (size_t i = 0; i < kPmpHeaderFields; ++i) h_.f[i] = Le32(raw + 4 * i);
        return true;
    }

    void CheckVersionAndFileSize() {
        if (h_.version() != 1)
            report_.Add(CheckSeverity::NoPlayer, "PMP version not 1", std::to_string(h_.version()), kEveryPlayer);
        // The higher limit is tested first, so a file beyond both gets one finding, the graver
        // one.
        if (fileSize_ >= kPmpStickFileLimit)
            report_.Add(CheckSeverity::NoPlayer, "file size 4 GiB or more", std::to_string(fileSize_) + " bytes",
                        "the memory stick's FAT32 file system holds files under 4 GiB");
        else if (fileSize_ >= kPmpPlayerFileLimit)
            report_.Add(CheckSeverity::SomePlayer, "file size 2 GiB or more", std::to_string(fileSize_) + " bytes",
                        "one player measures the file with a signed 32-bit number");
    }

    bool CheckHeaderFields() {
        if (fileSize_ < kHeaderBytes) {
            report_.Add(CheckSeverity::NoPlayer, kStructure, "the file ends inside the header", kEveryPlayer);
            return false;
        }
        // An unknown format does not end the check, since the index and the packet heads can be
        // walked without knowing the codec. CheckStreamHeaders then reads no codec headers.
        if (h_.videoFormat() > kPmpFormatH264)
            report_.Add(CheckSeverity::NoPlayer, kStructure, "video format " + std::to_string(h_.videoFormat()),
                        kEveryPlayer);
        CheckFrameSize(h_, report_);
        CheckFrameRate(h_, report_);
        streams_ = h_.audioStreams();
        // The count multiplies the audio sizes in every packet head. With 16 streams and at most
        // 255 frames from the one-byte count, a head lists at most 4080 sizes, which fits well
        // inside one window.
        if (streams_ == 0 || streams_ > 16) {
            report_.Add(CheckSeverity::NoPlayer, kStructure, std::to_string(streams_) + " audio streams", kEveryPlayer);
            return false;
        }
        if (h_.maxAudioFrames() == 0)
            report_.Add(CheckSeverity::NoPlayer, kStructure, "the header's largest audio frame count is 0",
                        kEveryPlayer);
        if (h_.audioFormat() == kPmpAudioMp3 && h_.audioScale() != kMp3FrameSamples)
            report_.Add(CheckSeverity::NoPlayer, kStructure,
                        "the header gives " + std::to_string(h_.audioScale()) + " samples an MP3 frame, not " +
                            std::to_string(kMp3FrameSamples),
                        kEveryPlayer);
        return true;
    }

    // Index entries [first, first + count) into `to`; false when the file ends before them.
    bool ReadIndexPiece(uint64_t first, uint64_t count, std::vector<uint8_t>& to) {
        // The caller's vector is reused from piece to piece, and the last piece makes it shorter.
        // A short read counts as a failure, so no entry left over from the piece before is taken
        // for a new one.
        to.resize(size_t(count * kPmpIndexEntryBytes));
        return in_.ReadAt(kHeaderBytes + first * kPmpIndexEntryBytes, to.data(), to.size()) == to.size();
    }

    // The index: one entry per packet, the packets' sizes adding up to the rest of the file. Its length is
    // held against the file's size before any of it is read: each entry stands for a packet of at least
    // the smallest size.
    bool ReadIndex() {
        // Leaves behind what the later steps stand on: frames_, packetsStart_, firstKey_ and
        // firstIndexKey_. Only after it returns true do the index's sizes, added up one after
        // another, lead to packets inside the file.
        frames_ = h_.frames();
        const uint64_t smallest = SmallestPmpPacket(streams_);
        // frames_ is 64 bits wide, so a header that claims billions of frames is compared with the
        // file size without the product being cut to 32 bits.
        if (frames_ == 0 || kHeaderBytes + (kPmpIndexEntryBytes + smallest) * frames_ > fileSize_) {
            report_.Add(CheckSeverity::NoPlayer, kStructure,
                        frames_ == 0 ? std::string("no video frames")
                        : kHeaderBytes + kPmpIndexEntryBytes * frames_ > fileSize_
                            ? "an index of " + std::to_string(frames_) + " entries does not fit in the file"
                            : "the file is too small for " + std::to_string(frames_) + " packets of at least " +
                                  std::to_string(smallest) + " bytes",
                        kEveryPlayer);
            return false;
        }
        packetsStart_ = kHeaderBytes + kPmpIndexEntryBytes * frames_;
        uint64_t end = packetsStart_, tooSmall = 0, firstTooSmall = 0;
        // frames_ is one past the last packet number and so stands for "no key frame yet"; the
        // loop replaces it once, at the first marked entry.
        firstKey_ = frames_;
        std::vector<uint8_t> piece;
        for (uint64_t first = 0; first < frames_; first += kIndexPieceEntries) {
            const uint64_t count = std::min(kIndexPieceEntries, frames_ - first);
            if (!ReadIndexPiece(first, count, piece)) {
                report_.Add(CheckSeverity::NoPlayer, kStructure, "the index cannot be read", kEveryPlayer);
                return false;
            }
            for (uint64_t k = 0; k < count; ++k) {
                const uint32_t entry = Le32(&piece[size_t(kPmpIndexEntryBytes * k)]);
                // An entry carries the size in its upper 31 bits and the key frame mark in the
                // lowest: 8193 is a key frame packet of 4096 bytes.
                const uint64_t size = entry >> 1;
                // The increment runs only when the size test holds, so tooSmall counts every such
                // packet while firstTooSmall is set by the first. CheckPacketHeads counts its
                // problems in the same way.
                if (size < smallest && tooSmall++ == 0) firstTooSmall = first + k;
                if ((entry & 1) && firstKey_ == frames_) firstKey_ = first + k;
                if (first + k == 0) firstIndexKey_ = entry & 1;
                // Cannot wrap: fewer than 2^32 entries of less than 2^31 bytes each stay below
                // 2^63.
                end += size;
            }
        }
        // The sum has to match exactly, because nothing but the sizes before a packet tells where
        // it starts. One wrong size would shift every packet after it.
        if (end != fileSize_) {
            report_.Add(CheckSeverity::NoPlayer, "PMP sizes not adding up to the file size",
                        std::to_string(fileSize_) + " bytes, the header, index and packets " + std::to_string(end),
                        kEveryPlayer);
            return false;
        }
        if (tooSmall > 0) {
            report_.Add(CheckSeverity::NoPlayer, "packet smaller than a packet header with one audio frame",
                        WhichPackets(firstTooSmall, tooSmall), kEveryPlayer);
            return false;
        }
        return true;
    }

    // Packet i's small header at `offset`, `size` bytes long in all; nothing when the file ends inside it.
    std::optional<PacketHead> ReadHead(uint64_t offset, uint64_t size) {
        const uint8_t* fixed = window_.At(offset, kPacketFixedBytes);
        if (!fixed) return std::nullopt;
        PacketHead p;
        p.audioFrames = fixed[kPmpPacketAudioCountAt];
        p.videoSize = Le32(fixed + kPmpPacketVideoSizeAt);
        // One size for each audio frame of each stream: 2 frames in 3 streams make 6 sizes.
        const uint64_t sizes = uint64_t(p.audioFrames) * streams_;
        p.headBytes = kPacketFixedBytes + kPmpAudioSizeBytes * sizes;
        // headBytes alone already exceeds the packet here, so the caller's sum cannot match and
        // the packet is counted as bad without reading a list that runs beyond it.
        if (p.headBytes > size) return p;  // the sizes cannot add up
        // This call may refill the window and so end the life of fixed, which is why the count and
        // the video size were copied into p before it.
        const uint8_t* head = window_.At(offset, size_t(p.headBytes));
        if (!head) return std::nullopt;
        for (uint64_t k = 0; k < sizes; ++k) p.audioBytes += Le32(head + kPacketFixedBytes + kPmpAudioSizeBytes * k);
        return p;
    }

    void TellProgress(uint64_t done) {
        // The progress function may be empty, and calling an empty std::function would throw.
        if (!progress_) return;
        progress_(
            {done, fileSize_, std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count()});
    }

    // Every packet's small header: its audio frame count, and its sizes adding up to the index's.
    // Returns the first packet's; keeps where the first key frame and the frames after it lie.
    std::optional<PacketHead> CheckPacketHeads() {
        // The numbers come in pairs, how many packets have a problem and which was first, so a
        // fault repeated through a whole film makes one finding and not a hundred thousand.
        uint64_t noAudio = 0, firstNoAudio = 0, badSizes = 0, firstBadSize = 0, overMax = 0, firstOverMax = 0;
        std::optional<PacketHead> firstHead;
        std::vector<uint8_t> piece;
        uint64_t offset = packetsStart_, reads = window_.Reads();
        for (uint64_t first = 0; first < frames_; first += kIndexPieceEntries) {
            const uint64_t count = std::min(kIndexPieceEntries, frames_ - first);
            if (!ReadIndexPiece(first, count, piece)) return firstHead;  // read a moment ago: the file changed
            for (uint64_t k = 0; k < count; ++k) {
                const uint64_t i = first + k, size = Le32(&piece[size_t(kPmpIndexEntryBytes * k)]) >> 1;
                // Keeps at most 97 places, the key frame and the 96 packets after it, so that
                // kept_[n] is packet firstKey_ + n. ReadVideo relies on that numbering, so the
                // place is stored before the head is read and a bad head leaves no gap.
                if (i >= firstKey_ && i <= firstKey_ + kPyramidFrames) kept_.push_back({offset, size});
                if (i == 0) firstPacket_ = {offset, size};
                const auto p = ReadHead(offset, size);
                // Speaks only when the window was refilled, which keeps the calls few however
                // small the packets are.
                if (window_.Reads() != reads) TellProgress(offset), reads = window_.Reads();
                // Advances before the test for a missing head: the next packet's place depends on
                // the index alone, so one unreadable head does not throw the rest off.
                offset += size;
                if (!p) {
                    if (badSizes++ == 0) firstBadSize = i;
                    continue;
                }
                if (i == 0) firstHead = p;
                if (p->audioFrames == 0 && noAudio++ == 0) firstNoAudio = i;
                if (p->audioFrames > h_.maxAudioFrames() && overMax++ == 0) firstOverMax = i;
                // The sum is made in 64 bits, so large sizes from a damaged head cannot wrap round
                // to the expected one.
                if (p->headBytes + p->videoSize + p->audioBytes != size && badSizes++ == 0) firstBadSize = i;
            }
        }
        // The closing call has done equal to the total, so a listener sees the end.
        TellProgress(fileSize_);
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
    std::optional<std::array<uint8_t, 4>> FirstAudioFrame(const std::optional<PacketHead>& firstHead) {
        // Without a first frame CheckSound gets nothing here and judges the sound by the header's
        // fields.
        if (!firstHead || firstHead->audioFrames == 0) return std::nullopt;
        std::array<uint8_t, 4> a{};
        // The sound lies behind the head and the video frame, and its first four bytes are the
        // header of the first MP3 frame.
        if (in_.ReadAt(firstPacket_.offset + firstHead->headBytes + firstHead->videoSize, a.data(), 4) != 4)
            return std::nullopt;
        return a;
    }

    // Where a packet lies in the file and how long it is by the index, its head included.
    struct Placed {
        uint64_t offset = 0, size = 0;
    };

    std::vector<uint8_t> ReadVideo(const Placed& packet, size_t most) {
        const auto p = ReadHead(packet.offset, packet.size);
        // A video size that runs past the packet gives no bytes at all, so data of the next packet
        // is never taken for this picture.
        if (!p || p->headBytes + p->videoSize > packet.size) return {};
        // The buffer is bounded by most and not by the size in the file: with a limit of 262,144 a
        // frame of 300,000 bytes is read only to that point. The resize after it drops what a
        // short read did not fill.
        std::vector<uint8_t> bytes(std::min<size_t>(p->videoSize, most));
        bytes.resize(in_.ReadAt(packet.offset + p->headBytes, bytes.data(), bytes.size()));
        return bytes;
    }
    // By number only the first packet and the places in kept_ can be read; any other number gives
    // an empty frame.
    std::vector<uint8_t> ReadVideo(uint64_t i, size_t most) {
        if (i == 0) return ReadVideo(firstPacket_, most);
        // The first test guards the second: for a packet before the key frame the unsigned
        // difference would wrap.
        if (i < firstKey_ || i - firstKey_ >= kept_.size()) return {};
        return ReadVideo(kept_[size_t(i - firstKey_)], most);
    }

    // The first packet: a key frame with a picture.
    void CheckFirstPacket(const std::optional<PacketHead>& firstHead, const std::vector<uint8_t>& first) {
        // Only an answer of 1 counts as a key picture. Mpeg4FrameIsIntra also answers -1 when it
        // finds no VOP header, and that is treated like a picture of another kind.
        const bool pictureKey =
            (h_.videoFormat() == kPmpFormatH264 ? H264FrameIsIdr(first.data(), first.size())
                                                : Mpeg4FrameIsIntra(first.data(), first.size())) == 1;
        // At most one finding comes from here, the most basic first: no picture, then a picture of
        // the wrong kind, then a key picture the index does not mark.
        if (!firstHead || firstHead->videoSize == 0)
            report_.Add(CheckSeverity::NoPlayer, "first packet without a picture", "its video frame is empty",
                        "a decoder starts only at a key frame");
        else if (!firstIndexKey_ || !pictureKey)
            report_.Add(CheckSeverity::NoPlayer, "first packet not a key frame",
                        !pictureKey ? (h_.videoFormat() == kPmpFormatH264 ? "its picture is no IDR picture"
                                                                          : "its picture is no I-VOP")
                                    : "the index does not mark it as one",
                        "a decoder starts only at a key frame");
    }

    // The stream's own headers, from the first key frame the index marks.
    void CheckStreamHeaders(const std::vector<uint8_t>& first) {
        // With no marked key frame there is nowhere to look for headers. CheckFirstPacket has by
        // then reported the first packet, which in that case is unmarked as well.
        if (firstKey_ == frames_) return;
        const std::vector<uint8_t> keyFrame = firstKey_ == 0 ? first : ReadVideo(firstKey_, kKeyFrameBytes);
        if (h_.videoFormat() == kPmpFormatH264) {
            // At most 96 frame starts of 2048 bytes are held at once, 192 KiB of picture data. A
            // frame that cannot be read stays in the list as an empty one and is still part of the
            // total that the B-pyramid finding names.
            std::vector<std::vector<uint8_t>> later;
            for (uint64_t i = firstKey_ + 1; i < frames_ && i <= firstKey_ + kPyramidFrames; ++i)
                later.push_back(ReadVideo(i, kFrameStartBytes));
            CheckH264(keyFrame, later, report_);
        } else if (h_.videoFormat() == kPmpFormatMpeg4) {
            CheckMpeg4(keyFrame, report_);
        }
    }

    CheckResult& result_;
    Report report_;
    ByteReader& in_;
    Window window_;
    uint64_t fileSize_ = 0;
    const CheckProgressFn& progress_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    Header h_{};
    uint32_t streams_ = 0;
    uint64_t frames_ = 0;
    uint64_t packetsStart_ = 0;
    uint64_t firstKey_ = 0;       // the first packet the index marks as a key frame (frames_: none)
    bool firstIndexKey_ = false;  // the index marks the first packet
    Placed firstPacket_;
    std::vector<Placed> kept_;  // the first key frame's packet and the ones after it
};

}  // namespace

// Rests on the order of the CheckSeverity values, which have to rise from Ok to the gravest. No
// findings at all give Ok.
CheckSeverity CheckResult::Worst() const {
    CheckSeverity worst = CheckSeverity::Ok;
    for (const auto& f : findings) worst = std::max(worst, f.severity);
    return worst;
}

std::string WithinEveryLimitText() { return "within every limit"; }

// A path that cannot be opened is reported as a finding of the gravest kind, so the caller looks
// in one place for every outcome.
CheckResult CheckPmpFile(const std::string& path, const CheckProgressFn& progress) {
    CheckResult result;
    OpenedFile opened = OpenRegularFile(path);
    switch (opened.problem) {
        case OpenedFile::Problem::Missing: result.findings.push_back({CheckSeverity::NoPlayer, "no such file"}); break;
        case OpenedFile::Problem::NotRegular:
            result.findings.push_back(
                {CheckSeverity::NoPlayer, "not a regular file: " + opened.why + " (only files are checked)"});
            break;
        case OpenedFile::Problem::Unreadable:
            result.findings.push_back({CheckSeverity::NoPlayer, "file not readable: " + opened.why});
            break;
        // The checker borrows the reader from opened, which stays in scope until the run is over.
        case OpenedFile::Problem::None: PmpFileCheck(*opened.file, result, progress).Run(); break;
    }
    return result;
}

CheckResult CheckPmpBytes(const uint8_t* data, size_t size) {
    CheckResult result;
    MemoryReader in(data, size);
    // An empty function: TellProgress tests for it and stays silent.
    const CheckProgressFn none;
    PmpFileCheck(in, result, none).Run();
    return result;
}

// The returned function keeps its own copy of the file name but only the pointer to the stream,
// which has to stay open for as long as the function is called.
CheckProgressFn PrintCheckProgress(std::FILE* to, const std::string& file) {
    struct State {
        int toldTenths = 0;
        bool toldSlow = false;
    };
    // A std::function may be copied, and its copies share this state, so no message is repeated by
    // a second copy. One returned function serves one check: the state is never set back.
    auto state = std::make_shared<State>();
    return [to, file, state](const CheckProgress& p) {
        constexpr uint64_t kLargeFile = uint64_t(256) << 20;
        // Slower than this is a memory stick or a network, not a disk or the page cache.
        constexpr double kSlowBytesPerSecond = 60e6;
        // Files of up to 256 MiB and the first second of any check stay silent, and the early
        // return also keeps both divisions below away from zero.
        if (p.total <= kLargeFile || p.seconds < 1 || p.total == 0) return;
        // Told once at most. After 120 MB in 4 s the rate is 30 MB/s, and for a film of 900 MB the
        // message says about 30 s, which is the time for the whole check and not for what is left.
        if (!state->toldSlow && p.done > 0 && p.done < p.total && p.done / p.seconds < kSlowBytesPerSecond) {
            state->toldSlow = true;
            const double rate = p.done / p.seconds;
            std::fprintf(to, "%s: read from slow media (%.0f MB/s): the check takes about %.0f s\n", file.c_str(),
                         rate / 1e6, double(p.total) / rate);
        }
        // Whole tenths, rounded down: 350 MB of 1000 MB give 3, told as "30 %". A jump from 2 to 5
        // tells only the 50, the start at 0 is not told, and the closing call gives 10, "100 %".
        const int tenths = int(p.done * 10 / p.total);
        if (tenths > state->toldTenths) {
            state->toldTenths = tenths;
            std::fprintf(to, "%s: %d %% read\n", file.c_str(), tenths * 10);
            // Pushes the line out at once, so it is seen while the check still runs even when the
            // stream is buffered.
            std::fflush(to);
        }
    };
}

}  // namespace qm
