#pragma once
// The mencoder tool: what it makes of its arguments, and the DVD report lines it prints for a scan.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::mencoder_wrap {

// A DVD information run: "-dvd-device <device> ... dvd://<title> ... -frames 0".
struct ScanRequest {
    std::string device;  // empty when the line names none
    std::string title;   // the text after "dvd://" (may be empty or not a number)
    bool writesNothing = true;  // its -o is the null device (or absent): only the report is wanted
};
std::optional<ScanRequest> FindScanRequest(const std::vector<std::string>& args);

// The title mencoder opens for the text after "dvd://": a number from 1 to 99 in C notation (0x1F,
// 017 and a leading blank or "+" included); any other text, 0 and numbers past 99 are not a title
// number to mencoder, and it opens title 1.
int TitleNumber(const std::string& text);

// A lone "NUL" or "NUL:" (any case) after "-o" names the Windows null device.
std::vector<std::string> MapNullOutput(std::vector<std::string> args);

// harddup hands a repeated frame on without a time stamp, and the lavc encoder then stamps it with its
// own frame count. lavc refuses a frame whose stamp is not past the one before, and an MPEG-2 program
// stream or DVD title runs a frame ahead of that count (its first frame comes out one frame late), so
// the repeat it starts with is refused: a single pass writes an empty frame in its place, and a first
// pass leaves a gap in its log on which the second pass aborts. A "fixpts" at the end of the chain
// drops the source's stamps, so every frame, repeats included, is stamped by the count alone; the
// frames and their order stay as they were. Only a lavc run whose -vf / -vf-add list holds harddup
// without a fixpts after it is changed, and only that list; true when a list was changed.
bool StampRepeatedFramesForLavc(std::vector<std::string>& args);

// The handheld decodes H.264 Main profile up to level 3.0 with neither a B-pyramid nor weighted
// P-prediction; x264's own defaults give High profile with both. An x264 run (the last -ovc is x264)
// gets these limits for each option that none of its -x264encopts lists sets:
//   profile=main  level=3.0  b_pyramid=none  weightp=0  frameref=3
// profile=main is left out when a list turns 8x8dct on or sets a quantiser matrix (cqm...): x264
// applies the profile last and would undo them. The limits go in front of the last -x264encopts
// list (one is added when there is none), so a preset in that list cannot undo them. Returns the
// options added, empty when nothing was changed.
std::string AddHandheldX264Limits(std::vector<std::string>& args);

// Jobs run at the same time must not share a first pass's log: with a job number (QUILLMARK_JOB, set
// by the window's interpreter), "-passlogfile X" names X's own file for that job ("logs/divx2pass.log"
// -> "logs/divx2pass-job2.log"). Without one (a batch run by hand) nothing changes. True when changed.
bool PassLogOfJob(std::vector<std::string>& args, const char* job);

// The files a run writes and that must be there, not empty, after a run that ended well: the file
// after -o (not the null device) and the pass log of a first pass (-passlogfile, or mencoder's
// "divx2pass.log" in the working folder) of the encoder the run uses.
std::vector<std::string> ExpectedOutputs(const std::vector<std::string>& args);

struct AudioStream {
    std::string index;     // 0 ... 7: the stream's place in mencoder's list
    std::string format;    // ac3, dts, lpcm, mpeg1 ...
    std::string channels;  // stereo, 5.1 ...
    std::string language;  // en, or unknown
    std::string aid;       // what the encoder's -aid option takes (128 ...)
};

// What a DVD title holds, as far as the DVD window asks.
struct DvdFacts {
    std::optional<int> titles;
    std::optional<int> chapters;  // of the title that was opened
    std::vector<AudioStream> audio;
    std::optional<std::pair<int, int>> frameSize;
    std::string videoFormat;  // MPEG1, MPEG2, or empty when unknown
    std::string fps;
};

// The report lines in the forms the DVD window reads, without line ends.
std::vector<std::string> ReportLines(const DvdFacts& facts);

// Which of mencoder's own lines still pass once the report lines are printed: each of the four forms
// is to appear once, so mencoder's lines of a form already printed are dropped.
class ReportFilter {
public:
    explicit ReportFilter(const DvdFacts& facts);
    bool Keep(const std::string& line) const;

private:
    bool dropTitles_ = false;
    bool dropChapters_ = false;
    bool dropAudio_ = false;
    bool dropVideo_ = false;
};

}  // namespace qm::mencoder_wrap
