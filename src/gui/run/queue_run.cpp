// A queue's run below the window: its lanes (RunLane: an interpreter each) and its jobs, the tracker,
// each job's logs. The queue file's upkeep is in queue_run_upkeep.cpp, the checks of a finished job and
// its failure note in queue_run_checks.cpp, stop and pause in queue_run_control.cpp.
#include "gui/run/queue_run.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <map>
#include <utility>

#include "core/batch/batch_parse.h"
#include "core/queue/done_jobs.h"
#include "core/queue/queue_file.h"
#include "core/job/job_own_path.h"
#include "core/pmp/pmp_check.h"
#include "core/run/failure_note.h"
#include "core/run/run_messages.h"
#include "core/queue/same_file.h"
#include "core/settings/settings.h"
#include "core/files/whole_file.h"
#include "gui/forms_and_services.h"
#include "gui/run/queue_run_shared.h"
#include "gui/run/sound_check.h"
#include "cmd/cmd_interpreter.h"
#include "platform/process.h"
#include "cmd/half_done_files.h"
#include "platform/resolved_path.h"
#include "platform/run_lock.h"

namespace {

using namespace queue_run;

// How the lanes' console output is read: a turn every few dozen milliseconds, a few milliseconds of
// work per lane and turn (RunLane reads a chunk at a time).
constexpr int kOutputEveryMs = 40;
constexpr int kOutputAgainMs = 10;
constexpr qint64 kOutputTurnMs = 20;

}  // namespace

// ---- QueueRun ----

QueueRun::QueueRun(std::string appDir, const qm::BatchConventions& conv, QObject* parent)
    : QObject(parent), appDir_(std::move(appDir)), conv_(conv) {
    outputTimer_ = new QTimer(this);
    outputTimer_->setSingleShot(true);
    outputTimer_->setInterval(40);
    connect(outputTimer_, &QTimer::timeout, this, [this] { ReadOutputs(); });
    removalTimer_ = new QTimer(this);
    removalTimer_->setSingleShot(true);
    removalTimer_->setInterval(300);
    connect(removalTimer_, &QTimer::timeout, this, [this] { FlushQueueFile(false); });
    soundChecks_ = new SoundChecks(FromStd(appDir_) + QString::fromLatin1(SoundChecks::kToolPath), this);
    connect(soundChecks_, &SoundChecks::answered, this,
            [this](int job, const QStringList& findings, const QStringList& measured, const QString& trouble) {
                SoundAnswered(job, findings, measured, trouble);
            });
    killTimer_ = new QTimer(this);
    killTimer_->setSingleShot(true);
    connect(killTimer_, &QTimer::timeout, this, [this] {
        // Asking was not enough: kill the interpreters' groups and their tools'.
        for (auto& lane : lanes_)
            if (!lane->io->Done()) lane->io->ForceStop();
    });
}

QueueRun::~QueueRun() {
    Kill();
    ReleaseLock();
}

void QueueRun::ReleaseLock() { qm::ReleaseRunLock(lock_); }

void QueueRun::Kill() {
    soundChecks_->disconnect(this);
    soundChecks_->Cancel();
    // Jobs that finished leave the queue file even when the program ends at once.
    if (!pendingRemovals_.empty()) FlushQueueFile(false);
    doneRecord_.Close();
    // The program is ending: nothing of the run may outlive it.
    for (auto& lane : lanes_) lane->io->Kill(paused_);
}

bool QueueRun::Running() const { return active_; }

double QueueRun::Now() const {
    if (!clock_.isValid()) return 0.0;
    qint64 ms = clock_.elapsed() - pausedMs_;
    if (paused_ && pausedSince_.isValid()) ms -= pausedSince_.elapsed();
    return ms / 1000.0;
}

qm::JobState QueueRun::StateOf(size_t job) const {
    const qm::JobState s = tracker_->View(job).state;
    return paused_ && s == qm::JobState::Running ? qm::JobState::Paused : s;
}

QString QueueRun::JobTitle(size_t job) const { return job < records_.size() ? records_[job].title : QString(); }

QString QueueRun::JobLogFile(size_t job) const { return job < records_.size() ? records_[job].log.Path() : QString(); }

QString QueueRun::NoteText(size_t job) const { return job < records_.size() ? records_[job].note : QString(); }

QString QueueRun::StepText(size_t job) const {
    if (!tracker_) return {};
    const qm::JobView& v = tracker_->View(job);
    const auto& steps = tracker_->Jobs()[job].steps;
    int step = -1;
    if (v.state == qm::JobState::Running || v.state == qm::JobState::Cancelled) step = v.step;
    else if (v.state == qm::JobState::Failed) step = v.failedStep;
    if (step < 0 || step >= static_cast<int>(steps.size())) return {};
    const char* word = qm::StepWord(steps[step].kind);
    return *word ? QString::fromLatin1(word) : FromStd(steps[step].program);
}

int QueueRun::CurrentJob() const {
    if (!tracker_) return -1;
    for (const Lane* lane : liveLanes_)
        if (const int job = JobOfLane(*lane); job >= 0) return job;
    return -1;
}

int QueueRun::JobsLeftToStart() const {
    if (!tracker_ || stopping_ || stopAfter_) return 0;
    if (perJob_) {
        int waiting = 0;
        for (size_t j = 0; j < records_.size(); ++j)
            waiting += tracker_->View(j).state == qm::JobState::Waiting && !LaneLiveFor(j);
        return waiting;
    }
    // A whole file's interpreter runs its jobs in the file's order: the ones after the running one.
    const int running = liveLanes_.empty() ? -1 : JobOfLane(*liveLanes_.front());
    return running < 0 ? 0 : static_cast<int>(records_.size()) - running - 1;
}

QString QueueRun::Summary() const { return tracker_ ? FromStd(tracker_->Summary()) : QString(); }
QString QueueRun::Counts() const { return tracker_ ? FromStd(tracker_->Counts()) : QString(); }

std::vector<qm::JobState> QueueRun::States() const {
    std::vector<qm::JobState> s;
    for (size_t j = 0; j < records_.size(); ++j) s.push_back(tracker_->View(j).state);
    return s;
}

std::string QueueRun::Start(const std::string& batchPath, qm::RunKind kind, int jobsAtOnce) {
    if (Running()) return qm::kQueueAlreadyRunning;
    std::vector<std::string> lines;
    if (std::string error; !qm::cmd::ReadBatchFile(batchPath, lines, error))
        return "Cannot read \"" + batchPath + "\": " + error;
    // One run at a time on a logs folder, whichever program starts it: the runs share its work files.
    const QString lock = QFileInfo(FromStd(batchPath)).absolutePath() + QStringLiteral("/.quillmark-run.lock");
    if (const qm::RunLockResult held = qm::TakeRunLock(ToStd(lock), lock_); !held.taken) {
        const QString holder =
            held.holder > 0 ? QStringLiteral("process %1").arg(held.holder) : QStringLiteral("another program");
        return ToStd(QStringLiteral("%1 Its lock file %2 is held by %3.")
                         .arg(QString::fromLatin1(qm::kQueueAlreadyRunning), lock, holder));
    }
    batchPath_ = batchPath;
    wholeFromCopy_ = false;
    RemoveLeftovers();
    if (kind == qm::RunKind::Queue) SettleRecordedJobs(lines);
    const qm::QueueFile queue(lines, conv_);
    // Split once: the upkeep changes this copy as the jobs leave the file.
    queueNow_ = queue;
    std::vector<qm::QueueJob> jobs = queue.Jobs();
    // A preview file is one job, whatever its lines.
    if (kind == qm::RunKind::Preview && jobs.size() > 1) jobs.resize(1);
    const bool perJob = kind == qm::RunKind::Queue && jobsAtOnce > 1 && queue.JobsRunApart();
    perJob_ = perJob;
    jobsAtOnce_ = std::max(1, jobsAtOnce);
    PrepareRun(batchPath, kind, std::move(lines), std::move(jobs));
    return StartInterpreters();
}

void QueueRun::PrepareRun(const std::string& batchPath, qm::RunKind kind, std::vector<std::string> lines,
                          std::vector<qm::QueueJob> jobs) {
    // The last run's lanes have ended; they go once their own signals are through.
    for (auto& lane : lanes_) {
        lane->io->Kill(false);
        lane->io->onEvent = nullptr;
        lane->io->onOutput = lane->io->onOutputWaiting = lane->io->onFinished = nullptr;
        lane->io->deleteLater();
    }
    lanes_.clear();
    liveLanes_.clear();
    runningJobLanes_ = 0;
    batchPath_ = batchPath;
    lines_ = std::move(lines);
    // Each job's output is kept in the folder of the batch file (the logs folder), under a name no
    // later job or run takes.
    const QFileInfo batch(FromStd(batchPath));
    logsDir_ = batch.absolutePath();
    runStamp_ = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    records_.clear();
    records_.resize(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) {
        records_[j].title = kind == qm::RunKind::Preview ? QString::fromLatin1(qm::kPreviewJobTitle) : TitleOf(jobs[j]);
    }
    removedLines_.assign(jobs.size(), 0);
    fileKeys_.clear();
    for (const qm::QueueJob& job : jobs) {
        std::vector<std::string> keys;
        for (const std::string& f : qm::FilesOfJob(job)) keys.push_back(qm::SameFileKey(qm::ResolvedPath(f), conv_));
        fileKeys_.push_back(std::move(keys));
    }
    jobKeys_.clear();
    if (kind == qm::RunKind::Queue) {
        for (const qm::QueueJob& job : jobs) jobKeys_.push_back(qm::JobBlockKey(lines_, job));
        // Made now, while there is room: marking a job done later needs none.
        if (const std::string error = doneRecord_.Open(qm::DoneRecordPath(batchPath), jobs.size()); !error.empty())
            startNotes_ << QStringLiteral(
                               "The record of finished jobs %1 cannot be written: %2. A finished job that "
                               "cannot be taken out of the queue file may run again.")
                               .arg(FromStd(qm::DoneRecordPath(batchPath)), FromStd(error));
    }
    tracker_ = std::make_unique<qm::RunTracker>(std::move(jobs));
    if (lengthOf && kind == qm::RunKind::Queue)
        for (size_t j = 0; j < tracker_->Jobs().size(); ++j)
            if (const std::string& source = tracker_->Jobs()[j].sourcePath; !source.empty())
                tracker_->SetJobLength(j, lengthOf(source));
    kind_ = kind;
    tailStarted_ = false;
    stopping_ = stopAfter_ = paused_ = false;
    pausedMs_ = 0;
    runLog_.Clear();
    emit jobsReset();
    for (const QString& note : std::exchange(startNotes_, {})) Message(-1, note);
}

std::string QueueRun::StartInterpreters() {
    clock_.start();
    active_ = true;
    if (perJob_) {
        StartMore();
    } else if (Lane* lane = StartLane(std::vector<bool>(), 0, tracker_->Jobs().size())) {
        liveLanes_.push_back(lane);
    }
    if (liveLanes_.empty()) {
        active_ = false;
        ReleaseLock();
        return "Cannot start the interpreter \"" + appDir_ + "quillmark-cmd\"";
    }
    return {};
}

QueueRun::Lane* QueueRun::StartLane(const std::vector<bool>& runs, size_t firstJob, size_t jobCount) {
    const bool whole = runs.empty();
    QStringList args;
    QString file = QFileInfo(FromStd(batchPath_)).absoluteFilePath();
    if (!whole || wholeFromCopy_) {
        // A file of its own that holds only the lines it runs, each at its place (the others empty):
        // the events name the queue's line numbers, and finished jobs leave the queue file meanwhile.
        // A whole run gets one too when the queue file still holds finished jobs it could not lose.
        const QFileInfo info(file);
        const QString name = QStringLiteral(".%1-running-%2-%3.bat")
                                 .arg(info.completeBaseName())
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(lanes_.size());
        QByteArray bytes;
        size_t end = whole ? lines_.size() : runs.size();
        while (!whole && end > 0 && !runs[end - 1]) --end;
        for (size_t i = 0; i < end; ++i) {
            if (whole || runs[i]) bytes += QByteArray::fromStdString(lines_[i]);
            bytes += "\r\n";
        }
        QString error;
        // Beside the queue; a whole run on a full disk has the temporary folder still.
        const QStringList folders =
            whole ? QStringList{info.absolutePath(), QDir::tempPath()} : QStringList{info.absolutePath()};
        bool written = false;
        for (const QString& folder : folders) {
            file = folder + QLatin1Char('/') + name;
            QFile f(file);
            if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush()) {
                written = true;
                break;
            }
            error = f.errorString();
            f.remove();
        }
        if (!written) {
            Message(-1, QStringLiteral("Cannot write %1: %2").arg(file, error));
            return nullptr;
        }
        // A job number of its own: the tools name their shared work files (the first pass's log) by it.
        if (!whole && jobCount > 0) args << QStringLiteral("--job") << QString::number(firstJob + 1);
    }
    args << file;

    auto lane = std::make_unique<Lane>();
    Lane* l = lane.get();
    l->whole = whole;
    l->firstJob = firstJob;
    l->jobCount = jobCount;
    l->io = new RunLane(this);
    l->io->file = whole && !wholeFromCopy_ ? QString() : file;
    l->io->onEvent = [this, l](const qm::RunEvent& e) { HandleEvent(*l, e); };
    l->io->onOutput = [this, l] { ReadOutput(*l); };
    // The tools print a status line per frame: their output is taken a few dozen times a second, so
    // most progress lines are passed over unread (an event reads what came before it at once).
    // A lane that filled its pipe last turn is flooding: it is read again soon, not after the usual wait.
    l->io->onOutputWaiting = [this, l] {
        if (!outputTimer_->isActive())
            outputTimer_->start(l->io->lastTurnBytes >= RunLane::kFloodBytes ? kOutputAgainMs : kOutputEveryMs);
    };
    l->io->onFinished = [this, l] { LaneFinished(*l); };
    // Each job's tools take their share of the cores: all of them for a job alone, fewer the more
    // jobs run at once.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const int atOnce = whole ? 1 : std::min(jobsAtOnce_, static_cast<int>(tracker_->Jobs().size()));
    if (!env.contains(QStringLiteral("QUILLMARK_THREADS")))
        env.insert(QStringLiteral("QUILLMARK_THREADS"),
                   QString::number(qm::ThreadsPerJob(qm::ProcessorCount(), atOnce)));
    const QString error = l->io->Start(FromStd(appDir_ + "quillmark-cmd"), args, env);
    lanes_.push_back(std::move(lane));
    if (!error.isEmpty()) {
        l->io->Close();
        Message(-1,
                QStringLiteral("Cannot start the interpreter \"%1quillmark-cmd\": %2").arg(FromStd(appDir_), error));
        return nullptr;
    }
    l->tracked = tracker_->AddLane(firstJob, jobCount);
    return l;
}

void QueueRun::StartMore() {
    if (!perJob_ || stopping_ || paused_) return;
    const auto& jobs = tracker_->Jobs();
    // The jobs start in the rows' order (moves change it; a job run again waits at its row).
    size_t lastLine = 0;
    for (const qm::QueueJob& j : jobs) lastLine = std::max(lastLine, static_cast<size_t>(j.last + 1));
    auto nextWaiting = [&] {
        size_t j = 0;
        // A job whose interpreter started waits until its first line comes: it is not started twice.
        while (j < jobs.size() && (tracker_->View(j).state != qm::JobState::Waiting || LaneLiveFor(j))) ++j;
        return j;
    };
    for (size_t next = nextWaiting(); !stopAfter_ && next < jobs.size() && runningJobLanes_ < jobsAtOnce_;
         next = nextWaiting()) {
        // Two jobs that write one file (however spelled) or share a temporary file run one after the other.
        const bool clash = std::any_of(liveLanes_.begin(), liveLanes_.end(), [&](const Lane* lane) {
            return lane->jobCount > 0 && qm::ShareAFile(fileKeys_[next], fileKeys_[lane->firstJob]);
        });
        if (clash) break;
        const size_t job = next;
        if (Lane* lane = StartLane(qm::JobLaneLines(lines_.size(), jobs, job), job, 1)) {
            ++runningJobLanes_;
            liveLanes_.push_back(lane);
        } else {
            // Without its interpreter the job cannot run: it fails, the others go on.
            const int tracked = tracker_->AddLane(job, 1);
            tracker_->OnEvent(tracked, qm::RunEvent{"line", {std::to_string(jobs[job].first + 1)}}, Now());
            tracker_->Finish(tracked, Now());
            Settle(static_cast<int>(job), true);
        }
    }
    if (runningJobLanes_ > 0 || tailStarted_ || stopAfter_ || AnyWaiting()) return;
    // Every job ended: the lines outside them (the closing "pause" or "shutdown -s") run last.
    tailStarted_ = true;
    std::vector<bool> runs = qm::LinesInJobs(lines_.size(), jobs);
    runs.flip();
    bool any = false;
    for (size_t i = lastLine; i < runs.size(); ++i)
        if (!qm::cmd::Trim(lines_[i]).empty()) any = true;
    if (any)
        if (Lane* lane = StartLane(runs, 0, 0)) liveLanes_.push_back(lane);
}

int QueueRun::JobOfLane(const Lane& lane) const { return tracker_ ? tracker_->RunningJob(lane.tracked) : -1; }

void QueueRun::ReadOutputs() {
    // A few milliseconds of work per lane and turn, then the window's events again: a tool that
    // prints without end is read as fast as the lines can be taken in, and no faster.
    bool more = false;
    for (Lane* lane : std::vector<Lane*>(liveLanes_)) {
        QElapsedTimer spent;
        spent.start();
        qm::proc::ReadState state = qm::proc::ReadState::More;
        lane->io->lastTurnBytes = 0;
        while (state == qm::proc::ReadState::More && spent.elapsed() < kOutputTurnMs) {
            state = lane->io->Pull(RunLane::kOutputChunk);
            lane->io->lastTurnBytes += lane->io->PendingBytes();
            ReadOutput(*lane);
        }
        if (state == qm::proc::ReadState::More) more = true;
        else if (state == qm::proc::ReadState::Drained) lane->io->EnableOutputNotice();
    }
    if (more) outputTimer_->start(kOutputAgainMs);
}

void QueueRun::ReadOutput(Lane& lane) {
    if (!lane.io->HasPending()) return;
    // Only the last progress line of a read is shown: the tools print them faster than anyone reads.
    const std::vector<qm::LineSplitter::Line> lines = lane.io->TakeLines();
    const int job = JobOfLane(lane);
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool shown = !(lines[i].progress && i + 1 < lines.size() && lines[i + 1].progress);
        if (shown) OnLine(lane, lines[i]);
        else if (job >= 0) tracker_->OnOutput(lane.tracked, lines[i]);
    }
    // A tool that printed a progress line and went quiet: its percent counts now.
    const std::string_view held = lane.io->HeldProgress();
    if (!held.empty() && job >= 0) {
        const qm::LineSplitter::Line line{std::string(held), true};
        if (tracker_->OnOutput(lane.tracked, line)) {
            emit jobChanged(job);
            emit progressChanged();
        }
    }
}

void QueueRun::OnLine(Lane& lane, const qm::LineSplitter::Line& line) {
    const QString text = FromStd(line.text);
    const int job = JobOfLane(lane);
    bool changed = false;
    if (job >= 0) changed = tracker_->OnOutput(lane.tracked, line);
    runLog_.Append(text, line.progress);
    if (job >= 0) {
        JobRecord& r = records_[job];
        r.view.Append(text, line.progress);
        // A job's own file keeps the last state of each progress line and every other line.
        if (line.progress) {
            r.pendingProgress = text;
        } else {
            if (!LogLines::Replaces(text, false)) FlushProgress(job);
            r.pendingProgress.clear();
            r.log.Console(text);
        }
        if (!line.progress && !text.trimmed().isEmpty()) {
            r.lastLines.push_back(text);
            if (r.lastLines.size() > kLastLines) r.lastLines.pop_front();
        }
    }
    emit logLine(job, text, line.progress);
    if (changed) {
        emit jobChanged(job);
        emit progressChanged();
    }
}

void QueueRun::FlushProgress(size_t job) {
    JobRecord& r = records_[job];
    if (r.pendingProgress.isEmpty()) return;
    const QString p = r.pendingProgress;
    r.pendingProgress.clear();
    r.log.Console(p);
}

bool QueueRun::OutputBefore(const Lane& lane, const qm::RunEvent& e) const {
    if (e.Is(qm::RunEventKind::Exit) || e.Is(qm::RunEventKind::Error) || e.Is(qm::RunEventKind::End) ||
        e.Is(qm::RunEventKind::Held))
        return true;
    const int running = JobOfLane(lane);
    if (!e.Is(qm::RunEventKind::Line) || running < 0) return false;
    const qm::QueueJob& job = tracker_->Jobs()[size_t(running)];
    return e.BatchLine() < job.first || e.BatchLine() > job.last;
}

void QueueRun::HandleEvent(Lane& lane, const qm::RunEvent& e) {
    if (OutputBefore(lane, e)) ReadOutput(lane);
    if (e.Is(qm::RunEventKind::Shutdown)) {
        if (stopping_) AnswerShutdown(false);
        else if (paused_) lane.shutdownHeld = true;  // no countdown while paused
        else emit shutdownAsked();
        return;
    }
    if (e.Is(qm::RunEventKind::Start) && e.Number(1) > 0) {
        lane.io->SetToolGroup(e.Number(1));
        // A tool that started as the pause came waits with the others.
        if (paused_) qm::proc::HoldGroup(lane.io->ToolGroup());
    }
    if (stopping_) return;
    // Only the jobs an event can touch are looked at: the lane's running job before it and after it.
    const int before = JobOfLane(lane);
    tracker_->OnEvent(lane.tracked, e, Now());
    const int after = JobOfLane(lane);
    Settle(before);
    if (after != before) Settle(after);

    if (e.Is(qm::RunEventKind::Exit) || e.Is(qm::RunEventKind::Error)) {
        const int job = after;
        if (job >= 0) {
            FlushProgress(job);
            KeepStepLog(job, e.BatchLine());
            JobRecord& r = records_[job];
            if (tracker_->View(job).failedStep >= 0 && r.failure.isEmpty()) {
                NoteFailure(job);
                r.failedLines = QStringList(r.lastLines.begin(), r.lastLines.end());
            }
            // The next step's last lines are its own (the interpreter waits for "go", so nothing of
            // the next program has been read yet).
            r.lastLines.clear();
        }
        // A file that could not be shown stays for the user: the batch ends before its "del".
        const int failedPlay = job >= 0 ? PlayStepAt(job, e.BatchLine()) : -1;
        const bool failed = e.Is(qm::RunEventKind::Error) || !qm::StepSucceeded(e.Number(1));
        if (failedPlay >= 0 && failed) lane.io->Send(("stop-at " + std::to_string(e.BatchLine() + 2)).c_str());
        // The interpreter waits for this after each program (and an opener's failure), so the next
        // line cannot overwrite the log before it was read.
        if (e.Is(qm::RunEventKind::Exit) || failedPlay >= 0) Go(lane);
    }
    const int changed = after >= 0 ? after : before;
    if (changed >= 0) emit jobChanged(changed);
    if (before >= 0 && before != changed) emit jobChanged(before);
    // A step or job that starts or ends shows at once; percents a few times a second.
    if (e.Is(qm::RunEventKind::Start) || e.Is(qm::RunEventKind::Exit) || e.Is(qm::RunEventKind::End))
        emit stepChanged();
    else emit progressChanged();
}

int QueueRun::PlayStepAt(size_t job, int batchLine) const {
    const auto& steps = tracker_->Jobs()[job].steps;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].line == batchLine && steps[i].kind == qm::StepKind::Play) return static_cast<int>(i);
    return -1;
}

QString QueueRun::StepLog(size_t job, const qm::QueueStep& step) const {
    // The interpreter of one job writes its steps' logs under the job's own names.
    return FromStd(perJob_ ? qm::JobOwnPath(step.errorLog, std::to_string(job + 1)) : step.errorLog);
}

void QueueRun::KeepStepLog(size_t job, int batchLine) {
    // The log a step names on its line is overwritten by the next job: keep it with this job.
    for (const qm::QueueStep& s : tracker_->Jobs()[job].steps) {
        if (s.line != batchLine || s.errorLog.empty()) continue;
        QFile f(StepLog(job, s));
        if (!f.open(QIODevice::ReadOnly)) continue;
        WriteJobLog(job, QStringLiteral("---- %1 ----").arg(f.fileName()));
        if (f.size() > kLogTailBytes * 16) f.seek(f.size() - kLogTailBytes * 16);
        // Only the last state of each progress line the tool wrote into it.
        const QByteArray bytes = f.readAll();
        qm::LineSplitter splitter;
        auto lines = splitter.Feed(std::string_view(bytes.constData(), size_t(bytes.size())));
        for (auto& l : splitter.Finish()) lines.push_back(std::move(l));
        QStringList kept;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].progress && i + 1 < lines.size() &&
                LogLines::Replaces(FromStd(lines[i + 1].text), lines[i + 1].progress))
                continue;
            kept << FromStd(lines[i].text);
        }
        WriteJobLog(job, kept.join('\n').trimmed());
        WriteJobLog(job, QStringLiteral("----"));
    }
}

void QueueRun::Go(Lane& lane) {
    if (paused_) {
        lane.goHeld = true;
        return;
    }
    lane.io->Send("go");
}

void QueueRun::Settle(int job, bool laneEnded) {
    if (job < 0) return;
    const JobRecord& r = records_[size_t(job)];
    const qm::JobState s = tracker_->View(size_t(job)).state;
    if (s == qm::JobState::Waiting) return;
    if (!r.started) {
        if (s == qm::JobState::Cancelled) return;  // stopped before it started: nothing of it ran
        JobStarted(size_t(job));
    }
    if (r.ended || s == qm::JobState::Running) return;
    // A stopped job is cleaned up once its interpreter has ended: that removes its half-done files first.
    if (s == qm::JobState::Cancelled && !laneEnded) return;
    JobEnded(size_t(job));
}

void QueueRun::JobStarted(size_t job) {
    JobRecord& r = records_[job];
    if (r.started) return;
    r.started = true;
    const QString base = QFileInfo(FromStd(batchPath_)).completeBaseName();
    QString path = QStringLiteral("%1/%2-%3-job%4.log").arg(logsDir_, base, runStamp_).arg(job + 1);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QStringLiteral("%1/%2-%3-job%4-%5.log").arg(logsDir_, base, runStamp_).arg(job + 1).arg(n);
    r.log.Create(path);
    WriteJobLog(job, QStringLiteral("Job %1 of %2: %3 (started %4)")
                         .arg(job + 1)
                         .arg(records_.size())
                         .arg(r.title, QDateTime::currentDateTime().toString(Qt::ISODate)));
    if (records_.size() > 1 || Preview())
        Message(static_cast<int>(job),
                QStringLiteral("=== Job %1 of %2: %3").arg(job + 1).arg(records_.size()).arg(r.title));
}

void QueueRun::JobEnded(size_t job) {
    JobRecord& r = records_[job];
    if (r.ended) return;
    r.ended = true;
    if (tracker_->View(job).state == qm::JobState::Cancelled) {
        CleanUp(job, r.cancelledSteps, CleanUpReason::Cancelled);
        emit jobChanged(static_cast<int>(job));
        return;
    }
    FlushProgress(job);
    r.log.FlushTail();
    const qm::JobView& v = tracker_->View(job);
    if (v.state == qm::JobState::Done) {
        CheckOutput(job);
        CheckSound(job);
    }
    QString end = QStringLiteral("Job %1 %2 after %3.")
                      .arg(job + 1)
                      .arg(QString::fromLatin1(qm::JobStateWord(v.state)))
                      .arg(FromStd(qm::DurationText(v.ended - v.started)));
    if (v.state == qm::JobState::Failed) {
        if (r.failure.isEmpty()) NoteFailure(job);
        end = r.failure;
    }
    if (v.state == qm::JobState::DoneWithWarnings) end += QStringLiteral("\n") + r.failure;
    WriteJobLog(job, end);
    if (!r.log.Path().isEmpty()) end += QStringLiteral("\nIts whole output is kept in %1").arg(r.log.Path());
    Message(static_cast<int>(job), end);
    if (v.state == qm::JobState::Failed) {
        const auto& steps = tracker_->Jobs()[job].steps;
        const bool play = v.failedStep >= 0 && v.failedStep < static_cast<int>(steps.size()) &&
                          steps[v.failedStep].kind == qm::StepKind::Play;
        // A preview whose player could not start made its file well: it stays for the user to open.
        if (play) {
            const std::string line = steps[v.failedStep].line < static_cast<int>(lines_.size())
                                         ? lines_[steps[v.failedStep].line]
                                         : std::string();
            emit playFailed(static_cast<int>(job), FromStd(qm::SplitBatchWords(line).program), r.failedLines);
        } else CleanUp(job, v.stepsDone, CleanUpReason::Failed);
    }
    r.log.Close();
    if (v.state == qm::JobState::Done || v.state == qm::JobState::DoneWithWarnings) {
        RecordDone(job);
        RemoveFromQueueFile(job);
    }
    emit jobChanged(static_cast<int>(job));
}

void QueueRun::RecordDone(size_t job) {
    if (Preview() || job >= jobKeys_.size()) return;
    // At once and synced: whatever happens before the block leaves the queue file, it does not run again.
    const std::string error = doneRecord_.IsOpen() ? doneRecord_.Mark(job, jobKeys_[job]) : std::string("not open");
    records_[job].recorded = error.empty();
    if (!error.empty())
        Message(static_cast<int>(job), QStringLiteral("Job %1 could not be recorded as done in %2: %3")
                                           .arg(job + 1)
                                           .arg(FromStd(qm::DoneRecordPath(batchPath_)), FromStd(error)));
}

void QueueRun::CleanUp(size_t job, int startedSteps, CleanUpReason why) {
    // Only this job's half-done files; finished jobs' files are never touched, nor a whole file an
    // earlier run left where this one would have written.
    const auto removed = qm::RemoveHalfDoneFiles(tracker_->Jobs()[job], startedSteps);
    JobRecord& r = records_[job];
    QString text;
    if (why == CleanUpReason::Cancelled) text = QStringLiteral("Job %1 (%2) cancelled.").arg(job + 1).arg(r.title);
    for (const std::string& f : removed)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("Removed %1").arg(FromStd(f));
    if (text.isEmpty()) return;
    r.log.Reopen();
    r.log.FlushTail();
    r.log.Write(text);
    r.log.Close();
    if (why == CleanUpReason::Cancelled && !r.log.Path().isEmpty())
        text += QStringLiteral("\nIts output is kept in %1").arg(r.log.Path());
    Message(static_cast<int>(job), text);
}

void QueueRun::WriteJobLog(size_t job, const QString& text) { records_[job].log.Write(text); }

void QueueRun::Message(int job, const QString& text) {
    runLog_.Append(text, false);
    if (job >= 0) records_[job].view.Append(text, false);
    emit logLine(job, text, false);
}

void QueueRun::LaneFinished(Lane& lane) {
    RunLane& io = *lane.io;
    if (io.Done()) return;
    // What is left in the pipe; a tool the interpreter left running may still write, so not for ever.
    for (size_t taken = 0; taken < RunLane::kOutputAtEnd && io.Pull(RunLane::kOutputChunk) == qm::proc::ReadState::More;
         taken += RunLane::kOutputChunk)
        ReadOutput(lane);
    ReadOutput(lane);
    for (const auto& line : io.FinishLines()) OnLine(lane, line);
    io.ReadEvents();
    ReadOutput(lane);
    io.Close();
    std::erase(liveLanes_, &lane);
    if (!lane.whole && lane.jobCount > 0) --runningJobLanes_;

    const int running = JobOfLane(lane);
    tracker_->Finish(lane.tracked, Now());
    Settle(running, true);
    // The jobs it held that were stopped: their interpreter has ended, so they are cleaned up now.
    for (size_t j = lane.firstJob; j < lane.firstJob + lane.jobCount && j < records_.size(); ++j)
        if (tracker_->View(j).state == qm::JobState::Cancelled) Settle(static_cast<int>(j), true);
    StartMore();
    if (liveLanes_.empty()) EndRun();
}

void QueueRun::EndRun() {
    if (!active_) return;
    if (soundChecks_->Pending()) {
        endAfterChecks_ = true;
        return;
    }
    killTimer_->stop();
    if (stopping_) tracker_->CancelWaiting(Now());
    for (JobRecord& r : records_) r.log.Close();
    if (paused_) {
        pausedMs_ += pausedSince_.elapsed();
        paused_ = false;
    }
    if (!Preview()) FlushQueueFile(true);
    doneRecord_.Close();
    ReleaseLock();
    active_ = false;
    emit allJobsChanged();
    emit progressChanged();
    emit finished();
}
