/*
 * Scans an MPEG-4 video stream for start codes and gathers the header fields found before the
 * first picture. The visual object header can give a version number, which ReadVol uses until the
 * layer header gives its own, so the order in the stream matters. Only the first layer header is
 * read, and the first picture ends the scan.
 */
#include "core/pmp/mpeg4_headers.h"

#include <cstdio>

#include "core/pmp/bit_reader.h"

namespace qm {
namespace {

// haveVol is set at once, so a header that is cut short still counts as the first one. volComplete
// is set only when the last field was reached within the data, so check it before relying on the
// fields.
void ReadVol(BitReader& r, int voVerid, Mpeg4Headers& h) {
    h.haveVol = true;
    r.Bit();  // random_accessible_vol
    h.videoObjectType = int(r.Bits(8));
    h.verid = voVerid;
    if (r.Bit()) {  // is_object_layer_identifier
        h.verid = int(r.Bits(4));
        r.Bits(3);
    }
    if (r.Bits(4) == 15) r.Bits(16);                                          // aspect_ratio_info, extended PAR
    if (r.Bit()) {                                                            // vol_control_parameters
        r.Bits(2);                                                            // chroma_format
        r.Bit();                                                              // low_delay
        if (r.Bit()) r.Skip(15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1);  // vbv_parameters
    }
    h.shape = int(r.Bits(2));
    if (h.shape == 3 && h.verid != 1) r.Bits(4);  // video_object_layer_shape_extension
    r.Bit();                                      // marker
    const uint32_t resolution = r.Bits(16);
    r.Bit();
    if (r.Bit()) {  // fixed_vop_rate
        // The time increment is as wide as the resolution needs, with at least one bit: 30 takes 5
        // bits, as 32 is the first power of two to reach it.
        int bits = 1;
        while (bits < 16 && (1u << bits) < resolution) ++bits;
        r.Bits(bits);
    }
    if (h.shape != 0) return;  // shaped objects: far from anything the players take; stop here
    r.Bit();
    h.width = int(r.Bits(13));
    r.Bit();
    h.height = int(r.Bits(13));
    r.Bit();
    h.interlaced = r.Bit();
    r.Bit();  // obmc_disable
    // The field has one bit in version 1 and two in later ones, so a wrong version would shift
    // everything after it.
    h.spriteEnable = int(h.verid == 1 ? r.Bits(1) : r.Bits(2));
    if (h.spriteEnable == 1 || h.spriteEnable == 2) {
        if (h.spriteEnable != 2) r.Skip(4 * 14);  // sprite size and position, each with a marker
        r.Bits(6);                                // no_of_sprite_warping_points
        r.Bits(2);                                // sprite_warping_accuracy
        r.Bit();                                  // sprite_brightness_change
        if (h.spriteEnable != 2) r.Bit();         // low_latency_sprite_enable
    }
    if (r.Bit()) r.Bits(8);  // not_8_bit: quant_precision, bits_per_pixel
    if (r.Bit()) {           // quant_type: two optional matrices, each up to 64 values ended by a 0
        for (int matrix = 0; matrix < 2; ++matrix) {
            if (!r.Bit()) continue;
            // A matrix ends at a zero or after 64 values, whichever comes first.
            for (int i = 0; i < 64; ++i)
                if (r.Bits(8) == 0) break;
        }
    }
    if (h.verid != 1) h.quarterSample = r.Bit();
    h.volComplete = !r.Overrun();
}

}  // namespace

Mpeg4Headers ReadMpeg4Headers(const uint8_t* data, size_t size) {
    Mpeg4Headers h;
    int voVerid = 1;
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const uint8_t code = data[i + 3];
        // The reader starts behind the code byte and may have no data at all, in which case its
        // reads give zeros and mark an overrun.
        BitReader r(data + i + 4, size - i - 4);
        if (code == 0xB0) {
            if (i + 4 < size) h.profileAndLevel = data[i + 4];
        } else if (code == 0xB5) {
            if (r.Bit()) voVerid = int(r.Bits(4));  // is_visual_object_identifier
        } else if (code >= 0x20 && code <= 0x2F && !h.haveVol) {
            ReadVol(r, voVerid, h);
        } else if (code == 0xB6) {
            h.firstVopType = int(r.Bits(2));
            // Zeros read past the end would look like an intra picture, so the type is dropped.
            if (r.Overrun()) h.firstVopType.reset();
            break;
        }
        // Together with the loop's own step this moves past the whole four-byte code.
        i += 3;
    }
    return h;
}

// Gives 1 for an intra picture, 0 for another and -1 when no picture start with a byte after it is
// found. The type is in the top two bits of that byte, and 0 means intra.
int Mpeg4FrameIsIntra(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 4 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6) return (data[i + 4] >> 6) == 0;
    }
    return -1;
}

bool Mpeg4SimpleOrAdvancedSimple(int pl) { return (pl >= 0x01 && pl <= 0x08) || (pl >= 0xF0 && pl <= 0xF7); }

std::string Mpeg4ProfileText(int pl) {
    char buf[64];
    // Value 8 stands for level 0 of the Simple Profile; for Advanced Simple the low three bits are
    // the level, so 0xF5 gives 5.
    if (pl >= 0x01 && pl <= 0x08) std::snprintf(buf, sizeof buf, "Simple Profile level %d", pl == 8 ? 0 : pl);
    else if (pl >= 0xF0 && pl <= 0xF7) std::snprintf(buf, sizeof buf, "Advanced Simple Profile level %d", pl & 7);
    else std::snprintf(buf, sizeof buf, "profile and level 0x%02X", unsigned(pl));
    return buf;
}

}  // namespace qm
