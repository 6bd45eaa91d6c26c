#pragma once
// The frame rate of a file's picture where the information library gives none (an MPEG-TS without a
// fixed-rate flag): FFmpeg's average rate, asked of the mencoder tool in a process of its own, so that
// a file that crashes the reader cannot take the window with it.
#include <memory>
#include <string>

namespace qm {

class StreamRateReader {
public:
    virtual ~StreamRateReader() = default;
    // The rate as "50.000" (three decimals), empty when the file has none or the tool gave no answer.
    virtual std::string AverageFrameRate(const std::string& path) = 0;
};

// Runs `toolPath --average-frame-rate FILE` and waits at most timeoutMs for its answer; a tool still
// running then is killed.
std::unique_ptr<StreamRateReader> MakeToolRateReader(const std::string& toolPath, int timeoutMs);

// The tool's answer: its first line when that is a rate written as digits with one point ("50.000");
// empty otherwise.
std::string RateOfToolAnswer(const std::string& output);

}  // namespace qm
