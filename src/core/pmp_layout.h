#pragma once
// The PMP container's fixed sizes and the file sizes the players and the memory stick take, shared by
// the muxer that writes the files, the check that reads them and the calculator that plans them.
#include <cstddef>
#include <cstdint>

namespace qm {

inline constexpr size_t kPmpHeaderBytes = 56;      // 14 little-endian words
inline constexpr size_t kPmpPacketHeadBytes = 13;  // audio frame count, two delays, video size
// One player measures a file with a signed 32-bit number; the stick's FAT32 file system holds files
// under 4 GiB.
inline constexpr uint64_t kPmpPlayerFileLimit = uint64_t(1) << 31;
inline constexpr uint64_t kPmpStickFileLimit = uint64_t(1) << 32;

}  // namespace qm
