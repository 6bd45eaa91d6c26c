#pragma once
// The run window: shows a queue's run (QueueRun: the interpreters, their events, the jobs' states) with
// each job's state, step, progress and times, the tools' output, and why a job failed; it asks the
// user (stop, power off) and passes the answers on.
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/batch/conventions.h"
#include "core/run/run_tracker.h"
#include "core/run/stop_grace.h"
#include "gui/forms_and_services.h"
#include "gui/run/queue_run.h"

class QAction;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRect;
class QSocketNotifier;
class QSystemTrayIcon;
class QTimer;
class QTreeView;
class RunWindow;

// One row per job: job, state, step, progress, elapsed, time left, and a note (why it failed, or
// what the check of its file found). It reads the run, and tells the view of one row at a time.
class RunJobModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        JobColumn,
        StateColumn,
        StepColumn,
        ProgressColumn,
        ElapsedColumn,
        TimeLeftColumn,
        NoteColumn,
        ColumnCount
    };
    explicit RunJobModel(const QueueRun& run) : run_(run) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void Reset();
    void BeginAdding(int first, int last) { beginInsertRows({}, first, last); }
    void EndAdding() { endInsertRows(); }
    void Refresh();
    void RefreshRow(int row);

private:
    const QueueRun& run_;
};

class RunWindow : public QWidget, public QueueRunner {
    Q_OBJECT
public:
    // appDir: where quillmark-cmd is (with a trailing separator).
    RunWindow(const std::string& appDir, const qm::BatchConventions& conv, QWidget* parent = nullptr);
    ~RunWindow() override;

    QTreeView* RunJobs = nullptr;
    QLabel* RunStatus = nullptr;
    QProgressBar* RunProgress = nullptr;
    QPlainTextEdit* RunLog = nullptr;
    QLabel* RunNote = nullptr;         // over the log pane: the whole note of the job picked in the list
    QPushButton* RunPause = nullptr;   // "Pause" / "Resume"
    QPushButton* RunCancel = nullptr;  // "Stop…"
    QPushButton* RunClose = nullptr;   // "Close"
    RunJobModel* model = nullptr;
    // The picked job's own actions (the rows' context menu; keys where the list has the focus): in a
    // run of one interpreter per job only.
    QAction* RunJobStop = nullptr;      // "Stop job": this job only, the others go on
    QAction* RunJobAgain = nullptr;     // "Run again": a failed or cancelled job
    QAction* RunJobRemove = nullptr;    // "Remove" (Delete)
    QAction* RunJobMoveUp = nullptr;    // "Move up" (Ctrl+Up)
    QAction* RunJobMoveDown = nullptr;  // "Move down" (Ctrl+Down)

    // ---- QueueRunner ----
    bool Running() const override;
    void ShowWindow() override;
    // Runs batchPath (a queue, or a preview: one job); an empty error text when it started.
    std::string Start(const std::string& batchPath, qm::RunKind kind = qm::RunKind::Queue) override;
    bool AskToStopForClose(QWidget* parent) override;
    Added TakeAddedJobs() override;
    QString ChangeJobsInRun(const std::vector<std::string>& keys, int change) override;

    // ---- Handlers ----
    void RunCancelClick();    // asks "Stop the encoding?"
    void StopNow();           // stop the interpreters and their tools; the running jobs are cancelled
    void StopAfterThisJob();  // the running jobs finish, later ones stay waiting
    void RunPauseClick();     // Pause, or Resume when paused
    // The picked job's actions; a queue file that could not be changed is told in a box.
    void StopPickedJob();
    void RunPickedJobAgain();
    void RemovePickedJob();
    void MovePickedJob(int by);
    int PickedJob() const;

    // Seconds before a closing "shutdown -s" powers off (the countdown the user can cancel).
    int shutdownCountdownSeconds = 60;
    // Milliseconds between asking and forcing when stopping: longer than the interpreter's own grace
    // for its tool, so the interpreter can still tell how the job ended.
    int killGraceMs = qm::kRunStopGraceMs;
    // How many jobs of a queue run at once (the "Jobs at once:" setting); asked at each start.
    std::function<int()> jobsAtOnce;
    // The length in seconds of a source file, 0 when unknown (a job weighs by it in the queue's percent).
    std::function<double(const std::string& path)> sourceLength;

    // What the model shows.
    const QueueRun& Run() const { return *run_; }
    const qm::RunTracker* Tracker() const { return run_->Tracker(); }
    QString JobTitle(size_t job) const { return run_->JobTitle(job); }
    QString StepText(size_t job) const { return run_->StepText(job); }
    double Now() const { return run_->Now(); }
    // The file that keeps a job's whole output, or empty before the job ran.
    QString JobLogFile(size_t job) const { return run_->JobLogFile(job); }
    // The job whose log the pane shows, or -1 for the whole run's.
    int ShownJob() const { return shownJob_; }

signals:
    void runFinished();
    // "Encoding: job 2 of 5, 34 %" (the queue's percent) while a queue runs, for a window that shows
    // it while this one is closed; empty when the run ended.
    void runStatusLine(const QString& text);

private:
    void BuildJobList();
    void BuildStatus();
    void BuildLogPane();
    void BuildButtonsAndLayout();
    void BuildJobActions();
    void UpdateJobActions();
    void TellJobChangeFailed(const std::string& error);
    void StartTimers();
    void FollowRun();
    void OnLogLine(int job, const QString& text, bool progress);
    void FlushLog();
    void ShowLogOf(int job);
    void UpdateStatus();
    void AskShutdown();
    void OnFinished();
    void Notify(const QString& summary);
    void TellPlayFailed(const QString& program, const QStringList& why);

    QueueRun* run_ = nullptr;
    QTimer* ticker_ = nullptr;
    QTimer* statusTimer_ = nullptr;
    QTimer* logTimer_ = nullptr;
    std::deque<std::pair<QString, bool>> pendingLog_;  // lines for the pane, shown a few times a second
    qint64 pendingLeftOut_ = 0;                        // lines that came faster than the pane shows them: only counted
    bool statusDirty_ = false;
    bool shownProgress_ = false;  // the pane's last line is a progress line
    bool followLog_ = true;       // the log pane keeps to its end (the user has not scrolled up)
    bool followingEnd_ = false;   // the pane itself is moving its scroll bar
    int shownJob_ = -1;
    bool placed_ = false;
    QPointer<QMessageBox> question_;
    QPointer<QMessageBox> countdown_;
    QSystemTrayIcon* tray_ = nullptr;
};

// The run window made when the first run starts: until then nothing runs, and the program's start
// need not build a window the user may never see.
// Shows a run on another window while this one may be closed: that window's title gains the run's
// line, and a link-like button `RunIndicator` in `host` carries it; a click brings the run window back.
void ShowRunOn(QWidget* window, QWidget* host, const QRect& place, RunWindow& run);

class LazyRunWindow : public QueueRunner {
public:
    LazyRunWindow(std::string appDir, const qm::BatchConventions& conv) : appDir_(std::move(appDir)), conv_(conv) {}
    bool Running() const override { return window_ && window_->Running(); }
    void ShowWindow() override { Window().ShowWindow(); }
    std::string Start(const std::string& batchPath, qm::RunKind kind) override {
        return Window().Start(batchPath, kind);
    }
    bool AskToStopForClose(QWidget* parent) override { return !window_ || window_->AskToStopForClose(parent); }
    Added TakeAddedJobs() override { return window_ ? window_->TakeAddedJobs() : Added::NoQueueRuns; }
    QString ChangeJobsInRun(const std::vector<std::string>& keys, int change) override {
        return window_ ? window_->ChangeJobsInRun(keys, change) : QueueRunner::ChangeJobsInRun(keys, change);
    }
    // The window, made on first use.
    RunWindow& Window() {
        if (!window_) {
            window_ = std::make_unique<RunWindow>(appDir_, conv_);
            window_->jobsAtOnce = jobsAtOnce;
            window_->sourceLength = sourceLength;
            if (onMade) onMade(*window_);
        }
        return *window_;
    }
    // Handed to the window when it is made (see RunWindow).
    std::function<int()> jobsAtOnce;
    std::function<double(const std::string& path)> sourceLength;
    std::function<void(RunWindow&)> onMade;  // told when the window is made

private:
    std::string appDir_;
    qm::BatchConventions conv_;
    std::unique_ptr<RunWindow> window_;
};
