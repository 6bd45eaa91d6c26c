// Fuzz target: any bytes as an H.264 frame (its units through the parameter set and slice readers) and
// as one parameter set's payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/pmp/h264_headers.h"

namespace {

void CheckSps(const std::vector<uint8_t>& payload) {
    if (auto sps = qm::ReadH264Sps(payload)) {
        // What the check prints and compares must be in range.
        if (sps->chromaFormatIdc < 0 || sps->chromaFormatIdc > 3 || sps->bitDepthLuma < 8 || sps->bitDepthLuma > 14 ||
            sps->bitDepthChroma < 8 || sps->bitDepthChroma > 14 || sps->maxNumRefFrames < 0 || sps->width <= 0 ||
            sps->height <= 0)
            __builtin_trap();
        (void)qm::H264LevelText(*sps);
        (void)qm::H264ProfileText(*sps);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qm::ForEachNalUnit(data, size, [&](const uint8_t* unit, size_t n) {
        if (n == 0 || unit < data || unit + n > data + size) __builtin_trap();
        const std::vector<uint8_t> payload = qm::NalPayload(unit, n);
        if (payload.size() >= n) __builtin_trap();  // the header byte is dropped
        const int type = unit[0] & 0x1F;
        if (type == 7) CheckSps(payload);
        if (type == 8) (void)qm::ReadH264Pps(payload);
        if (auto slice = qm::ReadH264SliceStart(unit, n))
            if (slice->sliceType < 0 || slice->sliceType > 4) __builtin_trap();
    });
    const int idr = qm::H264FrameIsIdr(data, size);
    if (idr < -1 || idr > 1) __builtin_trap();
    const std::vector<uint8_t> whole(data, data + size);
    CheckSps(whole);
    (void)qm::ReadH264Pps(whole);
    return 0;
}
