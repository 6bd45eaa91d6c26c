#pragma once
// The few H.264 headers the player's limits depend on, read from an Annex B byte stream (units after
// 00 00 01 start codes, as in AVI frames and PMP packets): the sequence and picture parameter sets, and
// the first fields of each slice header.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct H264Sps {
    int profileIdc = 0;
    bool constraintSet1 = false;  // with profile 66: Constrained Baseline
    bool constraintSet3 = false;  // with level 11 in Baseline or Main: level 1b
    int levelIdc = 0;
    int chromaFormatIdc = 1;  // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int bitDepthLuma = 8, bitDepthChroma = 8;
    int maxNumRefFrames = 0;
    bool frameMbsOnly = true;
    int width = 0, height = 0;  // after the cropping window
};

struct H264Pps {
    bool weightedPred = false;  // weighted_pred_flag
    int weightedBipredIdc = 0;
    bool transform8x8 = false;  // transform_8x8_mode_flag
};

struct H264Slice {
    int nalType = 0;    // 1 or 5 (IDR)
    int nalRefIdc = 0;  // 0: no other picture refers to this one
    int sliceType = 0;  // 0..4 (P, B, I, SP, SI); the values 5..9 are folded into these
};

// Each NAL unit of an Annex B stream: its header byte first, emulation prevention bytes still in.
void ForEachNalUnit(const uint8_t* data, size_t size, const std::function<void(const uint8_t*, size_t)>& unit);
// A NAL unit's payload with the emulation prevention bytes (00 00 03) taken out, its header byte dropped.
std::vector<uint8_t> NalPayload(const uint8_t* unit, size_t size);

std::optional<H264Sps> ReadH264Sps(const std::vector<uint8_t>& payload);
// The PPS's tail fields (transform_8x8_mode_flag) exist only when the profile has them; the PPS says so
// itself by carrying more data before its trailing bits.
std::optional<H264Pps> ReadH264Pps(const std::vector<uint8_t>& payload);
std::optional<H264Slice> ReadH264SliceStart(const uint8_t* unit, size_t size);

// On the first bytes of a frame: 1 when its first picture is an IDR picture, 0 when it is another
// picture, -1 when no picture is in the bytes.
int H264FrameIsIdr(const uint8_t* data, size_t size);

// "3.0", "1b", "3.1"
std::string H264LevelText(const H264Sps& sps);
// "Baseline", "Constrained Baseline", "Main", "Extended", "High", "High 10", ... or the number.
std::string H264ProfileText(const H264Sps& sps);

}  // namespace qm
