// The run window: one QProcess running quillmark-cmd with its event channel, a model of the jobs, the
// live output, the stop question, the closing notification and the power-off countdown.
#include "gui/run_window.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstring>

#include "gui/screen_fit.h"
#include "gui/secondary_window.h"
#include "core/batch_parse.h"
#include "platform/cmd/cmd_process.h"

namespace {

const QString kDash = QString(QChar(0x2013));
constexpr size_t kLastLines = 12;      // of a failed tool's console output and of its log file
// LastLinesOf reads at most the last 65536 bytes of a log, so a huge file costs no more than that;
// HandleEvent allows sixteen times as much, 1048576 bytes, when it copies a step's log into the
// job's own.
constexpr qint64 kLogTailBytes = 64 * 1024;

QString Text(const std::string& s) { return FromStd(s); }

// The last lines of a text file (the log a tool writes), at most `count`.
QStringList LastLinesOf(const QString& path, size_t count) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    if (f.size() > kLogTailBytes) f.seek(f.size() - kLogTailBytes);
    const QByteArray bytes = f.readAll();
    QStringList lines;
    for (const std::string& line : qm::LastLines(std::string_view(bytes.constData(), size_t(bytes.size())), count))
        lines << QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    return lines;
}

}  // namespace

// ---- RunJobModel ----

int RunJobModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !window_.Tracker() ? 0 : static_cast<int>(window_.Tracker()->Jobs().size());
}

int RunJobModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RunJobModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const names[] = {"Job", "State", "Step", "Progress", "Elapsed", "Time left"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

// Values are read from the tracker at each call and nothing is cached, so the ticker's Refresh is
// what makes elapsed time and time left move on. Cells that have no meaning yet, such as the
// percent of a waiting job, come back as an empty string.
QVariant RunJobModel::data(const QModelIndex& index, int role) const {
    const qm::RunTracker* t = window_.Tracker();
    if (!t || !index.isValid()) return {};
    const size_t job = static_cast<size_t>(index.row());
    const qm::JobView& v = t->View(job);
    if (role == Qt::ToolTipRole && index.column() == JobColumn) {
        const QString log = window_.JobLogFile(job);
        return log.isEmpty() ? QVariant() : QVariant(QStringLiteral("Output kept in %1").arg(log));
    }
    if (role == Qt::TextAlignmentRole && index.column() >= ProgressColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    const bool running = v.state == qm::JobState::Running;
    switch (index.column()) {
        case JobColumn: return window_.JobTitle(job);
        case StateColumn: return QString::fromLatin1(qm::JobStateWord(v.state));
        case StepColumn: return window_.StepText(job);
        case ProgressColumn:
            return v.state == qm::JobState::Waiting ? QString() : QStringLiteral("%1%").arg(t->JobPercent(job));
        case ElapsedColumn: {
            if (v.started < 0) return QString();
            // A job started at 10 and ended at 95 shows 85 seconds for good; while it still runs,
            // with Now() at 40, it shows 30. A negative `started` or `ended` means that the moment
            // has not come.
            const double end = v.ended >= 0 ? v.ended : window_.Now();
            return Text(qm::DurationText(end - v.started));
        }
        case TimeLeftColumn: {
            if (!running) return QString();
            const auto left = qm::TimeLeft(t->JobPercent(job), window_.Now() - v.started);
            return left ? Text(qm::DurationText(*left)) : kDash;
        }
    }
    return {};
}

void RunJobModel::Reset() {
    beginResetModel();
    endResetModel();
}

void RunJobModel::Refresh() {
    const int rows = rowCount();
    if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}

// ---- RunWindow ----

RunWindow::RunWindow(const std::string& appDir, const qm::BatchConventions& conv, QWidget* parent)
    : QWidget(parent, Qt::Window), appDir_(appDir), conv_(conv) {
    setObjectName(QStringLiteral("RunWindow"));
    setWindowTitle(QStringLiteral("Encoding"));
    resize(860, 560);

    RunJobs = new QTreeView(this);
    RunJobs->setObjectName(QStringLiteral("RunJobs"));
    RunJobs->setRootIsDecorated(false);
    RunJobs->setUniformRowHeights(true);
    RunJobs->setSelectionMode(QAbstractItemView::NoSelection);
    RunJobs->setFocusPolicy(Qt::NoFocus);
    model = new RunJobModel(*this);
    model->setParent(this);
    RunJobs->setModel(model);
    RunJobs->header()->setStretchLastSection(false);
    RunJobs->header()->setSectionResizeMode(RunJobModel::JobColumn, QHeaderView::Stretch);
    for (int c = RunJobModel::StateColumn; c < RunJobModel::ColumnCount; ++c)
        RunJobs->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);

    RunStatus = new QLabel(this);
    RunStatus->setObjectName(QStringLiteral("RunStatus"));
    RunStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    RunProgress = new QProgressBar(this);
    RunProgress->setObjectName(QStringLiteral("RunProgress"));
    RunProgress->setRange(0, 100);
    RunProgress->setValue(0);
    RunLog = new QPlainTextEdit(this);
    RunLog->setObjectName(QStringLiteral("RunLog"));
    RunLog->setReadOnly(true);
    RunLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    RunLog->setMaximumBlockCount(5000);
    RunLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    RunCancel = new QPushButton(QStringLiteral("Stop") + QChar(0x2026), this);
    RunCancel->setObjectName(QStringLiteral("RunCancel"));
    RunCancel->setEnabled(false);
    RunClose = new QPushButton(QStringLiteral("Close"), this);
    RunClose->setObjectName(QStringLiteral("RunClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(RunCancel);
    buttons->addWidget(RunClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RunJobs, 2);
    layout->addWidget(RunStatus);
    layout->addWidget(RunProgress);
    layout->addWidget(RunLog, 3);
    layout->addLayout(buttons);

    connect(RunCancel, &QPushButton::clicked, this, [this] { RunCancelClick(); });
    connect(RunClose, &QPushButton::clicked, this, [this] { hide(); });

    ticker_ = new QTimer(this);
    ticker_->setInterval(1000);
    connect(ticker_, &QTimer::timeout, this, [this] {
        model->Refresh();
        UpdateStatus();
    });
    killTimer_ = new QTimer(this);
    killTimer_->setSingleShot(true);
    // This fires only if the interpreter is still running killGraceMs after StopNow, as OnFinished
    // stops the timer. Three groups are killed: the interpreter's, the cancelled job's tool's and
    // the last one a start event named, which can differ from the second if a program started
    // after the stop.
    connect(killTimer_, &QTimer::timeout, this, [this] {
        // Terminate was not enough: kill the interpreter's group and the tool's.
        qm::cmd::StopGroup(interpreterPid_, qm::cmd::Stop::Force);
        if (tracker_ && cancelledJob_ >= 0)
            qm::cmd::StopGroup(tracker_->View(cancelledJob_).toolPid, qm::cmd::Stop::Force);
        lastToolGroupKill();
    });
}

RunWindow::~RunWindow() {
    // The view must not ask the model for rows once the run's records are gone.
    RunJobs->setModel(nullptr);
    if (Running()) {
        // The program is ending: nothing of the run may outlive it.
        qm::cmd::StopGroup(interpreterPid_, qm::cmd::Stop::Force);
        qm::cmd::StopProcess(interpreterPid_, qm::cmd::Stop::Force);
        lastToolGroupKill();
        process_->waitForFinished(3000);
    }
    qm::cmd::CloseFd(eventsFd_);
}

void RunWindow::lastToolGroupKill() {
    qm::cmd::StopGroup(lastToolGroup_, qm::cmd::Stop::Force);
}

bool RunWindow::Running() const { return process_ && process_->state() != QProcess::NotRunning; }

void RunWindow::ShowWindow() {
    if (!placed_) {
        placed_ = true;
        qm_gui::CentreOnScreen(this);
        qm_gui::FitOnScreen(this);
    }
    show();
    raise();
    activateWindow();
}

double RunWindow::Now() const { return clock_.isValid() ? clock_.elapsed() / 1000.0 : 0.0; }

QString RunWindow::JobTitle(size_t job) const { return job < records_.size() ? records_[job].title : QString(); }

QString RunWindow::JobLogFile(size_t job) const { return job < records_.size() ? records_[job].logPath : QString(); }

// A running or cancelled job names the step it is or was in, a failed one the step that failed,
// which need not be the last one reached. In other states, or with an index outside the job's
// steps, the text is empty. A step kind without a word of its own is shown by its program's name.
QString RunWindow::StepText(size_t job) const {
    if (!tracker_) return {};
    const qm::JobView& v = tracker_->View(job);
    const auto& steps = tracker_->Jobs()[job].steps;
    int step = -1;
    if (v.state == qm::JobState::Running || v.state == qm::JobState::Cancelled) step = v.step;
    else if (v.state == qm::JobState::Failed) step = v.failedStep;
    if (step < 0 || step >= static_cast<int>(steps.size())) return {};
    const char* word = qm::StepWord(steps[step].kind);
    return *word ? QString::fromLatin1(word) : Text(steps[step].program);
}

// Returns an empty text on success, otherwise the reason. A running queue or an unreadable file is
// turned down before anything changes, so the last run's rows and log stay on show. After that the
// order matters: the job data is replaced first, then the model is reset, and the interpreter is
// started last, because the output and event handlers index records_ and tracker_ as soon as they
// run.
std::string RunWindow::Start(const std::string& batchPath, const QString& singleJobName) {
    if (Running()) return "A queue is already running.";
    std::string text;
    if (const int err = qm::cmd::ReadWholeFile(batchPath, text); err != 0)
        return "Cannot read \"" + batchPath + "\": " + std::strerror(err);
    std::vector<qm::QueueJob> jobs = qm::SplitQueueJobs(qm::cmd::SplitBatchText(text), conv_);
    // A preview file is one job, whatever its lines.
    if (!singleJobName.isEmpty() && jobs.size() > 1) jobs.resize(1);

    // Each job's output is kept in the folder of the batch file (the logs folder), under a name no
    // later job or run takes.
    const QFileInfo batch(Text(batchPath));
    logsDir_ = batch.absolutePath();
    runStamp_ = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // records_[j] and tracker_->Jobs()[j] describe the same job for the whole run, and the code
    // indexes both with one number. The titles are taken here because the jobs are moved into the
    // tracker right after.
    records_.clear();
    records_.resize(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) {
        if (!singleJobName.isEmpty()) records_[j].title = singleJobName;
        else
            records_[j].title = (jobs[j].source.empty() ? QStringLiteral("?") : Text(jobs[j].source)) + QStringLiteral(" → ") +
                                (jobs[j].output.empty() ? QStringLiteral("?") : Text(jobs[j].output));
    }
    tracker_ = std::make_unique<qm::RunTracker>(std::move(jobs));
    singleJobName_ = singleJobName;
    // Half a line left over from the last run would otherwise be joined to the first line of this
    // one.
    splitter_ = {};
    eventBuffer_.clear();
    stopping_ = stopAfter_ = false;
    cancelledJob_ = -1;
    cancelledSteps_ = 0;
    lastToolGroup_ = 0;
    lastLogLineProgress_ = false;
    RunLog->clear();
    model->Reset();

    qm::cmd::EventPipe events;
    if (const int err = qm::cmd::OpenEventPipe(events); err != 0)
        return std::string("Cannot start the run: ") + std::strerror(err);
    qm::cmd::CloseFd(eventsFd_);
    eventsFd_ = events.readEnd;
    int writeEnd = events.writeEnd;

    delete eventsNotifier_;
    eventsNotifier_ = new QSocketNotifier(eventsFd_, QSocketNotifier::Read, this);
    connect(eventsNotifier_, &QSocketNotifier::activated, this, [this] { ReadEvents(); });

    delete process_;
    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setWorkingDirectory(QDir::currentPath());
    // The interpreter gets the event pipe and a process group of its own, so a stop reaches all of it.
    process_->setChildProcessModifier([writeEnd] { qm::cmd::KeepFdInOwnGroup(writeEnd); });
    connect(process_, &QProcess::readyReadStandardOutput, this, [this] { ReadOutput(); });
    connect(process_, &QProcess::finished, this, [this] { OnFinished(); });
    process_->start(Text(appDir_ + "quillmark-cmd"),
                    {QStringLiteral("--events"), QString::number(writeEnd), QStringLiteral("--control"),
                     batch.absoluteFilePath()});
    const bool started = process_->waitForStarted(10000);
    // The child has its own copy of the write end by now. While this process kept its copy open,
    // the read end would never report its end, even after the interpreter had gone.
    qm::cmd::CloseFd(writeEnd);
    if (!started) {
        const std::string error = ToStd(process_->errorString());
        delete process_;
        process_ = nullptr;
        return "Cannot start the interpreter \"" + appDir_ + "quillmark-cmd\": " + error;
    }
    interpreterPid_ = static_cast<int>(process_->processId());
    clock_.start();
    ticker_->start();
    RunCancel->setEnabled(true);
    RunProgress->setValue(0);
    UpdateStatus();
    ShowWindow();
    return {};
}

void RunWindow::ReadOutput() {
    if (!process_) return;
    const QByteArray bytes = process_->readAllStandardOutput();
    if (bytes.isEmpty()) return;
    // Only the last progress line of a read is shown: the tools print them faster than anyone reads.
    std::vector<qm::LineSplitter::Line> lines = splitter_.Feed(std::string_view(bytes.constData(), size_t(bytes.size())));
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool shown = !(lines[i].progress && i + 1 < lines.size() && lines[i + 1].progress);
        if (shown) OnLine(lines[i]);
        else tracker_->OnOutput(lines[i]);
    }
    // A tool that printed a progress line and went quiet: its percent counts now.
    const std::string_view held = splitter_.HeldProgress();
    if (!held.empty() && tracker_->OnOutput({std::string(held), true})) {
        model->Refresh();
        UpdateStatus();
    }
}

// The tracker sees the line first, since its answer, whether something changed, decides if a
// progress line goes into the job's file and if the rows are redrawn. Output that comes while no
// job is running goes to the pane only.
void RunWindow::OnLine(const qm::LineSplitter::Line& line) {
    const QString text = QString::fromLocal8Bit(line.text.data(), qsizetype(line.text.size()));
    const bool changed = tracker_->OnOutput(line);
    AppendLog(text, line.progress);
    const int job = tracker_->RunningJob();
    if (job >= 0) {
        JobRecord& r = records_[job];
        // A job's own file takes each progress percent once and every other line.
        if (!line.progress || changed) WriteJobLog(job, text);
        // lastLines feeds the failure text, so blank and progress lines stay out, or a dozen of
        // them could push the tool's error message away. A thirteenth line drops the first.
        if (!line.progress && !text.trimmed().isEmpty()) {
            r.lastLines.push_back(text);
            if (r.lastLines.size() > kLastLines) r.lastLines.pop_front();
        }
    }
    if (changed) {
        model->Refresh();
        UpdateStatus();
    }
}

// Handles each complete line from the event pipe; a part without a line end stays in eventBuffer_
// for the next call. OnFinished calls this as well, since the last events may still be in the pipe
// when the process has ended.
void RunWindow::ReadEvents() {
    // What the tools printed before an event is in the output pipe already: read it first, so each
    // line lands with the job that printed it.
    if (process_)
        while (process_->waitForReadyRead(0)) {
        }
    // A pipe at its end always counts as readable, so a notifier left on would fire without pause.
    if (!qm::cmd::ReadAvailable(eventsFd_, eventBuffer_) && eventsNotifier_) eventsNotifier_->setEnabled(false);
    for (size_t nl = eventBuffer_.find('\n'); nl != std::string::npos; nl = eventBuffer_.find('\n')) {
        const std::string line = eventBuffer_.substr(0, nl);
        eventBuffer_.erase(0, nl + 1);
        // What the tool printed before the event belongs before it.
        ReadOutput();
        HandleEvent(qm::ParseRunEvent(line));
    }
}

// Compares the jobs' states before and after the tracker takes the event, so one event may end a
// job and start the next. A job that leaves Waiting straight for an end state gets JobStarted and
// then JobEnded in the same pass, so its log has been opened by the time its end is written.
void RunWindow::HandleEvent(const qm::RunEvent& e) {
    if (e.kind == "shutdown") {
        AskShutdown();
        return;
    }
    // Recorded even during a stop, ahead of the return below: a program that starts after StopNow
    // can then still be killed with its group.
    if (e.kind == "start" && e.Number(1) > 0) lastToolGroup_ = e.Number(1);
    // After a stop the cancelled job's outcome is settled, and the exit of its tool must not be
    // counted as a failure.
    if (stopping_ && cancelledJob_ >= 0) return;
    std::vector<qm::JobState> before;
    for (size_t j = 0; j < records_.size(); ++j) before.push_back(tracker_->View(j).state);
    tracker_->OnEvent(e, Now());
    for (size_t j = 0; j < records_.size(); ++j) {
        const qm::JobState now = tracker_->View(j).state;
        if (before[j] == qm::JobState::Waiting && now != qm::JobState::Waiting) JobStarted(j);
        if (before[j] != now && now != qm::JobState::Running && now != qm::JobState::Waiting) JobEnded(j);
    }
    if (e.kind == "exit" || e.kind == "error") {
        // The log a step names on its line is overwritten by the next job: keep it with this job.
        const int job = tracker_->RunningJob();
        if (job >= 0) {
            for (const qm::QueueStep& s : tracker_->Jobs()[job].steps) {
                if (s.line != e.BatchLine() || s.errorLog.empty()) continue;
                QFile f(Text(s.errorLog));
                if (f.open(QIODevice::ReadOnly)) {
                    WriteJobLog(job, QStringLiteral("---- %1 ----").arg(f.fileName()));
                    if (f.size() > kLogTailBytes * 16) f.seek(f.size() - kLogTailBytes * 16);
                    WriteJobLog(job, QString::fromLocal8Bit(f.readAll()).replace('\r', '\n').trimmed());
                    WriteJobLog(job, QStringLiteral("----"));
                }
            }
            // The text is built at this point because both of its sources are about to go:
            // lastLines is cleared below, and the next program may overwrite the step's log once
            // "go" is sent. JobEnded uses the kept text if the job ends later.
            if (tracker_->View(job).failedStep >= 0) {
                records_[job].failure = FailureText(job);
                records_[job].failedLines = QStringList(records_[job].lastLines.begin(), records_[job].lastLines.end());
            }
            // The next step's last lines are its own (the interpreter waits for "go", so nothing of
            // the next program has been read yet).
            records_[job].lastLines.clear();
        }
        // The interpreter waits for this after each program, so the next line cannot overwrite the
        // log before it was read.
        if (e.kind == "exit") Answer("go");
    }
    model->Refresh();
    UpdateStatus();
}

// Opens the job's log in the batch file's folder: for a batch named night and a stamp S the first
// job gets night-S-job1.log, or night-S-job1-2.log if that exists, then -3 and so on. If the file
// cannot be opened, logPath stays empty and WriteJobLog drops its text, while the run goes on.
void RunWindow::JobStarted(size_t job) {
    JobRecord& r = records_[job];
    // The batch file's path is the last argument of the command line built in Start; an argument
    // added after it there would change the log names.
    const QString base = QFileInfo(process_ ? process_->arguments().last() : QString()).completeBaseName();
    QString path = QStringLiteral("%1/%2-%3-job%4.log").arg(logsDir_, base, runStamp_).arg(job + 1);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QStringLiteral("%1/%2-%3-job%4-%5.log").arg(logsDir_, base, runStamp_).arg(job + 1).arg(n);
    r.log = std::make_unique<QFile>(path);
    if (r.log->open(QIODevice::WriteOnly | QIODevice::Text)) {
        r.logPath = path;
    } else {
        r.log.reset();
    }
    WriteJobLog(job, QStringLiteral("Job %1 of %2: %3 (started %4)")
                         .arg(job + 1)
                         .arg(records_.size())
                         .arg(r.title, QDateTime::currentDateTime().toString(Qt::ISODate)));
    if (records_.size() > 1 || !singleJobName_.isEmpty())
        AppendLog(QStringLiteral("=== Job %1 of %2: %3").arg(job + 1).arg(records_.size()).arg(r.title));
}

// Writes the closing text to the job's file, then to the pane with the file's path added, and then
// closes the file; later WriteJobLog calls for this job do nothing. A failed job prefers the text
// kept by HandleEvent, as one built now would lack the lines already cleared from lastLines.
void RunWindow::JobEnded(size_t job) {
    JobRecord& r = records_[job];
    const qm::JobView& v = tracker_->View(job);
    QString end = QStringLiteral("Job %1 %2 after %3.")
                      .arg(job + 1)
                      .arg(QString::fromLatin1(qm::JobStateWord(v.state)))
                      .arg(Text(qm::DurationText(v.ended - v.started)));
    if (v.state == qm::JobState::Failed) end = r.failure.isEmpty() ? FailureText(job) : r.failure;
    WriteJobLog(job, end);
    if (!r.logPath.isEmpty()) end += QStringLiteral("\nIts whole output is kept in %1").arg(r.logPath);
    AppendLog(end);
    if (r.log) r.log->close();
    if (v.state == qm::JobState::Failed) TellPlayFailed(job);
}

// Stays silent unless the step that failed was a Play step. The box is opened without blocking, so
// events and output go on being read while it stands.
void RunWindow::TellPlayFailed(size_t job) {
    const qm::JobView& v = tracker_->View(job);
    const auto& steps = tracker_->Jobs()[job].steps;
    if (v.failedStep < 0 || v.failedStep >= static_cast<int>(steps.size())) return;
    if (steps[v.failedStep].kind != qm::StepKind::Play) return;
    // The file was made but nothing could show it: say so where the user looks, not only in the log.
    const QStringList& why = records_[job].failedLines;
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                QStringLiteral("%1 could not be played: no player could be started for it.")
                                    .arg(Text(steps[v.failedStep].program)),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("RunPlayFailed"));
    if (!why.isEmpty()) box->setInformativeText(why.join('\n'));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Reads the step's log from disk at the time of the call, so it must run before the next program
// can overwrite that file. Status 2 without a message reads "exit status 2"; with a message, the
// status follows it in brackets. A failedStep outside the job's steps means that no failing step
// is known, and the text then names the early end of the interpreter as the cause.
QString RunWindow::FailureText(size_t job) const {
    const qm::JobView& v = tracker_->View(job);
    const auto& steps = tracker_->Jobs()[job].steps;
    QStringList text;
    if (v.failedStep >= 0 && v.failedStep < static_cast<int>(steps.size())) {
        const qm::QueueStep& s = steps[v.failedStep];
        QString why = v.failedMessage.empty() ? QStringLiteral("exit status %1").arg(v.failedStatus)
                                              : Text(v.failedMessage) + QStringLiteral(" (exit status %1)").arg(v.failedStatus);
        if (v.FailedSignal() != 0) why += QStringLiteral(", ended by signal %1").arg(v.FailedSignal());
        text << QStringLiteral("Job %1 (%2) failed in the step \"%3\" (%4): %5.")
                    .arg(job + 1)
                    .arg(records_[job].title, StepText(job), Text(s.program), why);
        if (!s.errorLog.empty()) {
            const QStringList last = LastLinesOf(Text(s.errorLog), kLastLines);
            text << (last.isEmpty() ? QStringLiteral("Its log %1 is empty.").arg(Text(s.errorLog))
                                    : QStringLiteral("Last lines of its log %1:").arg(Text(s.errorLog)));
            for (const QString& l : last) text << QStringLiteral("  ") + l;
        }
    } else {
        text << QStringLiteral("Job %1 (%2) failed: the interpreter ended before the job did.").arg(job + 1).arg(records_[job].title);
    }
    if (!records_[job].lastLines.empty()) {
        text << QStringLiteral("Last lines of its output:");
        for (const QString& l : records_[job].lastLines) text << QStringLiteral("  ") + l;
    }
    return text.join('\n');
}

// Flushed after each line, so the file is up to date if the program dies or the user opens it
// during the run. Without an open file the call does nothing.
void RunWindow::WriteJobLog(size_t job, const QString& text) {
    JobRecord& r = records_[job];
    if (!r.log || !r.log->isOpen()) return;
    r.log->write(text.toLocal8Bit());
    r.log->write("\n");
    r.log->flush();
}

// A progress line at the end of the pane is replaced by whatever comes next: 10%, 11% and then an
// error message leave just the message. lastLogLineProgress_ has to match the pane's last line,
// which is why Start resets it along with clearing the pane.
void RunWindow::AppendLog(const QString& text, bool progress) {
    if (lastLogLineProgress_) {
        // The previous line was a progress line: this one takes its place.
        QTextCursor c(RunLog->document()->lastBlock());
        // BlockUnderCursor takes in the break before the block, so removing it leaves no blank
        // line. A sole block has no such break, and the document is emptied instead.
        c.select(QTextCursor::BlockUnderCursor);
        if (RunLog->document()->blockCount() > 1) c.removeSelectedText();
        else c.document()->clear();
    }
    RunLog->appendPlainText(text);
    lastLogLineProgress_ = progress;
}

// Two measures are mixed here: the percent is the whole run's, the time left is the running job's
// alone. Once the run has ended the bar is still set but the label is left as it is, so the
// summary from OnFinished stays.
void RunWindow::UpdateStatus() {
    if (!tracker_) return;
    RunProgress->setValue(tracker_->RunPercent());
    if (!Running()) return;
    const int job = tracker_->RunningJob();
    if (stopping_) {
        RunStatus->setText(QStringLiteral("Stopping…"));
        return;
    }
    if (job < 0) {
        RunStatus->setText(QStringLiteral("%1%").arg(tracker_->RunPercent()));
        return;
    }
    const qm::JobView& v = tracker_->View(job);
    const auto left = qm::TimeLeft(tracker_->JobPercent(job), Now() - v.started);
    QString status = QStringLiteral("Job %1 of %2").arg(job + 1).arg(records_.size());
    const QString step = StepText(job);
    if (!step.isEmpty()) status += QStringLiteral(": ") + step;
    status += QStringLiteral(", %1%, time left %2").arg(tracker_->RunPercent()).arg(left ? Text(qm::DurationText(*left)) : kDash);
    if (stopAfter_) status += QStringLiteral(" (stopping after this job)");
    RunStatus->setText(status);
}

// The box is opened without blocking, so the run can move on or end while the question stands;
// StopNow and StopAfterThisJob therefore check Running again. A second click brings back the open
// box instead of making another.
void RunWindow::RunCancelClick() {
    if (!Running()) return;
    if (question_) {
        question_->show();
        question_->raise();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Encoding"), QStringLiteral("Stop the encoding?"),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("RunStopQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* now = box->addButton(QStringLiteral("Stop now"), QMessageBox::DestructiveRole);
    QPushButton* after = box->addButton(QStringLiteral("After this job"), QMessageBox::AcceptRole);
    QPushButton* keep = box->addButton(QStringLiteral("Keep running"), QMessageBox::RejectRole);
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // Only a queue with a job after the running one can stop after it.
    after->setEnabled(tracker_ && tracker_->RunningJob() >= 0 &&
                      tracker_->RunningJob() + 1 < static_cast<int>(tracker_->Jobs().size()));
    connect(box, &QMessageBox::buttonClicked, this, [this, now, after](QAbstractButton* b) {
        if (b == now) StopNow();
        else if (b == after) StopAfterThisJob();
    });
    question_ = box;
    box->open();
}

// Asks the processes to end and leaves the rest to OnFinished, which removes the half-done files
// and writes the closing text. The job, its step count and its tool's pid are read before
// tracker_->Cancel, while the job still counts as the running one. A second call returns at once,
// so it cannot push back the kill timer.
void RunWindow::StopNow() {
    if (!Running() || stopping_) return;
    stopping_ = true;
    // Closing the countdown makes its finished handler answer "no", so a stop during the countdown
    // leaves the computer on.
    if (countdown_) countdown_->close();
    cancelledJob_ = tracker_->RunningJob();
    // A count, not an index: a job stopped in step 2 has gone into the three steps 0 to 2, and
    // RemoveHalfDoneFiles is given 3.
    if (cancelledJob_ >= 0) cancelledSteps_ = tracker_->View(cancelledJob_).step + 1;
    const int tool = cancelledJob_ >= 0 ? tracker_->View(cancelledJob_).toolPid : 0;
    tracker_->Cancel(Now());
    // The interpreter passes the signal to its tool and waits for it; the tool's group gets it
    // directly too, in case the interpreter cannot.
    qm::cmd::StopProcess(interpreterPid_, qm::cmd::Stop::Ask);
    qm::cmd::StopGroup(tool, qm::cmd::Stop::Ask);
    killTimer_->start(killGraceMs);
    model->Refresh();
    UpdateStatus();
}

// The running job is asked for again, since it may have changed while the question stood. A job
// whose `last` is 9 sends "stop-at 11". Nothing is cancelled and no kill timer starts: the
// interpreter ends by itself, and OnFinished then closes the run as usual.
void RunWindow::StopAfterThisJob() {
    if (!Running() || stopping_ || !tracker_) return;
    const int job = tracker_->RunningJob();
    if (job < 0) return;
    stopAfter_ = true;
    // The interpreter ends the batch when it comes to the line after this job.
    Answer(("stop-at " + std::to_string(tracker_->Jobs()[job].last + 2)).c_str());
    UpdateStatus();
}

void RunWindow::Answer(const char* line) {
    if (!process_) return;
    process_->write(line);
    process_->write("\n");
}

// With 60 seconds the text starts at 60 and the sixtieth tick answers "yes". If the box closes
// before that, by its button, by Escape or from StopNow, the answer is "no". The shared flag keeps
// it to one answer, because closing the box after "yes" emits finished too.
void RunWindow::AskShutdown() {
    if (stopping_) {
        Answer("no");
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Encoding"), QString(), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("RunShutdownCountdown"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* keep = box->addButton(QStringLiteral("Keep the computer on"), QMessageBox::RejectRole);
    box->setEscapeButton(keep);
    auto* timer = new QTimer(box);
    auto left = std::make_shared<int>(shutdownCountdownSeconds);
    auto show = [box, left] {
        box->setText(QStringLiteral("The queue has ended. The computer powers off in %1 s.").arg(*left));
    };
    show();
    auto answered = std::make_shared<bool>(false);
    connect(timer, &QTimer::timeout, box, [this, box, left, show, answered] {
        if (--*left > 0) return show();
        *answered = true;
        Answer("yes");
        box->close();
    });
    connect(box, &QMessageBox::finished, this, [this, answered] {
        if (!*answered) {
            *answered = true;
            Answer("no");
            AppendLog(QStringLiteral("The computer stays on."));
        }
    });
    countdown_ = box;
    timer->start(1000);
    ShowWindow();
    box->open();
}

// The order counts: the remaining output comes first, then the last line without an end, then the
// remaining events, so that lines land with their job before the tracker closes it. The tool's
// group is killed before the half-done files are removed, or a leftover process could go on
// writing them.
void RunWindow::OnFinished() {
    ReadOutput();
    for (const auto& line : splitter_.Finish()) OnLine(line);
    ReadEvents();
    killTimer_->stop();
    ticker_->stop();
    // Whatever the tool left running in its group goes now.
    lastToolGroupKill();
    if (eventsNotifier_) eventsNotifier_->setEnabled(false);
    if (question_) question_->close();
    if (countdown_) countdown_->close();

    // A job whose state changes in Finish is reported by JobEnded. The job stopped by the user is
    // reported by the block below instead, which still needs its log open.
    std::vector<qm::JobState> before;
    for (size_t j = 0; j < records_.size(); ++j) before.push_back(tracker_->View(j).state);
    tracker_->Finish(Now());
    for (size_t j = 0; j < records_.size(); ++j)
        if (before[j] != tracker_->View(j).state) JobEnded(j);

    if (cancelledJob_ >= 0) {
        // Only the stopped job's half-done files; finished jobs' files are never touched.
        const auto removed = qm::RemoveHalfDoneFiles(tracker_->Jobs()[cancelledJob_], cancelledSteps_);
        QString text = QStringLiteral("Job %1 (%2) cancelled.").arg(cancelledJob_ + 1).arg(records_[cancelledJob_].title);
        for (const std::string& f : removed) text += QStringLiteral("\nRemoved %1").arg(Text(f));
        WriteJobLog(cancelledJob_, text);
        if (records_[cancelledJob_].log) records_[cancelledJob_].log->close();
        if (!records_[cancelledJob_].logPath.isEmpty())
            text += QStringLiteral("\nIts output is kept in %1").arg(records_[cancelledJob_].logPath);
        AppendLog(text);
    }
    for (JobRecord& r : records_)
        if (r.log) r.log->close();

    const QString summary = Text(tracker_->Summary());
    RunStatus->setText(summary);
    RunProgress->setValue(tracker_->RunPercent());
    RunCancel->setEnabled(false);
    model->Refresh();
    Notify(summary);
    // Cleared so that no later signal can go to another process that has since been given this
    // number.
    interpreterPid_ = 0;
    emit runFinished();
}

// The tray icon is made at the first notification and reused by later runs, as a new one each time
// would leave a row of icons. Without a tray, the status label in the window has to do.
void RunWindow::Notify(const QString& summary) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (!tray_) {
        tray_ = new QSystemTrayIcon(windowIcon().isNull() ? style()->standardIcon(QStyle::SP_MediaPlay) : windowIcon(), this);
        connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] { ShowWindow(); });
        connect(tray_, &QSystemTrayIcon::activated, this, [this] { ShowWindow(); });
    }
    tray_->show();
    tray_->showMessage(QStringLiteral("Encoding"), summary, QSystemTrayIcon::Information, 10000);
}

// Returns true when the caller may close: nothing runs, or the user agreed and the stop was waited
// for. The wait has a limit, so with killGraceMs at 8000 it lasts about 13 seconds at most, which
// leaves 5 seconds for the forced kill to work; true is returned even if the process is still
// there then, and the destructor kills it.
bool RunWindow::AskToStopForClose(QWidget* parent) {
    if (!Running()) return true;
    const auto answer = QMessageBox::question(parent ? parent : this, QStringLiteral("Quillmark"),
                                              QStringLiteral("A queue is running. Stop it and quit?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
    StopNow();
    // Wait for the stop to finish, so no half-done files stay behind.
    QElapsedTimer waited;
    waited.start();
    // The event loop must turn here, because the kill timer and the event notifier run from it;
    // one long waitForFinished would hold up the forced kill.
    while (Running() && waited.elapsed() < killGraceMs + 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        process_->waitForFinished(50);
    }
    return true;
}
