#pragma once
// Finds the black borders of a video file or a DVD title from its picture: the FFmpeg libraries seek
// to each sample point and decode a few frames there (never the whole film); the black test and the
// cut are the core's (core/job/black_borders.h). Only the picture reader (borders.exe) runs this: a damaged
// disc or a crafted file can crash the libraries, and that crash must not reach the window.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/job/black_borders.h"

namespace qm {

struct PictureSource {
    std::string path;       // a video file; empty for a DVD title
    std::string dvdDevice;  // a DVD drive, a folder holding VIDEO_TS, or a disc image
    int dvdTitle = 0;       // 1 ...
};

struct BorderScan {
    std::string error;  // why nothing could be read, without the source's name; empty on success
    bool cancelled = false;
    int pointsRead = 0;  // sample points at which frames were decoded
    int width = 0, height = 0;
    std::vector<EdgeBars> points;  // the bars of each point read
    BorderCut cut;
};

// What the search tells as it goes (each may be empty): `stage` before the disc's IFO files are read
// ("disc") and before the picture is opened ("video"); `size` once the frame size is known; `point`
// after each sample point (1 ... count) with its bars, or nothing when no frame was decoded there.
struct BorderScanEvents {
    std::function<void(const char* stage)> stage;
    std::function<void(int width, int height)> size;
    std::function<void(int index, int count, const std::optional<EdgeBars>& bars)> point;
};

// Runs on any thread. `cancel` is looked at between packets.
BorderScan ScanPictureBorders(const PictureSource& source, const std::atomic<bool>& cancel,
                              const BorderScanEvents& events = {});

}  // namespace qm
