#pragma once
// The "Progress: NN%" lines the audio encoder and the muxers print on standard output: one per
// percent, ended by a bare CR so that a terminal or the run window shows it in place, and a last
// "Progress: 100%" ended by a line end once the work is done, before the tool's report.
#include <cstdio>

namespace qm::tools {

class ProgressLine {
public:
    void Tell(int percent) {
        if (percent <= told_ || percent >= 100) return;
        told_ = percent;
        std::printf("Progress: %d%%\r", percent);
        std::fflush(stdout);
    }
    void Done() {
        std::printf("Progress: 100%%\n");
        std::fflush(stdout);
    }

private:
    int told_ = -1;
};

}  // namespace qm::tools
