/*
 * Walks a raw MP3 stream frame by frame, and builds a silent frame from a given header. The
 * scanner's constructor steps over a leading ID3v2 tag; each Next call then yields the position
 * and size of one frame, or false at the end. The first accepted frame fixes the format later ones
 * must share, and inSync_ decides whether a candidate also needs a look at its successor. Bytes
 * that fit no frame are counted in skipped_.
 */
#include "mp3_frames.h"

#include <cstring>
#include <vector>

namespace qm::pmp {
namespace {

size_t SideInfoSize(const Mp3Header& h) {
    if (h.version == 1) return h.channels == 1 ? 17 : 32;
    return h.channels == 1 ? 9 : 17;
}

}  // namespace

// Everything after the header stays zero, so the side info announces no coded data and the frame
// decodes to silence. The bits are changed before parsing because padding affects the size. The
// result is empty when the header does not parse.
std::vector<uint8_t> SilentMp3Frame(const uint8_t* headerOfStream) {
    uint8_t header[4];
    std::memcpy(header, headerOfStream, 4);
    header[1] |= 0x01;                         // no CRC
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
        // Each size byte carries seven bits: 0, 0, 2, 1 gives 2 * 128 + 1 = 257, so scanning
        // starts at 267, or at 277 when the flag announces a footer.
        uint64_t size = (uint64_t{id3[6]} << 21) | (uint64_t{id3[7]} << 14) | (uint64_t{id3[8]} << 7) | id3[9];
        pos_ = 10 + size + ((id3[5] & 0x10) ? 10 : 0);
    }
}

bool Mp3FrameScanner::Matches(const Mp3Header& h) const {
    return !format_ ||
           (h.version == format_->version && h.sampleRate == format_->sampleRate && h.channels == format_->channels);
}

// A frame found outside the run of frames is trusted only when the next frame follows it (or the file
// ends with it), so that stray 0xFF bytes in junk do not pass for a frame.
bool Mp3FrameScanner::Confirmed(uint64_t pos, const Mp3Header& h) {
    uint64_t next = pos + h.size;
    uint64_t size = in_.Size();
    if (next >= size || size - next < 4) return next <= size;
    const uint8_t* p = in_.Peek(next, 4);
    if (!p) return false;
    if (std::memcmp(p, "TAG", 3) == 0 && size - next == 128) return true;
    auto n = ParseMp3Header(p);
    return n && n->version == h.version && n->sampleRate == h.sampleRate && n->channels == h.channels;
}

bool Mp3FrameScanner::IsInfoFrame(uint64_t pos, const Mp3Header& h) {
    // The Xing or Info tag follows the side info, at 36 for MPEG-1 stereo but 21 for mono; VBRI is
    // looked for at 36 in either case.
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
        if (h && Matches(*h) && (inSync_ || Confirmed(pos_, *h))) {
            // Reached only in sync, since Confirmed rejects a frame that runs past the end.
            if (h->size > size - pos_) {
                cutFrame_ = true;
                pos_ = size;
                return false;
            }
            if (!format_) {
                format_ = *h;
                if (IsInfoFrame(pos_, *h)) {
                    infoFrame_ = true;
                    pos_ += h->size;
                    inSync_ = true;
                    continue;
                }
            }
            if (!haveFirstFrame_) {
                std::memcpy(firstHeader_, p, 4);
                haveFirstFrame_ = true;
            }
            frame = {pos_, h->size};
            pos_ += h->size;
            inSync_ = true;
            return true;
        }
        // The search moves on by one byte, and the next candidate must be confirmed again.
        inSync_ = false;
        ++skipped_;
        ++pos_;
    }
}

}  // namespace qm::pmp
