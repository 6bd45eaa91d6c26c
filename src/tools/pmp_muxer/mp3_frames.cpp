/*
 * Walks an MP3 stream from header to header, computing each frame's length from its first four
 * bytes to find the next one. The constructor places pos_ behind an ID3v2 tag, and each call of
 * Next moves it on past one frame. While in_sync_ holds, a header that matches the format is
 * enough; after junk, or at the start, Confirmed must also find what follows the frame. Bytes
 * passed over singly are counted in skipped_.
 */
#include "mp3_frames.h"

#include <cstring>
#include <vector>

namespace qm::pmp {
namespace {

// Indexed by the header's four bitrate bits, in kbit/s. The zeros at both ends are not used, since
// ParseMp3Header refuses indexes 0 and 15 first.
constexpr uint32_t kBitrateV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr uint32_t kBitrateV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr uint32_t kRates[3] = {44100, 48000, 32000};

size_t SideInfoSize(const Mp3Header& h) {
  if (h.version == 1) return h.channels == 1 ? 17 : 32;
  return h.channels == 1 ? 9 : 17;
}

}  // namespace

// Reads four bytes at p, which the caller must provide. The first eleven bits must all be set.
std::optional<Mp3Header> ParseMp3Header(const uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  int version_bits = (p[1] >> 3) & 3;
  int layer_bits = (p[1] >> 1) & 3;
  int bitrate_index = p[2] >> 4;
  int rate_index = (p[2] >> 2) & 3;
  if (version_bits == 1 || layer_bits != 1 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3 ||
      (p[3] & 3) == 2) {
    return std::nullopt;
  }
  Mp3Header h;
  h.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
  h.layer = 3;
  h.bitrate_kbps = h.version == 1 ? kBitrateV1[bitrate_index] : kBitrateV2[bitrate_index];
  // The table holds the MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them, so 44100
  // becomes 22050 or 11025.
  h.sample_rate = kRates[rate_index] >> (h.version == 1 ? 0 : h.version == 2 ? 1 : 2);
  h.samples = h.version == 1 ? 1152 : 576;
  h.channels = (p[3] >> 6) == 3 ? 1 : 2;
  uint32_t padding = (p[2] >> 1) & 1;
  // At 128 kbit/s and 44100 Hz this is 144 * 128000 / 44100 = 417, or 418 with the padding byte.
  h.size = (h.samples / 8) * h.bitrate_kbps * 1000 / h.sample_rate + padding;
  return h;
}

// Keeps the stream's format and bit rate but fixes the two flags, so every silent frame has one
// size. A header that does not parse gives an empty vector.
std::vector<uint8_t> SilentMp3Frame(const uint8_t* header_of_stream) {
  uint8_t header[4];
  std::memcpy(header, header_of_stream, 4);
  header[1] |= 0x01;  // no CRC
  header[2] &= static_cast<uint8_t>(~0x02);  // no padding
  auto h = ParseMp3Header(header);
  std::vector<uint8_t> frame(h ? h->size : 0, 0);
  if (h) std::memcpy(frame.data(), header, 4);
  return frame;
}

Mp3FrameScanner::Mp3FrameScanner(const ByteSource& source) : in_(source) {
  uint8_t id3[10];
  if (in_.ReadSome(0, id3, 10) == 10 && std::memcmp(id3, "ID3", 3) == 0 && id3[3] != 0xFF && id3[4] != 0xFF &&
      ((id3[6] | id3[7] | id3[8] | id3[9]) & 0x80) == 0) {
    // The size has seven bits per byte: 0, 0, 2, 1 means 2 * 128 + 1 = 257. It leaves out the
    // ten-byte header and the optional footer, which are added next.
    uint64_t size = (uint64_t{id3[6]} << 21) | (uint64_t{id3[7]} << 14) | (uint64_t{id3[8]} << 7) | id3[9];
    pos_ = 10 + size + ((id3[5] & 0x10) ? 10 : 0);
  }
}

// The bit rate is not compared, so streams of variable bit rate pass.
bool Mp3FrameScanner::Matches(const Mp3Header& h) const {
  return !format_ || (h.version == format_->version && h.sample_rate == format_->sample_rate &&
                      h.channels == format_->channels);
}

// A frame found outside the run of frames is trusted only when the next frame follows it (or the file
// ends with it), so that stray 0xFF bytes in junk do not pass for a frame.
bool Mp3FrameScanner::Confirmed(uint64_t pos, const Mp3Header& h) {
  uint64_t next = pos + h.size;
  uint64_t size = in_.Size();
  // With no room for another header, the frame is accepted only if it ends within the file.
  if (next >= size || size - next < 4) return next <= size;
  const uint8_t* p = in_.Peek(next, 4);
  if (!p) return false;
  if (std::memcmp(p, "TAG", 3) == 0 && size - next == 128) return true;
  auto n = ParseMp3Header(p);
  return n && n->version == h.version && n->sample_rate == h.sample_rate && n->channels == h.channels;
}

bool Mp3FrameScanner::IsInfoFrame(uint64_t pos, const Mp3Header& h) {
  // The tag follows the side information, at 4 + 32 = 36 for MPEG-1 stereo and 21 for mono; VBRI
  // is looked for at 36 in either case.
  size_t at = 4 + SideInfoSize(h);
  if (h.size < at + 4 || h.size < 36 + 4) return false;
  uint8_t tag[4], vbri[4];
  in_.Read(pos + at, tag, 4, "an MP3 frame");
  in_.Read(pos + 36, vbri, 4, "an MP3 frame");
  return std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0 || std::memcmp(vbri, "VBRI", 4) == 0;
}

bool Mp3FrameScanner::Next(Mp3Frame& frame) {
  const uint64_t size = in_.Size();
  while (true) {
    if (pos_ >= size || size - pos_ < 4) {
      if (pos_ < size) skipped_ += size - pos_;
      pos_ = size;
      return false;
    }
    // Copied, not peeked: a file that shrank after it was opened is then an error, not a null pointer.
    uint8_t p[4];
    in_.Read(pos_, p, 4, "an MP3 frame header");
    if (size - pos_ == 128 && std::memcmp(p, "TAG", 3) == 0) {  // ID3v1 tag at the end
      pos_ = size;
      return false;
    }
    auto h = ParseMp3Header(p);
    if (h && Matches(*h) && (in_sync_ || Confirmed(pos_, *h))) {
      // Reached only in sync, because Confirmed refuses a frame that runs past the end.
      if (h->size > size - pos_) {
        cut_frame_ = true;
        pos_ = size;
        return false;
      }
      if (!format_) {
        // A header frame may fix the format too, but first_header_ waits for the first frame that
        // is handed out.
        format_ = *h;
        if (IsInfoFrame(pos_, *h)) {
          info_frame_ = true;
          pos_ += h->size;
          in_sync_ = true;
          continue;
        }
      }
      if (!have_first_frame_) {
        std::memcpy(first_header_, p, 4);
        have_first_frame_ = true;
      }
      frame = {pos_, h->size};
      pos_ += h->size;
      in_sync_ = true;
      return true;
    }
    in_sync_ = false;
    ++skipped_;
    ++pos_;
  }
}

}  // namespace qm::pmp
