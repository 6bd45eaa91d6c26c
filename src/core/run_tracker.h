#pragma once
// Watching a queue run: the jobs of a queue file, the step each program line is, the progress the
// tools print, and what the interpreter's event lines (quillmark-cmd --events) mean for each job.
// No Qt and no clock: the caller passes the time in seconds.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/conventions.h"

namespace qm {

// ---- States and steps ----

enum class JobState { Waiting, Running, Done, Failed, Cancelled, DoneWithWarnings, Paused };
// "waiting", "running", "done", "failed", "cancelled", "done with warnings" (the job's tools ended
// well but its file breaks a player's limit), "paused" (a running job whose tools the user stopped
// for a while; the tracker itself never sets it).
const char* JobStateWord(JobState state);

enum class StepKind { None, VideoPass1, VideoPass2, Video, Audio, Mux, Play, Other };
// "video pass 1 of 2", "video pass 2 of 2", "video", "audio", "mux", "play" (a file opened with its
// player, as the preview does); Other is named by its program.
const char* StepWord(StepKind kind);

// ---- One batch line taken apart ----

struct BatchWords {
    std::string program;             // the command word, quotes removed
    std::vector<std::string> args;   // Windows rules; redirections cut out
    std::string errorLog;            // the target of "2>" / "2>>", if any
};
BatchWords SplitBatchWords(std::string_view line);

// A line that starts a program (not a built-in command, a label, a remark or an empty line).
bool IsProgramLine(std::string_view line);

// The step a program runs, from its file name and arguments.
StepKind StepOf(const std::string& program, const std::vector<std::string>& args, const BatchConventions& conv);

// ---- The jobs of a queue file ----

struct QueueStep {
    int line = 0;               // 0-based line of the file
    StepKind kind = StepKind::None;
    std::string program;        // file name only, for Other
    std::string errorLog;       // the log the line names ("2> video.log"), as written
    std::vector<std::string> writes;   // files the program writes in place ("-o X")
    std::vector<std::string> atomic;   // files our tools write under "<X>.part-XXXXXX" and rename
};

struct QueueJob {
    int first = 0;        // the "rem Encoding starts here..." line
    int last = 0;         // the job's last line: ":next" after its "goto next", or the line before the next job
    int errLabel = -1;    // its ":err" line, or -1 (a preview has none)
    std::string source;   // file name of the source ("clip.avi"; for a DVD "folder dvd://1")
    std::string output;   // file name of the output ("clip.pmp")
    std::vector<QueueStep> steps;
    std::vector<std::string> temporaries;  // what its "del" lines remove when it ends well
};

// A job is one block from "rem Encoding starts here..." to its "goto next" (and the ":err" ... ":next"
// lines after it); a block without "goto next" (a preview) runs to the next block or the file's end.
// Lines outside blocks belong to no job. `lines` are the file's lines as the interpreter splits them.
std::vector<QueueJob> SplitQueueJobs(const std::vector<std::string>& lines, const BatchConventions& conv);

// What a stopped job left half done, as it is on disk now: its temporary files, the ".part-" files of
// the tools that write atomically, and what the steps that had started were writing (regular files
// only; nothing is removed). startedSteps: how many of the job's steps had started.
std::vector<std::string> HalfDoneFiles(const QueueJob& job, int startedSteps);

// Removes the HalfDoneFiles of a stopped job. Returns the paths removed.
std::vector<std::string> RemoveHalfDoneFiles(const QueueJob& job, int startedSteps);

// The name of its own that a shared work file (a step's log, the first pass's log) gets in job `job`
// of a run with several jobs at once: "logs/video.log" -> "logs/video-job2.log".
std::string JobOwnPath(std::string_view path, std::string_view job);

// ---- Output of the tools ----

// Splits a child's output into lines: LF and CR LF end a line, a lone CR ends a progress line (one
// that the next replaces). The unfinished tail waits for the next bytes; Finish flushes it. Each byte
// is looked at once, and a line keeps only its last kMaxLine bytes: a tool that prints megabytes
// without a line end costs no more than that. The first cut is told once, by a note line (kCutNote)
// that comes out of Feed when it happens, for the log.
class LineSplitter {
public:
    static constexpr size_t kMaxLine = 64 * 1024;
    static constexpr const char* kCutNote =
        "[a line of more than 64 KiB: only the last 64 KiB of each such line are kept]";
    struct Line {
        std::string text;
        bool progress = false;  // ended by a lone CR
        bool cut = false;       // longer than kMaxLine: its start was dropped
        bool note = false;      // the splitter's own note (kCutNote), not the tool's output
    };
    std::vector<Line> Feed(std::string_view bytes);
    std::vector<Line> Finish();
    // A line held back because its CR came last (the LF of a CR LF may follow): its text, so a
    // progress percent can be read at once. Empty when nothing is held.
    std::string_view HeldProgress() const;
    // The bytes held for the unfinished line (at most kMaxLine once a feed has been taken in).
    size_t HeldSize() const { return tail_.capacity(); }

private:
    void Keep(std::string_view piece, std::vector<Line>& out);
    void Cut(std::vector<Line>& out);
    void Emit(std::vector<Line>& out, bool progress);

    std::string tail_;       // the unfinished line, without its line end
    bool pendingCr_ = false;  // the last byte was a CR: the LF of a CR LF may follow
    bool lineCut_ = false;    // tail_ lost its start
    bool cutNoted_ = false;
};

// The last `count` lines of a tool's log or output that say something: blank lines are passed over,
// and of progress lines written over each other (ended by a lone CR) only the last of a run counts.
std::vector<std::string> LastLines(std::string_view text, size_t count);

// The percent a tool's progress line tells: mencoder's status line "Pos: 12.3s 300f (12%) ...", or
// the "Progress: NN%" line of our audio encoder and muxer.
std::optional<int> ParseProgress(std::string_view line);

// "1:02:03" / "2:03" for whole seconds.
std::string DurationText(double seconds);

// Seconds left of a running job from its percent and its elapsed seconds; nothing until it can be
// estimated (a few seconds and a few percent in).
std::optional<double> TimeLeft(double percent, double elapsedSeconds);

// ---- Events of the interpreter ----

struct RunEvent {
    std::string kind;                 // line, start, exit, error, echo, jump, shutdown, held, stopped, end
    std::vector<std::string> fields;  // after the kind, unescaped
    // A field as a number: the event's numbers (lines, process ids, statuses, signals) are decimal
    // digits without a sign that fit an int; 0 when the field is missing or is no such number.
    int Number(size_t i) const;
    // A field that names a batch line (counted from 1) as a 0-based line; -1 when it names none.
    int LineAt(size_t i) const;
    // The 0-based batch line an event names in its first field (the interpreter counts from 1); -1
    // for the events that name none ("stopped", "end").
    int BatchLine() const;
};
RunEvent ParseRunEvent(std::string_view line);
// One event line without its line end: the kind and its fields, tab-separated, with the backslashes,
// tabs and line breaks inside a field escaped so that ParseRunEvent gives the field back.
std::string FormatRunEvent(std::string_view kind, const std::vector<std::string>& fields);

// ---- A run as the user sees it ----

struct JobView {
    JobState state = JobState::Waiting;
    int step = -1;           // index into the job's steps, -1 before the first
    int stepPercent = 0;     // of the running step
    int stepsDone = 0;
    double started = -1, ended = -1;
    int failedStep = -1;     // the step whose program failed
    int failedStatus = 0;
    std::string failedMessage;  // when the interpreter failed the line itself ("could not be started")
    int toolPid = 0;         // the running program's process (and group), 0 when none

    // The signal that ended the failed program, or 0 (it exited, or the interpreter failed the line).
    int FailedSignal() const;
};

// Exit status -> what it means for a job, in one place: 0 finished the step, anything else failed it.
bool StepSucceeded(int exitStatus);

class RunTracker {
public:
    explicit RunTracker(std::vector<QueueJob> jobs)
        : jobs_(std::move(jobs)), views_(jobs_.size()), failed_(jobs_.size(), false) {}

    const std::vector<QueueJob>& Jobs() const { return jobs_; }
    const JobView& View(size_t job) const { return views_[job]; }
    int RunningJob() const { return running_; }  // -1 when none

    // An event of the interpreter at time `now`.
    void OnEvent(const RunEvent& e, double now);
    // A line the running program printed; true when it changed the step's percent.
    bool OnOutput(const LineSplitter::Line& line);
    // The user stopped the run: the running job is cancelled; the others stay as they are.
    void Cancel(double now);
    // The interpreter ended: a job still running ends as its events say (failed when the
    // interpreter was ended from outside before its "end").
    void Finish(double now);

    // A run with an interpreter of its own for each job (several may run at once): the events and
    // output of the interpreter that runs only job `job`'s lines.
    void OnJobEvent(size_t job, const RunEvent& e, double now);
    bool OnJobOutput(size_t job, const LineSplitter::Line& line);
    // That interpreter ended; `ended`: it sent its "end" (else it was ended from outside).
    void FinishJob(size_t job, double now, bool ended);
    // The user stopped the run: this running job is cancelled.
    void CancelJob(size_t job, double now);
    // After a stop: the jobs that never started are cancelled too.
    void CancelWaiting(double now);
    // A job that ended done whose file breaks a limit.
    void MarkWarnings(size_t job);
    std::vector<int> RunningJobs() const;
    // The length of a job's source in seconds, when known: in the run's percent a job weighs by it
    // (a job of unknown length as the known ones do on average).
    void SetJobLength(size_t job, double seconds);

    // The run's percent: finished steps plus the running step's share, a video step weighing ten
    // times an audio or mux step (it takes about that much longer). A failed job counts whole (the
    // run goes on without its rest); a cancelled one only with what it finished.
    int RunPercent() const;
    // A job's percent in the same measure (what a failed or cancelled job had reached).
    int JobPercent(size_t job) const;
    // "3 jobs: 2 done, 1 failed"; "cancelled" when the user stopped the run.
    std::string Summary() const;
    // "3 jobs: 2 done, 1 cancelled": how the jobs ended, also when the user stopped the run.
    std::string Counts() const;
    bool Cancelled() const { return cancelled_; }

private:
    int JobOfLine(int line) const;
    double Weight(size_t job) const;
    double WeightDone(size_t job) const;
    double WeightDoneBefore(size_t job) const;
    void Leave(int job, double now);
    void StepEvent(int job, const RunEvent& e);
    double Scale(size_t job) const;

    std::vector<QueueJob> jobs_;
    std::vector<JobView> views_;
    std::vector<bool> failed_;
    int running_ = -1;
    bool cancelled_ = false;
    bool ended_ = false;
    std::vector<double> lengths_;  // per job, 0 when unknown
    double meanLength_ = 0;
};

}  // namespace qm
