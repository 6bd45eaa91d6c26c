#pragma once
// The run window: runs a queue file with quillmark-cmd and shows each job of it with its state, step,
// progress and times, the running tool's output, and why a job failed. The interpreter reports what it
// does on an event channel of its own (--events); the window never guesses that from the console text.
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/conventions.h"
#include "core/run_queue.h"
#include "gui/app.h"
#include "platform/cmd/cmd_process.h"

class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSocketNotifier;
class QSystemTrayIcon;
class QTimer;
class QTreeView;
class RunWindow;

// One row per job: job, state, step, progress, elapsed, time left.
class RunJobModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { JobColumn, StateColumn, StepColumn, ProgressColumn, ElapsedColumn, TimeLeftColumn, ColumnCount };
    explicit RunJobModel(RunWindow& window) : window_(window) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void Reset();
    void Refresh();

private:
    RunWindow& window_;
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
    QPushButton* RunCancel = nullptr;  // "Stop…"
    QPushButton* RunClose = nullptr;   // "Close"
    RunJobModel* model = nullptr;

    // ---- QueueRunner ----
    bool Running() const override;
    void ShowWindow() override;
    // Runs batchPath; an empty error text when it started. singleJobName names a run of one job
    // ("Preview").
    std::string Start(const std::string& batchPath, const QString& singleJobName = {}) override;
    bool AskToStopForClose(QWidget* parent) override;

    // ---- Handlers ----
    void RunCancelClick();   // asks "Stop the encoding?"
    void StopNow();          // stop the interpreter and its tool; the running job is cancelled
    void StopAfterThisJob(); // the running job finishes, later ones stay waiting

    // Seconds before a closing "shutdown -s" powers off (the countdown the user can cancel).
    int shutdownCountdownSeconds = 60;
    // Milliseconds between asking and forcing when stopping: longer than the interpreter's own grace
    // for its tool, so the interpreter can still tell how the job ended.
    int killGraceMs = qm::cmd::kStopGraceMs + 2000;

    // What the model shows.
    const qm::RunTracker* Tracker() const { return tracker_.get(); }
    QString JobTitle(size_t job) const;
    QString StepText(size_t job) const;
    double Now() const;
    // The file that keeps a job's whole output, or empty before the job ran.
    QString JobLogFile(size_t job) const;

signals:
    void runFinished();

private:
    struct JobRecord {
        QString title;
        QString logPath;
        std::unique_ptr<QFile> log;
        std::deque<QString> lastLines;  // the last lines of its console output
        QString failure;  // why it failed, read when its step ended (its log still whole)
        QStringList failedLines;  // the failed step's last console lines
    };

    void ReadEvents();
    void ReadOutput();
    void OnLine(const qm::LineSplitter::Line& line);
    void HandleEvent(const qm::RunEvent& e);
    void OnFinished();
    void JobStarted(size_t job);
    void JobEnded(size_t job);
    void AppendLog(const QString& text, bool progress = false);
    void WriteJobLog(size_t job, const QString& text);
    void UpdateStatus();
    void AskShutdown();
    void Answer(const char* line);
    void Notify(const QString& summary);
    QString FailureText(size_t job) const;
    void TellPlayFailed(size_t job);
    void lastToolGroupKill();

    std::string appDir_;
    qm::BatchConventions conv_;
    QProcess* process_ = nullptr;
    int eventsFd_ = -1;
    QSocketNotifier* eventsNotifier_ = nullptr;
    std::string eventBuffer_;
    qm::LineSplitter splitter_;
    std::unique_ptr<qm::RunTracker> tracker_;
    std::vector<JobRecord> records_;
    QString singleJobName_;
    QString logsDir_;
    QString runStamp_;
    QElapsedTimer clock_;
    QTimer* ticker_ = nullptr;
    QTimer* killTimer_ = nullptr;
    bool lastLogLineProgress_ = false;
    bool placed_ = false;
    bool stopping_ = false;
    bool stopAfter_ = false;
    int cancelledJob_ = -1;
    int cancelledSteps_ = 0;
    int interpreterPid_ = 0;
    int lastToolGroup_ = 0;  // the process group of the tool started last
    QPointer<QMessageBox> question_;
    QPointer<QMessageBox> countdown_;
    QSystemTrayIcon* tray_ = nullptr;
};

// The run window made when the first run starts: until then nothing runs, and the program's start
// need not build a window the user may never see.
class LazyRunWindow : public QueueRunner {
public:
    LazyRunWindow(std::string appDir, const qm::BatchConventions& conv) : appDir_(std::move(appDir)), conv_(conv) {}
    bool Running() const override { return window_ && window_->Running(); }
    void ShowWindow() override { Window().ShowWindow(); }
    std::string Start(const std::string& batchPath, const QString& singleJobName) override {
        return Window().Start(batchPath, singleJobName);
    }
    bool AskToStopForClose(QWidget* parent) override { return !window_ || window_->AskToStopForClose(parent); }
    // The window, made on first use.
    RunWindow& Window() {
        if (!window_) window_ = std::make_unique<RunWindow>(appDir_, conv_);
        return *window_;
    }

private:
    std::string appDir_;
    qm::BatchConventions conv_;
    std::unique_ptr<RunWindow> window_;
};
