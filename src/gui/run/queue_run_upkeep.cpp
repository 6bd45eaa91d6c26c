// The queue file while a queue runs: a done job's block leaves it (its record first), one job's actions
// in a run of one interpreter per job (remove, move, jobs added meanwhile), and what a dead run left.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "core/batch/batch_parse.h"
#include "core/queue/done_jobs.h"
#include "core/queue/queue_file.h"
#include "core/queue/same_file.h"
#include "gui/forms_and_services.h"
#include "gui/run/queue_run.h"
#include "gui/run/queue_run_shared.h"
#include "platform/done_record.h"
#include "platform/process.h"
#include "platform/resolved_path.h"

using namespace queue_run;

// ---- The queue file's upkeep ----

namespace {

// The queue file as it is now. `q` holds it as the run last read or wrote it: the file is split into
// jobs again only when someone else changed it.
bool ReadQueue(const std::string& path, qm::QueueFile& q) {
    std::string text;
    if (qm::proc::ReadWholeFile(path, text) != 0) return false;
    q.Update(text);
    return true;
}

}  // namespace

void QueueRun::RemoveFromQueueFile(size_t job) {
    if (Preview()) return;
    // Jobs that end close together leave the file in one write.
    pendingRemovals_.push_back(job);
    if (!removalTimer_->isActive()) removalTimer_->start();
}

bool QueueRun::EraseJobBlock(qm::QueueFile& queue, size_t job) {
    size_t at = 0, size = 0;
    if (!FindJobBlock(queue, job, at, size)) return false;
    queue.EraseLines({at, size});
    removedLines_[job] = static_cast<int>(size);
    return true;
}

bool QueueRun::FindJobBlock(const qm::QueueFile& queue, size_t job, size_t& found, size_t& size) const {
    const qm::QueueJob& j = tracker_->Jobs()[job];
    // The job's lines as the run read them, with the blank line the writer puts before a block.
    int first = j.first;
    if (first > 0 && qm::cmd::Trim(lines_[first - 1]).empty()) --first;
    const std::vector<std::string> block(lines_.begin() + first,
                                         lines_.begin() + std::min<size_t>(j.last + 1, lines_.size()));
    // Where it should be now that earlier jobs left; else wherever the same lines are (the file
    // changed under the run).
    int removedBefore = 0;
    for (size_t k = 0; k < job; ++k) removedBefore += removedLines_[k];
    const std::optional<size_t> at = queue.Find(block, static_cast<size_t>(std::max(0, first - removedBefore)));
    if (!at) return false;
    found = *at;
    size = block.size();
    return true;
}

// ---- One job at a time ----

std::string QueueRun::RemoveJob(size_t job) {
    if (!MayRemoveJob(job)) return "only a waiting, failed or cancelled job can be removed";
    qm::QueueFile& q = queueNow_;
    if (!ReadQueue(batchPath_, q)) return "it cannot be read";
    // A block no longer in the file (the editor took it out) is out already.
    if (EraseJobBlock(q, job)) {
        if (std::string error = q.Write(batchPath_); !error.empty()) {
            removedLines_[job] = 0;
            return error;
        }
    }
    JobRecord& r = records_[job];
    r.removed = true;
    if (tracker_->View(job).state == qm::JobState::Waiting) tracker_->CancelOnly(job, Now());
    r.note = r.note.isEmpty() ? QStringLiteral("removed from the queue")
                              : r.note + QStringLiteral("; removed from the queue");
    Message(static_cast<int>(job), QStringLiteral("Job %1 (%2) removed from the queue.").arg(job + 1).arg(r.title));
    emit jobChanged(static_cast<int>(job));
    emit progressChanged();
    return {};
}

int QueueRun::JobOfKey(const std::string& key, int skip) const {
    for (size_t j = 0; j < jobKeys_.size(); ++j)
        if (jobKeys_[j] == key && skip-- == 0) return static_cast<int>(j);
    return -1;
}

bool QueueRun::TakeAddedJobs() {
    if (!Running() || !perJob_ || stopping_ || stopAfter_ || tailStarted_ || Preview()) return false;
    qm::QueueFile& q = queueNow_;
    if (!ReadQueue(batchPath_, q)) return false;
    // The file's blocks the run does not know, counted: a queue may hold the same job twice.
    std::map<std::string, int> known;
    for (const std::string& k : jobKeys_) ++known[k];
    const std::vector<qm::QueueJob>& inFile = q.Jobs();
    std::vector<const qm::QueueJob*> added;
    for (size_t j = 0; j < inFile.size(); ++j) {
        int& n = known[q.Key(j)];
        if (n > 0) --n;
        else added.push_back(&inFile[j]);
    }
    if (added.empty()) return false;
    // Each goes after the run's last job and before the closing lines, in the lines the lanes are cut
    // from: the closing "pause" still runs last.
    size_t at = 0;
    for (const qm::QueueJob& j : tracker_->Jobs()) at = std::max(at, static_cast<size_t>(j.last + 1));
    const int first = static_cast<int>(records_.size());
    emit jobsToBeAdded(first, first + static_cast<int>(added.size()) - 1);
    for (const qm::QueueJob* found : added) {
        const qm::LineSpan block = q.Block(static_cast<size_t>(found - inFile.data()));
        const int from = static_cast<int>(block.at), end = static_cast<int>(block.at + block.size);
        lines_.insert(lines_.begin() + long(at), q.Lines().begin() + from, q.Lines().begin() + end);
        qm::QueueJob job = *found;
        const int by = static_cast<int>(at) - from;
        job.first += by;
        job.last += by;
        if (job.errLabel >= 0) job.errLabel += by;
        for (qm::QueueStep& s : job.steps) s.line += by;
        at += static_cast<size_t>(end - from);
        const size_t index = records_.size();
        records_.emplace_back();
        records_.back().title = TitleOf(job);
        removedLines_.push_back(0);
        jobKeys_.push_back(qm::JobBlockKey(lines_, job));
        std::vector<std::string> keys;
        for (const std::string& f : qm::FilesOfJob(job)) keys.push_back(qm::SameFileKey(qm::ResolvedPath(f), conv_));
        fileKeys_.push_back(std::move(keys));
        const std::string source = job.sourcePath;
        tracker_->AddJob(std::move(job));
        if (lengthOf && !source.empty()) tracker_->SetJobLength(index, lengthOf(source));
        Message(-1, QStringLiteral("Job %1 (%2) added to this run.").arg(index + 1).arg(records_.back().title));
    }
    emit jobsAdded();
    StartMore();
    emit progressChanged();
    return true;
}

std::string QueueRun::MoveJob(size_t job, int by) {
    if (!MayMoveJob(job, by)) return "only two waiting jobs change places";
    const size_t other = static_cast<size_t>(static_cast<long>(job) + by);
    qm::QueueFile& q = queueNow_;
    if (!ReadQueue(batchPath_, q)) return "it cannot be read";
    size_t atA = 0, sizeA = 0, atB = 0, sizeB = 0;
    const size_t a = std::min(job, other), b = std::max(job, other);
    if (!FindJobBlock(q, a, atA, sizeA) || !FindJobBlock(q, b, atB, sizeB) || atA + sizeA > atB)
        return "its blocks are not in it as the run read them";
    q.SwapLines({atA, sizeA}, {atB, sizeB});
    if (std::string error = q.Write(batchPath_); !error.empty()) return error;
    // Neither has started: what the run keeps of them changes places whole.
    tracker_->SwapJobs(a, b);
    std::swap(records_[a], records_[b]);
    std::swap(jobKeys_[a], jobKeys_[b]);
    std::swap(fileKeys_[a], fileKeys_[b]);
    std::swap(removedLines_[a], removedLines_[b]);
    emit jobChanged(static_cast<int>(a));
    emit jobChanged(static_cast<int>(b));
    return {};
}

void QueueRun::FlushQueueFile(bool tidy) {
    removalTimer_->stop();
    std::vector<size_t> pending;
    pending.swap(pendingRemovals_);
    if (pending.empty() && !tidy) return;
    qm::QueueFile& q = queueNow_;
    std::string error;
    if (!ReadQueue(batchPath_, q)) error = "it cannot be read";
    std::sort(pending.begin(), pending.end());
    bool changed = false;
    std::vector<size_t> erased, gone;
    if (error.empty()) {
        for (size_t job : pending) (EraseJobBlock(q, job) ? erased : gone).push_back(job);
        changed = !erased.empty();
    }
    // The closing line that "Run Encoding" appended goes again: the file is a plain queue once more.
    if (error.empty() && tidy && q.DropClosingLines()) changed = true;
    if (error.empty() && changed) error = q.Write(batchPath_);
    if (error.empty()) {
        // Out of the file (or taken out by someone else): the record need not keep them.
        for (const std::vector<size_t>* jobs : {&erased, &gone})
            for (size_t job : *jobs)
                if (records_[job].recorded && doneRecord_.Mark(job, {}).empty()) records_[job].recorded = false;
        return;
    }
    for (size_t job : erased) removedLines_[job] = 0;
    const QString name = QFileInfo(FromStd(batchPath_)).fileName();
    for (size_t job : erased) {
        // The row says it, not only the log: the user sees which jobs are still in the file.
        JobRecord& r = records_[job];
        const QString note = QStringLiteral("not taken out of %1: %2; %3")
                                 .arg(name, FromStd(error),
                                      r.recorded ? QStringLiteral("recorded as done, it does not run again")
                                                 : QStringLiteral("it may run again"));
        if (!r.note.contains(note)) r.note = r.note.isEmpty() ? note : r.note + QStringLiteral("; ") + note;
        emit jobChanged(static_cast<int>(job));
    }
    Message(-1, QStringLiteral("The finished jobs could not be taken out of %1: %2")
                    .arg(FromStd(batchPath_), FromStd(error)));
}

void QueueRun::RemoveLeftovers() {
    // Only a run holding the lock gets here, so no other run of this folder is alive: what a run's
    // files of one job or a rewrite's new file are still doing here, a run that died left.
    const QFileInfo batch(FromStd(batchPath_));
    const QDir folder = batch.absoluteDir();
    const QStringList patterns{batch.fileName() + QStringLiteral(".~*"),
                               QStringLiteral(".%1-running-*-*.bat").arg(batch.completeBaseName()),
                               QStringLiteral(".%1.done.~*").arg(batch.fileName())};
    for (const QString& name : folder.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System)) {
        if (QFile::remove(folder.filePath(name)))
            startNotes_ << QStringLiteral("Removed %1, left by a run that did not end").arg(folder.filePath(name));
    }
}

void QueueRun::SettleRecordedJobs(std::vector<std::string>& lines) {
    const std::string recordPath = qm::DoneRecordPath(batchPath_);
    std::string text;
    if (qm::proc::ReadWholeFile(recordPath, text) != 0) return;
    const std::vector<std::string> keys = qm::DoneKeys(text);
    std::string raw;
    qm::proc::ReadWholeFile(batchPath_, raw);
    qm::QueueFile kept(lines, conv_, qm::QueueFile::LineEndOf(raw));
    const size_t erased = keys.size() - kept.EraseJobsByKey(keys).size();
    if (erased > 0) {
        if (const std::string error = kept.Write(batchPath_); !error.empty()) {
            // The record stays and keeps them out of this run and the next; what runs is the lines
            // without them, not the file.
            lines = kept.Lines();
            wholeFromCopy_ = true;
            startNotes_ << QStringLiteral(
                               "The jobs an earlier run finished could not be taken out of %1: %2. They are "
                               "recorded as done and do not run again.")
                               .arg(FromStd(batchPath_), FromStd(error));
            return;
        }
        startNotes_ << QStringLiteral("%1 job(s) an earlier run finished were taken out of %2.")
                           .arg(erased)
                           .arg(FromStd(batchPath_));
    }
    lines = kept.Lines();
    qm::RemoveDoneRecord(recordPath);
}
