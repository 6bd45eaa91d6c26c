// What a job that ended is held against: its PMP file's check, its sound against the source's, and the
// note of why it failed.
#include <QFileInfo>

#include "core/pmp/pmp_check.h"
#include "core/queue/queue_file.h"
#include "core/run/failure_note.h"
#include "gui/forms_and_services.h"
#include "gui/run/queue_run.h"
#include "gui/run/queue_run_shared.h"
#include "gui/run/sound_check.h"

using namespace queue_run;

// Runs before any sound answer and returns early when the job names no muxed file or the check
// finds nothing, so the note and failure text then stay as they were.
void QueueRun::CheckOutput(size_t job) {
    if (Preview()) return;  // a preview's file is no PMP file
    const std::string target = qm::MuxedFileOf(tracker_->Jobs()[job]);
    if (target.empty()) return;
    const qm::CheckResult result = qm::CheckPmpFile(target);
    if (result.findings.empty()) return;
    tracker_->MarkWarnings(job);
    JobRecord& r = records_[job];
    QStringList texts, lines;
    for (const qm::CheckFinding& f : result.findings) {
        texts << FromStd(f.text);
        lines << QStringLiteral("  ") + FromStd(f.text);
    }
    // Assigned, not appended: findings "a" and "b" give the row "a; b", while the failure text
    // below puts each on its own line under the file's path.
    r.note = texts.join(QStringLiteral("; "));
    r.failure = QStringLiteral("The check of %1 found:\n").arg(FromStd(target)) + lines.join('\n');
    if (result.Worst() == qm::CheckSeverity::NoPlayer)
        r.failure += QStringLiteral("\nNo player plays this file; it is kept.");
}

// Only starts the comparison; the result comes back later through SoundAnswered, which may be
// after the job's log was closed.
void QueueRun::CheckSound(size_t job) {
    if (Preview()) return;  // a preview is no PMP file
    const QString target = FromStd(qm::MuxedFileOf(tracker_->Jobs()[job]));
    QString why;
    // A check that does not start is logged only when it gives a reason; with an empty one nothing
    // is written.
    if (!soundChecks_->Start(static_cast<int>(job), tracker_->Jobs()[job], target,
                             QFileInfo(FromStd(batchPath_)).absolutePath(), &why) &&
        !why.isEmpty())
        WriteJobLog(job, QStringLiteral("Not compared with its source: ") + why);
}

void QueueRun::SoundAnswered(size_t job, const QStringList& findings, const QStringList& measured,
                             const QString& trouble) {
    // The answer comes later, so its job number is held against the present records before it
    // indexes them.
    if (job >= records_.size()) return;
    JobRecord& r = records_[job];
    // Trouble changes only the heading: measured values and findings that came with it are still
    // written below.
    QString text = trouble.isEmpty() ? QStringLiteral("Compared with its source:")
                                     : QStringLiteral("Could not compare it with its source (%1):").arg(trouble);
    for (const QString& m : measured) text += QStringLiteral("\n  ") + m;
    if (!findings.isEmpty()) {
        tracker_->MarkWarnings(job);
        // CheckOutput may have left its own findings here, so these are added after them.
        if (!r.note.isEmpty()) r.note += QStringLiteral("; ");
        r.note += findings.join(QStringLiteral("; "));
        QString found = QStringLiteral("Job %1 (%2): its file against its source:").arg(job + 1).arg(r.title);
        for (const QString& f : findings) found += QStringLiteral("\n  ") + f;
        r.failure += (r.failure.isEmpty() ? QString() : QStringLiteral("\n")) + found;
        text += QStringLiteral("\n") + found;
        Message(static_cast<int>(job), found);
    }
    // The job's log was closed at its end: the answer joins it.
    r.log.Reopen();
    r.log.Write(text);
    r.log.Close();
    emit jobChanged(static_cast<int>(job));
    // The last answer ends a run that was waiting for it. The flag is cleared first, so a later
    // answer cannot end the run again.
    if (endAfterChecks_ && !soundChecks_->Pending()) {
        endAfterChecks_ = false;
        EndRun();
    }
}

qm::FailedJob QueueRun::FailureOf(size_t job) const {
    qm::FailedJob f = qm::FailedJobOf(tracker_->Jobs()[job], tracker_->View(job));
    f.number = static_cast<int>(job) + 1;
    f.title = ToStd(records_[job].title);
    // failedStep is used as an index only when the core gave a step log; that name is then
    // replaced by StepLog's path, whose last lines are read from disk.
    if (!f.stepLog.empty()) {
        const qm::QueueStep& s = tracker_->Jobs()[job].steps[size_t(tracker_->View(job).failedStep)];
        f.stepLog = ToStd(StepLog(job, s));
        for (const QString& l : LastLinesOf(StepLog(job, s), kLastLines)) f.logLines.push_back(ToStd(l));
    }
    for (const QString& l : records_[job].lastLines) f.outputLines.push_back(ToStd(l));
    return f;
}

// Replaces the job's note and failure text.
void QueueRun::NoteFailure(size_t job) {
    const qm::FailedJob f = FailureOf(job);
    JobRecord& r = records_[job];
    r.failure = FromStd(qm::FailureText(f));
    r.note = FromStd(qm::FailureReason(f));
}
