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
    int JobOfLine(int line) const;
    double Weight(size_t job) const;
    double WeightDone(size_t job) const;
    double WeightDoneBefore(size_t job) const;
    // A waiting job starts running (false for any other); Leave ends a running one.
    bool Enter(int job, double now);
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
