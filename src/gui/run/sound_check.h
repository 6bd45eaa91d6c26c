#pragma once
// The comparison of each finished job's file with its source (apps/sync_check/sync_check.exe), run
// beside the window: the decoding of outside files never happens in the program's own process, and a
// check that hangs is ended after a time limit.
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/queue/queue_jobs.h"

class QProcess;

class SoundChecks : public QObject {
    Q_OBJECT
public:
    // The comparison program in the program's folder.
    static constexpr const char* kToolPath = "apps/sync_check/sync_check.exe";

    // tool: the comparison program's path.
    explicit SoundChecks(QString tool, QObject* parent = nullptr);

    int limitMs = 60000;
    // Starts the comparison of `target` with the job's source; false when there is nothing to compare
    // with (a DVD title, no source named) or the tool is missing (`why` says which).
    bool Start(int job, const qm::QueueJob& queued, const QString& target, const QString& workDir, QString* why);
    bool Pending() const { return !running_.empty(); }
    // Ends every check at once; each answers as not compared.
    void Cancel();

signals:
    // findings: what a viewer would notice (none: the file plays as its source); measured: the
    // tool's own account; trouble: why it could not compare (empty when it did).
    void answered(int job, const QStringList& findings, const QStringList& measured, const QString& trouble);

private:
    QString tool_;
    std::vector<QProcess*> running_;
};
