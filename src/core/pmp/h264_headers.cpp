/*
 * Finds the units of an H.264 byte stream and reads the few header fields needed from them.
 * ForEachNalUnit hands out raw units, NalPayload strips one of them, and ReadH264Sps and
 * ReadH264Pps take that stripped payload. ReadH264SliceStart takes the raw unit instead and strips
 * it itself. The readers walk the fields in stream order with a BitReader, so even a field nobody
 * wants must be read to reach the next one. Past the end the reader gives zeros, and the overrun
 * test before the result turns such a read into an empty one.
 */
#include "core/pmp/h264_headers.h"

#include <algorithm>
#include <string>

#include "core/pmp/bit_reader.h"

namespace qm {
namespace {

// Profiles whose SPS carries the chroma format, the bit depths and the scaling matrices.
bool HasChromaFields(int profile) {
    // The answer decides whether a block of fields is read at all, so a wrong entry would shift
    // every later field, the picture size included.
    for (int p : {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135})
        if (p == profile) return true;
    return false;
}

// Reads a list only to get past it. Once next becomes 0, no more codes are in the stream and the
// rest of the list repeats the last value: a first delta of -8 gives 8 - 8 = 0, so a single code
// is read for the whole list.
void SkipScalingList(BitReader& r, int size) {
    uint32_t last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        // delta_scale is taken modulo 256; unsigned, a delta of any size wraps without overflow.
        if (next != 0) next = (last + uint32_t(r.Se())) & 0xFF;
        last = next == 0 ? last : next;
    }
}

// More data before the RBSP's stop bit (the last 1 bit of the payload)?
bool MoreRbspData(const BitReader& r, const std::vector<uint8_t>& payload) {
    // Zero bytes after the payload are passed over to find the stop bit. If the last byte of three
    // is 0x68, its lowest set bit is bit 3, so the stop bit is at 24 - 1 - 3 = 20, and a reader at
    // position 17 still has data before it.
    size_t end = payload.size();
    while (end > 0 && payload[end - 1] == 0) --end;
    if (end == 0) return false;
    const uint8_t last = payload[end - 1];
    int trailing = 0;
    while (!((last >> trailing) & 1)) ++trailing;
    const size_t stopBit = end * 8 - 1 - size_t(trailing);
    return r.Position() < stopBit;
}

}  // namespace

// Bytes before the first start code are ignored and empty units are not reported. The pointers
// given to the callback point into the caller's data, so they last only as long as it does.
void ForEachNalUnit(const uint8_t* data, size_t size, const std::function<void(const uint8_t*, size_t)>& unit) {
    auto startCodeAt = [&](size_t i) { return i + 2 < size && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1; };
    size_t i = 0;
    while (i + 2 < size && !startCodeAt(i)) ++i;
    while (i + 2 < size) {
        const size_t begin = i + 3;
        size_t j = begin;
        while (j + 2 < size && !startCodeAt(j)) ++j;
        // Without another start code the unit runs to the end of the data, and its trailing zeros
        // stay in. In 00 00 01 67 42 00 00 00 01 68 the next code is found at 6, the zero at 5 is
        // cut off, and the first unit is 67 42.
        size_t end = j + 2 < size ? j : size;
        // Zero bytes before the next start code belong to it (a four-byte start code), not to this unit.
        while (end > begin && data[end - 1] == 0 && j + 2 < size) --end;
        if (end > begin) unit(data + begin, end - begin);
        i = j;
    }
}

// Expects a unit without its start code. The bytes 67 42 00 00 03 01 give 42 00 00 01.
std::vector<uint8_t> NalPayload(const uint8_t* unit, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (size_t i = 1; i < size; ++i) {
        if (zeros >= 2 && unit[i] == 3) {
            // The count starts again after a removed byte, so in 00 00 03 00 00 03 both threes are
            // taken out.
            zeros = 0;
            continue;
        }
        zeros = unit[i] == 0 ? zeros + 1 : 0;
        out.push_back(unit[i]);
    }
    return out;
}

std::optional<H264Sps> ReadH264Sps(const std::vector<uint8_t>& payload) {
    BitReader r(payload);
    H264Sps s;
    s.profileIdc = int(r.Bits(8));
    const uint32_t constraints = r.Bits(8);
    // The constraint flags fill the byte from the top, set 0 at 0x80, so set 1 is 0x40 and set 3
    // is 0x10.
    s.constraintSet1 = constraints & 0x40;
    s.constraintSet3 = constraints & 0x10;
    s.levelIdc = int(r.Bits(8));
    r.Ue();  // seq_parameter_set_id
    if (HasChromaFields(s.profileIdc)) {
        // Values past the fields' ranges (chroma format 0..3, bit depth 8..14) make no stream any decoder
        // reads: the set is unreadable, and no number of theirs goes further.
        const uint32_t chroma = r.Ue();
        if (chroma > 3) return std::nullopt;
        s.chromaFormatIdc = int(chroma);
        if (s.chromaFormatIdc == 3) r.Bit();  // separate_colour_plane_flag
        const uint32_t lumaMinus8 = r.Ue(), chromaMinus8 = r.Ue();
        if (lumaMinus8 > 6 || chromaMinus8 > 6) return std::nullopt;
        s.bitDepthLuma = int(lumaMinus8) + 8;
        s.bitDepthChroma = int(chromaMinus8) + 8;
        r.Bit();        // qpprime_y_zero_transform_bypass_flag
        if (r.Bit()) {  // seq_scaling_matrix_present_flag
            // Six lists of 16 values come first, then lists of 64: two of them, or six for 4:4:4.
            // Each has its own flag telling whether it is present.
            const int lists = s.chromaFormatIdc != 3 ? 8 : 12;
            for (int i = 0; i < lists; ++i)
                if (r.Bit()) SkipScalingList(r, i < 6 ? 16 : 64);
        }
    }
    r.Ue();  // log2_max_frame_num_minus4
    const uint32_t pocType = r.Ue();
    if (pocType == 0) {
        r.Ue();
    } else if (pocType == 1) {
        r.Bit();
        r.Se();
        r.Se();
        const uint32_t cycle = r.Ue();
        // The count comes from the stream, so it is limited before it drives the loop.
        if (cycle > 255) return std::nullopt;
        for (uint32_t i = 0; i < cycle; ++i) r.Se();
    }
    const uint32_t refFrames = r.Ue();
    if (refFrames > 16) return std::nullopt;  // more than any level's picture buffer holds
    s.maxNumRefFrames = int(refFrames);
    r.Bit();  // gaps_in_frame_num_value_allowed_flag
    // Ue gives at most 2^32 - 2, so adding 1 cannot wrap to 0.
    const uint32_t widthMbs = r.Ue() + 1, heightUnits = r.Ue() + 1;
    s.frameMbsOnly = r.Bit();
    if (!s.frameMbsOnly) r.Bit();  // mb_adaptive_frame_field_flag
    r.Bit();                       // direct_8x8_inference_flag
    uint32_t crop[4] = {0, 0, 0, 0};
    if (r.Bit())
        for (auto& c : crop) c = r.Ue();
    // The size limits also keep the results within int: 4096 units of 16 lines, doubled for field
    // coding, make 131072.
    if (r.Overrun() || widthMbs > 4096 || heightUnits > 4096) return std::nullopt;
    // Crop offsets count in chroma samples, and in pairs of lines when fields are allowed. For
    // 4:2:0 frames, 68 units give 1088 lines, and a bottom crop of 4 takes away 2 * 4, leaving
    // 1080.
    const int unitX = s.chromaFormatIdc == 1 || s.chromaFormatIdc == 2 ? 2 : 1;
    const int unitY = (s.chromaFormatIdc == 1 ? 2 : 1) * (s.frameMbsOnly ? 1 : 2);
    // The crop values can be any 32-bit number, so the sum is made in 64 bits; a crop larger than
    // the picture comes out as zero or less and is refused below.
    const int64_t width = int64_t(widthMbs) * 16 - unitX * (int64_t(crop[0]) + crop[1]);
    const int64_t height = int64_t(heightUnits) * 16 * (s.frameMbsOnly ? 1 : 2) - unitY * (int64_t(crop[2]) + crop[3]);
    if (width <= 0 || height <= 0) return std::nullopt;
    s.width = int(width);
    s.height = int(height);
    return s;
}

std::optional<H264Pps> ReadH264Pps(const std::vector<uint8_t>& payload) {
    BitReader r(payload);
    H264Pps p;
    r.Ue();   // pic_parameter_set_id
    r.Ue();   // seq_parameter_set_id
    r.Bit();  // entropy_coding_mode_flag
    r.Bit();  // bottom_field_pic_order_in_frame_present_flag
    const uint32_t sliceGroups = r.Ue() + 1;
    if (sliceGroups > 8) return std::nullopt;
    if (sliceGroups > 1) {
        // Each map type has its own fields, which are read only to reach the prediction flags
        // after them. Type 1 has none.
        const uint32_t mapType = r.Ue();
        if (mapType == 0) {
            for (uint32_t i = 0; i < sliceGroups; ++i) r.Ue();
        } else if (mapType == 2) {
            for (uint32_t i = 0; i + 1 < sliceGroups; ++i) {
                r.Ue();
                r.Ue();
            }
        } else if (mapType >= 3 && mapType <= 5) {
            r.Bit();
            r.Ue();
        } else if (mapType == 6) {
            const uint32_t units = r.Ue() + 1;
            // Each entry is just wide enough to number the groups: 3 groups take 2 bits, 8 take 3.
            // Skip passes over all entries in one step, so a huge count costs no time and is
            // marked as an overrun.
            int bits = 0;
            while ((1u << bits) < sliceGroups) ++bits;
            r.Skip(size_t(units) * size_t(bits));
        }
    }
    r.Ue();  // num_ref_idx_l0_default_active_minus1
    r.Ue();  // num_ref_idx_l1_default_active_minus1
    p.weightedPred = r.Bit();
    p.weightedBipredIdc = int(r.Bits(2));
    r.Se();   // pic_init_qp_minus26
    r.Se();   // pic_init_qs_minus26
    r.Se();   // chroma_qp_index_offset
    r.Bit();  // deblocking_filter_control_present_flag
    r.Bit();  // constrained_intra_pred_flag
    r.Bit();  // redundant_pic_cnt_present_flag
    // Without further data the flag keeps its default of false. What may follow it in the set is
    // not read.
    if (MoreRbspData(r, payload)) p.transform8x8 = r.Bit();
    if (r.Overrun()) return std::nullopt;
    return p;
}

std::optional<H264Slice> ReadH264SliceStart(const uint8_t* unit, size_t size) {
    if (size < 2) return std::nullopt;
    H264Slice s;
    s.nalType = unit[0] & 0x1F;
    s.nalRefIdc = (unit[0] >> 5) & 3;
    // Only units that hold a whole slice are read; data partitions, types 2 to 4, give no result
    // here, although H264FrameIsIdr counts them as pictures.
    if (s.nalType != 1 && s.nalType != 5) return std::nullopt;
    // The two fields sit in the first bytes; the emulation prevention cannot reach them before the
    // third payload byte, and a short copy is cheap anyway.
    const std::vector<uint8_t> payload = NalPayload(unit, std::min<size_t>(size, 16));
    BitReader r(payload);
    r.Ue();  // first_mb_in_slice
    const uint32_t type = r.Ue();
    if (r.Overrun() || type > 9) return std::nullopt;
    s.sliceType = int(type % 5);
    return s;
}

// Works on the raw bytes and stops at the first picture unit; parameter sets and other units
// before it are passed over.
int H264FrameIsIdr(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const int type = data[i + 3] & 0x1F;
        if (type == 5) return 1;
        if (type >= 1 && type <= 4) return 0;
        i += 2;
    }
    return -1;
}

std::string H264LevelText(const H264Sps& sps) {
    // Level 1b shares the number 11 with level 1.1 in these profiles, so the flag must be looked
    // at before the number is turned into text.
    if (sps.levelIdc == 11 && sps.constraintSet3 && (sps.profileIdc == 66 || sps.profileIdc == 77)) return "1b";
    if (sps.levelIdc == 9) return "1b";
    return std::to_string(sps.levelIdc / 10) + "." + std::to_string(sps.levelIdc % 10);
}

std::string H264ProfileText(const H264Sps& sps) {
    switch (sps.profileIdc) {
        case 66: return sps.constraintSet1 ? "Constrained Baseline" : "Baseline";
        case 77: return "Main";
        case 88: return "Extended";
        case 100: return "High";
        case 110: return "High 10";
        case 122: return "High 4:2:2";
        case 244: return "High 4:4:4 Predictive";
        case 44: return "CAVLC 4:4:4 Intra";
        default: return "profile " + std::to_string(sps.profileIdc);
    }
}

}  // namespace qm
