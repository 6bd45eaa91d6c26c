/*
 * Turns the sound of a media file into an MP3, or into 16-bit samples for a callback, as stereo at
 * 44.1 kHz. Decoder pulls packets through FFmpeg's decoder and resampler and pushes blocks to a
 * callback; for an MP3 these are levelled and passed to Mp3Writer, which feeds LAME and a
 * temporary file. When the peak must be known first, the source is decoded twice, reopened in
 * between. The place beside the picture is worked out on the first block, because the sound's
 * first timestamp is known only then.
 */
#include "audio_encoder.h"
#include "part_file.h"

#include "tools/source_times/source_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <lame/lame.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace qm::audio {
namespace {

// The resampler's output, LAME's input and output and the conversions between seconds and samples
// all use this one rate, so a sample count means the same thing throughout.
constexpr int kOutRate = 44100;

std::string AvError(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// FFmpeg's release functions take the address of a pointer and null it. Here that is only the
// deleter's own copy, as the unique_ptr is already letting go of its value.
struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct LameCloser {
    void operator()(lame_global_flags* l) const { lame_close(l); }
};

using Block = std::function<void(const float* left, const float* right, size_t n)>;

// One pass over the source: every decoded sample, down-mixed to stereo float at 44.1 kHz, goes to `block`.
class Decoder {
public:
    // Options and log are kept by reference and must outlive the decoder; Rewind reads the options
    // again when it reopens the source.
    Decoder(const EncoderOptions& o, const LogLine& log) : options_(o), log_(log) {}

    // Returns a description of the track; throws EncodeError.
    std::string Open() {
        AVFormatContext* raw = nullptr;
        int err = avformat_open_input(&raw, options_.input.c_str(), nullptr, nullptr);
        if (err < 0) throw EncodeError("cannot open '" + options_.input + "': " + AvError(err));
        // Ownership is taken only after success: avformat_open_input frees the context itself when
        // it fails.
        format_.reset(raw);
        err = avformat_find_stream_info(format_.get(), nullptr);
        if (err < 0) throw EncodeError("cannot read the streams of '" + options_.input + "': " + AvError(err));
        const std::string chosen = ChooseTrack();
        const AVCodecParameters* par = format_->streams[stream_]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec)
            throw EncodeError("no decoder for the audio track's codec (" +
                              std::string(avcodec_get_name(par->codec_id)) + ")");
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_) throw EncodeError("out of memory");
        avcodec_parameters_to_context(codec_.get(), par);
        AVDictionary* opts = nullptr;
        // The AC-3 decoders apply the range compression carried in the stream, scaled by
        // drc_scale: 0 turns it off, 1 applies it as sent and 2 doubles it. It has to be given
        // when the codec is opened.
        if (par->codec_id == AV_CODEC_ID_AC3 || par->codec_id == AV_CODEC_ID_EAC3) {
            const char* scale = options_.compression == Compression::None     ? "0"
                                : options_.compression == Compression::Light  ? "0.5"
                                : options_.compression == Compression::Normal ? "1"
                                                                              : "2";
            av_dict_set(&opts, "drc_scale", scale, 0);
        }
        err = avcodec_open2(codec_.get(), codec, &opts);
        // avcodec_open2 leaves the entries it did not use in the dictionary, so it is freed
        // whether or not the open succeeded.
        av_dict_free(&opts);
        if (err < 0) throw EncodeError("cannot open the audio decoder: " + AvError(err));
        char layout[128] = "unknown layout";
        av_channel_layout_describe(&codec_->ch_layout, layout, sizeof layout);
        return chosen + ": " + avcodec_get_name(par->codec_id) + ", " + std::to_string(codec_->sample_rate) + " Hz, " +
               std::to_string(codec_->ch_layout.nb_channels) + " channels (" + layout + ")";
    }

    // The stream of the audio track the options name, else of the one the container marks default, else
    // of the first; says which it is ("audio track 2 of 2 (stream #2, default, language fra)").
    std::string ChooseTrack() {
        std::vector<int> audio;
        // Track numbers count audio streams only: with video in stream 0 and sound in streams 1
        // and 2, track 1 is stream 2.
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audio.push_back(static_cast<int>(i));
        }
        if (audio.empty()) throw EncodeError("'" + options_.input + "' has no audio track");
        size_t pick = 0;
        if (options_.track) {
            // The cast turns a negative number into a huge one, so this single test refuses both
            // ends of the range.
            if (static_cast<size_t>(*options_.track) >= audio.size()) {
                throw EncodeError("the source has no audio track " + std::to_string(*options_.track) + " (it has " +
                                  std::to_string(audio.size()) + ", counted from 0)");
            }
            pick = static_cast<size_t>(*options_.track);
        } else {
            for (size_t k = 0; k < audio.size(); ++k) {
                if (format_->streams[audio[k]]->disposition & AV_DISPOSITION_DEFAULT) {
                    pick = k;
                    break;
                }
            }
        }
        stream_ = audio[pick];
        const AVStream* st = format_->streams[stream_];
        // With the second of two tracks picked by its default mark, the text reads "audio track 1
        // (of 2, counted from 0; stream #2, the default, language fra)".
        std::string what = "audio track " + std::to_string(pick) + " (of " + std::to_string(audio.size()) +
                           ", counted from 0; stream #" + std::to_string(stream_);
        // An explicit choice is named first, even when the chosen track is also the default one.
        what += options_.track                               ? ", chosen"
                : (st->disposition & AV_DISPOSITION_DEFAULT) ? ", the default"
                                                             : ", the first";
        if (const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0)) {
            what += std::string(", language ") + lang->value;
        }
        return what + ")";
    }

    // Decodes everything; returns the number of packets the decoder refused. `read`, when given, is
    // told the share of the source read so far (0 ... 1) after each packet.
    uint64_t Run(const Block& block, const std::function<void(double)>& read = {}) {
        // Only the address of the caller's callback is kept, so Emit may run only while Run is
        // active.
        block_ = &block;
        std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
        if (!packet || !frame) throw EncodeError("out of memory");
        uint64_t errors = 0;
        while (!stop_) {
            int err = av_read_frame(format_.get(), packet.get());
            if (err == AVERROR_EOF) break;
            // An I/O error ends the work, as the source cannot be read. Other errors, such as
            // damaged data, only end the reading: what was decoded up to there is still used.
            if (err < 0) {
                if (err == AVERROR(EIO)) throw EncodeError("cannot read '" + options_.input + "': " + AvError(err));
                log_("warning: reading the source stopped early: " + AvError(err));
                break;
            }
            if (packet->stream_index == stream_) {
                err = avcodec_send_packet(codec_.get(), packet.get());
                if (err < 0 && err != AVERROR(EAGAIN)) ++errors;
                errors += Receive(frame.get());
            }
            av_packet_unref(packet.get());
            // A source may have no byte stream or no known size (avio_size is then negative); its
            // progress is simply not told.
            if (read && format_->pb) {
                const int64_t size = avio_size(format_->pb);
                if (size > 0) read(std::clamp(double(avio_tell(format_->pb)) / double(size), 0.0, 1.0));
            }
        }
        // An empty packet makes the decoder give up the frames it still holds. Only after those
        // have gone through the resampler may Drain fetch its remaining samples; the other way
        // round, the end of the sound would be lost or out of order. This also happens after Stop,
        // so blocks can still arrive then.
        avcodec_send_packet(codec_.get(), nullptr);
        errors += Receive(frame.get());
        Drain();
        return errors;
    }

    // Stops a Run after the block being handed on.
    void Stop() { stop_ = true; }

    // The source's instant of the first sample handed on (seconds, the container's clock), once known.
    std::optional<double> FirstTime() const { return firstTime_; }

    // Reads on from a little before `seconds`: the first samples handed on lie at or before that instant.
    void SeekBefore(double seconds) {
        // Call this after Open and before Run. The target lies two seconds early, in the stream's
        // own units: for 10 s and a time base of 1/90000 it is 720000. If the seek fails, reading
        // goes on from where it was, at the start, which is also before the instant.
        const AVStream* s = format_->streams[stream_];
        const auto at = static_cast<int64_t>((seconds - 2) / av_q2d(s->time_base));
        if (av_seek_frame(format_.get(), stream_, at, AVSEEK_FLAG_BACKWARD) >= 0) avcodec_flush_buffers(codec_.get());
    }

    // Back to the start for a second pass. Reopening is exact for every container; a seek is not.
    void Rewind() {
        // A null resampler makes the next frame set up a new one. The first time and the stop flag
        // must go as well, or the second pass would keep the old instant or end before its first
        // packet.
        swr_.reset();
        codec_.reset();
        format_.reset();
        stream_ = -1;
        firstTime_.reset();
        stop_ = false;
        inRate_ = 0;
        inFormat_ = -1;
        av_channel_layout_uninit(&inLayout_);
        Open();
    }

    ~Decoder() { av_channel_layout_uninit(&inLayout_); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

private:
    // One packet can hold several frames, so this loops until the decoder wants more input or has
    // reached its end. A frame it cannot decode is counted and skipped.
    uint64_t Receive(AVFrame* frame) {
        uint64_t errors = 0;
        while (true) {
            int err = avcodec_receive_frame(codec_.get(), frame);
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) break;
            if (err < 0) {
                ++errors;
                continue;
            }
            Convert(frame);
            av_frame_unref(frame);
        }
        return errors;
    }

    void Configure(const AVFrame* frame) {
        AVChannelLayout in{};  // av_channel_layout_copy frees what it overwrites
        // The resampler needs to know which speaker each channel is. Where the source does not
        // say, or says something invalid, the usual layout for the channel count is assumed, 5.1
        // for six channels.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0) {
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        } else {
            av_channel_layout_copy(&in, &frame->ch_layout);
        }
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* raw = nullptr;
        // The planar float format gives each channel an array of its own, which is why Emit passes
        // two output pointers.
        int err = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLTP, kOutRate, &in,
                                      static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        // Matrix encoding folds the surround channels into the stereo pair so that a matching
        // receiver can recover them. The option must be set before swr_init, which builds the
        // mixing matrix.
        if (err >= 0 && options_.downmix != Downmix::Stereo) {
            av_opt_set_int(raw, "matrix_encoding",
                           options_.downmix == Downmix::DolbySurround ? AV_MATRIX_ENCODING_DOLBY
                                                                      : AV_MATRIX_ENCODING_DPLII,
                           0);
        }
        if (err >= 0) err = swr_init(raw);
        // Released before the error test, so that the path that throws does not leak it.
        av_channel_layout_uninit(&in);
        if (err < 0) {
            swr_free(&raw);
            throw EncodeError("cannot set up the down-mix and resampling: " + AvError(err));
        }
        swr_.reset(raw);
        inRate_ = frame->sample_rate;
        inFormat_ = frame->format;
        av_channel_layout_uninit(&inLayout_);
        // This keeps the frame's layout as it came, not the assumed one. Convert compares later
        // frames with it; storing the substitute would make frames without a known layout look
        // changed each time and rebuild the resampler.
        av_channel_layout_copy(&inLayout_, &frame->ch_layout);
    }

    void Emit(const uint8_t* const* in, int count) {
        // An upper bound that includes samples the resampler still holds from earlier calls. Fewer
        // may come out, so the callback gets the count that swr_convert returns. With no input and
        // a count of 0, the call flushes what is held.
        int room = swr_get_out_samples(swr_.get(), count);
        if (room <= 0) return;
        left_.resize(static_cast<size_t>(room));
        right_.resize(static_cast<size_t>(room));
        uint8_t* out[2] = {reinterpret_cast<uint8_t*>(left_.data()), reinterpret_cast<uint8_t*>(right_.data())};
        int got = swr_convert(swr_.get(), out, room, const_cast<const uint8_t**>(in), count);
        if (got < 0) throw EncodeError("resampling failed: " + AvError(got));
        // Empty blocks are never handed on, and EncodeSource relies on that to recognise the first
        // one. The pointers lead into buffers that the next Emit overwrites, so a callback must
        // use or copy the samples at once.
        if (got > 0) (*block_)(left_.data(), right_.data(), static_cast<size_t>(got));
    }

    void Drain() {
        if (swr_) Emit(nullptr, 0);
    }

    void Convert(const AVFrame* frame) {
        if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return;
        if (!swr_ || frame->sample_rate != inRate_ || frame->format != inFormat_ ||
            av_channel_layout_compare(&frame->ch_layout, &inLayout_) != 0) {
            Drain();  // the stream changed its format: finish the old resampler first
            Configure(frame);
        }
        // This must come before Emit: the callback asks for FirstTime while it handles the first
        // block. The timestamp becomes seconds through the stream's time base, so 180000 at
        // 1/90000 is 2 s.
        if (!firstTime_ && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            firstTime_ = double(frame->best_effort_timestamp) * av_q2d(format_->streams[stream_]->time_base);
        }
        Emit(frame->extended_data, frame->nb_samples);
    }

    const EncoderOptions& options_;
    const LogLine& log_;
    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    std::unique_ptr<AVCodecContext, CodecFreer> codec_;
    std::unique_ptr<SwrContext, SwrFreer> swr_;
    int stream_ = -1;
    std::optional<double> firstTime_;
    bool stop_ = false;
    int inRate_ = 0;
    int inFormat_ = -1;
    AVChannelLayout inLayout_{};
    const Block* block_ = nullptr;
    std::vector<float> left_, right_;
};

// The temporary MP3 beside the target; removed unless committed (also on SIGINT, SIGTERM, SIGHUP, SIGPIPE).
class TempOutput {
public:
    explicit TempOutput(const std::string& target) {
        std::string error;
        part_ = qm::tools::PartFile::Create(target, error);
        if (!part_) throw EncodeError(error);
    }
    // PartFile reports a failure as text and success as an empty string; this class turns the text
    // into an EncodeError.
    void Write(const unsigned char* data, size_t n) {
        if (std::string e = part_->Write(data, n); !e.empty()) throw EncodeError(e);
    }
    void Commit() {
        if (std::string e = part_->Commit(); !e.empty()) throw EncodeError(e);
    }

private:
    std::unique_ptr<qm::tools::PartFile> part_;
};

std::unique_ptr<lame_global_flags, LameCloser> MakeLame(const EncoderOptions& o) {
    std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) throw EncodeError("cannot start the MP3 encoder");
    // Equal rates on both sides keep LAME from resampling a second time.
    lame_set_in_samplerate(lame.get(), kOutRate);
    lame_set_out_samplerate(lame.get(), kOutRate);
    lame_set_num_channels(lame.get(), 2);
    lame_set_mode(lame.get(), o.plainStereo ? STEREO : JOINT_STEREO);
    lame_set_bWriteVbrTag(lame.get(), 0);  // a raw stream for the muxer: no Xing/Info frame
    // A negative quality leaves LAME's own default in place.
    if (o.quality >= 0) lame_set_quality(lame.get(), o.quality);
    if (o.rateMode == RateMode::Abr) {
        lame_set_VBR(lame.get(), vbr_abr);
        lame_set_VBR_mean_bitrate_kbps(lame.get(), o.bitrateKbps);
    } else {
        lame_set_VBR(lame.get(), vbr_off);
        lame_set_brate(lame.get(), o.bitrateKbps);
    }
    // LAME works out its internal setup here, so every setting has to be made before this call.
    if (lame_init_params(lame.get()) < 0) throw EncodeError("the MP3 encoder refused its settings");
    return lame;
}

// A factor of 2 gives "+6.02", 1 gives "+0.00" and 0.5 gives "-6.02". Zero has no logarithm and is
// written as "-inf".
std::string Db(double factor) {
    char buf[32];
    if (factor <= 0) return "-inf";
    std::snprintf(buf, sizeof buf, "%+.2f", 20 * std::log10(factor));
    return buf;
}

// Tells the percent of the whole work once per change, from the share of each pass.
class PassProgress {
public:
    explicit PassProgress(const Progress& progress) : progress_(progress) {}

    // The share of the source read in this pass, placed in [from, from + span) of the whole.
    std::function<void(double)> Pass(double from, double span) {
        // Without a listener the function returned is empty, and Run then skips asking for the
        // file position.
        if (!progress_) return {};
        return [this, from, span](double share) {
            // Halfway through a second pass placed at 0.5 with span 0.5 this is 0.5 + 0.5 * 0.5,
            // so 75 percent. The cap at 99 leaves the end unannounced, since the output still has
            // to be finished after the last packet.
            const int percent = std::min(99, static_cast<int>((from + share * span) * 100));
            if (percent != told_) progress_(told_ = percent);
        };
    }

private:
    const Progress& progress_;
    // Shared by both passes, so the second does not repeat the percent the first ended on.
    int told_ = -1;
};

// Level: the down-mix's peak decides the maximise or limit factor; the gain comes on top.
double LevelFactor(const EncoderOptions& o, Decoder& decoder, const LogLine& log, PassProgress& passes,
                   EncodeReport& report) {
    const double gain = DecibelsToFactor(o.gainDb);
    // Plain gain does not depend on the peak, so the source need not be decoded an extra time.
    if (!o.maximise && !o.limitDb) return gain;
    double peak = 0;
    // Packets refused here are refused again, and counted, in the encoding pass.
    decoder.Run(
        [&](const float* l, const float* r, size_t n) {
            for (size_t i = 0; i < n; ++i) peak = std::max({peak, double(std::fabs(l[i])), double(std::fabs(r[i]))});
        },
        passes.Pass(0, 0.5));
    report.peak = peak;
    report.peakMeasured = true;
    const double ceiling = DecibelsToFactor(o.limitDb.value_or(0));
    double factor = gain;
    // Maximising moves the peak to the ceiling and then applies the gain: peak 0.5, ceiling 1 and
    // gain 1 give 2. Limiting alone acts only when the gained peak would pass the ceiling: peak
    // 0.8, gain 2 and ceiling 1 give 1.25 instead of 2. A silent source has peak 0 and keeps the
    // plain gain, which avoids a division by zero.
    if (peak > 0 && o.maximise) {
        factor = ceiling / peak * gain;
    } else if (peak > 0 && peak * gain > ceiling) {
        factor = ceiling / peak;
    }
    log("peak of the down-mix: " + Db(peak) + " dBFS; level change " + Db(factor) + " dB");
    // The measuring pass has used up the source; the encoding pass needs it from the start again.
    decoder.Rewind();
    return factor;
}

constexpr size_t kChunk = 4096;

// Stereo samples in, MP3 frames out to the output file, which appears only when finished.
class Mp3Writer {
public:
    Mp3Writer(const EncoderOptions& o, EncodeReport& report) : lame_(MakeLame(o)), out_(o.output), report_(report) {}

    void Encode(const float* left, const float* right, size_t n) {
        // LAME's worst case is 1.25 times the samples plus 7200 bytes, so a chunk of 4096 needs
        // 12320. A call may also return 0 bytes, because LAME holds samples back until a frame is
        // full.
        mp3_.resize(n + n / 4 + 7200);
        int bytes = lame_encode_buffer_ieee_float(lame_.get(), left, right, static_cast<int>(n), mp3_.data(),
                                                  static_cast<int>(mp3_.size()));
        if (bytes < 0) throw EncodeError("MP3 encoding failed (LAME error " + std::to_string(bytes) + ")");
        out_.Write(mp3_.data(), static_cast<size_t>(bytes));
        // Counts what LAME was given, silence included and cut samples left out. EncodeAudio uses
        // it to notice that a cut left nothing.
        report_.samples += n;
    }

    // `samples` of silence; the percent of them written goes to `progress`, once per change.
    void Silence(int64_t samples, const Progress& progress = {}) {
        std::vector<float> silence(kChunk, 0.0f);
        int told = -1;
        // For 10000 samples the chunks are 4096, 4096 and 1808, and the percents told are 40, 81
        // and 99. A count of zero or less writes nothing, which also keeps the division below away
        // from zero.
        for (int64_t left = samples; left > 0; left -= static_cast<int64_t>(kChunk)) {
            Encode(silence.data(), silence.data(), static_cast<size_t>(std::min<int64_t>(left, kChunk)));
            const int64_t done = samples - std::max<int64_t>(0, left - static_cast<int64_t>(kChunk));
            const int percent = static_cast<int>(std::min<int64_t>(99, done * 100 / samples));
            if (progress && percent != told) progress(told = percent);
        }
    }

    // Call this once, after the last samples. The flush brings out the frames LAME still holds, so
    // the frame count is read after it, and the commit comes last so that an earlier failure
    // leaves no finished output.
    void Finish() {
        mp3_.resize(7200);
        int bytes = lame_encode_flush(lame_.get(), mp3_.data(), static_cast<int>(mp3_.size()));
        if (bytes < 0) throw EncodeError("MP3 encoding failed (LAME error " + std::to_string(bytes) + ")");
        out_.Write(mp3_.data(), static_cast<size_t>(bytes));
        report_.mp3Frames = lame_get_frameNum(lame_.get());
        out_.Commit();
    }

private:
    // Members are built in this order, so settings that LAME refuses throw before a temporary file
    // is created.
    std::unique_ptr<lame_global_flags, LameCloser> lame_;
    TempOutput out_;
    std::vector<unsigned char> mp3_;
    EncodeReport& report_;
};

// A sample at the new level, held at full scale; a NaN becomes silence.
float Leveled(float sample, double factor, uint64_t& clipped) {
    float a = static_cast<float>(sample * factor);
    // A sample of 0.8 at factor 1.5 would be 1.2; it becomes 1 and counts as clipped, left and
    // right separately. A NaN fails this comparison and is caught by the next line without being
    // counted.
    if (std::fabs(a) > 1.0f) a = std::copysign(1.0f, a), ++clipped;
    if (std::isnan(a)) a = 0;
    return a;
}

// The samples to put in front of the source's sound (positive) or cut from its start (negative) so that
// it keeps its place beside the picture, which starts at the instant `start` (none: a file without a
// picture, whose sound starts the output), and the user's `delay` on top.
// An MP3 decoder gives the sound LAME encodes 1105 samples late (LAME's 576 and the 529 every decoder
// adds); without a gapless tag, which a raw stream for the muxer has not, that much of the sound's start
// is cut where the sound has a picture to keep to.
constexpr int64_t kMp3Delay = 1105;

int64_t SamplesToShift(const Decoder& decoder, std::optional<double> start, int64_t delay) {
    const std::optional<double> first = decoder.FirstTime();
    // Without a picture, or without a timestamp on the sound, there is nothing to line up, and the
    // user's delay alone applies.
    if (!start || !first) return delay;
    // Sound starting 0.1 s after the picture gives 4410 - 1105 = 3305 samples of silence. Sound
    // starting with the picture gives -1105, a cut that makes up for the MP3 delay.
    return delay + std::llround((*first - *start) * kOutRate) - kMp3Delay;
}

// The source at the level `factor`, placed beside the picture (SamplesToShift). Returns the samples decoded.
uint64_t EncodeSource(Decoder& decoder, Mp3Writer& writer, double factor, std::optional<double> start, int64_t delay,
                      const std::function<void(double)>& read, EncodeReport& report, int64_t& shifted) {
    std::vector<float> l, r;
    uint64_t decoded = 0;
    int64_t toCut = 0;
    report.decodeErrors = decoder.Run(
        [&](const float* left, const float* right, size_t n) {
            // Placing waits for the first block, when the decoder knows its first time. If nothing
            // is decoded, `shifted` keeps the caller's value.
            if (decoded == 0) {
                shifted = SamplesToShift(decoder, start, delay);
                if (shifted > 0) writer.Silence(shifted);
                toCut = shifted < 0 ? -shifted : 0;
            }
            // Counted before the cut, so the caller can tell a source that could not be decoded
            // from one that was cut away completely.
            decoded += n;
            // A cut can span blocks: 5000 samples take two whole blocks of 2048 and the first 904
            // of the third.
            if (toCut > 0) {
                size_t cut = static_cast<size_t>(std::min<int64_t>(toCut, static_cast<int64_t>(n)));
                toCut -= static_cast<int64_t>(cut);
                left += cut;
                right += cut;
                n -= cut;
            }
            // The decoder's samples are const, so they are levelled into l and r. Working in
            // chunks keeps these buffers and LAME's output buffer small, whatever the block size.
            for (size_t at = 0; at < n; at += kChunk) {
                size_t m = std::min(kChunk, n - at);
                l.resize(m);
                r.resize(m);
                for (size_t i = 0; i < m; ++i) {
                    l[i] = Leveled(left[at + i], factor, report.clipped);
                    r[i] = Leveled(right[at + i], factor, report.clipped);
                }
                writer.Encode(l.data(), r.data(), m);
            }
        },
        read);
    return decoded;
}

// The instant of the source the output's picture starts at; none for a file without a picture.
std::optional<double> PictureStart(const std::string& input, std::optional<double> fragment = std::nullopt) {
    const auto picture = times::ReadPictureTimes(input);
    // No times for a picture means no instant to line the sound up with, and the callers then
    // leave it unshifted.
    if (!picture) return std::nullopt;
    return times::OutputStart(*picture, fragment);
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", s);
    return text;
}

}  // namespace

EncodeReport EncodeAudio(const EncoderOptions& o, const LogLine& log, const Progress& progress) {
    av_log_set_level(AV_LOG_ERROR);
    // A picture without sound is given silence of its own length. A file that cannot be opened
    // returns nothing here too, and decoder.Open() then reports the reason.
    if (const auto length = PictureLengthWithoutSound(o.input)) {
        char note[160];
        std::snprintf(note, sizeof note, "the source has no audio track: %.3f s of silence, the length of its picture",
                      *length);
        log(note);
        return EncodeSilence(o, *length, progress);
    }
    EncodeReport report;
    PassProgress passes(progress);
    Decoder decoder(o, log);
    report.sourceDescription = decoder.Open();
    log("source " + report.sourceDescription);
    // The same condition by which LevelFactor decides to measure. The two must agree, or the
    // encoding pass would report the wrong half of the progress.
    const bool measure = o.maximise || o.limitDb.has_value();
    report.factor = LevelFactor(o, decoder, log, passes, report);

    // Created only after the measuring pass, so a source that fails there has not yet caused a
    // temporary file.
    Mp3Writer writer(o, report);
    // A positive delay is silence in front, a negative one is cut from the start; both come on top of the
    // sound's own place beside the picture.
    const int64_t delay = int64_t{o.delayMs} * kOutRate / 1000;
    const std::optional<double> start = PictureStart(o.input);
    int64_t shifted = 0;
    const uint64_t decoded = EncodeSource(decoder, writer, report.factor, start, delay,
                                          measure ? passes.Pass(0.5, 0.5) : passes.Pass(0, 1), report, shifted);
    if (decoded == 0) throw EncodeError("no audio could be decoded from '" + o.input + "'");
    // `shifted` is the delay plus the gap less kMp3Delay. Adding that constant back leaves exactly
    // the delay when sound and picture start within the same sample, and then there is nothing to
    // tell.
    if (start && decoder.FirstTime() && shifted + kMp3Delay != delay) {
        const double gap = *decoder.FirstTime() - *start;
        log("the sound starts " + Seconds(std::fabs(gap)) + (gap > 0 ? " after" : " before") +
            " the picture: " + (gap > 0 ? "silence in front" : "its start cut") + " to keep them together");
    }
    if (report.samples == 0)
        throw EncodeError("nothing is left to encode after cutting " + std::to_string(-o.delayMs) + " ms");

    writer.Finish();
    return report;
}

SoundPlace DecodePlaced(const EncoderOptions& o, std::optional<double> fragmentStart, std::optional<double> length,
                        const PcmOut& out, const LogLine& log) {
    av_log_set_level(AV_LOG_ERROR);
    Decoder decoder(o, log);
    SoundPlace place;
    place.track = decoder.Open();
    const std::optional<double> start = PictureStart(o.input, fragmentStart);
    if (start) place.start = *start;
    // A fragment starting later than 0 is reached by seeking, which avoids decoding all that comes
    // before it. The decoder then starts early, and the surplus is cut through the shift like any
    // other early sound.
    if (start && fragmentStart && *fragmentStart > 0) decoder.SeekBefore(*start);
    // A value of -1 stands for no limit; 1.5 s is 66150 samples.
    const int64_t wanted = length ? std::llround(*length * kOutRate) : -1;
    int64_t written = 0, toCut = 0;
    bool placed = false;
    std::vector<int16_t> pcm;
    // Null channels write silence. The count is trimmed to what is still wanted, so the last block
    // ends exactly on the requested length.
    auto write = [&](const float* left, const float* right, size_t n) {
        if (wanted >= 0) n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), wanted - written));
        pcm.resize(2 * n);
        for (size_t i = 0; i < n; ++i) {
            // Samples are interleaved, left before right. Full scale maps to 32767 on both sides,
            // so -1 becomes -32767.
            pcm[2 * i] = static_cast<int16_t>(std::lrint(std::clamp(left ? left[i] : 0.0f, -1.0f, 1.0f) * 32767));
            pcm[2 * i + 1] = static_cast<int16_t>(std::lrint(std::clamp(right ? right[i] : 0.0f, -1.0f, 1.0f) * 32767));
        }
        written += static_cast<int64_t>(n);
        // The receiver can end the work early by returning false; reaching the wanted length ends
        // it as well.
        if (!out(pcm.data(), n) || (wanted >= 0 && written >= wanted)) decoder.Stop();
    };
    decoder.Run([&](const float* left, const float* right, size_t n) {
        if (!placed) {
            placed = true;
            const int64_t shift = SamplesToShift(decoder, start, 0);
            place.gap = double(shift + kMp3Delay) / kOutRate;
            toCut = shift < 0 ? -shift : 0;
            // A sound that starts late gets its silence in chunks, never more than the wanted
            // length in all.
            for (int64_t leftOut = shift; leftOut > 0 && (wanted < 0 || written < wanted);) {
                const size_t m = static_cast<size_t>(std::min<int64_t>(leftOut, kChunk));
                write(nullptr, nullptr, m);
                leftOut -= static_cast<int64_t>(m);
            }
        }
        const size_t cut = static_cast<size_t>(std::min<int64_t>(toCut, static_cast<int64_t>(n)));
        toCut -= static_cast<int64_t>(cut);
        // Stop ends only the reading of packets. Frames the decoder already holds still arrive
        // here, and this test keeps them from being written past the wanted length.
        if (n > cut && (wanted < 0 || written < wanted)) write(left + cut, right + cut, n - cut);
    });
    // What was really written, which is less than the length asked for when the source ends
    // sooner.
    place.seconds = double(written) / kOutRate;
    return place;
}

std::optional<double> PictureLengthWithoutSound(const std::string& input) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, input.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return std::nullopt;
    // A sound track of whatever kind makes this function answer nothing, even one no decoder
    // exists for; EncodeAudio then reports that case through Open.
    if (av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0) return std::nullopt;
    const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return std::nullopt;
    const AVStream* stream = format->streams[video];
    double seconds = 0;
    // The stream's own length is preferred, in its time base; the container's, in microseconds, is
    // the fallback. An unknown length is a negative marker in FFmpeg, so the tests for more than 0
    // reject it.
    if (stream->duration > 0) seconds = double(stream->duration) * av_q2d(stream->time_base);
    else if (format->duration > 0) seconds = double(format->duration) / AV_TIME_BASE;
    if (!(seconds > 0)) return std::nullopt;
    return seconds;
}

EncodeReport EncodeSilence(const EncoderOptions& o, double seconds, const Progress& progress) {
    EncodeReport report;
    report.sourceDescription = "silence";
    Mp3Writer writer(o, report);
    // A negative length counts as zero, and 2.5 s gives 110250 samples. No level or delay is
    // applied to silence.
    writer.Silence(std::llround(std::max(0.0, seconds) * kOutRate), progress);
    writer.Finish();
    return report;
}

}  // namespace qm::audio
