/*
 * Turns a stretch of time from either kind of file into a mono Sound, so that two stretches can be
 * compared sample by sample. Both readers start from a buffer of zeros made by Empty and let Place
 * write the decoded frames into it, so whatever is not decoded stays silent. SourceFile lets
 * FFmpeg demux and seek, and goes by presentation times. PmpFile walks the file's packets once
 * when opened, notes where the sound frames lie, and later gives each frame its time from its
 * number in that list.
 */
#include "sound_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include "core/pmp/pmp_layout.h"

namespace qm::sync {

namespace {

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;

std::string AvText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

// One sample of a decoded frame as a float, whatever its format.
float SampleAt(const AVFrame* f, int channel, int i) {
    // Planar formats keep one plane per channel, packed ones interleave the channels in plane 0:
    // in packed stereo, sample 3 of channel 1 is at 3 * 2 + 1 = 7. Integer formats are scaled to
    // about -1..1, and a format not listed reads as silence.
    const auto fmt = static_cast<AVSampleFormat>(f->format);
    const int channels = f->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(fmt);
    const uint8_t* plane = f->extended_data[planar ? channel : 0];
    const int at = planar ? i : i * channels + channel;
    switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_U8: return (plane[at] - 128) / 128.0f;
        case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(plane)[at] / 32768.0f;
        case AV_SAMPLE_FMT_S32: return float(reinterpret_cast<const int32_t*>(plane)[at] / 2147483648.0);
        case AV_SAMPLE_FMT_S64:
            return float(double(reinterpret_cast<const int64_t*>(plane)[at]) / 9.2233720368547758e18);
        case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(plane)[at];
        case AV_SAMPLE_FMT_DBL: return float(reinterpret_cast<const double*>(plane)[at]);
        default: return 0;
    }
}

// Lays a decoded frame that starts at `start` seconds into the sound, mixed to mono.
void Place(Sound& s, const AVFrame* f, double start) {
    // A frame at another rate than the buffer's is left out, since its samples would land at the
    // wrong times.
    if (f->sample_rate != s.rate || f->ch_layout.nb_channels <= 0) return;
    // The index may be negative: at 48000 Hz, a frame starting at 9.99 s in a buffer from 10 s
    // gives -480, so its first 480 samples are skipped and the rest are laid from index 0.
    const long first = std::lround((start - s.from) * s.rate);
    const int channels = f->ch_layout.nb_channels;
    for (int i = 0; i < f->nb_samples; ++i) {
        const long at = first + i;
        if (at < 0) continue;
        if (at >= static_cast<long>(s.samples.size())) break;
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += SampleAt(f, c, i);
        // The mean of the channels replaces what was there, so where two frames overlap the later
        // one stands.
        s.samples[at] = sum / channels;
    }
}

Sound Empty(int rate, double from, double to) {
    Sound s;
    s.rate = rate;
    s.from = from;
    // A stretch that ends before it starts gives no samples instead of a negative count.
    s.samples.assign(static_cast<size_t>(std::max(0.0, (to - from) * rate)), 0.0f);
    return s;
}

// Little-endian. The top byte is widened to unsigned before its shift, because a value of 128 or
// more shifted by 24 does not fit a signed int.
uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

// ---- The source ----

struct SourceFile::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    int audio = -1;
    int video = -1;
    // Runs even when the SourceFile constructor throws, since impl_ is already built by then. Both
    // calls accept a pointer that is still null.
    ~Impl() {
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
};

SourceFile::SourceFile(const std::string& path, int track) : impl_(std::make_unique<Impl>()) {
    av_log_set_level(AV_LOG_ERROR);
    int err = avformat_open_input(&impl_->format, path.c_str(), nullptr, nullptr);
    if (err < 0) throw ReadError("cannot open " + path + ": " + AvText(err));
    AVFormatContext* fmt = impl_->format;
    if ((err = avformat_find_stream_info(fmt, nullptr)) < 0)
        throw ReadError("cannot read " + path + ": " + AvText(err));
    impl_->video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (impl_->video < 0) throw ReadError(path + " has no picture");
    if (track >= 0) {
        // The job's own track, counted among the audio tracks as the audio lines count it.
        std::vector<int> audio;
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audio.push_back(static_cast<int>(i));
        // A track asked for by number must exist. Without a number, a file that has no sound is
        // accepted and HasSound tells the caller.
        if (static_cast<size_t>(track) >= audio.size())
            throw ReadError(path + " has no audio track " + std::to_string(track) + " (it has " +
                            std::to_string(audio.size()) + ", counted from 0)");
        impl_->audio = audio[static_cast<size_t>(track)];
    } else {
        // Naming the video stream as the related one makes FFmpeg prefer sound of the same
        // program, which matters in a transport stream with several programs. A negative result
        // means no sound.
        impl_->audio = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, impl_->video, nullptr, 0);
    }
    if (impl_->audio >= 0) {
        const AVCodecParameters* par = fmt->streams[impl_->audio]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        impl_->decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!impl_->decoder || avcodec_parameters_to_context(impl_->decoder, par) < 0 ||
            avcodec_open2(impl_->decoder, codec, nullptr) < 0)
            throw ReadError("no decoder for the sound of " + path);
    }

    const AVStream* v = fmt->streams[impl_->video];
    const double tb = av_q2d(v->time_base);
    if (v->start_time != AV_NOPTS_VALUE) pictureStart_ = v->start_time * tb;
    else if (fmt->start_time != AV_NOPTS_VALUE) pictureStart_ = double(fmt->start_time) / AV_TIME_BASE;
    double end = 0;
    // First estimate of the end, from the headers. An unset container start is a large negative
    // number, so the max with 0 below turns it into no shift.
    if (v->duration != AV_NOPTS_VALUE && v->duration > 0) end = pictureStart_ + v->duration * tb;
    else if (fmt->duration != AV_NOPTS_VALUE)
        end = double(fmt->duration + std::max<int64_t>(0, fmt->start_time)) / AV_TIME_BASE;
    // The last pictures' own times say where the picture ends; the header's length is the longest
    // stream's in some containers. They are read from a few seconds before the end.
    const double frame = v->avg_frame_rate.num > 0 ? 1 / av_q2d(v->avg_frame_rate) : 0;
    // Ten seconds before the end in stream units: with a time base of 1/90000 and an end at 100 s
    // this is 8100000. For a shorter file the seek below is held at the stream's start.
    const int64_t near = static_cast<int64_t>((end - 10) / tb);
    if (end > 0 &&
        av_seek_frame(fmt, impl_->video, std::max<int64_t>(v->start_time == AV_NOPTS_VALUE ? 0 : v->start_time, near),
                      AVSEEK_FLAG_BACKWARD) >= 0) {
        Packet pkt(av_packet_alloc());
        double last = 0;
        while (av_read_frame(fmt, pkt.get()) >= 0) {
            // The maximum is kept because packets come in decoding order, where the last one read
            // need not be the last one shown. Its duration is added, or one average frame when the
            // packet has none.
            if (pkt->stream_index == impl_->video && pkt->pts != AV_NOPTS_VALUE)
                last = std::max(last, pkt->pts * tb + (pkt->duration > 0 ? pkt->duration * tb : frame));
            av_packet_unref(pkt.get());
        }
        // When no packet gave a time, the estimate from the headers stands.
        if (last > 0) end = last;
    }
    pictureLength_ = std::max(0.0, end - pictureStart_);
}

SourceFile::~SourceFile() = default;

bool SourceFile::HasSound() const { return impl_->audio >= 0; }

Sound SourceFile::SoundBetween(double from, double to) {
    if (impl_->audio < 0) return Empty(8000, from, to);
    AVFormatContext* fmt = impl_->format;
    const AVStream* a = fmt->streams[impl_->audio];
    Sound s = Empty(impl_->decoder->sample_rate, from, to);
    const double tb = av_q2d(a->time_base);
    // A second early: a seek lands on a packet boundary, and a decoder needs a few packets to settle.
    const int64_t target = static_cast<int64_t>(std::floor((from - 1) / tb));
    if (av_seek_frame(fmt, impl_->audio, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(fmt, impl_->audio, 0, AVSEEK_FLAG_BACKWARD);
    // Needed after each seek, and also because an earlier call may have drained the decoder to its
    // end, after which it takes no packets until it is flushed.
    avcodec_flush_buffers(impl_->decoder);
    Packet pkt(av_packet_alloc());
    Frame frame(av_frame_alloc());
    double next = -1;  // where a frame without a time of its own starts
    bool past = false;
    // Takes all frames the decoder has ready, as one packet may give none or several. A frame
    // without a time follows on from the one before, and is dropped if there was none. The first
    // frame that starts after `to` ends the reading.
    auto drain = [&] {
        while (avcodec_receive_frame(impl_->decoder, frame.get()) >= 0) {
            const int64_t pts = frame->best_effort_timestamp;
            const double start = pts != AV_NOPTS_VALUE ? pts * tb : next;
            if (start >= 0 || pts != AV_NOPTS_VALUE) {
                Place(s, frame.get(), start);
                next = start + double(frame->nb_samples) / std::max(1, frame->sample_rate);
                if (start > to) past = true;
            }
            av_frame_unref(frame.get());
        }
    };
    while (!past && av_read_frame(fmt, pkt.get()) >= 0) {
        if (pkt->stream_index == impl_->audio && avcodec_send_packet(impl_->decoder, pkt.get()) >= 0) drain();
        av_packet_unref(pkt.get());
    }
    // At the end of the file an empty packet makes the decoder hand out the frames it still holds.
    if (!past && avcodec_send_packet(impl_->decoder, nullptr) >= 0) drain();
    return s;
}

// ---- The PMP file ----

struct PmpFile::Impl {
    // Stays open for the life of the object: the constructor stores only offsets and sizes, and
    // SoundBetween reads the data.
    std::ifstream in;
    uint32_t frames = 0, scale = 0, rate = 0, audioScale = 0, audioRate = 0;
    struct AudioFrame {
        uint64_t offset;
        uint32_t size;
    };
    std::vector<AudioFrame> audio;  // in the order they play
};

PmpFile::PmpFile(const std::string& path) : impl_(std::make_unique<Impl>()) {
    Impl& p = *impl_;
    p.in.open(path, std::ios::binary);
    unsigned char head[kPmpHeaderBytes];
    if (!p.in || !p.in.read(reinterpret_cast<char*>(head), sizeof head)) throw ReadError("cannot read " + path);
    if (std::memcmp(head, "pmpm", 4) != 0) throw ReadError(path + " is no PMP file");
    p.frames = Le32(head + 12);
    p.scale = Le32(head + 24);
    p.rate = Le32(head + 28);
    const uint32_t streams = Le32(head + 36);
    p.audioScale = Le32(head + 44);
    p.audioRate = Le32(head + 48);
    // Scales and rates of zero are refused here because the lengths and frame times are later
    // found by dividing with them.
    if (Le32(head + 32) != 0 || streams < 1 || p.audioScale == 0 || p.audioRate == 0 || p.scale == 0 || p.rate == 0)
        throw ReadError(path + ": no MP3 sound to compare");
    std::vector<unsigned char> index(size_t(p.frames) * 4);
    if (!p.in.read(reinterpret_cast<char*>(index.data()), index.size()))
        throw ReadError(path + ": the index is cut short");
    uint64_t at = kPmpHeaderBytes + index.size();
    std::vector<unsigned char> small;
    for (uint32_t i = 0; i < p.frames; ++i) {
        // The low bit of an index entry is not part of the size: an entry of 2001 means a packet
        // of 1000 bytes.
        const uint64_t size = Le32(&index[size_t(i) * 4]) >> 1;
        unsigned char fixed[kPmpPacketHeadBytes];
        p.in.seekg(static_cast<std::streamoff>(at));
        if (!p.in.read(reinterpret_cast<char*>(fixed), sizeof fixed)) break;  // a cut file: what is there
        // A packet holds its fixed head, one 4-byte size per sound frame, the picture, then the
        // sound frames. With 2 in the first byte and 2 streams there are 4 sizes, of which numbers
        // 0 and 2 are kept. The others still count towards the offsets.
        const uint32_t n = fixed[0] * streams;
        const uint32_t video = Le32(fixed + 9);
        small.resize(size_t(n) * 4);
        if (!p.in.read(reinterpret_cast<char*>(small.data()), small.size())) break;
        uint64_t frameAt = at + sizeof fixed + small.size() + video;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t bytes = Le32(&small[size_t(k) * 4]);
            // The first stream's frames are the ones played.
            if (k % streams == 0) p.audio.push_back({frameAt, bytes});
            frameAt += bytes;
        }
        // The next packet is found by the index's size, not by the sum of the parts read here.
        at += size;
    }
    p.in.clear();
}

PmpFile::~PmpFile() = default;

// For example 250 frames with scale 1000 and rate 25000 last 10 s. The conversion to double comes
// first, so that the product cannot overflow 32 bits.
double PmpFile::PictureLength() const { return double(impl_->frames) * impl_->scale / impl_->rate; }

Sound PmpFile::SoundBetween(double from, double to) {
    Impl& p = *impl_;
    Sound s = Empty(static_cast<int>(p.audioRate), from, to);
    const double frameSeconds = double(p.audioScale) / p.audioRate;
    // Ten frames early: a frame's data may begin in the frames before it (the bit reservoir).
    const long first = std::max(0L, static_cast<long>(std::floor(from / frameSeconds)) - 10);
    // One past the last frame to decode. With 1152 / 44100 s per frame, 2 s to 6 s gives frames 66
    // to 230. Place drops what falls outside the stretch, the ten early frames included.
    const long last = std::min(static_cast<long>(p.audio.size()), static_cast<long>(std::ceil(to / frameSeconds)) + 1);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MP3);
    AVCodecContext* raw = codec ? avcodec_alloc_context3(codec) : nullptr;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> dec(raw,
                                                                   [](AVCodecContext* c) { avcodec_free_context(&c); });
    // A new decoder for each call, so nothing carries over from a stretch read before.
    if (!dec || avcodec_open2(dec.get(), codec, nullptr) < 0) throw ReadError("no MP3 decoder");
    Packet pkt(av_packet_alloc());
    Frame frame(av_frame_alloc());
    std::vector<unsigned char> bytes;
    for (long k = first; k < last; ++k) {
        const Impl::AudioFrame& a = p.audio[k];
        if (av_new_packet(pkt.get(), static_cast<int>(a.size)) < 0) break;
        p.in.clear();
        p.in.seekg(static_cast<std::streamoff>(a.offset));
        // Data cut short ends the loop, and the rest of the stretch stays silent.
        if (!p.in.read(reinterpret_cast<char*>(pkt->data), a.size)) {
            av_packet_unref(pkt.get());
            break;
        }
        // Each frame plays at its place in the row, whatever the decoder made of the ones before.
        if (avcodec_send_packet(dec.get(), pkt.get()) >= 0) {
            while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
                Place(s, frame.get(), k * frameSeconds);
                av_frame_unref(frame.get());
            }
        }
        av_packet_unref(pkt.get());
    }
    return s;
}

}  // namespace qm::sync
