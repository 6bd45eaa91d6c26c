#pragma once
// The MPEG-4 Visual headers the players' decoder depends on, read from a frame's bytes: the visual
// object sequence header's profile and level, the video object layer's coding tools, and the first
// VOP's coding type.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qm {

struct Mpeg4Headers {
    std::optional<int> profileAndLevel;  // the VOS header's profile_and_level_indication
    bool haveVol = false;
    int videoObjectType = 0;  // the VOL's video_object_type_indication (1 Simple, 17 Advanced Simple)
    int verid = 1;
    int shape = 0;  // 0 rectangular
    int width = 0, height = 0;
    bool interlaced = false;
    int spriteEnable = 0;  // 0 none, 1 static sprite, 2 global motion compensation
    bool quarterSample = false;
    bool volComplete = false;         // every field above was read (false: the VOL ended or is of an odd kind)
    std::optional<int> firstVopType;  // 0 I, 1 P, 2 B, 3 S
};

Mpeg4Headers ReadMpeg4Headers(const uint8_t* data, size_t size);

// On the first bytes of a frame: 1 when its first VOP is an intra VOP, 0 when it is another VOP, -1 when
// no VOP header is in the bytes.
int Mpeg4FrameIsIntra(const uint8_t* data, size_t size);

// "Simple Profile level 1", "Advanced Simple Profile level 5", or the code in hex.
std::string Mpeg4ProfileText(int profileAndLevel);
// Simple or Advanced Simple (every level).
bool Mpeg4SimpleOrAdvancedSimple(int profileAndLevel);

}  // namespace qm
