#include "pmp_mux.h"

#include <algorithm>
#include <cstring>

#include "mp3_frames.h"

namespace qm::pmp {
namespace {

using u128 = unsigned __int128;

constexpr uint64_t kMicro = 1'000'000;
constexpr size_t kCopyChunk = 1u << 20;

struct PacketPlan {
    uint32_t audioBytes = 0;
    uint16_t audioFrames = 0;  // real and silent
    uint16_t silentFrames = 0;
};

void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t RoundedDiv(u128 num, u128 den) { return static_cast<uint32_t>((num + den / 2) / den); }

std::string RateText(uint32_t scale, uint32_t rate) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u/%u (%.3f fps)", rate, scale, scale ? double(rate) / double(scale) : 0.0);
    return buf;
}

void CheckVideo(const AviVideo& v, VideoCodec codec, const std::string& name) {
    if (!v.codec) {
        throw MuxError("'" + name + "' holds video of type '" + FourccText(v.fourcc) + "'; this muxer takes " +
                       CodecName(codec) + " only");
    }
    if (*v.codec != codec) {
        throw MuxError("'" + name + "' holds " + CodecName(*v.codec) + " video ('" + FourccText(v.fourcc) +
                       "'); this muxer takes " + CodecName(codec) + " only (" +
                       (*v.codec == VideoCodec::H264 ? "pmp_muxer_avc" : "pmp_muxer") + " takes it)");
    }
    if (v.width == 0 || v.height == 0) throw MuxError("'" + name + "' gives no frame size for its video stream");
    if (v.scale == 0 || v.rate == 0)
        throw MuxError("'" + name + "' gives no frame rate for its video stream (scale or rate is 0)");
    if (FrameRateTooHigh(v.scale, v.rate)) {
        throw MuxError("the video frame rate " + RateText(v.scale, v.rate) +
                       " is higher than the MP3 frame rate 44100/1152 (38.281 fps): every PMP packet needs an audio "
                       "frame, so the video must be encoded at 38.28 fps or less");
    }
}

void CheckAudio(const Mp3FrameScanner& scan, const std::string& name) {
    const auto& f = scan.Format();
    if (!f) throw MuxError("'" + name + "' holds no MP3 frames");
    if (f->version != 1 || f->sampleRate != kAudioRate) {
        throw MuxError("'" + name + "' is MPEG-" +
                       (f->version == 25 ? std::string("2.5") : std::to_string(f->version)) + " Layer III at " +
                       std::to_string(f->sampleRate) + " Hz; the player takes MPEG-1 Layer III at 44100 Hz only");
    }
}

uint32_t PacketSize(uint32_t videoSize, const PacketPlan& p, const std::string& name, uint64_t i) {
    uint64_t size = kPmpPacketHeadBytes + kPmpAudioSizeBytes * uint64_t{p.audioFrames} + videoSize + p.audioBytes;
    if (size >= (1ull << 31))
        throw MuxError("'" + name + "': video frame " + std::to_string(i) + " is too large for a PMP packet");
    return static_cast<uint32_t>(size);
}

// Pass 1's outcome: the video frames to write and what audio each packet carries.
struct MuxPlan {
    std::vector<VideoFrame> frames;
    std::vector<PacketPlan> packets;  // one per frame
    uint64_t audioCut = 0;            // MP3 frames left out at the start
    uint8_t firstHeader[4] = {};      // of the first MP3 frame
    std::vector<uint8_t> silence;     // a silent frame like the first
};

std::string TooLowRate(const AviVideo& video) {
    return "the video frame rate " + RateText(video.scale, video.rate) +
           " is too low: a packet would carry more than 255 audio frames";
}

std::string ChangedWhileRead(const ByteSource& mp3) { return "'" + mp3.Name() + "' changed while it was being read"; }

// A player starts decoding at a key frame, so the file starts with one that holds a picture. An
// empty frame in front stands for a picture the encoder's decoder had not given yet (the pictures
// after it are late by as much), so it goes without taking time from the sound; a picture that is
// not a key frame cannot be shown and takes its time with it: the sound is cut by as much, to the
// nearest MP3 frame (less than one video frame off).
// Frames whose key frame test was left to the copy get it here, up to the first key picture.
void StartAtKeyPicture(const AviVideo& video, const ByteSource& avi, MuxPlan& plan, MuxReport& report) {
    const std::string& name = avi.Name();
    std::vector<VideoFrame>& frames = plan.frames;
    std::vector<uint8_t> probe;
    auto keyPicture = [&](VideoFrame& f) {
        if (video.keysUnmarked) {
            probe.resize(std::min<size_t>(f.size, kKeyProbeBytes));
            if (avi.ReadAt(f.offset, probe.data(), probe.size()) != probe.size())
                throw MuxError("'" + name + "' is truncated");
            MarkKeyFrame(f, probe.data(), video.keyCodec, video.keysFromIndex);
        }
        return f.key && f.size > 0;
    };
    size_t lead = 0;
    uint64_t leadPictures = 0;
    while (lead < frames.size() && !keyPicture(frames[lead])) {
        if (frames[lead].size > 0) ++leadPictures;
        ++lead;
    }
    if (lead == frames.size()) throw MuxError("'" + name + "' holds no key frame with a picture");
    plan.audioCut = leadPictures == 0 ? 0
                                      : static_cast<uint64_t>((u128{leadPictures} * video.scale * kAudioRate * 2 +
                                                               u128{video.rate} * kAudioFrameSamples) /
                                                              (u128{video.rate} * kAudioFrameSamples * 2));
    if (lead == 0) return;
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(lead));
    std::string note = lead == 1 ? "the first video frame held no key frame with a picture and was left out"
                                 : "the first " + std::to_string(lead) +
                                       " video frames held no key frame with a picture and were left out";
    if (plan.audioCut > 0)
        note += "; the sound starts " + std::to_string(plan.audioCut) + " MP3 frames later to stay in sync";
    report.warnings.push_back(note);
}

// What the scan of the whole MP3 found, for the report.
void ReportAudio(const Mp3FrameScanner& scan, const std::string& name, MuxPlan& plan, MuxReport& report) {
    report.audioChannels = scan.Format()->channels;
    if (report.audioChannels != 2) report.warnings.push_back("the MP3 is mono; the player expects stereo");
    std::memcpy(plan.firstHeader, scan.FirstHeader(), 4);
    auto first = ParseMp3Header(plan.firstHeader);
    report.audioBitrateKbps = first ? first->bitrateKbps : 0;
    if (scan.SkippedBytes() > 0) {
        report.warnings.push_back("skipped " + std::to_string(scan.SkippedBytes()) + " bytes of '" + name +
                                  "' that are not MP3 frames");
    }
    if (scan.DroppedCutFrame()) report.warnings.push_back("the last MP3 frame is cut short and was left out");
    if (report.audioFramesLeftOut > 0) {
        report.warnings.push_back(std::to_string(report.audioFramesLeftOut) +
                                  " MP3 frames after the end of the video were left out");
    }
}

// Pass 1: deal the audio frames out to the packets.
void DealAudioFrames(const ByteSource& mp3, const AviVideo& video, MuxPlan& plan, MuxReport& report) {
    const uint64_t videoCount = plan.frames.size();
    plan.packets.assign(videoCount, PacketPlan{});
    uint64_t realAudio = 0;
    Mp3FrameScanner scan(mp3);
    Mp3Frame f;
    uint64_t i = 0;
    uint64_t end = videoCount == 1 ? UINT64_MAX : AudioFramesBefore(1, video.scale, video.rate);
    uint64_t cut = 0;
    while (scan.Next(f)) {
        if (realAudio == 0) CheckAudio(scan, mp3.Name());
        if (cut < plan.audioCut) {
            ++cut;
            continue;
        }
        while (realAudio >= end && i + 1 < videoCount) {
            ++i;
            end = i + 1 == videoCount ? UINT64_MAX : AudioFramesBefore(i + 1, video.scale, video.rate);
        }
        PacketPlan& packet = plan.packets[i];
        if (packet.audioFrames >= kMaxAudioFramesPerPacket) {
            if (i + 1 < videoCount) throw MuxError(TooLowRate(video));
            ++report.audioFramesLeftOut;
            continue;
        }
        packet.audioFrames++;
        packet.audioBytes += f.size;
        ++realAudio;
    }
    CheckAudio(scan, mp3.Name());
    if (realAudio == 0) throw MuxError("'" + mp3.Name() + "' holds no MP3 frames (only a header frame)");
    ReportAudio(scan, mp3.Name(), plan, report);
    report.audioFrames = realAudio;
}

// Packets the audio did not reach carry silent frames, up to where the next video frame is due.
void FillWithSilence(const AviVideo& video, MuxPlan& plan, MuxReport& report) {
    plan.silence = SilentMp3Frame(plan.firstHeader);
    uint64_t dealt = 0;
    for (uint64_t i = 0; i < plan.packets.size(); ++i) {
        PacketPlan& packet = plan.packets[i];
        const uint64_t want = AudioFramesBefore(i + 1, video.scale, video.rate);
        const uint64_t have = dealt + packet.audioFrames;
        if (have < want) {
            const uint64_t add = want - have;
            if (packet.audioFrames + add > kMaxAudioFramesPerPacket) throw MuxError(TooLowRate(video));
            packet.silentFrames = static_cast<uint16_t>(add);
            packet.audioFrames = static_cast<uint16_t>(packet.audioFrames + add);
            packet.audioBytes += static_cast<uint32_t>(add * plan.silence.size());
            report.silentFrames += add;
        }
        dealt += packet.audioFrames;
        report.maxAudioFrames = std::max<uint32_t>(report.maxAudioFrames, packet.audioFrames);
    }
    if (report.silentFrames > 0) {
        report.warnings.push_back("the audio ends before the video: " + std::to_string(report.silentFrames) +
                                  " silent MP3 frames were added");
    }
}

void WriteHeader(VideoCodec codec, const AviVideo& video, uint64_t videoCount, const MuxReport& report, ByteSink& out) {
    uint32_t fields[kPmpHeaderFields] = {};
    fields[kPmpMagic] = kPmpMagicWord;
    fields[kPmpVersion] = 1;
    fields[kPmpVideoFormat] = codec == VideoCodec::H264 ? kPmpFormatH264 : kPmpFormatMpeg4;
    fields[kPmpVideoFrames] = static_cast<uint32_t>(videoCount);
    fields[kPmpWidth] = video.width;
    fields[kPmpHeight] = video.height;
    fields[kPmpVideoScale] = video.scale;
    fields[kPmpVideoRate] = video.rate;
    fields[kPmpAudioFormat] = kPmpAudioMp3;
    fields[kPmpAudioStreams] = 1;
    fields[kPmpMaxAudioFrames] = report.maxAudioFrames;
    fields[kPmpAudioScale] = kAudioFrameSamples;
    fields[kPmpAudioRate] = kAudioRate;
    fields[kPmpStereo] = report.audioChannels == 2 ? 1u : 0u;
    uint8_t header[kPmpHeaderSize];
    for (size_t k = 0; k < kPmpHeaderFields; ++k) Put32(header + 4 * k, fields[k]);
    out.Write(header, sizeof header);
}

// One word per packet: its size and whether its frame is a key frame, handed to `put` in pieces with
// their offset from the index's start. Returns the packets' bytes.
template <typename Put>
uint64_t PutIndex(const MuxPlan& plan, const std::string& name, Put put) {
    constexpr size_t kPiece = 64 * 1024;
    uint64_t total = 0, at = 0;
    std::vector<uint8_t> index;
    index.reserve(kPiece);
    for (uint64_t i = 0; i < plan.frames.size(); ++i) {
        const VideoFrame& frame = plan.frames[i];
        const uint32_t size = PacketSize(frame.size, plan.packets[i], name, i);
        uint8_t word[4];
        Put32(word, (size << 1) | (frame.key ? 1u : 0u));
        index.insert(index.end(), word, word + 4);
        if (index.size() >= kPiece) {
            put(at, index);
            at += index.size();
            index.clear();
        }
        total += 4 + uint64_t{size};
    }
    put(at, index);
    return total;
}

// An index found wrong while its frames were copied: the mux starts again from the movi list.
struct IndexMismatch {};

// Pass 2: the packets. The MP3 is scanned again the same way; a file that changed in between is an error.
// A packet's pieces go out together with those of the packets before it in one gathered write: the
// video frames straight from the AVI's read window (with their chunk headers, which are checked there),
// the packet heads and the audio frames from a small buffer of their own. Each byte is copied only by
// the kernel, in and out, as a plain copy does.
class PacketWriter {
public:
    PacketWriter(const ByteSource& avi, const ByteSource& mp3, const AviVideo& video, MuxPlan& plan, ByteSink& out)
        : mp3_(mp3),
          video_(video),
          plan_(plan),
          out_(out),
          videoIn_(avi, kVideoWindow),
          scan_(mp3),
          audio_(kMaxAudioFramesPerPacket),
          small_(kSmallBytes) {
        uint64_t largest = 0;
        for (const auto& f : plan.frames) largest = std::max<uint64_t>(largest, f.size);
        copy_.resize(static_cast<size_t>(std::clamp<uint64_t>(largest, 4096, kCopyChunk)));
    }

    void SkipCutAudio() {
        for (uint64_t k = 0; k < plan_.audioCut; ++k) {
            if (!scan_.Next(audio_[0])) throw MuxError(ChangedWhileRead(mp3_));
        }
    }

    void Write(uint64_t i) {
        const PacketPlan& p = plan_.packets[i];
        const size_t real = p.audioFrames - p.silentFrames;
        ReadAudioFrames(p, real);
        // Room for this packet's head and audio in the small buffer, whose pieces must stay put until written.
        const size_t small = kPmpPacketHeadBytes + 4 * size_t{p.audioFrames} + p.audioBytes;
        if (smallUsed_ + small > small_.size() || pieces_.size() + 3 + p.audioFrames > kMostPieces) Flush();
        WriteHead(i, p, real);
        WriteVideoFrame(plan_.frames[i]);
        uint8_t* audio = Small(p.audioBytes);
        for (size_t k = 0; k < real; ++k) {
            scan_.Reader().Read(audio_[k].offset, audio, audio_[k].size, "an MP3 frame");
            audio += audio_[k].size;
        }
        for (size_t k = 0; k < p.silentFrames; ++k) {
            std::memcpy(audio, plan_.silence.data(), plan_.silence.size());
            audio += plan_.silence.size();
        }
    }

    void Flush() {
        if (!pieces_.empty()) out_.WriteGather(pieces_.data(), pieces_.size());
        pieces_.clear();
        smallUsed_ = 0;
    }

private:
    static constexpr size_t kVideoWindow = size_t(1) << 21;
    static constexpr size_t kSmallBytes = size_t(1) << 20;  // more than one packet's audio can take
    static constexpr size_t kMostPieces = 1024;

    // n bytes of the small buffer, as the next piece (joined to the last piece when that ends there).
    uint8_t* Small(size_t n) {
        uint8_t* p = small_.data() + smallUsed_;
        smallUsed_ += n;
        if (n == 0) return p;
        if (!pieces_.empty() && static_cast<uint8_t*>(pieces_.back().iov_base) + pieces_.back().iov_len == p) {
            pieces_.back().iov_len += n;
        } else {
            pieces_.push_back({p, n});
        }
        return p;
    }

    void ReadAudioFrames(const PacketPlan& p, size_t real) {
        uint64_t bytes = 0;
        for (size_t k = 0; k < real; ++k) {
            if (!scan_.Next(audio_[k])) throw MuxError(ChangedWhileRead(mp3_));
            bytes += audio_[k].size;
        }
        if (bytes + uint64_t{p.silentFrames} * plan_.silence.size() != p.audioBytes) {
            throw MuxError(ChangedWhileRead(mp3_));
        }
    }

    void WriteHead(uint64_t i, const PacketPlan& p, size_t real) {
        const PacketDelays d = DelaysOf(i, audioIndex_, p.audioFrames, video_.scale, video_.rate);
        audioIndex_ += p.audioFrames;
        uint8_t* head = Small(kPmpPacketHeadBytes + kPmpAudioSizeBytes * size_t{p.audioFrames});
        head[kPmpPacketAudioCountAt] = static_cast<uint8_t>(p.audioFrames);
        Put32(&head[kPmpPacketFirstDelayAt], d.first);
        Put32(&head[kPmpPacketLastDelayAt], d.last);
        Put32(&head[kPmpPacketVideoSizeAt], plan_.frames[i].size);
        for (size_t k = 0; k < p.audioFrames; ++k) {
            Put32(&head[kPmpPacketHeadBytes + kPmpAudioSizeBytes * k],
                  k < real ? audio_[k].size : static_cast<uint32_t>(plan_.silence.size()));
        }
    }

    // The frame with its chunk header in front, from the window; a frame larger than the window is copied
    // in pieces. A key frame test left to the copy is made on the bytes at hand.
    void WriteVideoFrame(VideoFrame& frame) {
        const uint64_t at = frame.offset - 8;
        const size_t whole = 8 + size_t{frame.size};
        if (whole <= videoIn_.WindowSize()) {
            if (!videoIn_.Holds(at, whole)) Flush();  // the window moves on: what points into it goes first
            const uint8_t* p = videoIn_.Peek(at, whole);
            if (!p)
                throw MuxError("'" + videoIn_.Source().Name() + "' ends inside a video frame at byte " +
                               std::to_string(frame.offset) + " (the file is truncated)");
            CheckChunkHead(p, frame);
            if (video_.keysUnmarked) MarkKeyFrame(frame, p + 8, video_.keyCodec, video_.keysFromIndex);
            if (frame.size > 0) pieces_.push_back({const_cast<uint8_t*>(p + 8), frame.size});
            return;
        }
        Flush();
        uint8_t head[8];
        videoIn_.Source().ReadAt(at, head, 8);
        CheckChunkHead(head, frame);
        for (uint64_t done = 0; done < frame.size;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(copy_.size(), frame.size - done));
            videoIn_.Read(frame.offset + done, copy_.data(), n, "a video frame");
            if (done == 0 && video_.keysUnmarked)
                MarkKeyFrame(frame, copy_.data(), video_.keyCodec, video_.keysFromIndex);
            out_.Write(copy_.data(), n);
            done += n;
        }
    }

    void CheckChunkHead(const uint8_t* head, const VideoFrame& frame) {
        if (video_.chunkHeadsUnchecked && !ChunkHeadMatches(head, frame, video_.streamNumber)) throw IndexMismatch{};
    }

    const ByteSource& mp3_;
    const AviVideo& video_;
    MuxPlan& plan_;
    ByteSink& out_;
    WindowReader videoIn_;
    Mp3FrameScanner scan_;
    std::vector<uint8_t> copy_;
    std::vector<Mp3Frame> audio_;
    std::vector<uint8_t> small_;
    size_t smallUsed_ = 0;
    std::vector<struct iovec> pieces_;
    uint64_t audioIndex_ = 0;
};

void WritePackets(const ByteSource& avi, const ByteSource& mp3, const AviVideo& video, MuxPlan& plan, ByteSink& out,
                  const std::function<void(int)>& progress) {
    PacketWriter writer(avi, mp3, video, plan, out);
    writer.SkipCutAudio();
    const uint64_t videoCount = plan.frames.size();
    int told = -1;
    for (uint64_t i = 0; i < videoCount; ++i) {
        if (progress) {
            const int percent = static_cast<int>(i * 100 / videoCount);
            if (percent != told) progress(told = percent);
        }
        writer.Write(i);
    }
    writer.Flush();
}

}  // namespace

uint64_t AudioFramesBefore(uint64_t videoFrame, uint32_t scale, uint32_t rate) {
    u128 num = u128{videoFrame} * scale * kAudioRate;
    u128 den = u128{rate} * kAudioFrameSamples;
    return static_cast<uint64_t>((num + den - 1) / den);
}

bool FrameRateTooHigh(uint32_t scale, uint32_t rate) {
    return uint64_t{rate} * kAudioFrameSamples > uint64_t{scale} * kAudioRate;
}

PacketDelays DelaysOf(uint64_t videoFrame, uint64_t firstAudioFrame, uint64_t audioFrames, uint32_t scale,
                      uint32_t rate) {
    // Times as fractions over 44100 * rate: audio frame j starts at j * 1152 * rate, video frame i at i * scale *
    // 44100.
    u128 den = u128{kAudioRate} * rate;
    u128 audioAt = u128{firstAudioFrame} * kAudioFrameSamples * rate;
    u128 videoAt = u128{videoFrame} * scale * kAudioRate;
    int64_t first = audioAt >= videoAt ? RoundedDiv((audioAt - videoAt) * kMicro, den) : 0;
    int64_t videoUs = RoundedDiv(u128{scale} * kMicro, rate);
    int64_t audioUs = RoundedDiv(u128{kAudioFrameSamples} * kMicro, kAudioRate);
    int64_t last = videoUs - first - static_cast<int64_t>(audioFrames > 0 ? audioFrames - 1 : 0) * audioUs;
    PacketDelays d;
    d.first = static_cast<uint32_t>(std::min<int64_t>(first, UINT32_MAX));
    d.last = static_cast<uint32_t>(std::clamp<int64_t>(last, 0, UINT32_MAX));
    return d;
}

static MuxReport MuxOnce(const ByteSource& avi, const ByteSource& mp3, VideoCodec codec, ByteSink& out,
                         const std::function<void(int)>& progress, ChunkHeads chunkHeads) {
    MuxReport report;
    AviVideo video = ReadAviVideo(avi, codec, chunkHeads, KeyFrames::MarkWhileCopying);
    CheckVideo(video, codec, avi.Name());
    MuxPlan plan;
    plan.frames = std::move(video.frames);
    video.frames.clear();
    report.warnings = video.warnings;

    StartAtKeyPicture(video, avi, plan, report);
    DealAudioFrames(mp3, video, plan, report);
    FillWithSilence(video, plan, report);
    WriteHeader(codec, video, plan.frames.size(), report, out);
    const uint64_t total =
        kPmpHeaderSize + PutIndex(plan, avi.Name(), [&](uint64_t, const std::vector<uint8_t>& piece) {
            out.Write(piece.data(), piece.size());
        });
    WritePackets(avi, mp3, video, plan, out, progress);
    // The copy has made the key frame tests: the index once more, with their answers.
    if (video.keysUnmarked) {
        PutIndex(plan, avi.Name(), [&](uint64_t at, const std::vector<uint8_t>& piece) {
            out.WriteAt(kPmpHeaderSize + at, piece.data(), piece.size());
        });
    }
    for (const VideoFrame& f : plan.frames) report.keyFrames += f.key ? 1 : 0;

    report.video = std::move(video);
    report.videoFrames = plan.frames.size();
    report.bytesWritten = total;
    return report;
}

MuxReport Mux(const ByteSource& avi, const ByteSource& mp3, VideoCodec codec, ByteSink& out,
              const std::function<void(int)>& progress) {
    // The index's chunk headers are checked as the frames are copied: no small read per frame first. An
    // index found wrong there (seldom: a damaged file) is read again the careful way, which finds the
    // same fault, says so and takes the frames from the movi list.
    try {
        return MuxOnce(avi, mp3, codec, out, progress, ChunkHeads::CheckWhileCopying);
    } catch (const IndexMismatch&) {
        out.Restart();
        return MuxOnce(avi, mp3, codec, out, progress, ChunkHeads::CheckNow);
    }
}

}  // namespace qm::pmp
