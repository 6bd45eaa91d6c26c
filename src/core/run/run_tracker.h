#pragma once
// A queue run as the user sees it: what the interpreter's events and the tools' progress lines mean
// for each job, the run's percent and its summary. No Qt and no clock: the caller passes the time in
// seconds.
#include <optional>
#include <string>
#include <vector>

#include "core/queue/queue_jobs.h"
#include "core/run/run_events.h"
#include "core/run/tool_output.h"

namespace qm {

// ---- States ----

enum class JobState { Waiting, Running, Done, Failed, Cancelled, DoneWithWarnings, Paused };
// "waiting", "running", "done", "failed", "cancelled", "done with warnings" (the job's tools ended
// well but its file breaks a player's limit), "paused" (a running job whose tools the user stopped
// for a while; the tracker itself never sets it).
const char* JobStateWord(JobState state);

// "1:02:03" / "2:03" for whole seconds.
std::string DurationText(double seconds);

// Seconds left of a running job from its percent and its elapsed seconds; nothing until it can be
// estimated (a few seconds and a few percent in).
std::optional<double> TimeLeft(double percent, double elapsedSeconds);

// ---- A run as the user sees it ----

struct JobView {
    JobState state = JobState::Waiting;
    int step = -1;        // index into the job's steps, -1 before the first
    int stepPercent = 0;  // of the running step
    int stepsDone = 0;
    double started = -1, ended = -1;
    int failedStep = -1;  // the step whose program failed
    int failedStatus = 0;
    std::string failedMessage;  // when the interpreter failed the line itself ("could not be started")
    int toolPid = 0;            // the running program's process (and group), 0 when none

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

    // ---- Lanes: one interpreter each ----
    // A lane is one interpreter and the jobs it runs, in their order: a whole file's run is one lane
    // holding all its jobs; a run of one interpreter per job has a lane per job (and one holding none
    // for the closing lines). Its events name the file's lines, and a line moves the lane to the job
    // that holds it. Returns the lane's number for the calls below.
    int AddLane(size_t firstJob, size_t jobCount);
    // The lane's running job, -1 when none.
    int RunningJob(int lane) const;
    // An event of the lane's interpreter at time `now`.
    void OnEvent(int lane, const RunEvent& e, double now);
    // A line the lane's running program printed; true when it changed the step's percent.
    bool OnOutput(int lane, const LineSplitter::Line& line);
    // The lane's interpreter ended: its running job ends as its events say (failed when the
    // interpreter was ended from outside before its "end").
    void Finish(int lane, double now);
    // The user stopped the run: the lane's running job is cancelled and the lane hears no more.
    void Cancel(int lane, double now);

    // The user stopped this one job (running or waiting); the run goes on and is not cancelled.
    void CancelOnly(size_t job, double now);
    // A failed or cancelled job waits again, as if it had never run.
    void ResetJob(size_t job);
    // A job added to the run after its start; it waits.
    void AddJob(QueueJob job);
    // Two jobs change places (both waiting: their views hold nothing of a run yet).
    void SwapJobs(size_t a, size_t b);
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
    struct Lane {
        size_t first = 0, count = 0;  // the jobs it holds
        int running = -1;
        bool ended = false;  // its "end" (or the "held" a stop-at asked for) came
        bool cancelled = false;
    };
    int JobOfLine(const Lane& lane, int line) const;
    double Weight(size_t job) const;
    double WeightDone(size_t job) const;
    double WeightDoneBefore(size_t job) const;
    // A waiting job starts running (false for any other); Leave ends the lane's running one.
    bool Enter(int job, double now);
    void Leave(Lane& lane, double now);
    void NotRunning(int job);  // no lane runs it any more
    void StepEvent(int job, const RunEvent& e);
    double Scale(size_t job) const;

    std::vector<QueueJob> jobs_;
    std::vector<JobView> views_;
    std::vector<bool> failed_;
    std::vector<Lane> lanes_;
    bool cancelled_ = false;
    std::vector<double> lengths_;  // per job, 0 when unknown
    double meanLength_ = 0;
};

}  // namespace qm
