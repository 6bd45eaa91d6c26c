#pragma once
// Finds the black borders of a video file or a DVD title from its picture: the FFmpeg libraries seek
// to each sample point and decode a few frames there (never the whole film); the black test and the
// cut are the core's (core/black_borders.h).
#include <atomic>
#include <functional>
#include <string>

#include "core/black_borders.h"

namespace qm {

struct PictureSource {
    std::string path;       // a video file; empty for a DVD title
    std::string dvdDevice;  // a DVD drive, a folder holding VIDEO_TS, or a disc image
    int dvdTitle = 0;       // 1 ...
};

struct BorderScan {
    std::string error;      // why nothing could be read; empty on success
    bool cancelled = false;
    int pointsRead = 0;     // sample points at which frames were decoded
    BorderCut cut;
};

// Runs on any thread. `cancel` is looked at between packets; `progress` (may be empty) is called
// after each point with the points done and the points in all.
BorderScan ScanPictureBorders(const PictureSource& source, const std::atomic<bool>& cancel,
                              const std::function<void(int, int)>& progress = {});

}  // namespace qm
