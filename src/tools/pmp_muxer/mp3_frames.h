#pragma once
// Finds the frames of a raw MP3 stream one after the other, reading through a window. It skips a leading
// ID3v2 tag, a trailing ID3v1 tag, a Xing/Info/VBRI header frame and any bytes that are not frames (a frame
// found after such bytes must be followed by another before it is trusted), and drops a last frame that
// the file cuts short. The first frames fix the stream's format; later frames must share it.
#include <cstdint>
#include <optional>
#include <vector>

#include "byte_source.h"
#include "core/pmp/mp3_header.h"

namespace qm::pmp {

// The frame header is the core's, which the PMP check reads too.
using qm::Mp3Header;
using qm::ParseMp3Header;

// A silent frame of the given format (an all-zero side information decodes to silence).
std::vector<uint8_t> SilentMp3Frame(const uint8_t* headerOfStream);

struct Mp3Frame {
    uint64_t offset = 0;
    uint32_t size = 0;
};

class Mp3FrameScanner {
public:
    explicit Mp3FrameScanner(const ByteSource& source);
    bool Next(Mp3Frame& frame);

    // The stream's format, set once the first frame was found.
    const std::optional<Mp3Header>& Format() const { return format_; }
    const uint8_t* FirstHeader() const { return firstHeader_; }
    uint64_t SkippedBytes() const { return skipped_; }
    bool DroppedCutFrame() const { return cutFrame_; }
    bool DroppedInfoFrame() const { return infoFrame_; }
    WindowReader& Reader() { return in_; }

private:
    bool Matches(const Mp3Header& h) const;
    bool Confirmed(uint64_t pos, const Mp3Header& h);
    bool IsInfoFrame(uint64_t pos, const Mp3Header& h);

    WindowReader in_;
    uint64_t pos_ = 0;
    bool inSync_ = false;
    std::optional<Mp3Header> format_;
    uint8_t firstHeader_[4] = {};
    bool haveFirstFrame_ = false;
    uint64_t skipped_ = 0;
    bool cutFrame_ = false;
    bool infoFrame_ = false;
};

}  // namespace qm::pmp
