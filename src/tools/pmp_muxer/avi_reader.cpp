/*
 * Finds the video frames of an AVI file: where each one lies, how long it is and whether it is a
 * key frame. ReadAviVideo drives it: ReadLayout walks the RIFF chunks and notes the stream
 * headers, movi lists and idx1, then the first video stream is chosen. Its frames come from the
 * OpenDML index, else from idx1, else from a scan of the movi lists; an index that fails its
 * checks gives way to the next source. Key flags come from the index or from the frames' own
 * bytes. Broken structure throws MuxError, while a bad index only leaves a reason for a warning.
 */
#include "avi_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qm::pmp {
namespace {

// The first character goes in the lowest byte, so the result equals Le32 of the same four bytes in
// a file: "RIFF" gives 0x46464952. The casts through uint8_t keep a negative char from spreading
// its sign bits.
constexpr uint32_t Fcc(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

constexpr uint32_t kRiff = Fcc("RIFF"), kList = Fcc("LIST"), kAvi = Fcc("AVI "), kAvix = Fcc("AVIX"),
                   kHdrl = Fcc("hdrl"), kMovi = Fcc("movi"), kIdx1 = Fcc("idx1"), kAvih = Fcc("avih"),
                   kStrl = Fcc("strl"), kStrh = Fcc("strh"), kStrf = Fcc("strf"), kIndx = Fcc("indx"),
                   kVids = Fcc("vids"), kRec = Fcc("rec ");

// The bit of an idx1 entry's flags that marks a key frame.
constexpr uint32_t kAviifKeyframe = 0x10;
constexpr size_t kMaxHeaderList = 16u << 20;  // hdrl of real files is a few kilobytes
constexpr size_t kKeyProbeFirst = 4u << 10;   // how much of a frame the key frame tests look at first
// Bounds the recursion of ScanList, whatever nesting a file holds.
constexpr int kMaxListDepth = 4;

std::string At(uint64_t offset) { return " at byte " + std::to_string(offset); }

// RIFF chunks start on even positions, and the pad byte is not in the chunk's size: 5 gives 6, 6
// stays 6. In 64 bits the largest 32-bit size does not wrap.
uint64_t Padded(uint64_t size) { return size + (size & 1); }

// One strl list. The first five fields come from its strh chunk; the dimensions and compression
// come from strf and mean something only with hasFormat set. Width and height are signed because a
// bitmap header may give a negative height.
struct StreamHeader {
    uint32_t type = 0, handler = 0, scale = 0, rate = 0, length = 0;
    bool hasFormat = false;
    int32_t width = 0, height = 0;
    uint32_t compression = 0;
    std::vector<uint8_t> superIndex;  // the 'indx' chunk body, if any
};

// Holds positions, not frame data. The header list and idx1 are taken from the first RIFF chunk
// only, the movi lists from all of them.
struct FileLayout {
    uint64_t fileSize = 0;
    bool haveHeader = false;
    uint32_t avihWidth = 0, avihHeight = 0;
    std::vector<StreamHeader> streams;
    struct Range {
        uint64_t begin, end;  // the list's data (after the 'movi' type) and its end as the file claims it
    };
    // In file order; a scan yields the frames in this order.
    std::vector<Range> movi;
    uint64_t moviTypePos = 0;  // position of the first 'movi' type word, the usual base of idx1 offsets
    std::optional<Range> idx1;
    int riffCount = 0;
};

// Parses the hdrl list body (held in memory, bounded) into stream headers.
void ParseHeaderList(const uint8_t* p, size_t n, FileLayout& layout) {
    // Both loops require a full 8-byte chunk header before reading it, so the subtraction in each
    // size check cannot wrap. Padding may carry the position one past the end, which just ends the
    // loop.
    size_t pos = 0;
    while (pos + 8 <= n) {
        uint32_t id = Le32(p + pos);
        uint32_t size = Le32(p + pos + 4);
        size_t body = pos + 8;
        if (size > n - body) break;  // a header chunk running past its list: keep what was read before it
        // 40 bytes reach to the end of the height field at offset 36.
        if (id == kAvih && size >= 40) {
            layout.avihWidth = Le32(p + body + 32);
            layout.avihHeight = Le32(p + body + 36);
        } else if (id == kList && size >= 4 && Le32(p + body) == kStrl) {
            StreamHeader stream;
            size_t q = body + 4, end = body + size;
            while (q + 8 <= end) {
                uint32_t cid = Le32(p + q), csize = Le32(p + q + 4);
                size_t cbody = q + 8;
                // Only this stream's list is cut short; what was read of the stream is still added
                // below, which keeps the numbers of later streams right.
                if (csize > end - cbody) break;
                if (cid == kStrh && csize >= 36) {
                    stream.type = Le32(p + cbody);
                    stream.handler = Le32(p + cbody + 4);
                    stream.scale = Le32(p + cbody + 20);
                    stream.rate = Le32(p + cbody + 24);
                    stream.length = Le32(p + cbody + 32);
                } else if (cid == kStrf && csize >= 20) {
                    stream.hasFormat = true;
                    stream.width = static_cast<int32_t>(Le32(p + cbody + 4));
                    stream.height = static_cast<int32_t>(Le32(p + cbody + 8));
                    stream.compression = Le32(p + cbody + 16);
                } else if (cid == kIndx) {
                    // Kept raw; FramesFromOpenDml checks and decodes it if this stream is the one
                    // chosen.
                    stream.superIndex.assign(p + cbody, p + cbody + csize);
                }
                q = cbody + Padded(csize);
            }
            // Chunk names have two decimal digits for the stream, so numbers from 100 up could not
            // be told apart.
            if (layout.streams.size() < 100) layout.streams.push_back(std::move(stream));
        }
        pos = body + Padded(size);
    }
}

// Walks the RIFF chunks: the first 'AVI ' one and its 'AVIX' continuations.
FileLayout ReadLayout(WindowReader& in) {
    FileLayout layout;
    layout.fileSize = in.Size();
    const std::string& name = in.Source().Name();
    // Holds the id, size and form type of the current RIFF chunk; the read at the bottom of the
    // loop refills it for the next one.
    uint8_t head[12];
    if (in.ReadSome(0, head, 12) != 12 || Le32(head) != kRiff || Le32(head + 8) != kAvi) {
        throw MuxError("'" + name + "' is not an AVI file (no RIFF AVI header)");
    }
    uint64_t riffPos = 0;
    while (true) {
        uint32_t riffSize = Le32(head + 4);
        // The size leaves out the 8 bytes of id and size: a RIFF at 0 that claims 1000 bytes ends
        // at 1008.
        uint64_t riffEnd = riffPos + 8 + uint64_t{riffSize};
        bool first = layout.riffCount == 0;
        ++layout.riffCount;
        uint64_t pos = riffPos + 12;
        while (pos + 8 <= riffEnd) {
            uint8_t ch[12];
            size_t got = in.ReadSome(pos, ch, 12);
            // Fewer than 12 bytes are acceptable, as the file's last chunk may have an empty body;
            // fewer than 8 means the RIFF size promises more than the file has.
            if (got < 8) {
                throw MuxError("'" + name + "' is truncated: it ends" + At(layout.fileSize) +
                               " inside a RIFF chunk that claims " + std::to_string(riffEnd) + " bytes");
            }
            uint32_t id = Le32(ch), size = Le32(ch + 4);
            uint64_t end = pos + 8 + uint64_t{size};
            // The type word is part of the list's size, so a list under 4 bytes has none, and the
            // bytes read there would belong to the next chunk.
            bool isList = id == kList && got >= 12 && size >= 4;
            uint32_t type = isList ? Le32(ch + 8) : 0;
            // Tested before the RIFF bound, so that a cut file is reported as truncated and not as
            // damaged.
            if (end > layout.fileSize) {
                throw MuxError("'" + name + "' is truncated: the " + FourccText(isList ? type : id) + " chunk" +
                               At(pos) + " claims " + std::to_string(size) + " bytes, but the file ends" +
                               At(layout.fileSize));
            }
            if (end > riffEnd) {
                throw MuxError("'" + name + "' is damaged: the " + FourccText(isList ? type : id) + " chunk" + At(pos) +
                               " runs past the end of its RIFF chunk");
            }
            if (isList && type == kHdrl && first && !layout.haveHeader) {
                // isList already ensures a size of at least 4, so the subtraction cannot wrap. The
                // limit comes before the allocation, which the file's own number would otherwise
                // size.
                if (size - 4 > kMaxHeaderList)
                    throw MuxError("'" + name + "' has an implausibly large header list" + At(pos));
                std::vector<uint8_t> hdrl(size - 4);
                in.Read(pos + 12, hdrl.data(), hdrl.size(), "the header list");
                ParseHeaderList(hdrl.data(), hdrl.size(), layout);
                layout.haveHeader = true;
            } else if (isList && type == kMovi) {
                // Points at the type word itself, 4 bytes before the list's data, because idx1
                // offsets count from there.
                if (layout.movi.empty()) layout.moviTypePos = pos + 8;
                layout.movi.push_back({pos + 12, end});
            } else if (id == kIdx1 && first && !layout.idx1) {
                layout.idx1 = FileLayout::Range{pos + 8, end};
            }
            pos = end + (size & 1);
        }
        uint64_t next = riffEnd + (riffEnd & 1);
        // Too few bytes for another RIFF header, or anything but an AVIX chunk, ends the walk
        // without an error, so trailing data after the last RIFF is ignored.
        if (next + 12 > layout.fileSize) break;
        if (in.ReadSome(next, head, 12) != 12 || Le32(head) != kRiff || Le32(head + 8) != kAvix) break;
        riffPos = next;
    }
    if (!layout.haveHeader) throw MuxError("'" + name + "' has no AVI header list (hdrl)");
    return layout;
}

// Chunks of stream 3 are called "03dc" (compressed) or "03db" (uncompressed).
uint32_t ChunkId(int stream, char a, char b) {
    // Stream 12 with 'd' and 'c' gives "12dc", the tens digit in the lowest byte as Le32 would
    // read it.
    return static_cast<uint32_t>('0' + stream / 10 % 10) | (static_cast<uint32_t>('0' + stream % 10) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 24);
}

bool IsVideoChunk(uint32_t id, int stream) {
    return id == ChunkId(stream, 'd', 'c') || id == ChunkId(stream, 'd', 'b');
}

// Printable ASCII only. ScanList uses this to notice that it has lost the chunk boundaries.
bool PlausibleFourcc(uint32_t id) {
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(id >> (8 * i));
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

// Called after each frame is added, so a damaged file cannot grow the list without bound.
void CheckFrameCount(size_t count, const std::string& name) {
    if (count >= kMaxVideoFrames) {
        throw MuxError("'" + name + "' has more than " + std::to_string(kMaxVideoFrames) +
                       " video frames; refusing it");
    }
}

// Frames from the OpenDML super index: each entry names a standard index chunk (ix##).
std::optional<std::vector<VideoFrame>> FramesFromOpenDml(WindowReader& in, const StreamHeader& stream,
                                                         std::string& why) {
    const auto& s = stream.superIndex;
    // Returning without a reason in `why` means there is no index to speak of, and the caller
    // falls back without a warning. Where `why` is set, the index was there but unusable.
    if (s.size() < 24) return std::nullopt;
    uint16_t longs = Le16(s.data());
    uint8_t type = s[3];
    uint32_t entries = Le32(s.data() + 4);
    // Entries of four 32-bit words, which is the 16 bytes per entry used below.
    if (type != 0 /* index of indexes */ || longs != 4) {
        why = "its OpenDML index is of an unknown kind";
        return std::nullopt;
    }
    if (entries == 0) return std::nullopt;
    // Multiplied in 64 bits, since a large entry count times 16 would wrap in 32. After this check
    // each entry below lies inside the body.
    if (uint64_t{entries} * 16 > s.size() - 24) {
        why = "its OpenDML index claims more entries than it holds";
        return std::nullopt;
    }
    std::vector<VideoFrame> frames;
    for (uint32_t e = 0; e < entries; ++e) {
        const uint8_t* entry = s.data() + 24 + 16 * e;
        uint64_t ixPos = Le64(entry);
        uint8_t hdr[32];
        // 32 bytes are the chunk's 8-byte header and the 24-byte index header that precedes its
        // entries.
        if (ixPos > in.Size() || in.ReadSome(ixPos, hdr, 32) != 32) {
            why = "its OpenDML index points past the end of the file";
            return std::nullopt;
        }
        uint32_t ixSize = Le32(hdr + 4);
        // Two 32-bit words per entry. The position is already known to be within the file, so the
        // sum with the size cannot wrap.
        if (Le16(hdr + 8) != 2 || hdr[11] != 1 /* index of chunks */ || ixSize < 24 || ixPos + 8 + ixSize > in.Size()) {
            why = "an OpenDML index chunk" + At(ixPos) + " is damaged";
            return std::nullopt;
        }
        uint32_t count = Le32(hdr + 12);
        uint64_t base = Le64(hdr + 20);
        if (uint64_t{count} * 8 > ixSize - 24) {
            why = "an OpenDML index chunk" + At(ixPos) + " claims more entries than it holds";
            return std::nullopt;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t pair[8];
            in.Read(ixPos + 32 + 8ull * i, pair, 8, "an OpenDML index chunk");
            uint32_t size = Le32(pair + 4);
            // The top bit of the size word marks a frame that is not a key frame: 0x80001000 is
            // 4096 bytes, not key; 0x00001000 is 4096 bytes, key. The offset leads to the frame's
            // data, past its chunk header. The sum is not checked here; IndexMatchesFile does that
            // for all frames.
            frames.push_back({base + Le32(pair), size & 0x7fffffffu, (size & 0x80000000u) == 0});
            CheckFrameCount(frames.size(), in.Source().Name());
        }
    }
    return frames;
}

// Frames from the classic idx1 index. Its offsets count from the 'movi' type word or, in some files, from
// the start of the file; the first video entry tells which.
std::optional<std::vector<VideoFrame>> FramesFromIdx1(WindowReader& in, const FileLayout& layout, int stream,
                                                      std::string& why) {
    // The caller must have made sure that there is an idx1.
    const auto& range = *layout.idx1;
    std::optional<uint64_t> base;
    std::vector<VideoFrame> frames;
    // Each entry is four 32-bit words: id, flags, offset, size. An incomplete one at the end is
    // left out.
    for (uint64_t pos = range.begin; pos + 16 <= range.end; pos += 16) {
        uint8_t e[16];
        in.Read(pos, e, 16, "the idx1 index");
        uint32_t id = Le32(e);
        if (!IsVideoChunk(id, stream)) continue;
        uint32_t flags = Le32(e + 4), offset = Le32(e + 8), size = Le32(e + 12);
        if (!base) {
            // With the type word at 2048, the first chunk starts at 2052. An offset of 4 fits the
            // first candidate and 2052 fits the second. Both id and size must match at the spot,
            // so that a chance hit is unlikely, and the base found serves all later entries.
            for (uint64_t candidate : {layout.moviTypePos, uint64_t{0}}) {
                uint8_t h[8];
                if (in.ReadSome(candidate + offset, h, 8) == 8 && Le32(h) == id && Le32(h + 4) == size) {
                    base = candidate;
                    break;
                }
            }
            if (!base) {
                why = "its idx1 index does not point at the frames";
                return std::nullopt;
            }
        }
        // The offset leads to the chunk header, so the data starts 8 bytes on: base 2048 and
        // offset 4 give 2060.
        frames.push_back({*base + offset + 8, size, (flags & kAviifKeyframe) != 0});
        CheckFrameCount(frames.size(), in.Source().Name());
    }
    return frames;
}

// Every indexed frame must sit in a chunk of the video stream, of the indexed size, inside the file.
// Without `heads` only the place is checked: the muxer checks each chunk header from the window it
// copies the frame through (ChunkHeadMatches).
bool IndexMatchesFile(WindowReader& in, const std::vector<VideoFrame>& frames, int stream, std::string& why,
                      bool heads) {
    // One bad entry rejects the whole index, and the caller then turns to its next source. The
    // frame's offset is that of its data, so the header to compare sits 8 bytes before it.
    for (size_t i = 0; i < frames.size(); ++i) {
        const VideoFrame& f = frames[i];
        uint8_t h[8];
        // Small direct reads: a window here would read the whole file once more.
        // Written so that no sum can wrap: an OpenDML base is any 64-bit value the file holds.
        if (f.offset < 8 || f.offset > in.Size() || f.size > in.Size() - f.offset ||
            (heads && in.Source().ReadAt(f.offset - 8, h, 8) != 8)) {
            why = "index entry " + std::to_string(i) + " points past the end of the file";
            return false;
        }
        if (heads && !ChunkHeadMatches(h, f, stream)) {
            why = "index entry " + std::to_string(i) + " does not match the chunk" + At(f.offset - 8);
            return false;
        }
    }
    return true;
}

// Unlike a bad index, damage here throws, as no other source of frames is left. Frames are added
// in file order, those inside nested 'rec ' lists included.
void ScanList(WindowReader& in, uint64_t begin, uint64_t end, int stream, int depth, std::vector<VideoFrame>& frames) {
    const std::string& name = in.Source().Name();
    uint64_t pos = begin;
    while (pos + 8 <= end) {
        uint8_t h[12];
        // Only 8 bytes at first: an empty last chunk has nothing after its header. The list type
        // is read below once the size shows that it is there.
        in.Read(pos, h, 8, "a chunk header of the movi list");
        uint32_t id = Le32(h), size = Le32(h + 4);
        uint64_t chunkEnd = pos + 8 + uint64_t{size};
        if (!PlausibleFourcc(id))
            throw MuxError("'" + name + "' is damaged: no chunk header" + At(pos) + " in the movi list");
        // Also keeps a nested list within its parent, as the recursive call takes this end as its
        // own.
        if (chunkEnd > end) {
            throw MuxError("'" + name + "' is damaged: the " + FourccText(id) + " chunk" + At(pos) +
                           " runs past the end of its list");
        }
        // Lists of another type, or nested too deeply, are stepped over whole.
        if (id == kList && size >= 4 && depth < kMaxListDepth) {
            in.Read(pos + 8, h + 8, 4, "a list header");
            if (Le32(h + 8) == kRec) ScanList(in, pos + 12, chunkEnd, stream, depth + 1, frames);
        } else if (IsVideoChunk(id, stream)) {
            // The list says nothing about key frames, so the flag starts false until the frame's
            // bytes are examined.
            frames.push_back({pos + 8, size, false});
            CheckFrameCount(frames.size(), name);
        }
        pos = chunkEnd + (size & 1);
    }
}

// The answer is almost always in a frame's first few kilobytes; only when it is not is more looked at.
// `start(n)` gives the frame's first n bytes.
template <typename Start>
void MarkKeyFrameFrom(VideoFrame& f, VideoCodec codec, bool indexFlags, Start start) {
    if (f.size == 0) return;  // an empty frame (a writer's repeat) holds no picture; its index flag stands
    // Negative means that no picture has been found yet, 0 a picture that is not a key frame, 1 a
    // key frame.
    int answer = -1;
    for (size_t limit : {kKeyProbeFirst, kKeyProbeBytes}) {
        const size_t n = std::min<size_t>(f.size, limit);
        const uint8_t* bytes = start(n);
        answer = codec == VideoCodec::Mpeg4Part2 ? Mpeg4FrameIsIntra(bytes, n) : H264FrameIsIdr(bytes, n);
        // A 3000-byte frame is seen whole in the first round, so a second look could add nothing.
        // A larger one gets the second, kKeyProbeBytes look only if the first found no picture.
        if (answer >= 0 || n == f.size) break;
    }
    if (answer >= 0 || !indexFlags) f.key = answer == 1;  // no picture found: only the index can tell
}

// Reads go straight to the source, as only the start of each frame is wanted. One buffer serves
// all frames, so the pointer handed out holds only until the next call.
void MarkKeyFrames(WindowReader& in, std::vector<VideoFrame>& frames, VideoCodec codec, bool indexFlags) {
    std::vector<uint8_t> probe;
    for (auto& f : frames) {
        MarkKeyFrameFrom(f, codec, indexFlags, [&](size_t n) {
            probe.resize(n);
            if (in.Source().ReadAt(f.offset, probe.data(), n) != n)
                throw MuxError("'" + in.Source().Name() + "' is truncated");
            return probe.data();
        });
    }
}

}  // namespace

// Compared in upper case, so "xvid" and "XVID" are the same. The lists hold upper-case names only,
// and a new one must follow suit.
std::optional<VideoCodec> CodecOfFourcc(uint32_t fourcc) {
    std::string t = FourccText(fourcc);
    for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kMpeg4[] = {"FMP4", "DIVX", "DX50", "XVID", "MP4V", "M4S2", "3IV2",
                                         "XVIX", "RMP4", "UMP4", "SEDG", "WV1F", "BLZ0", "DXGM"};
    static const char* const kH264[] = {"H264", "X264", "AVC1", "DAVC", "VSSH", "AVC "};
    for (const char* m : kMpeg4)
        if (t == m) return VideoCodec::Mpeg4Part2;
    for (const char* m : kH264)
        if (t == m) return VideoCodec::H264;
    return std::nullopt;
}

// Undoes Fcc, lowest byte first. Unprintable bytes become '?', which keeps raw file bytes out of
// the messages.
std::string FourccText(uint32_t fourcc) {
    std::string t;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(fourcc >> (8 * i));
        t += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    return t;
}

// `head` must hold the 8 bytes just before the frame's data.
bool ChunkHeadMatches(const uint8_t* head, const VideoFrame& frame, int streamNumber) {
    return IsVideoChunk(Le32(head), streamNumber) && Le32(head + 4) == frame.size;
}

// The requested length is ignored, so `data` must already hold the frame's start: the whole frame,
// or as much of it as the larger probe size.
void MarkKeyFrame(VideoFrame& frame, const uint8_t* data, VideoCodec codec, bool indexFlags) {
    MarkKeyFrameFrom(frame, codec, indexFlags, [&](size_t) { return data; });
}

const char* CodecName(VideoCodec codec) { return codec == VideoCodec::H264 ? "H.264" : "MPEG-4 Part 2"; }

AviVideo ReadAviVideo(const ByteSource& source, std::optional<VideoCodec> codecHint, ChunkHeads chunkHeads,
                      KeyFrames keyFrames) {
    WindowReader in(source);
    const std::string& name = source.Name();
    FileLayout layout = ReadLayout(in);

    AviVideo video;
    int videoStreams = 0;
    const StreamHeader* stream = nullptr;
    for (size_t i = 0; i < layout.streams.size(); ++i) {
        if (layout.streams[i].type != kVids) continue;
        if (videoStreams++ == 0) {
            stream = &layout.streams[i];
            // The position among the stream headers is the number in the chunk names, so streams
            // of other kinds count too.
            video.streamNumber = static_cast<int>(i);
        }
    }
    if (!stream) throw MuxError("'" + name + "' holds no video stream");
    if (videoStreams > 1)
        video.warnings.push_back("the AVI holds " + std::to_string(videoStreams) + " video streams; using the first");
    if (layout.movi.empty()) throw MuxError("'" + name + "' has no movi list (no frames)");

    video.scale = stream->scale;
    video.rate = stream->rate;
    if (stream->hasFormat) {
        // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart there. A
        // height of -240 becomes 240.
        video.width = static_cast<uint32_t>(stream->width < 0 ? -int64_t{stream->width} : stream->width);
        video.height = static_cast<uint32_t>(stream->height < 0 ? -int64_t{stream->height} : stream->height);
        video.fourcc = stream->compression;
    }
    // The main header's size stands in when the stream format is missing or leaves either
    // dimension at zero.
    if (video.width == 0 || video.height == 0) {
        video.width = layout.avihWidth;
        video.height = layout.avihHeight;
    }
    video.codec = CodecOfFourcc(video.fourcc);
    if (!video.codec) {
        // The handler is asked only when the format's code is not recognised. A code that is
        // present but unknown stays in `fourcc`, even if the handler settles the codec.
        auto byHandler = CodecOfFourcc(stream->handler);
        if (byHandler) {
            video.codec = byHandler;
            if (video.fourcc == 0) video.fourcc = stream->handler;
        }
    }
    // The hint decides only how key frames are recognised; video.codec still tells what the file
    // says.
    std::optional<VideoCodec> keyCodec = codecHint ? codecHint : video.codec;

    std::string why;
    std::optional<std::vector<VideoFrame>> frames;
    const bool headsNow = chunkHeads == ChunkHeads::CheckNow;
    if (!stream->superIndex.empty()) {
        frames = FramesFromOpenDml(in, *stream, why);
        // Dropping the frames here is what lets idx1, and after it the scan, have a turn.
        if (frames && !IndexMatchesFile(in, *frames, video.streamNumber, why, headsNow)) frames.reset();
        if (frames) video.framesFrom = "OpenDML index";
    }
    // idx1 covers the first RIFF chunk only, so it serves a file with OpenDML continuations only through
    // the OpenDML index.
    if (!frames && layout.idx1 && layout.riffCount == 1) {
        frames = FramesFromIdx1(in, layout, video.streamNumber, why);
        if (frames && !IndexMatchesFile(in, *frames, video.streamNumber, why, headsNow)) frames.reset();
        if (frames) video.framesFrom = "idx1 index";
    }
    // From here on this tells whether the key flags carry an index's word or are just the scan's
    // false.
    bool indexFlags = frames.has_value();
    // The caller must then compare each chunk header itself with ChunkHeadMatches.
    video.chunkHeadsUnchecked = indexFlags && !headsNow;
    if (!frames) {
        // No reason means that no index was tried or it had no entries, which is not worth a
        // warning.
        if (!why.empty())
            video.warnings.push_back("the AVI index is not usable (" + why +
                                     "); reading the frames from the movi list");
        frames.emplace();
        // Takes in the movi lists of the AVIX continuations as well, which idx1 does not cover.
        for (const auto& range : layout.movi) ScanList(in, range.begin, range.end, video.streamNumber, 0, *frames);
        video.framesFrom = "movi list";
    }
    video.frames = std::move(*frames);
    if (video.frames.empty()) throw MuxError("'" + name + "' holds no video frames");
    // MPEG-4 key frames are the index's; the bitstream decides for H.264, and wherever no index says.
    if (keyCodec && !(*keyCodec == VideoCodec::Mpeg4Part2 && indexFlags)) {
        if (keyFrames == KeyFrames::MarkNow) {
            MarkKeyFrames(in, video.frames, *keyCodec, indexFlags);
        } else {
            // The frames' flags are not final yet: the caller has to pass each frame's bytes to
            // MarkKeyFrame, with the codec and the index flag stored here.
            video.keysUnmarked = true;
            video.keyCodec = *keyCodec;
            video.keysFromIndex = indexFlags;
        }
    }
    return video;
}

}  // namespace qm::pmp
