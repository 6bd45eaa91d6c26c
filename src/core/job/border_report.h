#pragma once
// What the picture reader (apps/borders/borders.exe) tells the program of a source's black borders, and
// what the program makes of it. The reader decodes the picture in a process of its own, because FFmpeg
// and libdvdread can crash on a damaged disc or a crafted file; it reports only the facts it sampled,
// one line each on its standard output:
//
//   stage disc              it opens the disc's IFO files (a DVD title only)
//   stage video             it opens and decodes the picture
//   size W H                the stored frame size; comes before the first point with bars
//   point I N T B L R P     point I of N: the bars found there (EdgeBars; P is 1 when it showed picture)
//   point I N none          point I of N: no frame could be decoded there
//   error REASON            why the source could not be read (a phrase without the source's name)
//   end                     the report is whole
//
// The cut is decided here, from the points (CombineEdgeBars); the last stage names what a crash broke.
#include <optional>
#include <string>
#include <vector>

#include "core/job/black_borders.h"

namespace qm {

std::string BorderStageLine(const std::string& stage);
std::string BorderSizeLine(int width, int height);
// bars empty: no frame was decoded at that point.
std::string BorderPointLine(int index, int count, const std::optional<EdgeBars>& bars);
std::string BorderErrorLine(const std::string& reason);  // line breaks in the reason become blanks
inline constexpr const char* kBorderEndLine = "end";
inline constexpr const char* kBorderStageDisc = "disc";
inline constexpr const char* kBorderStageVideo = "video";

struct BorderReport {
    std::string stage;  // the last stage line's word
    int width = 0, height = 0;
    std::vector<EdgeBars> points;  // the points at which frames were decoded, in order
    int pointsDone = 0, pointsAll = 0;
    std::string error;
    bool ended = false;      // "end" came, and nothing after it
    bool malformed = false;  // a line that is none of the above: nothing of the report is believed
};

// Takes one line (without its line end) into the report.
void ReadBorderLine(const std::string& line, BorderReport& report);

// How the reader process ended.
struct ReaderEnd {
    enum class How {
        Exited,      // by itself, with `code`
        Crashed,     // by a signal: `signalName` (may be empty when unknown)
        Silent,      // printed nothing for `silenceSeconds` and was stopped
        NotStarted,  // `startError` says why
    } how = How::Exited;
    int code = 0;
    std::string signalName;
    int silenceSeconds = 0;
    std::string startError;
};

// The outcome of one search: the cut, or the message that says why there is none.
struct BorderSearchResult {
    std::string message;  // empty on success
    BorderCut cut;
};

// `disc`: a DVD title at `where` (its device text), else the file `where`. A failure reads
// "The disc could not be read: WHERE (REASON)" or "The file could not be read: WHERE (REASON)".
BorderSearchResult JudgeBorderReport(bool disc, const std::string& where, const BorderReport& report,
                                     const ReaderEnd& end);

}  // namespace qm
