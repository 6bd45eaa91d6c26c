#pragma once
// Joins the video frames of an AVI and the frames of a raw MP3 stream into a PMP file: a 56-byte header,
// one index word per video frame, then one packet per video frame carrying that frame and the audio frames
// that start before the next one is due. Two passes over the MP3 (plan, then write) keep the memory at a
// few bytes per video frame, whatever the size of the inputs.
#include <sys/uio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "avi_reader.h"
#include "core/device/device_limits.h"
#include "core/pmp/pmp_layout.h"
#include "byte_source.h"

namespace qm::pmp {

inline constexpr uint32_t kAudioRate = qm::kDeviceAudioRate;
inline constexpr uint32_t kAudioFrameSamples = qm::kMp3FrameSamples;
inline constexpr size_t kMaxAudioFramesPerPacket = qm::kPmpMaxAudioFramesPerPacket;
inline constexpr size_t kPmpHeaderSize = qm::kPmpHeaderBytes;

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const void* data, size_t n) = 0;  // throws MuxError on failure
    // The pieces one after the other; the file's own sink writes them without copying them first.
    virtual void WriteGather(const struct iovec* pieces, size_t count) {
        for (size_t k = 0; k < count; ++k) Write(pieces[k].iov_base, pieces[k].iov_len);
    }
    // Writes over bytes written before, `offset` bytes from the start: the index, once the copy has
    // found the key frames.
    virtual void WriteAt(uint64_t offset, const void* data, size_t n) = 0;
    // Forgets what was written: the muxer starts again (an index found wrong while copying).
    virtual void Restart() = 0;
};

// Counts and discards (the fuzzers and the planner's tests).
class NullSink : public ByteSink {
public:
    void Write(const void*, size_t n) override { bytes += n; }
    void WriteAt(uint64_t, const void*, size_t) override {}
    void Restart() override { bytes = 0; }
    uint64_t bytes = 0;
};

// Where packet i's audio frames begin and end in the endless sequence of audio frames (real ones, then
// silent ones): [AudioFramesBefore(i), AudioFramesBefore(i + 1)), except that the last packet also takes
// the audio left over. Frame j belongs before video frame i when j * 1152 / 44100 < i * scale / rate.
uint64_t AudioFramesBefore(uint64_t videoFrame, uint32_t scale, uint32_t rate);

// The two pacing delays of a packet, in microseconds.
struct PacketDelays {
    uint32_t first = 0;
    uint32_t last = 0;
};
PacketDelays DelaysOf(uint64_t videoFrame, uint64_t firstAudioFrame, uint64_t audioFrames, uint32_t scale,
                      uint32_t rate);

// True when the frame rate rate/scale exceeds 44100/1152 (a packet could get no audio frame).
bool FrameRateTooHigh(uint32_t scale, uint32_t rate);

struct MuxReport {
    AviVideo video;  // without its frame list
    uint64_t videoFrames = 0;
    uint64_t keyFrames = 0;
    uint64_t audioFrames = 0;         // real MP3 frames put into packets
    uint64_t silentFrames = 0;        // added where the audio ends before the video
    uint64_t audioFramesLeftOut = 0;  // after the last packet, past what one packet carries
    uint32_t audioBitrateKbps = 0;    // of the first frame
    int audioChannels = 0;
    uint32_t maxAudioFrames = 0;
    uint64_t bytesWritten = 0;
    std::vector<std::string> warnings;
};

// Muxes the first video stream of `avi` (which must be of `codec`) with the MP3 frames of `mp3`.
// Throws MuxError with a message for the user when an input is unusable; what was written to `out`
// before then is to be thrown away. `progress`, when given, is told the percent of packets written, once
// per change.
MuxReport Mux(const ByteSource& avi, const ByteSource& mp3, VideoCodec codec, ByteSink& out,
              const std::function<void(int)>& progress = {});

}  // namespace qm::pmp
