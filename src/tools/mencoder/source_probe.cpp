#include "tools/mencoder/source_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace qm::mencoder_wrap {
namespace {

// Enough frames to see a phone's or a screen recorder's rate change, few enough to read quickly.
constexpr int kFramesLooked = 3000;

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

double Rate(AVRational r) { return r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0; }

}  // namespace

bool DurationsVary(const std::vector<double>& durations) {
    if (durations.size() < 3) return false;
    std::vector<double> sorted = durations;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const double usual = sorted[sorted.size() / 2];
    if (usual <= 0) return false;
    const auto off =
        std::count_if(durations.begin(), durations.end(), [&](double d) { return std::fabs(d - usual) > usual / 4; });
    return size_t(off) * 50 > durations.size();
}

std::string AverageFrameRate(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return {};
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return {};
    const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0 || format->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC) return {};
    const double rate = Rate(format->streams[video]->avg_frame_rate);
    if (!(rate > 0)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", rate);
    return text;
}

std::optional<SourceFacts> ProbeSource(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return std::nullopt;

    SourceFacts facts;
    if (format->iformat && format->iformat->name) facts.container = format->iformat->name;
    const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    facts.video = video >= 0;
    const int audio = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    facts.audio = audio >= 0;
    if (facts.audio) facts.audioChannels = format->streams[audio]->codecpar->ch_layout.nb_channels;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) facts.trackChannels.push_back(par->ch_layout.nb_channels);
        if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) facts.subtitleStreams.push_back(static_cast<int>(i));
    }
    if (format->duration > 0) facts.duration = double(format->duration) / AV_TIME_BASE;
    if (!facts.video) return facts;

    AVStream* stream = format->streams[video];
    // A still picture attached to an audio file has no rate.
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
        facts.video = false;
        return facts;
    }
    if (stream->duration > 0) facts.pictureDuration = double(stream->duration) * av_q2d(stream->time_base);
    else facts.pictureDuration = facts.duration;
    facts.nominalFps = Rate(stream->r_frame_rate);
    if (facts.nominalFps <= 0 || facts.nominalFps > 240) facts.nominalFps = Rate(stream->avg_frame_rate);
    // The AVI reader's index holds the frames with data only: the rest of the header's count are empty.
    const int indexed = avformat_index_get_entries_count(stream);
    if (facts.container == "avi" && stream->nb_frames > 0 && indexed > 0 && indexed <= stream->nb_frames) {
        facts.frames = stream->nb_frames;
        facts.emptyFrames = stream->nb_frames - indexed;
    }

    // The presentation times of the first frames, in order; their gaps are the frames' durations.
    std::vector<int64_t> times;
    int packets = 0;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    while (packets < kFramesLooked && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == video) {
            ++packets;
            if (packet->pts != AV_NOPTS_VALUE) times.push_back(packet->pts);
        }
        av_packet_unref(packet.get());
    }
    // MPEG program and elementary streams stamp only some frames: the gaps between stamps say nothing
    // of the frames' durations there (those containers carry one rate, with their own repeat flags).
    if (times.size() * 10 < size_t(packets) * 9) return facts;
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    std::vector<double> durations;
    for (size_t i = 1; i < times.size(); ++i)
        durations.push_back(double(times[i] - times[i - 1]) * av_q2d(stream->time_base));
    facts.variableRate = DurationsVary(durations);
    return facts;
}

}  // namespace qm::mencoder_wrap
