#pragma once
// What the mencoder tool needs to know of a source file before it hands a line on: whether it has
// picture and sound, how long it is, and whether its frames keep one rate. Read with libavformat (the
// packets' time stamps only; nothing is decoded).
#include <optional>
#include <string>
#include <vector>

namespace qm::mencoder_wrap {

struct SourceFacts {
    bool video = false;
    bool audio = false;
    bool variableRate = false;  // the frames' durations differ beyond rounding
    double nominalFps = 0;      // the rate the container gives for the picture (0 when none)
    double duration = 0;        // seconds of the whole file (0 when unknown)
    std::string container;      // libavformat's name for it: "matroska,webm", "mov,mp4,m4a,3gp,3g2,mj2" ...
    int audioChannels = 0;      // of the track mencoder takes by default (the best one)
    // An AVI's frames by its header, and those of them that are empty (a writer's "repeat the last
    // picture": FFmpeg's reader leaves them out). 0 when unknown or not an AVI.
    long long frames = 0;
    long long emptyFrames = 0;
    double pictureDuration = 0;  // seconds of the picture: its stream's own length, else the file's (0 when unknown)
    std::vector<int> trackChannels;    // of each audio track in order (what "-demuxer lavf -aid N" counts)
    std::vector<int> subtitleStreams;  // the stream number of each subtitle track, in order
};

// Empty when the file cannot be opened as a media file.
std::optional<SourceFacts> ProbeSource(const std::string& path);

// The average frame rate FFmpeg finds for the file's picture, as "50.000"; empty when the file has no
// picture or no rate. For the window, where the information library gives no rate.
std::string AverageFrameRate(const std::string& path);

// Whether frames of these durations (seconds, in presentation order) keep one rate: a duration that
// is more than a quarter off the usual one counts, and the rate is variable when more than one
// duration in fifty does (a lone dropped frame, or a millisecond time base's rounding, does not).
bool DurationsVary(const std::vector<double>& durations);

}  // namespace qm::mencoder_wrap
