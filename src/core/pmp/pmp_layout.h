#pragma once
// The PMP container's fields and fixed sizes and the file sizes the players and the memory stick
// take, shared by the muxer that writes the files, the check that reads them and the calculator that
// plans them. All integers are little-endian.
#include <cstddef>
#include <cstdint>

namespace qm {

// The header's 32-bit words, in order.
enum PmpHeaderField : size_t {
    kPmpMagic,        // "pmpm"
    kPmpVersion,      // 1
    kPmpVideoFormat,  // 0 MPEG-4 Part 2, 1 H.264
    kPmpVideoFrames,  // packets, and entries of the index
    kPmpWidth,
    kPmpHeight,
    kPmpVideoScale,  // frame rate = rate / scale
    kPmpVideoRate,
    kPmpAudioFormat,  // 0 MP3, 1 AAC
    kPmpAudioStreams,
    kPmpMaxAudioFrames,  // the most audio frames of any packet: the player sizes its buffer by it
    kPmpAudioScale,      // samples an audio frame
    kPmpAudioRate,
    kPmpStereo,
    kPmpHeaderFields
};
inline constexpr uint32_t kPmpMagicWord = 0x6d706d70u;  // "pmpm" read as a little-endian word
inline constexpr uint32_t kPmpFormatMpeg4 = 0, kPmpFormatH264 = 1;
inline constexpr uint32_t kPmpAudioMp3 = 0, kPmpAudioAac = 1;

inline constexpr size_t kPmpHeaderBytes = 4 * kPmpHeaderFields;  // 56
// One index word per packet: (packet size << 1) | key frame bit.
inline constexpr size_t kPmpIndexEntryBytes = 4;
// A packet's small header: the audio frame count (1 byte), the two delays and the video size (4 each),
// then one 4-byte size per audio frame.
inline constexpr size_t kPmpPacketAudioCountAt = 0;
inline constexpr size_t kPmpPacketFirstDelayAt = 1;
inline constexpr size_t kPmpPacketLastDelayAt = 5;
inline constexpr size_t kPmpPacketVideoSizeAt = 9;
inline constexpr size_t kPmpPacketHeadBytes = 13;
inline constexpr size_t kPmpAudioSizeBytes = 4;
inline constexpr size_t kPmpMaxAudioFramesPerPacket = 255;  // the count is one byte
// What every video frame costs beside its own bytes: its index word and its packet's small header.
inline constexpr size_t kPmpBytesPerVideoFrame = kPmpIndexEntryBytes + kPmpPacketHeadBytes;
// The smallest packet a player reads: its small header, one audio frame's size and one byte.
inline constexpr size_t SmallestPmpPacket(uint32_t audioStreams) {
    return kPmpPacketHeadBytes + kPmpAudioSizeBytes * audioStreams + 1;
}

// One player measures a file with a signed 32-bit number; the stick's FAT32 file system holds files
// under 4 GiB.
inline constexpr uint64_t kPmpPlayerFileLimit = uint64_t(1) << 31;
inline constexpr uint64_t kPmpStickFileLimit = uint64_t(1) << 32;

}  // namespace qm
