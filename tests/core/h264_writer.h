#pragma once
// H.264 parameter sets and slice starts written bit by bit, for the reader's and the check's tests:
// the fields a test turns are named, the rest take the values x264 writes for a 480x272 picture.
#include <cstdint>
#include <vector>

namespace qmtest {

class BitWriter {
public:
    void Bit(uint32_t b) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
        ++bits_;
    }
    void Bits(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) Bit(uint32_t(v >> i) & 1);
    }
    void Ue(uint64_t v) {  // any value up to 2^32 - 2, and 2^32 - 1 as the 32-zero code
        int zeros = 0;
        while ((v + 1) >> (zeros + 1)) ++zeros;
        Bits(0, zeros);
        Bits(v + 1, zeros + 1);
    }
    void Se(int64_t v) { Ue(v > 0 ? uint64_t(2 * v - 1) : uint64_t(-2 * v)); }
    // The stop bit and the zero bits to the byte's end.
    std::vector<uint8_t> Rbsp() {
        Bit(1);
        return bytes_;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t bits_ = 0;
};

// A NAL unit as it stands in the stream: the header byte, then the payload with 03 put after every
// 00 00 that a byte of 00..03 follows.
inline std::vector<uint8_t> NalUnit(uint8_t header, const std::vector<uint8_t>& rbsp) {
    std::vector<uint8_t> out{header};
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

struct SpsFields {
    int profile = 77, constraints = 0, level = 30;
    uint64_t chromaFormat = 1, bitDepthLumaMinus8 = 0, bitDepthChromaMinus8 = 0;  // High profiles only
    bool scalingMatrix = false;
    int64_t scalingDelta = 0;  // every delta_scale of the first list when scalingMatrix
    uint64_t pocType = 0;
    int64_t pocOffsetNonRef = 0, pocOffsetTopToBottom = 0;  // POC type 1
    std::vector<int64_t> pocRefOffsets;                     // POC type 1: the cycle
    uint64_t refFrames = 3;
    uint64_t widthMbsMinus1 = 29, heightUnitsMinus1 = 16;
    bool frameMbsOnly = true;
};

inline std::vector<uint8_t> SpsRbsp(const SpsFields& f) {
    BitWriter w;
    w.Bits(uint64_t(f.profile), 8);
    w.Bits(uint64_t(f.constraints), 8);
    w.Bits(uint64_t(f.level), 8);
    w.Ue(0);  // seq_parameter_set_id
    if (f.profile == 100 || f.profile == 110 || f.profile == 122 || f.profile == 244) {
        w.Ue(f.chromaFormat);
        if (f.chromaFormat == 3) w.Bit(0);
        w.Ue(f.bitDepthLumaMinus8);
        w.Ue(f.bitDepthChromaMinus8);
        w.Bit(0);  // qpprime_y_zero_transform_bypass_flag
        w.Bit(f.scalingMatrix);
        if (f.scalingMatrix) {
            w.Bit(1);  // the first list is present
            // A delta that brings the next scale to 0 ends the list: the rest repeat the last scale.
            int64_t last = 8, next = 8;
            for (int j = 0; j < 16; ++j) {
                if (next != 0) {
                    w.Se(f.scalingDelta);
                    next = ((last + f.scalingDelta) % 256 + 256) % 256;
                }
                if (next != 0) last = next;
            }
            for (int i = 1; i < (f.chromaFormat != 3 ? 8 : 12); ++i) w.Bit(0);
        }
    }
    w.Ue(0);  // log2_max_frame_num_minus4
    w.Ue(f.pocType);
    if (f.pocType == 0) {
        w.Ue(2);
    } else if (f.pocType == 1) {
        w.Bit(0);  // delta_pic_order_always_zero_flag
        w.Se(f.pocOffsetNonRef);
        w.Se(f.pocOffsetTopToBottom);
        w.Ue(f.pocRefOffsets.size());
        for (int64_t o : f.pocRefOffsets) w.Se(o);
    }
    w.Ue(f.refFrames);
    w.Bit(0);  // gaps_in_frame_num_value_allowed_flag
    w.Ue(f.widthMbsMinus1);
    w.Ue(f.heightUnitsMinus1);
    w.Bit(f.frameMbsOnly);
    if (!f.frameMbsOnly) w.Bit(0);
    w.Bit(1);  // direct_8x8_inference_flag
    w.Bit(0);  // frame_cropping_flag
    w.Bit(0);  // vui_parameters_present_flag
    return w.Rbsp();
}

// A Main profile PPS without weighted prediction.
inline std::vector<uint8_t> PpsRbsp(bool weightedPred = false) {
    BitWriter w;
    w.Ue(0);
    w.Ue(0);
    w.Bit(1);  // CABAC
    w.Bit(0);
    w.Ue(0);  // one slice group
    w.Ue(0);
    w.Ue(0);
    w.Bit(weightedPred);
    w.Bits(0, 2);
    w.Se(0);
    w.Se(0);
    w.Se(0);
    w.Bit(1);
    w.Bit(0);
    w.Bit(0);
    return w.Rbsp();
}

// nal_ref_idc, nal_unit_type (5 IDR, 1 other), slice_type (0 P, 1 B, 2 I).
inline std::vector<uint8_t> SliceUnit(int refIdc, int nalType, int sliceType) {
    BitWriter w;
    w.Ue(0);  // first_mb_in_slice
    w.Ue(uint64_t(sliceType));
    w.Ue(0);             // pic_parameter_set_id
    w.Bits(0x5A5A, 16);  // the rest of a slice: not read
    return NalUnit(uint8_t(refIdc << 5 | nalType), w.Rbsp());
}

// Units after 00 00 00 01 start codes, as in an AVI frame.
inline std::vector<uint8_t> AnnexB(const std::vector<std::vector<uint8_t>>& units) {
    std::vector<uint8_t> out;
    for (const auto& u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// A key frame: the parameter sets and an IDR slice.
inline std::vector<uint8_t> H264KeyFrame(const SpsFields& sps, bool weightedPred = false) {
    return AnnexB({NalUnit(0x67, SpsRbsp(sps)), NalUnit(0x68, PpsRbsp(weightedPred)), SliceUnit(3, 5, 2)});
}

}  // namespace qmtest
