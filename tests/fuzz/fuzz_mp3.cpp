// Fuzz target: any bytes as the MP3 input, scanned alone and muxed beside a small valid AVI.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../tools/test_pmp_support.h"
#include "mp3_frames.h"
#include "pmp_mux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> avi = [] {
        qm::testing::AviLayout layout;
        for (int i = 0; i < 12; ++i) layout.frames.push_back(qm::testing::FakeVop(i % 5 == 0, 64 + i));
        return qm::testing::BuildAvi(layout);
    }();
    qm::pmp::MemorySource mp3(data, size, "fuzz.mp3");
    {
        qm::pmp::Mp3FrameScanner scan(mp3);
        qm::pmp::Mp3Frame f;
        uint64_t end = 0;
        while (scan.Next(f)) {
            // Frames come in order, do not overlap and lie inside the input.
            if (f.offset < end || f.offset + f.size > size || f.size < 4) __builtin_trap();
            end = f.offset + f.size;
        }
        if (scan.Format()) (void)qm::pmp::SilentMp3Frame(scan.FirstHeader());
    }
    qm::pmp::MemorySource video(avi.data(), avi.size(), "fuzz.avi");
    try {
        qm::pmp::NullSink out;
        auto report = qm::pmp::Mux(video, mp3, qm::pmp::VideoCodec::Mpeg4Part2, out);
        if (out.bytes != report.bytesWritten || report.maxAudioFrames == 0) __builtin_trap();
    } catch (const qm::pmp::MuxError&) {}
    return 0;
}
