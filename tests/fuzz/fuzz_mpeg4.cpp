// Fuzz target: any bytes as an MPEG-4 Visual frame, through the header reader and the key frame test.
#include <cstddef>
#include <cstdint>

#include "core/pmp/mpeg4_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qm::Mpeg4Headers h = qm::ReadMpeg4Headers(data, size);
    if (h.profileAndLevel) {
        (void)qm::Mpeg4ProfileText(*h.profileAndLevel);
        (void)qm::Mpeg4SimpleOrAdvancedSimple(*h.profileAndLevel);
    }
    if (h.shape < 0 || h.shape > 3 || h.spriteEnable < 0 || h.spriteEnable > 3) __builtin_trap();
    if (h.firstVopType && (*h.firstVopType < 0 || *h.firstVopType > 3)) __builtin_trap();
    const int intra = qm::Mpeg4FrameIsIntra(data, size);
    if (intra < -1 || intra > 1) __builtin_trap();
    return 0;
}
