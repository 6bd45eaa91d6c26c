// The user's say in a running queue: stop now, stop after the running jobs, pause and resume, the
// answer to a closing power-off, and in a run of one interpreter per job one job's own actions that
// leave the queue file alone (stop it, run it again).
#include <QTimer>
#include <algorithm>

#include "gui/forms_and_services.h"
#include "gui/run/queue_run.h"
#include "gui/run/sound_check.h"

// ---- The whole run ----

void QueueRun::StopNow() {
    if (!Running() || stopping_) return;
    stopping_ = true;
    soundChecks_->Cancel();
    std::vector<int> tools;
    for (Lane* lane : liveLanes_) {
        if (lane->jobCount == 0) continue;  // the closing lines hold no job
        if (const int job = JobOfLane(*lane); job >= 0) {
            records_[job].cancelledSteps = tracker_->View(job).step + 1;
            tools.push_back(tracker_->View(job).toolPid);
        }
        tracker_->Cancel(lane->tracked, Now());
    }
    tracker_->CancelWaiting(Now());
    // The interpreter passes the signal to its tool and waits for it; the tool's group gets it
    // directly too, in case the interpreter cannot. Stopped tools must run again to end.
    for (auto& lane : lanes_)
        if (!lane->io->Done()) lane->io->AskToStop();
    for (int tool : tools) qm::proc::StopGroup(tool, qm::proc::Stop::Ask);
    if (paused_) {
        for (auto& lane : lanes_)
            if (!lane->io->Done()) qm::proc::ContinueGroup(lane->io->ToolGroup());
        pausedMs_ += pausedSince_.elapsed();
        paused_ = false;
    }
    killTimer_->start(killGraceMs);
    emit allJobsChanged();
    emit progressChanged();
}

void QueueRun::StopAfterRunning() {
    if (!Running() || stopping_ || !tracker_) return;
    if (perJob_) {
        stopAfter_ = true;
        emit progressChanged();
        return;
    }
    Lane* lane = liveLanes_.empty() ? nullptr : liveLanes_.front();
    const int job = lane ? JobOfLane(*lane) : -1;
    if (job < 0) return;
    stopAfter_ = true;
    // The interpreter ends the batch when it comes to the line after this job.
    lane->io->Send(("stop-at " + std::to_string(tracker_->Jobs()[job].last + 2)).c_str());
    emit progressChanged();
}

void QueueRun::SignalTools(void (*send)(int group)) {
    for (auto& lane : lanes_) {
        if (lane->io->Done()) continue;
        const int job = JobOfLane(*lane);
        send(job >= 0 ? tracker_->View(job).toolPid : lane->io->ToolGroup());
    }
}

void QueueRun::Pause() {
    if (!Running() || stopping_ || paused_) return;
    paused_ = true;
    pausedSince_.start();
    SignalTools(qm::proc::HoldGroup);
    emit allJobsChanged();
    emit progressChanged();
}

void QueueRun::Resume() {
    if (!paused_) return;
    SignalTools(qm::proc::ContinueGroup);
    pausedMs_ += pausedSince_.elapsed();
    paused_ = false;
    for (auto& lane : lanes_) {
        if (lane->io->Done()) continue;
        if (lane->goHeld) {
            lane->goHeld = false;
            lane->io->Send("go");
        }
        if (lane->shutdownHeld) {
            lane->shutdownHeld = false;
            emit shutdownAsked();
        }
    }
    StartMore();
    emit allJobsChanged();
    emit progressChanged();
}

void QueueRun::AnswerShutdown(bool yes) {
    for (auto& lane : lanes_)
        if (!lane->io->Done()) lane->io->Send(yes ? "yes" : "no");
}

// ---- One job at a time ----

bool QueueRun::LaneLiveFor(size_t job) const {
    return std::any_of(liveLanes_.begin(), liveLanes_.end(), [job](const Lane* l) { return l->Holds(job); });
}

bool QueueRun::AnyWaiting() const {
    for (size_t j = 0; j < records_.size(); ++j)
        if (tracker_->View(j).state == qm::JobState::Waiting && !LaneLiveFor(j)) return true;
    return false;
}

bool QueueRun::MayStopJob(size_t job) const {
    if (!Running() || !perJob_ || stopping_ || job >= records_.size() || records_[job].removed) return false;
    const qm::JobState s = tracker_->View(job).state;
    return s == qm::JobState::Running || s == qm::JobState::Waiting;
}

bool QueueRun::MayRunAgain(size_t job) const {
    if (!Running() || !perJob_ || stopping_ || tailStarted_ || job >= records_.size() || records_[job].removed)
        return false;
    const qm::JobState s = tracker_->View(job).state;
    return (s == qm::JobState::Failed || s == qm::JobState::Cancelled) && !LaneLiveFor(job);
}

bool QueueRun::MayRemoveJob(size_t job) const {
    if (!Running() || !perJob_ || stopping_ || job >= records_.size() || records_[job].removed) return false;
    const qm::JobState s = tracker_->View(job).state;
    return (s == qm::JobState::Waiting || s == qm::JobState::Failed || s == qm::JobState::Cancelled) &&
           !LaneLiveFor(job);
}

bool QueueRun::MayMoveJob(size_t job, int by) const {
    const long other = static_cast<long>(job) + by;
    if (!Running() || !perJob_ || stopping_ || by == 0 || job >= records_.size() || other < 0 ||
        other >= static_cast<long>(records_.size()))
        return false;
    for (size_t j : {job, static_cast<size_t>(other)})
        if (records_[j].removed || tracker_->View(j).state != qm::JobState::Waiting || LaneLiveFor(j)) return false;
    return true;
}

std::string QueueRun::StopJob(size_t job) {
    if (!MayStopJob(job)) return "it is not running or waiting";
    JobRecord& r = records_[job];
    // A job that never started has nothing to clean up: it is told now, not when its interpreter ends.
    if (!r.started)
        Message(static_cast<int>(job),
                QStringLiteral("Job %1 (%2) cancelled before it started.").arg(job + 1).arg(r.title));
    r.cancelledSteps = tracker_->View(job).step + 1;
    const int tool = tracker_->View(job).toolPid;
    tracker_->CancelOnly(job, Now());
    // Its interpreter passes the stop to its tool and removes the half-done files; the lane's end
    // cleans up after it and starts the next job.
    for (Lane* lane : liveLanes_) {
        if (!lane->Holds(job)) continue;
        lane->io->AskToStop();
        if (paused_) qm::proc::ContinueGroup(lane->io->ToolGroup());
        QTimer::singleShot(killGraceMs, this, [this, lane] {
            if (std::find(liveLanes_.begin(), liveLanes_.end(), lane) == liveLanes_.end()) return;
            lane->io->ForceStop();
        });
    }
    qm::proc::StopGroup(tool, qm::proc::Stop::Ask);
    emit jobChanged(static_cast<int>(job));
    emit progressChanged();
    return {};
}

std::string QueueRun::RunJobAgain(size_t job) {
    if (!MayRunAgain(job)) return "only a failed or cancelled job runs again";
    tracker_->ResetJob(job);
    JobRecord& r = records_[job];
    r.started = r.ended = r.recorded = false;
    r.failure.clear();
    r.failedLines.clear();
    r.note.clear();
    r.lastLines.clear();
    r.cancelledSteps = 0;
    r.log.Forget();
    Message(static_cast<int>(job), QStringLiteral("Job %1 (%2) runs again.").arg(job + 1).arg(r.title));
    emit jobChanged(static_cast<int>(job));
    StartMore();
    emit progressChanged();
    return {};
}
