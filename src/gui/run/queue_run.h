#pragma once
// A queue's run without any widget: it coordinates its lanes (each an interpreter, RunLane) and its
// jobs: which lane starts when and holds which jobs, the events and output that go to the tracker of
// the jobs' states, each job's log file and its in-memory log, the check after a job, stop, stop after
// the running jobs, pause and resume, the power-off question and the run lock. It tells what changed
// through its signals; the run window shows it and asks the user.
//
// A whole file's run is one lane holding all its jobs. With more than one job at once, a queue file
// that splits into jobs runs a lane per job (up to jobsAtOnce of them at once), each given only the
// file's lines before its first job and the job's own lines; the lines after the last job (the
// closing "pause" or "shutdown -s") run last, in a lane holding no job. A file that does not split
// cleanly, and a preview, run whole in one lane as the file says.
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/batch/conventions.h"
#include "core/queue/queue_file.h"
#include "core/run/failure_note.h"
#include "core/run/run_kind.h"
#include "core/run/run_tracker.h"
#include "core/run/stop_grace.h"
#include "gui/run/run_lane.h"
#include "gui/run/run_logs.h"
#include "platform/process.h"
#include "platform/done_record.h"
#include "platform/run_lock.h"

class SoundChecks;
class QTimer;

class QueueRun : public QObject {
    Q_OBJECT
public:
    // appDir: where quillmark-cmd is (with a trailing separator).
    QueueRun(std::string appDir, const qm::BatchConventions& conv, QObject* parent = nullptr);
    ~QueueRun() override;

    // Runs batchPath; an empty text when it started, else why not. A preview runs whole as one job;
    // jobsAtOnce: how many jobs of a queue may run at the same time (at least 1).
    std::string Start(const std::string& batchPath, qm::RunKind kind = qm::RunKind::Queue, int jobsAtOnce = 1);
    bool Running() const;

    void StopNow();           // every running job is cancelled, its half-done files removed
    void StopAfterRunning();  // the running jobs finish, no other starts
    void Pause();             // the running tools are stopped (SIGSTOP) until Resume
    void Resume();
    void AnswerShutdown(bool yes);
    // Ends the run's processes at once (the program is ending).
    void Kill();

    // One job at a time, in a run of one interpreter per job (a whole-file run's interpreter reads the
    // queue's lines itself, so there they change nothing). Each returns an empty text when done, else
    // why not; the queue file is rewritten whole or not at all, and a running job's block is never
    // touched.
    bool MayStopJob(size_t job) const;          // running or waiting
    bool MayRunAgain(size_t job) const;         // failed or cancelled, its interpreter ended
    bool MayRemoveJob(size_t job) const;        // waiting, failed or cancelled
    bool MayMoveJob(size_t job, int by) const;  // it and the job it changes places with both waiting
    std::string StopJob(size_t job);            // this job only: the others go on
    std::string RunJobAgain(size_t job);        // it waits again and starts when a place is free
    std::string RemoveJob(size_t job);          // its block leaves the queue file; a waiting one never starts
    std::string MoveJob(size_t job, int by);    // changes places with job + by, in the run and in the file
    // The blocks appended to the queue file since the start become the run's last jobs; false when
    // this run cannot take them (a whole-file run, one stopping or at its end).
    bool TakeAddedJobs();
    // The job whose block has this key (qm::JobBlockKey), skipping `skip` of them first; -1 when none.
    int JobOfKey(const std::string& key, int skip = 0) const;

    bool Stopping() const { return stopping_; }
    bool StoppingAfter() const { return stopAfter_; }
    bool Paused() const { return paused_; }
    bool PerJob() const { return perJob_; }
    qm::RunKind Kind() const { return kind_; }
    bool Preview() const { return kind_ == qm::RunKind::Preview; }
    // Jobs that may still start (not counting the ones running).
    int JobsLeftToStart() const;

    // Milliseconds between asking and forcing when stopping: longer than the interpreter's own
    // grace for its tool, so the interpreter can still tell how the job ended.
    int killGraceMs = qm::kRunStopGraceMs;
    // The length in seconds of a source file (0 when unknown): in the queue's percent and time left a
    // job weighs by it.
    std::function<double(const std::string& path)> lengthOf;

    const qm::RunTracker* Tracker() const { return tracker_.get(); }
    size_t JobCount() const { return records_.size(); }
    // The state as the user sees it ("paused" while the run is paused).
    qm::JobState StateOf(size_t job) const;
    QString JobTitle(size_t job) const;
    QString StepText(size_t job) const;
    // One line: why a job failed, or what the check of its file found.
    QString NoteText(size_t job) const;
    // The file that keeps a job's whole output, or empty before the job ran.
    QString JobLogFile(size_t job) const;
    // The run's whole log, and a job's own, as shown.
    const LogLines& RunLog() const { return runLog_; }
    const LogLines& JobLog(size_t job) const { return records_[job].view; }
    // Seconds of the run, paused time left out.
    double Now() const;
    // A running job whose row the status line names (the first running one), or -1.
    int CurrentJob() const;
    QString Summary() const;
    QString Counts() const;  // how the jobs ended, also after a stop

signals:
    void jobsReset();                         // the jobs are others (a new run)
    void jobsToBeAdded(int first, int last);  // rows first .. last come next
    void jobsAdded();
    void allJobsChanged();  // every row may read differently (pause, stop, the run's end)
    void jobChanged(int job);
    // A line for the log: of a job (job >= 0), and always of the run's log.
    void logLine(int job, const QString& text, bool progress);
    void progressChanged();
    void stepChanged();
    void shutdownAsked();
    // A file the job opens with its player (the preview) could not be shown: its path, and what the
    // opener said (already in the logs).
    void playFailed(int job, const QString& file, const QStringList& why);
    void finished();

private:
    // A lane of this run: its interpreter, and the jobs it holds.
    struct Lane {
        RunLane* io = nullptr;  // its interpreter and output
        int tracked = -1;       // its number in the tracker
        // The jobs it holds: all of a whole file's, one, or none (the closing lines).
        size_t firstJob = 0, jobCount = 0;
        bool whole = false;   // runs the whole file
        bool goHeld = false;  // an "exit" whose "go" waits for Resume
        bool shutdownHeld = false;

        bool Holds(size_t job) const { return job >= firstJob && job < firstJob + jobCount; }
    };
    struct JobRecord {
        QString title;
        JobOutputFile log;
        std::deque<QString> lastLines;  // the last lines of its console output
        QString failure;                // why it failed, read when its step ended (its log still whole)
        QStringList failedLines;        // the failed step's last console lines
        QString note;                   // the row's one line
        QString pendingProgress;        // a progress line not yet written to the log file
        LogLines view{2000};
        int cancelledSteps = 0;
        bool started = false, ended = false;
        bool recorded = false;  // its slot in the record of finished jobs names it
        bool removed = false;   // taken out of the queue by the user
    };

    enum class CleanUpReason { Failed, Cancelled };

    void PrepareRun(const std::string& batchPath, qm::RunKind kind, std::vector<std::string> lines,
                    std::vector<qm::QueueJob> jobs);
    std::string StartInterpreters();
    // A lane that runs the lines `runs` marks (none: the whole file) and holds jobCount jobs from firstJob.
    Lane* StartLane(const std::vector<bool>& runs, size_t firstJob, size_t jobCount);
    void StartMore();
    void ReadOutputs();
    void ReadOutput(Lane& lane);
    void OnLine(Lane& lane, const qm::LineSplitter::Line& line);
    // Whether what the lane's tools printed before `e` is taken in first: before an event that ends a
    // step or the running job it belongs to what ends; before one that starts something the pipe may
    // already hold what the new step printed, so it is taken after.
    bool OutputBefore(const Lane& lane, const qm::RunEvent& e) const;
    void HandleEvent(Lane& lane, const qm::RunEvent& e);
    void LaneFinished(Lane& lane);
    // The one place a job is marked started or ended: after a call to the tracker, for each job the
    // call could touch. A stopped job ends (its clean-up) only once its lane has ended.
    void Settle(int job, bool laneEnded = false);
    void JobStarted(size_t job);
    void JobEnded(size_t job);
    void KeepStepLog(size_t job, int batchLine);
    QString StepLog(size_t job, const qm::QueueStep& step) const;
    int PlayStepAt(size_t job, int batchLine) const;
    void CleanUp(size_t job, int startedSteps, CleanUpReason why);
    void Message(int job, const QString& text);
    void WriteJobLog(size_t job, const QString& text);
    void FlushProgress(size_t job);
    void Go(Lane& lane);
    void SignalTools(void (*send)(int group));  // to each running tool's group
    void EndRun();
    void ReleaseLock();
    // What a run that died left beside the queue file: its own files of one job, a rewrite's new file.
    void RemoveLeftovers();
    // Takes the blocks the record names out of the queue file (an earlier run ended before it could).
    void SettleRecordedJobs(std::vector<std::string>& lines);
    void RecordDone(size_t job);
    void RemoveFromQueueFile(size_t job);
    bool EraseJobBlock(qm::QueueFile& queue, size_t job);
    // Where a job's block (with the blank line before it) is in `queue`, the queue file as it is now.
    bool FindJobBlock(const qm::QueueFile& queue, size_t job, size_t& at, size_t& size) const;
    bool LaneLiveFor(size_t job) const;
    bool AnyWaiting() const;
    // Takes the finished jobs out of the queue file in one write; `tidy` at the run's end: the
    // closing line too.
    void FlushQueueFile(bool tidy);
    // Why the job failed, as the core tells it from what the run read of its logs.
    qm::FailedJob FailureOf(size_t job) const;
    void NoteFailure(size_t job);  // its note and its row's line
    void CheckOutput(size_t job);
    // After the structure check: the file against its source (sync_check), answered later.
    void CheckSound(size_t job);
    void SoundAnswered(size_t job, const QStringList& findings, const QStringList& measured, const QString& trouble);
    int JobOfLane(const Lane& lane) const;
    std::vector<qm::JobState> States() const;

    std::string appDir_;
    qm::BatchConventions conv_;
    std::string batchPath_;
    qm::RunLock lock_;                                // the logs folder's lock while this run holds it
    qm::DoneRecord doneRecord_;                       // the finished jobs, until their blocks are out of the queue file
    std::vector<std::string> jobKeys_;                // per job: its block's key in the record
    std::vector<std::vector<std::string>> fileKeys_;  // per job: the files it writes, as qm::SameFileKey
    QStringList startNotes_;                          // what the run's start has to say, for its log
    bool wholeFromCopy_ = false;                      // a whole run reads a copy of lines_, not the queue file
    std::vector<std::string> lines_;                  // the file as it was when the run started
    qm::QueueFile queueNow_;                          // the queue file as the run last read or wrote it
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::vector<Lane*> liveLanes_;  // the lanes whose interpreter still runs
    int runningJobLanes_ = 0;
    std::unique_ptr<qm::RunTracker> tracker_;
    std::vector<JobRecord> records_;
    LogLines runLog_;
    qm::RunKind kind_ = qm::RunKind::Queue;
    QString logsDir_;
    QString runStamp_;
    QElapsedTimer clock_;
    qint64 pausedMs_ = 0;
    QElapsedTimer pausedSince_;
    QTimer* killTimer_ = nullptr;
    QTimer* removalTimer_ = nullptr;
    QTimer* outputTimer_ = nullptr;
    std::vector<size_t> pendingRemovals_;
    bool perJob_ = false;
    int jobsAtOnce_ = 1;
    bool tailStarted_ = false;
    bool stopping_ = false;
    bool stopAfter_ = false;
    bool paused_ = false;
    bool active_ = false;
    std::vector<int> removedLines_;  // per job: lines of the queue file taken out before it
    SoundChecks* soundChecks_ = nullptr;
    bool endAfterChecks_ = false;  // the run's end waits for the checks still running
};
