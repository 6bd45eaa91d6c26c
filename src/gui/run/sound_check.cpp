/*
 * Runs a separate comparison program on a job's finished file and its source, and reports the
 * outcome through the answered signal. Start builds the command and keeps the process in running_;
 * the process then ends by itself, at the time limit or through Cancel, and the closure made in
 * Start takes it off that list and emits the answer. Start returns before that answer comes, so
 * its true means no more than that a process was launched.
 */
#include "gui/run/sound_check.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>

#include "gui/forms_and_services.h"

SoundChecks::SoundChecks(QString tool, QObject* parent) : QObject(parent), tool_(std::move(tool)) {}

bool SoundChecks::Start(int job, const qm::QueueJob& queued, const QString& target, const QString& workDir,
                        QString* why) {
    if (queued.sourcePath.empty() || target.isEmpty()) return false;
    if (!QFileInfo(tool_).isExecutable()) {
        if (why) *why = QStringLiteral("%1 is missing").arg(tool_);
        return false;
    }
    QStringList args;
    if (!queued.fragmentStart.empty()) args << QStringLiteral("-ss") << FromStd(queued.fragmentStart);
    if (!queued.fragmentLength.empty()) args << QStringLiteral("-endpos") << FromStd(queued.fragmentLength);
    // The sound the job encoded: its chosen track, not the source's default.
    if (queued.audioTrack >= 0) args << QStringLiteral("-track") << QString::number(queued.audioTrack);
    args << FromStd(queued.sourcePath) << target;
    auto* p = new QProcess(this);
    p->setWorkingDirectory(workDir);
    p->setStandardInputFile(QProcess::nullDevice());
    running_.push_back(p);
    // Exit status 0 gives no findings, and 1 means that standard output lists them; with 3, the
    // last line of standard error becomes the trouble text, or "exit status 3" if there is none.
    auto done = [this, p, job](const QString& trouble) {
        running_.erase(std::remove(running_.begin(), running_.end(), p), running_.end());
        p->disconnect(this);
        p->deleteLater();
        const QStringList findings = QString::fromLocal8Bit(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const QStringList measured = QString::fromLocal8Bit(p->readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QString why = trouble;
        if (why.isEmpty() && p->exitCode() != 0 && p->exitCode() != 1)
            why = measured.isEmpty() ? QStringLiteral("exit status %1").arg(p->exitCode()) : measured.back();
        emit answered(job, why.isEmpty() && p->exitCode() == 1 ? findings : QStringList(), measured, why);
    };
    connect(p, &QProcess::finished, this, [p, done, this](int, QProcess::ExitStatus status) {
        done(status == QProcess::NormalExit ? QString()
             : p->property("late").toBool() ? QStringLiteral("no answer within %1 s").arg(limitMs / 1000.0)
                                            : QStringLiteral("it ended abnormally"));
    });
    // A process that fails to start does not emit finished, so this path has to give the answer.
    connect(p, &QProcess::errorOccurred, this, [p, done](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) done(QStringLiteral("it could not start: ") + p->errorString());
    });
    QTimer::singleShot(limitMs, p, [p] {
        p->setProperty("late", true);
        p->kill();
    });
    p->start(tool_, args);
    return true;
}

void SoundChecks::Cancel() {
    // The loop needs a copy because waitForFinished can run the closure, which erases from
    // running_.
    for (QProcess* p : std::vector<QProcess*>(running_)) {
        p->kill();
        p->waitForFinished(2000);
    }
}
