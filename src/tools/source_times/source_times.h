#pragma once
// When the picture of a source file starts, as the video pass writes it, and where a fragment of it
// starts. The video pass and both audio routes take their first instant from here, so that the gap
// between the source's picture and sound is kept in the PMP file, whose two streams both start at zero.
// Times are the source's presentation times in seconds (its own clock: an MPEG-TS recording starts
// anywhere, an MP4 usually at zero).
#include <optional>
#include <string>

namespace qm::times {

struct PictureTimes {
    double first = 0;       // the earliest presentation time of the picture stream
    double firstWhole = 0;  // that of the first picture that decodes whole: the first key frame's
    double origin = 0;      // the file's own zero, from which -ss counts (its earliest stream start)
    double frame = 0.04;    // one frame's duration
};

// Empty when the file has no picture or cannot be read.
std::optional<PictureTimes> ReadPictureTimes(const std::string& path);

// The presentation time of the last key frame at or before `time`, or nullopt when the file cannot say
// (no picture, no key frame before).
std::optional<double> KeyFrameAtOrBefore(const std::string& path, double time);

// The instant of the source at which the output's first picture stands: the first whole picture of the
// file, or `fragmentStart` seconds after the file's zero (not before that picture).
double OutputStart(const PictureTimes& picture, std::optional<double> fragmentStart);

}  // namespace qm::times
