#pragma once
// The jobs of a queue file: the blocks the program writes, the step each program line is, and what a
// stopped job leaves half done. Read from the lines alone, except HalfDoneFiles, which looks at the disk.
#include <string>
#include <string_view>
#include <vector>

#include "core/batch/conventions.h"

namespace qm {

// ---- Steps ----

enum class StepKind { None, VideoPass1, VideoPass2, Video, Audio, Mux, Play, Other };
// "video pass 1 of 2", "video pass 2 of 2", "video", "audio", "mux", "play" (a file opened with its
// player, as the preview does); Other is named by its program.
const char* StepWord(StepKind kind);

// ---- One batch line taken apart ----

struct BatchWords {
    std::string program;            // the command word, quotes removed
    std::vector<std::string> args;  // Windows rules; redirections cut out
    std::string errorLog;           // the target of "2>" / "2>>", if any
};
BatchWords SplitBatchWords(std::string_view line);

// A line that starts a program (not a built-in command, a label, a remark or an empty line).
bool IsProgramLine(std::string_view line);

// The step a program runs, from its file name and arguments.
StepKind StepOf(const std::string& program, const std::vector<std::string>& args, const BatchConventions& conv);

// ---- The jobs of a queue file ----

struct QueueStep {
    int line = 0;  // 0-based line of the file
    StepKind kind = StepKind::None;
    std::string program;              // file name only, for Other
    std::string errorLog;             // the log the line names ("2> video.log"), as written
    std::vector<std::string> writes;  // files the program writes in place ("-o X")
    std::vector<std::string> atomic;  // files our tools write under "<X>.part-XXXXXX" and rename
};

struct QueueJob {
    int first = 0;       // the "rem Encoding starts here..." line
    int last = 0;        // the job's last line: ":next" after its "goto next", or the line before the next job
    int errLabel = -1;   // its ":err" line, or -1 (a preview has none)
    std::string source;  // file name of the source ("clip.avi"; for a DVD "folder dvd://1")
    std::string output;  // file name of the output ("clip.pmp")
    // The file the job makes, as written: the target of its last mux step, else the last file a step
    // writes (a block without a muxer). The one answer to "which file does this job write".
    std::string outputPath;
    std::string sourcePath;     // the source file as written (empty for a DVD title)
    std::string fragmentStart;  // the video pass's "-ss" and "-endpos", as written (empty: none)
    std::string fragmentLength;
    int audioTrack = -1;  // the source's audio track its audio line takes, counted from 0 among
                          // the audio tracks ("-track N", or "-demuxer lavf -aid N"); -1: the default
    std::vector<QueueStep> steps;
    std::vector<std::string> temporaries;  // what its "del" lines remove when it ends well
};

// A job is one block from "rem Encoding starts here..." to its "goto next" (and the ":err" ... ":next"
// lines after it); a block without "goto next" (a preview) runs to the next block or the file's end.
// Lines outside blocks belong to no job. `lines` are the file's lines as the interpreter splits them.
std::vector<QueueJob> SplitQueueJobs(const std::vector<std::string>& lines, const BatchConventions& conv);
// The jobs that start in lines [from, to), numbered as lines of the whole file; `to` ends the last of
// them (the next job's start or the file's end). How qm::QueueFile splits only what changed.
std::vector<QueueJob> SplitQueueJobs(const std::vector<std::string>& lines, size_t from, size_t to,
                                     const BatchConventions& conv);

// What a stopped job left half done, as it is on disk now: its temporary files, the ".part-" files of
// the tools that write atomically, and what the steps that had started were writing (regular files
// only; nothing is removed here: the callers remove them, through cmd/half_done_files.h).
// startedSteps: how many of the job's steps had started.
std::vector<std::string> HalfDoneFiles(const QueueJob& job, int startedSteps);

}  // namespace qm
