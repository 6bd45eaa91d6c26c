#pragma once
// Reading FFmpeg's frame checksums ("ffmpeg -i FILE -map 0:v:0 -f framemd5 -"): a picture that moves
// has checksums that change from frame to frame, a still picture repeats one.
#include <sstream>
#include <string>

namespace qm::testing {

struct FrameSums {
    int frames = 0;   // the decoded frames listed
    int changes = 0;  // those whose checksum differs from the frame's before
};

inline FrameSums CountFrameSums(const std::string& framemd5) {
    FrameSums sums;
    std::string previous;
    std::istringstream in(framemd5);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::string sum = line.substr(line.rfind(',') + 1);
        sum.erase(0, sum.find_first_not_of(" \t\r"));
        sum.erase(sum.find_last_not_of(" \t\r") + 1);
        if (sums.frames++ > 0 && sum != previous) ++sums.changes;
        previous = sum;
    }
    return sums;
}

}  // namespace qm::testing
