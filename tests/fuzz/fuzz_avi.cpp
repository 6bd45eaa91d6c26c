// Fuzz target: any bytes as the AVI input of both muxers, with a short valid MP3 beside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "avi_reader.h"
#include "mp3_frames.h"
#include "pmp_mux.h"

namespace {

std::vector<uint8_t> SilentStream(size_t frames) {
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x44};
    std::vector<uint8_t> one = qm::pmp::SilentMp3Frame(header), all;
    for (size_t i = 0; i < frames; ++i) all.insert(all.end(), one.begin(), one.end());
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so the stream is built on the first input only and its bytes outlive every source
    // that points at them.
    static const std::vector<uint8_t> mp3 = SilentStream(40);
    qm::pmp::MemorySource avi(data, size, "fuzz.avi");
    qm::pmp::MemorySource audio(mp3.data(), mp3.size(), "fuzz.mp3");
    for (auto codec : {qm::pmp::VideoCodec::Mpeg4Part2, qm::pmp::VideoCodec::H264}) {
        // MuxError is the accepted way to refuse bad input; any other exception escapes and stops
        // the fuzzer as a crash.
        try {
            // A new sink for each codec, so its byte count covers this run alone.
            qm::pmp::NullSink out;
            auto report = qm::pmp::Mux(avi, audio, codec, out);
            // A mux that returns must have found video and reported exactly the bytes the sink
            // received.
            if (report.videoFrames == 0 || out.bytes != report.bytesWritten) __builtin_trap();
        } catch (const qm::pmp::MuxError&) {}
    }
    return 0;
}
