#include "tools/source_times/source_times.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace qm::times {
namespace {

// A recording cut in the middle holds at most a GOP or two before its first key frame.
constexpr int kPacketsLooked = 600;

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::unique_ptr<AVFormatContext, FormatCloser> Open(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return nullptr;
    return format;
}

int PictureStream(AVFormatContext* format) {
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0 || (format->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) return -1;
    return video;
}

}  // namespace

std::optional<PictureTimes> ReadPictureTimes(const std::string& path) {
    auto format = Open(path);
    if (!format) return std::nullopt;
    const int video = PictureStream(format.get());
    if (video < 0) return std::nullopt;
    AVStream* stream = format->streams[video];
    const double base = av_q2d(stream->time_base);
    PictureTimes t;
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) t.frame = av_q2d(av_inv_q(rate));
    if (format->start_time != AV_NOPTS_VALUE) t.origin = double(format->start_time) / AV_TIME_BASE;

    // Frames before the first key frame refer to pictures the file does not hold, and so do those shown
    // before it that follow it in decoding order (the B-frames of an open GOP): the first whole picture
    // is the first key frame's.
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::optional<int64_t> earliest, key;
    int packets = 0;
    while (packets < kPacketsLooked && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
            ++packets;
            earliest = std::min(earliest.value_or(packet->pts), packet->pts);
            if (!key && (packet->flags & AV_PKT_FLAG_KEY)) key = packet->pts;
            // A key frame of a closed GOP comes first on screen; a few frames more show an open one.
            if (key && packets > 16) break;
        }
        av_packet_unref(packet.get());
    }
    av_packet_unref(packet.get());
    if (!earliest) return std::nullopt;
    t.first = double(*earliest) * base;
    t.firstWhole = key ? double(*key) * base : t.first;
    if (format->start_time == AV_NOPTS_VALUE) t.origin = t.first;
    return t;
}

std::optional<double> KeyFrameAtOrBefore(const std::string& path, double time) {
    auto format = Open(path);
    if (!format) return std::nullopt;
    const int video = PictureStream(format.get());
    if (video < 0) return std::nullopt;
    AVStream* stream = format->streams[video];
    const double base = av_q2d(stream->time_base);
    const auto target = int64_t(std::floor(time / base));
    // The index where the container has one (MP4, Matroska, AVI); else the first key frame after a
    // seek a little earlier, searched back while it lies past the time.
    for (double back = 0; back <= 64; back = back == 0 ? 1 : back * 2) {
        const int64_t at = target - int64_t(back / base);
        if (av_seek_frame(format.get(), video, at, AVSEEK_FLAG_BACKWARD) < 0) {
            if (av_seek_frame(format.get(), video, 0, AVSEEK_FLAG_BACKWARD) < 0) return std::nullopt;
        }
        std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
        std::optional<int64_t> found;
        while (av_read_frame(format.get(), packet.get()) >= 0) {
            if (packet->stream_index == video) {
                // Decoding order: past the time, no later key frame can come before it on screen.
                if (packet->dts != AV_NOPTS_VALUE && packet->dts > target) break;
                if ((packet->flags & AV_PKT_FLAG_KEY) && packet->pts != AV_NOPTS_VALUE && packet->pts <= target)
                    found = packet->pts;  // the latest one not past the time
            }
            av_packet_unref(packet.get());
        }
        av_packet_unref(packet.get());
        if (found) return double(*found) * base;
        if (at <= 0) break;
    }
    return std::nullopt;
}

double OutputStart(const PictureTimes& picture, std::optional<double> fragmentStart) {
    if (!fragmentStart || *fragmentStart <= 0) return picture.firstWhole;
    return std::max(picture.firstWhole, picture.origin + *fragmentStart);
}

}  // namespace qm::times
