#pragma once
// Reads the video stream of an AVI file without loading it: the stream's header values and, for every
// frame, where its bytes lie. The frames come from the OpenDML index, else from idx1, else (index missing
// or not matching the file) from a walk over the movi lists. A truncated or malformed file is a MuxError.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_source.h"
#include "core/pmp/h264_headers.h"
#include "core/pmp/mpeg4_headers.h"

namespace qm::pmp {

enum class VideoCodec { Mpeg4Part2, H264 };

// The codec an AVI four-character code (biCompression or fccHandler) stands for, if we can mux it.
std::optional<VideoCodec> CodecOfFourcc(uint32_t fourcc);
std::string FourccText(uint32_t fourcc);
const char* CodecName(VideoCodec codec);

struct VideoFrame {
    uint64_t offset = 0;  // first byte of the frame data (after the chunk header)
    uint32_t size = 0;
    bool key = false;
};

struct AviVideo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t scale = 0;  // frame rate = rate / scale
    uint32_t rate = 0;
    uint32_t fourcc = 0;              // biCompression of the stream format, else the stream header's handler
    std::optional<VideoCodec> codec;  // from the four-character code
    int streamNumber = 0;
    std::string framesFrom;  // "OpenDML index", "idx1 index" or "movi list"
    std::vector<VideoFrame> frames;
    std::vector<std::string> warnings;
    // The frames come from an index whose chunk headers were not read (ChunkHeads::CheckWhileCopying).
    bool chunkHeadsUnchecked = false;
    // The key frame tests are left to the muxer (KeyFrames::MarkWhileCopying): each frame gets
    // MarkKeyFrame(frame, its bytes, keyCodec, keysFromIndex) once its bytes are read; until then its
    // flag is the index's (none: false).
    bool keysUnmarked = false;
    VideoCodec keyCodec = VideoCodec::Mpeg4Part2;
    bool keysFromIndex = false;
};

// Whether the 8-byte chunk header before each indexed frame is read with the index (one small read a
// frame), or left to the muxer, which sees it in the window it copies the frame from.
enum class ChunkHeads { CheckNow, CheckWhileCopying };
// True when `head`, the 8 bytes before `frame`, is the header of a chunk of the stream of that size.
bool ChunkHeadMatches(const uint8_t* head, const VideoFrame& frame, int streamNumber);

// Whether the key frame tests read the start of each frame with the index (one small read a frame,
// for H.264 and for frames without index flags), or leave it to the muxer, which sees each frame in the
// window it copies the frame from.
enum class KeyFrames { MarkNow, MarkWhileCopying };
// How much of a frame's start the key frame tests look at, at most.
inline constexpr size_t kKeyProbeBytes = 64u << 10;
// Sets frame.key from the frame's first bytes (`data`: at least min(frame.size, kKeyProbeBytes) of them)
// as ReadAviVideo does: the bitstream decides; where it shows no picture, the index's flag stands
// (`indexFlags`: the flag came from an index).
void MarkKeyFrame(VideoFrame& frame, const uint8_t* data, VideoCodec codec, bool indexFlags);

// No AVI we make has anywhere near this many frames; the limit bounds the memory a hostile file can claim.
inline constexpr size_t kMaxVideoFrames = 10'000'000;

// Reads the first video stream. `codecHint` decides how key frames are recognised from the bitstream
// when the index has no flags (always for H.264, where a key frame is one that starts with an IDR picture);
// without a hint the codec of the four-character code serves.
AviVideo ReadAviVideo(const ByteSource& source, std::optional<VideoCodec> codecHint = std::nullopt,
                      ChunkHeads chunkHeads = ChunkHeads::CheckNow, KeyFrames keyFrames = KeyFrames::MarkNow);

// The key frame tests live in the core, which reads the same streams back out of a PMP file.
using qm::H264FrameIsIdr;
using qm::Mpeg4FrameIsIntra;

}  // namespace qm::pmp
