#include "tools/borders/picture_borders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/job/border_report.h"

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/pixdesc.h>
}

namespace qm {

namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// ---- A DVD title as one stream of bytes: the sectors of its cells, in playing order ----

class DvdTitleBytes {
public:
    ~DvdTitleBytes() {
        if (file_) DVDCloseFile(file_);
        if (dvd_) DVDClose(dvd_);
    }

    std::string Open(const std::string& device, int title) {
        dvd_ = DVDOpen(device.c_str());
        if (!dvd_) return "no disc, disc image or DVD folder could be opened there";
        std::unique_ptr<ifo_handle_t, void (*)(ifo_handle_t*)> vmg(ifoOpen(dvd_, 0), ifoClose);
        if (!vmg || !vmg->tt_srpt) return "its title table (VIDEO_TS.IFO) cannot be read";
        if (title < 1 || title > vmg->tt_srpt->nr_of_srpts) return "the DVD has no title " + std::to_string(title);
        const title_info_t& t = vmg->tt_srpt->title[title - 1];
        std::unique_ptr<ifo_handle_t, void (*)(ifo_handle_t*)> vts(ifoOpen(dvd_, t.title_set_nr), ifoClose);
        if (!vts || !vts->vts_ptt_srpt || !vts->vts_pgcit || t.vts_ttn < 1 ||
            t.vts_ttn > vts->vts_ptt_srpt->nr_of_srpts)
            return "title " + std::to_string(title) + " cannot be read";
        const int pgcn = vts->vts_ptt_srpt->title[t.vts_ttn - 1].ptt[0].pgcn;
        if (pgcn < 1 || pgcn > vts->vts_pgcit->nr_of_pgci_srp)
            return "title " + std::to_string(title) + " cannot be read";
        const pgc_t* pgc = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc;
        if (!pgc || !pgc->cell_playback || pgc->nr_of_cells == 0)
            return "title " + std::to_string(title) + " has no cells";
        for (int i = 0; i < pgc->nr_of_cells; ++i) {
            const cell_playback_t& c = pgc->cell_playback[i];
            if (c.last_sector < c.first_sector) continue;
            cells_.push_back({c.first_sector, c.last_sector - c.first_sector + 1, size_});
            size_ += int64_t(c.last_sector - c.first_sector + 1) * DVD_VIDEO_LB_LEN;
        }
        file_ = DVDOpenFile(dvd_, t.title_set_nr, DVD_READ_TITLE_VOBS);
        if (!file_) return "the video of title " + std::to_string(title) + " cannot be opened";
        return {};
    }

    static int Read(void* opaque, uint8_t* buf, int size) {
        auto& self = *static_cast<DvdTitleBytes*>(opaque);
        if (self.pos_ >= self.size_) return AVERROR_EOF;
        // The cell holding the position; its sectors are read whole, so the part before the position
        // within the first sector is skipped.
        const Cell* cell = nullptr;
        for (const Cell& c : self.cells_) {
            if (self.pos_ < c.start + int64_t(c.sectors) * DVD_VIDEO_LB_LEN) {
                cell = &c;
                break;
            }
        }
        if (!cell) return AVERROR_EOF;
        const int64_t into = self.pos_ - cell->start;
        const uint32_t sector = uint32_t(into / DVD_VIDEO_LB_LEN);
        const int skip = int(into % DVD_VIDEO_LB_LEN);
        const uint32_t count = std::min<uint32_t>({cell->sectors - sector, kBufferSectors,
                                                   uint32_t((skip + size + DVD_VIDEO_LB_LEN - 1) / DVD_VIDEO_LB_LEN)});
        const ssize_t got = DVDReadBlocks(self.file_, int(cell->first + sector), count, self.buffer_.data());
        if (got <= 0) return AVERROR(EIO);
        const int available = int(got) * DVD_VIDEO_LB_LEN - skip;
        const int n = std::min(available, size);
        std::memcpy(buf, self.buffer_.data() + skip, size_t(n));
        self.pos_ += n;
        return n;
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto& self = *static_cast<DvdTitleBytes*>(opaque);
        if (whence & AVSEEK_SIZE) return self.size_;
        whence &= ~AVSEEK_FORCE;
        int64_t to = offset;
        if (whence == SEEK_CUR) to += self.pos_;
        else if (whence == SEEK_END) to += self.size_;
        else if (whence != SEEK_SET) return -1;
        if (to < 0) return -1;
        self.pos_ = to;
        return to;
    }

private:
    struct Cell {
        uint32_t first;  // first sector in the title set's VOBs
        uint32_t sectors;
        int64_t start;  // its first byte in the title's stream
    };
    static constexpr uint32_t kBufferSectors = 32;
    dvd_reader_t* dvd_ = nullptr;
    dvd_file_t* file_ = nullptr;
    std::vector<Cell> cells_;
    int64_t size_ = 0;
    int64_t pos_ = 0;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(size_t(kBufferSectors) * DVD_VIDEO_LB_LEN);
};

// ---- Decoding ----

struct Decoder {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;  // a DVD title's own reader, else null
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    std::unique_ptr<DvdTitleBytes> dvd;

    ~Decoder() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

std::string OpenDecoder(const PictureSource& source, Decoder& d, const BorderScanEvents& events) {
    int rc = 0;
    auto stage = [&](const char* name) {
        if (events.stage) events.stage(name);
    };
    if (source.path.empty()) {
        stage(kBorderStageDisc);
        d.dvd = std::make_unique<DvdTitleBytes>();
        if (std::string error = d.dvd->Open(source.dvdDevice, source.dvdTitle); !error.empty()) return error;
        stage(kBorderStageVideo);
        constexpr int kIoBuffer = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
        d.io =
            avio_alloc_context(buffer, kIoBuffer, 0, d.dvd.get(), &DvdTitleBytes::Read, nullptr, &DvdTitleBytes::Seek);
        d.format = avformat_alloc_context();
        d.format->pb = d.io;
        d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
        rc = avformat_open_input(&d.format, nullptr, av_find_input_format("mpeg"), nullptr);
    } else {
        stage(kBorderStageVideo);
        rc = avformat_open_input(&d.format, source.path.c_str(), nullptr, nullptr);
    }
    if (rc < 0) return "it cannot be opened: " + AvError(rc);
    if ((rc = avformat_find_stream_info(d.format, nullptr)) < 0) return "its streams cannot be read: " + AvError(rc);
    const AVCodec* codec = nullptr;
    d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (d.stream < 0 || !codec) return "it has no video that can be decoded";
    // Only the video's packets are wanted.
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        if (int(i) != d.stream) d.format->streams[i]->discard = AVDISCARD_ALL;
    d.codec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(d.codec, d.format->streams[d.stream]->codecpar);
    // Slices only: frame threads would decode several frames ahead of each one asked for.
    d.codec->thread_count = 0;
    d.codec->thread_type = FF_THREAD_SLICE;
    if ((rc = avcodec_open2(d.codec, codec, nullptr)) < 0) return "its video cannot be decoded: " + AvError(rc);
    return {};
}

// One sample of component `c` at (x, y), scaled to 8 bits.
int Sample(const AVFrame& f, const AVPixFmtDescriptor& desc, int c, int x, int y) {
    const AVComponentDescriptor& comp = desc.comp[c];
    const int cx = c == 0 || (desc.flags & AV_PIX_FMT_FLAG_RGB) ? x : x >> desc.log2_chroma_w;
    const int cy = c == 0 || (desc.flags & AV_PIX_FMT_FLAG_RGB) ? y : y >> desc.log2_chroma_h;
    const uint8_t* p =
        f.data[comp.plane] + ptrdiff_t(cy) * f.linesize[comp.plane] + ptrdiff_t(cx) * comp.step + comp.offset;
    unsigned v = comp.depth + comp.shift > 8 ? (desc.flags & AV_PIX_FMT_FLAG_BE ? AV_RB16(p) : AV_RL16(p)) : *p;
    v = (v >> comp.shift) & ((1u << comp.depth) - 1);
    return comp.depth > 8 ? int(v >> (comp.depth - 8)) : int(v << (8 - comp.depth));
}

// The frame's brightness as full-range 8-bit samples; false for a pixel format read here not.
bool ToLuma(const AVFrame& f, qm::LumaFrame& out) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(f.format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL)))
        return false;
    const bool rgb = desc->flags & AV_PIX_FMT_FLAG_RGB;
    if (rgb && desc->nb_components < 3) return false;
    out.width = f.width;
    out.height = f.height;
    out.pixels.resize(size_t(f.width) * size_t(f.height));
    const AVComponentDescriptor& y0 = desc->comp[0];
    // Limited-range luma has its black at 16 and its white at 235.
    const bool limited = !rgb && f.color_range != AVCOL_RANGE_JPEG && desc->nb_components >= 3 &&
                         std::strncmp(desc->name, "yuvj", 4) != 0;
    uint8_t expand[256];
    for (int i = 0; i < 256; ++i) expand[i] = uint8_t(limited ? std::clamp((i - 16) * 255 / 219, 0, 255) : i);
    for (int y = 0; y < f.height; ++y) {
        uint8_t* row = &out.pixels[size_t(y) * size_t(f.width)];
        if (!rgb && y0.depth == 8 && y0.step == 1 && y0.shift == 0) {
            const uint8_t* src = f.data[y0.plane] + ptrdiff_t(y) * f.linesize[y0.plane] + y0.offset;
            for (int x = 0; x < f.width; ++x) row[x] = expand[src[x]];
            continue;
        }
        for (int x = 0; x < f.width; ++x) {
            if (rgb) {
                const int r = Sample(f, *desc, 0, x, y), g = Sample(f, *desc, 1, x, y), b = Sample(f, *desc, 2, x, y);
                row[x] = uint8_t((2 * r + 5 * g + b) / 8);
            } else {
                row[x] = expand[Sample(f, *desc, 0, x, y)];
            }
        }
    }
    return true;
}

std::string PixelFormatName(int format) {
    const char* name = av_get_pix_fmt_name(AVPixelFormat(format));
    return name ? name : "#" + std::to_string(format);
}

// Moves to a fraction of the source: by time where the length is known, else (a DVD title, a
// stream without a length) by bytes.
bool SeekTo(Decoder& d, double fraction) {
    AVFormatContext* fmt = d.format;
    if (!d.dvd && fmt->duration > 0 && fmt->duration != AV_NOPTS_VALUE) {
        const int64_t start = fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time;
        const int64_t ts = start + int64_t(fraction * double(fmt->duration));
        // The key frame at or before the point: what follows it decodes without earlier frames.
        if (avformat_seek_file(fmt, -1, INT64_MIN, ts, ts, 0) >= 0 ||
            av_seek_frame(fmt, -1, ts, AVSEEK_FLAG_BACKWARD) >= 0)
            return true;
    }
    const int64_t size = avio_size(fmt->pb);
    if (size <= 0) return false;
    return av_seek_frame(fmt, -1, int64_t(fraction * double(size)), AVSEEK_FLAG_BYTE) >= 0;
}

// The presentation time of a fraction of a file's length in its video stream's time base; AV_NOPTS_VALUE
// where the length is not known (a DVD title, a stream without one).
int64_t PointPts(const Decoder& d, double fraction) {
    const AVFormatContext* fmt = d.format;
    if (d.dvd || fmt->duration <= 0 || fmt->duration == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    const int64_t start = fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time;
    return av_rescale_q(start + int64_t(fraction * double(fmt->duration)), AV_TIME_BASE_Q,
                        fmt->streams[d.stream]->time_base);
}

// Back to the file's first byte: a time seek in a file without an index may land past the first key frame.
bool SeekToStart(Decoder& d) { return av_seek_frame(d.format, -1, 0, AVSEEK_FLAG_BYTE) >= 0; }

// Decodes up to `wanted` frames from the first key frame after the read position. Frames shown before
// that key frame (open groups of pictures) and damaged frames lack their references and are left out.
// Frames before `fromPts` (the stream's time base; AV_NOPTS_VALUE: none) are decoded for their
// successors' sake only.
std::vector<qm::LumaFrame> ReadFrames(Decoder& d, int wanted, const std::atomic<bool>& cancel, std::string& error,
                                      int64_t fromPts = AV_NOPTS_VALUE) {
    std::vector<qm::LumaFrame> frames;
    avcodec_flush_buffers(d.codec);
    bool keySeen = false;
    int64_t keyPts = AV_NOPTS_VALUE;
    // Enough packets to pass a long group of pictures, not so many that a broken file reads on for ever.
    constexpr int kMaxPackets = 4000;
    bool draining = false;
    for (int packets = 0; int(frames.size()) < wanted && packets < kMaxPackets && !cancel; ++packets) {
        if (!draining) {
            const int rc = av_read_frame(d.format, d.packet);
            if (rc < 0) {
                draining = true;
                avcodec_send_packet(d.codec, nullptr);
            } else {
                const bool ours = d.packet->stream_index == d.stream;
                if (ours && !keySeen && (d.packet->flags & AV_PKT_FLAG_KEY)) {
                    keySeen = true;
                    keyPts = d.packet->pts;
                }
                if (ours && keySeen) avcodec_send_packet(d.codec, d.packet);
                av_packet_unref(d.packet);
            }
        }
        int rc = 0;  // no frame asked for when enough are in
        while (int(frames.size()) < wanted && (rc = avcodec_receive_frame(d.codec, d.frame)) >= 0) {
            const int64_t pts = d.frame->best_effort_timestamp;
            const bool early = (keyPts != AV_NOPTS_VALUE && pts != AV_NOPTS_VALUE && pts < keyPts) ||
                               (fromPts != AV_NOPTS_VALUE && pts != AV_NOPTS_VALUE && pts < fromPts);
            if (!early && !(d.frame->flags & AV_FRAME_FLAG_CORRUPT) && d.frame->decode_error_flags == 0) {
                qm::LumaFrame luma;
                if (!ToLuma(*d.frame, luma)) {
                    error =
                        std::string("pictures of the format ") + PixelFormatName(d.frame->format) + " cannot be read";
                    av_frame_unref(d.frame);
                    return {};
                }
                frames.push_back(std::move(luma));
            }
            av_frame_unref(d.frame);
        }
        if (draining && rc == AVERROR_EOF) break;
    }
    return frames;
}

}  // namespace

BorderScan ScanPictureBorders(const PictureSource& source, const std::atomic<bool>& cancel,
                              const BorderScanEvents& events) {
    BorderScan scan;
    Decoder d;
    if (scan.error = OpenDecoder(source, d, events); !scan.error.empty()) return scan;

    const std::vector<double> points = SamplePoints(kSamplePointCount);
    for (size_t i = 0; i < points.size(); ++i) {
        if (cancel) break;
        std::optional<EdgeBars> bars;
        if (SeekTo(d, points[i])) {
            std::vector<LumaFrame> frames = ReadFrames(d, kFramesPerPoint, cancel, scan.error);
            if (!scan.error.empty()) return scan;
            // A file without an index (MPEG-TS) lands after the key frame the point needs, and one whose
            // only key frame is its first (a short phone or TV clip) has none after it: decode the point
            // from the start.
            const int64_t pointPts = PointPts(d, points[i]);
            if (frames.empty() && !cancel && pointPts != AV_NOPTS_VALUE && SeekToStart(d)) {
                frames = ReadFrames(d, kFramesPerPoint, cancel, scan.error, pointPts);
                if (!scan.error.empty()) return scan;
            }
            // A change of frame size inside the source: only frames of the first size count.
            std::erase_if(frames, [&](const LumaFrame& f) {
                return scan.width && (f.width != scan.width || f.height != scan.height);
            });
            if (!frames.empty()) {
                if (!scan.width) {
                    scan.width = frames.front().width;
                    scan.height = frames.front().height;
                    if (events.size) events.size(scan.width, scan.height);
                }
                bars = FindEdgeBars(frames);
                scan.points.push_back(*bars);
                ++scan.pointsRead;
            }
        }
        if (events.point) events.point(int(i) + 1, int(points.size()), bars);
    }
    if (cancel) {
        scan.cancelled = true;
        return scan;
    }
    if (scan.pointsRead == 0) {
        scan.error = "no picture could be decoded from it";
        return scan;
    }
    scan.cut = CombineEdgeBars(scan.width, scan.height, scan.points);
    return scan;
}

}  // namespace qm
