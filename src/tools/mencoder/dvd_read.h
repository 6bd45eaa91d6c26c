#pragma once
// What a DVD tells of itself in its IFO files, read with libdvdread: a drive (/dev/sr0), a disc image
// or a folder holding VIDEO_TS.
#include <optional>
#include <string>

#include "tools/mencoder/mencoder_wrap.h"

namespace qm::mencoder_wrap {

// The facts of the DVD at `device` (mencoder's /dev/dvd when empty) for the title that mencoder opens
// for `titleText` (see TitleNumber). Set as mencoder finds them: nothing when the disc cannot be read;
// the title count alone when the disc has no such title; otherwise also the title's chapter count,
// its audio streams in mencoder's order with mencoder's stream ids, and its frame size.
// Read in a child process: a damaged IFO file can crash libdvdread (a double free, a write past a
// buffer), and that crash must end as a disc that cannot be read, not as this tool's. `failure` says
// why the disc could not be read (the facts are then empty); empty when it was read.
struct DvdReading {
    DvdFacts facts;
    std::string failure;
};
DvdReading ReadDvdApart(const std::string& device, const std::string& titleText);

// True when ReadDvdApart opened the title (its chapter count is known).
inline bool TitleOpened(const DvdFacts& facts) { return facts.chapters.has_value(); }

}  // namespace qm::mencoder_wrap
