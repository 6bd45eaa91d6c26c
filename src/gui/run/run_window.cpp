// The run window: a model of the jobs that reads the run, the live output, the stop question, Pause,
// the closing notification and the power-off countdown. The run itself is QueueRun's.
#include "gui/run/run_window.h"

#include <QAction>
#include <QApplication>
#include <algorithm>
#include <map>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTextCursor>
#include <QTimer>
#include <utility>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/run/run_messages.h"
#include "gui/desktop_notification.h"
#include "gui/screen_fit.h"
#include "gui/window_style.h"

namespace {

// Shown in place of a time left when TimeLeft has no value to give, and in the status line also
// while the run is paused.
const QString kDash = QString(QChar(0x2013));

// The whole note of the job shown, over the log pane; nothing when it has none.
void ShowNote(QLabel* label, const QString& note) {
    // The text is set for an empty note too, which does no harm: the label is then hidden, so a
    // bare "Note: " is not seen.
    label->setText(QStringLiteral("Note: ") + note);
    label->setVisible(!note.isEmpty());
}

}  // namespace

// ---- RunJobModel ----

int RunJobModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent (a row) has no children. Without a tracker there are no
    // rows, and data(), Refresh() and RefreshRow() lean on this count for their bounds.
    return parent.isValid() || !run_.Tracker() ? 0 : static_cast<int>(run_.Tracker()->Jobs().size());
}

int RunJobModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RunJobModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The names stand in the order of the columns: a column added or moved needs its name at the
    // same place here.
    static const char* const names[] = {"Job", "State", "Step", "Progress", "Elapsed", "Time left", "Note"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

// Nothing is cached in the model: a cell's value is read from the run and its tracker when the
// view asks. A change in the run therefore needs no more than a dataChanged for its row to show
// up.
QVariant RunJobModel::data(const QModelIndex& index, int role) const {
    const qm::RunTracker* t = run_.Tracker();
    if (!t || !index.isValid() || index.row() >= rowCount()) return {};
    const size_t job = static_cast<size_t>(index.row());
    const qm::JobView& v = t->View(job);
    if (role == Qt::ToolTipRole && index.column() == JobColumn) {
        const QString log = run_.JobLogFile(job);
        return log.isEmpty() ? QVariant() : QVariant(QStringLiteral("Output kept in %1").arg(log));
    }
    if (role == Qt::ToolTipRole && index.column() == NoteColumn && !run_.NoteText(job).isEmpty())
        return run_.NoteText(job);
    // This is a range over the column order: Progress, Elapsed and Time left are set to the right,
    // so a column put between Progress and Note gets the same alignment.
    if (role == Qt::TextAlignmentRole && index.column() >= ProgressColumn && index.column() < NoteColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    // A paused job does not count as running here, which leaves its Time left cell empty.
    const bool running = v.state == qm::JobState::Running && !run_.Paused();
    switch (index.column()) {
        case JobColumn: return run_.JobTitle(job);
        case StateColumn: return QString::fromLatin1(qm::JobStateWord(run_.StateOf(job)));
        case StepColumn: return run_.StepText(job);
        case ProgressColumn:
            // A job that waits, or was cancelled before it started, shows nothing instead of 0%.
            // One cancelled midway has a start time and keeps the percentage it reached.
            return v.state == qm::JobState::Waiting || (v.state == qm::JobState::Cancelled && v.started < 0)
                       ? QString()
                       : QStringLiteral("%1%").arg(t->JobPercent(job));
        case ElapsedColumn: {
            // A negative start or end means that it has not happened. With started 10, ended -1
            // and Now() 75 the cell shows a duration of 65; once ended is 70 it stays at 60.
            if (v.started < 0) return QString();
            const double end = v.ended >= 0 ? v.ended : run_.Now();
            return FromStd(qm::DurationText(end - v.started));
        }
        case TimeLeftColumn: {
            if (!running) return QString();
            const auto left = qm::TimeLeft(t->JobPercent(job), run_.Now() - v.started);
            return left ? FromStd(qm::DurationText(*left)) : kDash;
        }
        case NoteColumn: return run_.NoteText(job);
    }
    return {};
}

// The model holds no rows of its own, so the empty pair is enough: it makes the views ask again
// for the row count and the cells. It also drops the selection, so this is for a new set of jobs,
// while Refresh() keeps the pick.
void RunJobModel::Reset() {
    beginResetModel();
    endResetModel();
}

void RunJobModel::Refresh() {
    const int rows = rowCount();
    // With no rows the last index would be invalid, hence the test. The alignment role is left out
    // because it depends on the column alone.
    if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}

void RunJobModel::RefreshRow(int row) {
    // A row outside the present table is passed over, so callers may hand on a job number without
    // checking it.
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}

// ---- RunWindow ----

RunWindow::RunWindow(const std::string& appDir, const qm::BatchConventions& conv, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("RunWindow"));
    setWindowTitle(QStringLiteral("Encoding"));
    resize(860, 560);
    // The run comes first because the model made in BuildJobList reads it. The order of the calls
    // below matters too: the layout takes in the widgets built before it, and the actions connect
    // to the model and to the list's selection model, which exists only after setModel.
    run_ = new QueueRun(appDir, conv, this);
    BuildJobList();
    BuildStatus();
    BuildLogPane();
    BuildButtonsAndLayout();
    BuildJobActions();
    StartTimers();
    FollowRun();
}

void RunWindow::BuildJobList() {
    RunJobs = new QTreeView(this);
    RunJobs->setObjectName(QStringLiteral("RunJobs"));
    RunJobs->setRootIsDecorated(false);
    // Lets the view take one row's height for the whole list instead of measuring the rows one by
    // one.
    RunJobs->setUniformRowHeights(true);
    // A row picked shows that job's log; none picked, the whole run's.
    RunJobs->setSelectionMode(QAbstractItemView::SingleSelection);
    RunJobs->setSelectionBehavior(QAbstractItemView::SelectRows);
    model = new RunJobModel(*run_);
    // The window owns the model as it owns the run; the destructor takes the model from the view
    // before either is deleted.
    model->setParent(this);
    RunJobs->setModel(model);
    RunJobs->header()->setStretchLastSection(true);
    RunJobs->header()->setSectionResizeMode(RunJobModel::JobColumn, QHeaderView::Interactive);
    RunJobs->header()->resizeSection(RunJobModel::JobColumn, 300);
    // Widths from the longest texts the columns show, not from their rows: sizing to the contents
    // would look at every row at each change of one.
    const QFontMetrics metrics(RunJobs->font());
    // One text for each column from State to Time left. The Job column has none, hence the c - 1
    // below: State, column 1, takes the text at 0. The 24 pixels added leave some room beside the
    // text.
    const char* const widest[] = {"done with warnings", "video pass 1 of 2", "Progress", "1:00:00", "Time left"};
    for (int c = RunJobModel::StateColumn; c < RunJobModel::NoteColumn; ++c) {
        RunJobs->header()->setSectionResizeMode(c, QHeaderView::Interactive);
        RunJobs->header()->resizeSection(c, metrics.horizontalAdvance(QString::fromLatin1(widest[c - 1])) + 24);
    }
}

void RunWindow::BuildStatus() {
    RunStatus = new QLabel(this);
    RunStatus->setObjectName(QStringLiteral("RunStatus"));
    RunStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long status is cut at the window's edge: the window keeps the width the user gave it.
    RunStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    RunNote = new QLabel(this);
    RunNote->setObjectName(QStringLiteral("RunNote"));
    RunNote->setWordWrap(true);
    RunNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    RunNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Stays hidden until ShowNote gets a note that is not empty.
    RunNote->hide();
    RunProgress = new QProgressBar(this);
    RunProgress->setObjectName(QStringLiteral("RunProgress"));
    RunProgress->setRange(0, 100);
    RunProgress->setValue(0);
    // The progress bar puts its percentage in place of %p, so a value of 40 reads "queue 40%".
    RunProgress->setFormat(QStringLiteral("queue %p%"));
}

void RunWindow::BuildLogPane() {
    RunLog = new QPlainTextEdit(this);
    RunLog->setObjectName(QStringLiteral("RunLog"));
    RunLog->setReadOnly(true);
    RunLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The document drops blocks at its top beyond this number. It equals the default cap of
    // LogLines, so a log kept with that cap fits in whole when ShowLogOf puts it here.
    RunLog->setMaximumBlockCount(5000);
    RunLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The pane follows its end until the user scrolls up, and again once they scroll back down. The
    // range grows after the text is laid out, which may be later than the insertion (and lines cut at
    // the top move it too), so the following is done when the range changes, not only after a write.
    QScrollBar* logBar = RunLog->verticalScrollBar();
    connect(logBar, &QAbstractSlider::valueChanged, this, [this, logBar](int value) {
        // followingEnd_ marks the moves this class makes itself, so what is left is the user's
        // scrolling. With a maximum of 400, a move to 380 stops the following and a move back to
        // 400 starts it again.
        if (!followingEnd_) followLog_ = value >= logBar->maximum();
    });
    connect(logBar, &QAbstractSlider::rangeChanged, this, [this, logBar](int, int max) {
        if (!followLog_) return;
        // Without the mark, setValue would come back through the handler above and be taken for a
        // scroll by the user.
        followingEnd_ = true;
        logBar->setValue(max);
        followingEnd_ = false;
    });
}

void RunWindow::BuildButtonsAndLayout() {
    RunPause = new QPushButton(QStringLiteral("Pause"), this);
    RunPause->setObjectName(QStringLiteral("RunPause"));
    // Pause and Stop are enabled once Start has succeeded and disabled again in OnFinished.
    RunPause->setEnabled(false);
    RunCancel = new QPushButton(QStringLiteral("Stop") + QChar(0x2026), this);
    RunCancel->setObjectName(QStringLiteral("RunCancel"));
    RunCancel->setEnabled(false);
    RunClose = new QPushButton(QStringLiteral("Close"), this);
    RunClose->setObjectName(QStringLiteral("RunClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(RunPause);
    buttons->addWidget(RunCancel);
    buttons->addWidget(RunClose);
    auto* layout = new QVBoxLayout(this);
    // The stretch factors 2 and 3 share the spare height: two fifths go to the job list and three
    // fifths to the log.
    layout->addWidget(RunJobs, 2);
    layout->addWidget(RunStatus);
    layout->addWidget(RunProgress);
    layout->addWidget(RunNote);
    layout->addWidget(RunLog, 3);
    layout->addLayout(buttons);

    connect(RunPause, &QPushButton::clicked, this, [this] { RunPauseClick(); });
    connect(RunCancel, &QPushButton::clicked, this, [this] { RunCancelClick(); });
    // Closing just hides the window: the run goes on, and ShowWindow brings the same window back.
    connect(RunClose, &QPushButton::clicked, this, [this] { hide(); });
    connect(RunJobs->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = RunJobs->selectionModel()->selectedRows();
        // -1 stands for the whole run's log, here and in shownJob_.
        ShowLogOf(rows.isEmpty() ? -1 : rows.first().row());
    });
    // The note of the job shown follows its row.
    connect(RunJobs->model(), &QAbstractItemModel::dataChanged, this,
            [this] { ShowNote(RunNote, shownJob_ >= 0 ? run_->NoteText(size_t(shownJob_)) : QString()); });
}

void RunWindow::BuildJobActions() {
    RunJobs->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Makes one action of the list. Adding it to the list does two things: it appears in the
    // context menu, because of the policy set above, and its shortcut works there.
    auto make = [this](const char* name, const char* text, QKeySequence keys, auto handler) {
        auto* action = new QAction(QString::fromLatin1(text), RunJobs);
        action->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty()) action->setShortcut(keys);
        // The keys work only while the list itself has the focus, so Delete pressed in the log
        // pane does not remove a job.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, handler);
        RunJobs->addAction(action);
        return action;
    };
    RunJobStop = make("RunJobStop", "Stop job", {}, [this] { StopPickedJob(); });
    RunJobAgain = make("RunJobAgain", "Run again", {}, [this] { RunPickedJobAgain(); });
    RunJobRemove = make("RunJobRemove", "Remove", QKeySequence(Qt::Key_Delete), [this] { RemovePickedJob(); });
    RunJobMoveUp = make("RunJobMoveUp", "Move up", QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { MovePickedJob(-1); });
    RunJobMoveDown =
        make("RunJobMoveDown", "Move down", QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { MovePickedJob(1); });
    // What the picked job allows follows the pick and every change of a row.
    connect(RunJobs->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateJobActions(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { UpdateJobActions(); });
    // A reset clears the selection without a selectionChanged signal; without this connection the
    // actions would stay enabled for a row that is no longer picked.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { UpdateJobActions(); });
}

// The row number is the job's index in the run, and single selection means that the first row is
// the only one. -1 when nothing is picked.
int RunWindow::PickedJob() const {
    const QModelIndexList rows = RunJobs->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void RunWindow::UpdateJobActions() {
    const int job = PickedJob();
    // The -1 made into a size_t does not reach the run: the job >= 0 tests below come first and
    // cut the calls short.
    const size_t j = job < 0 ? size_t(-1) : size_t(job);
    RunJobStop->setEnabled(job >= 0 && run_->MayStopJob(j));
    RunJobAgain->setEnabled(job >= 0 && run_->MayRunAgain(j));
    RunJobRemove->setEnabled(job >= 0 && run_->MayRemoveJob(j));
    RunJobMoveUp->setEnabled(job >= 0 && run_->MayMoveJob(j, -1));
    RunJobMoveDown->setEnabled(job >= 0 && run_->MayMoveJob(j, 1));
}

// An empty error means success and shows nothing, so callers can pass on the result as it is. The
// box is opened without blocking: the run's signals are still handled while it stands, and it
// deletes itself when closed.
void RunWindow::TellJobChangeFailed(const std::string& error) {
    if (error.empty()) return;
    auto* box = new QMessageBox(
        QMessageBox::Warning, windowTitle(),
        QStringLiteral("The queue file could not be changed: %1. Nothing was changed.").arg(FromStd(error)),
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("RunJobChangeFailed"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void RunWindow::StopPickedJob() {
    const int job = PickedJob();
    // The permission is asked again although the action was enabled by the same question: the run
    // may have gone on since then. The other handlers for the picked job do the same.
    if (job < 0 || !run_->MayStopJob(size_t(job))) return;
    run_->StopJob(size_t(job));
    UpdateJobActions();
    UpdateStatus();
}

void RunWindow::RunPickedJobAgain() {
    const int job = PickedJob();
    if (job < 0 || !run_->MayRunAgain(size_t(job))) return;
    run_->RunJobAgain(size_t(job));
    UpdateJobActions();
    UpdateStatus();
}

void RunWindow::RemovePickedJob() {
    const int job = PickedJob();
    if (job < 0 || !run_->MayRemoveJob(size_t(job))) return;
    TellJobChangeFailed(run_->RemoveJob(size_t(job)));
    UpdateJobActions();
}

void RunWindow::MovePickedJob(int by) {
    const int job = PickedJob();
    if (job < 0 || !run_->MayMoveJob(size_t(job), by)) return;
    const std::string error = run_->MoveJob(size_t(job), by);
    TellJobChangeFailed(error);
    // The pick goes with the job.
    if (error.empty()) RunJobs->setCurrentIndex(model->index(job + by, 0));
    UpdateJobActions();
}

// Tells the caller where jobs added to the queue file end up: in no run (nothing runs, or just a
// preview), in the run now going, or in the next one when this run does not take them.
QueueRunner::Added RunWindow::TakeAddedJobs() {
    if (!Running() || run_->Preview()) return Added::NoQueueRuns;
    return run_->TakeAddedJobs() ? Added::ThisRun : Added::NextRun;
}

// A change of 0 removes the jobs, a negative one moves them up and a positive one down. The answer
// is empty on success, else a text for the user. The keys are first turned into job indexes, so an
// unknown key ends the call before anything is changed.
QString RunWindow::ChangeJobsInRun(const std::vector<std::string>& keys, int change) {
    // A whole-file run's interpreter has the queue's lines: a change of the file would not be what runs.
    if (!Running() || !run_->PerJob()) return QueueRunner::ChangeJobsInRun(keys, change);
    std::vector<size_t> jobs;
    // The same key can stand in the queue more than once, so its occurrences are counted: for the
    // keys A, B, A the run is asked for A number 0, B number 0 and A number 1.
    std::map<std::string, int> seen;
    for (const std::string& key : keys) {
        const int job = run_->JobOfKey(key, seen[key]++);
        if (job < 0)
            return QStringLiteral(
                "This job is not part of the running queue: it can be changed once the run has ended.");
        jobs.push_back(size_t(job));
    }
    std::string error;
    if (change == 0) {
        // The whole list is checked before the first removal, so a refusal leaves the queue as it
        // was.
        for (size_t job : jobs)
            if (!run_->MayRemoveJob(job))
                return QStringLiteral("Only a waiting, failed or cancelled job can be removed while the queue runs.");
        // After the first error the remaining jobs are left alone.
        for (size_t job : jobs)
            if (error.empty()) error = run_->RemoveJob(job);
    } else {
        // Jobs moved together must not step over each other. Moving 2 and 3 up takes 2 to 1 and
        // then 3 to 2. Moving them down has to begin at the far end, 3 to 4 and then 2 to 3; the
        // other way round, 2 would change places with 3 and the second move would take the same
        // job again.
        std::sort(jobs.begin(), jobs.end());
        if (change > 0) std::reverse(jobs.begin(), jobs.end());
        for (size_t job : jobs) {
            // Unlike the removals, a move is checked at its turn, when the moves before it have
            // already changed the places.
            if (!run_->MayMoveJob(job, change))
                return QStringLiteral("Only waiting jobs change places while the queue runs.");
            if (error = run_->MoveJob(job, change); !error.empty()) break;
        }
    }
    UpdateJobActions();
    return error.empty() ? QString() : QStringLiteral("The queue file could not be changed: %1.").arg(FromStd(error));
}

void RunWindow::StartTimers() {
    ticker_ = new QTimer(this);
    ticker_->setInterval(1000);
    connect(ticker_, &QTimer::timeout, this, [this] {
        // The running rows' times; the others do not change by themselves.
        if (const qm::RunTracker* t = run_->Tracker())
            for (int job : t->RunningJobs()) model->RefreshRow(job);
        UpdateStatus();
    });
    // The status line and the log pane follow the tools a few times a second, not at every line.
    statusTimer_ = new QTimer(this);
    // Works together with the progressChanged handler in FollowRun. Progress at 0, 100 and 200 ms
    // is shown at 0 and once more at 250 ms, with the latest values.
    statusTimer_->setSingleShot(true);
    statusTimer_->setInterval(250);
    connect(statusTimer_, &QTimer::timeout, this, [this] {
        // Nothing came in while the timer ran: it is not started again, so the next progress is
        // shown at once.
        if (!statusDirty_) return;
        statusDirty_ = false;
        UpdateStatus();
        statusTimer_->start();
    });
    logTimer_ = new QTimer(this);
    // Started by the first line that comes while it is idle; lines of the next 200 ms gather in
    // pendingLog_ and reach the pane in one go.
    logTimer_->setSingleShot(true);
    logTimer_->setInterval(200);
    connect(logTimer_, &QTimer::timeout, this, [this] { FlushLog(); });
}

// The run's signals reach the rows, the status line, the log pane and the questions.
void RunWindow::FollowRun() {
    connect(run_, &QueueRun::jobsReset, this, [this] { model->Reset(); });
    connect(run_, &QueueRun::jobsToBeAdded, this, [this](int first, int last) { model->BeginAdding(first, last); });
    connect(run_, &QueueRun::jobsAdded, this, [this] { model->EndAdding(); });
    connect(run_, &QueueRun::allJobsChanged, this, [this] { model->Refresh(); });
    connect(run_, &QueueRun::jobChanged, this, [this](int job) { model->RefreshRow(job); });
    connect(run_, &QueueRun::logLine, this,
            [this](int job, const QString& text, bool progress) { OnLogLine(job, text, progress); });
    connect(run_, &QueueRun::progressChanged, this, [this] {
        // At once when the line was quiet, then at most every quarter of a second.
        if (statusTimer_->isActive()) {
            statusDirty_ = true;
            return;
        }
        UpdateStatus();
        statusTimer_->start();
    });
    connect(run_, &QueueRun::stepChanged, this, [this] { UpdateStatus(); });
    connect(run_, &QueueRun::shutdownAsked, this, [this] { AskShutdown(); });
    connect(run_, &QueueRun::playFailed, this,
            [this](int, const QString& program, const QStringList& why) { TellPlayFailed(program, why); });
    connect(run_, &QueueRun::finished, this, [this] { OnFinished(); });
}

RunWindow::~RunWindow() {
    // The view must not ask the model for rows once the run's records are gone.
    RunJobs->setModel(nullptr);
    // The run object is a child of this window and is deleted after this body, so its processes
    // are ended here, while it is still whole.
    run_->Kill();
}

bool RunWindow::Running() const { return run_->Running(); }

void RunWindow::ShowWindow() {
    // The window is placed at its first showing only; later it comes back where the user left it.
    if (!placed_) {
        placed_ = true;
        qm_gui::CentreOnScreen(this);
        qm_gui::FitOnScreen(this);
    }
    show();
    raise();
    activateWindow();
}

// Gives an empty string on success, else the error. The pane and its state are cleared before the
// run starts, so that its first lines meet an empty log. On failure the timer, the buttons and the
// window are left as they were, though the old log is gone from the pane.
std::string RunWindow::Start(const std::string& batchPath, qm::RunKind kind) {
    if (Running()) return qm::kQueueAlreadyRunning;
    run_->killGraceMs = killGraceMs;
    pendingLog_.clear();
    pendingLeftOut_ = 0;
    shownProgress_ = false;
    // Set by hand because the model's reset below clears the pick without a selectionChanged, so
    // ShowLogOf is not called. A number left from the last run would filter out the new run's
    // lines in OnLogLine.
    shownJob_ = -1;
    followLog_ = true;
    RunLog->clear();
    model->Reset();
    // Without a callback for the number, one job runs at a time.
    const int atOnce = jobsAtOnce ? jobsAtOnce() : 1;
    run_->lengthOf = sourceLength;
    const std::string error = run_->Start(batchPath, kind, atOnce);
    if (!error.empty()) return error;
    ticker_->start();
    RunCancel->setEnabled(true);
    RunPause->setEnabled(true);
    RunPause->setText(QStringLiteral("Pause"));
    RunProgress->setValue(0);
    UpdateStatus();
    ShowWindow();
    return {};
}

namespace {
constexpr size_t kPendingLines = 500;
}  // namespace

// Collects a line for the next FlushLog. With a job picked, lines of other jobs and of the run
// itself (job -1) are skipped here; with none picked, lines of whatever job go in.
void RunWindow::OnLogLine(int job, const QString& text, bool progress) {
    if (shownJob_ >= 0 && job != shownJob_) return;
    // Progress lines in a row take each other's place before they reach the pane.
    if (!pendingLog_.empty() && pendingLog_.back().second && LogLines::Replaces(text, progress))
        pendingLog_.back() = {text, progress};
    else pendingLog_.emplace_back(text, progress);
    // No more than a few screens between two showings: a tool that floods its output costs the window
    // only the last lines.
    while (pendingLog_.size() > kPendingLines) {
        pendingLog_.pop_front();
        // FlushLog reports this count. If 620 lines that do not replace each other arrive between
        // two showings, the last 500 wait and 120 are counted as left out.
        ++pendingLeftOut_;
    }
    if (!logTimer_->isActive()) logTimer_->start();
}

// Writes the waiting lines at the end of the document as one edit. The scroll position is read
// before the edit and set after it, because the insertion and the lines cut at the top can both
// move it.
void RunWindow::FlushLog() {
    if (pendingLog_.empty()) return;
    QScrollBar* bar = RunLog->verticalScrollBar();
    const int kept = bar->value();
    QTextCursor c(RunLog->document());
    c.beginEditBlock();
    // The notice goes before the waiting lines, since those left out were older than the ones
    // still held.
    if (pendingLeftOut_ > 0) {
        c.movePosition(QTextCursor::End);
        // An empty document already has one empty block; a new one here would leave a blank first
        // line.
        if (!RunLog->document()->isEmpty()) c.insertBlock();
        c.insertText(QStringLiteral("[%1 lines left out here: they came faster than they can be shown; each job's "
                                    "log file keeps its output]")
                         .arg(std::exchange(pendingLeftOut_, 0)));
        // The last line in the pane is now the notice, which a progress line must not overwrite.
        shownProgress_ = false;
    }
    for (const auto& [text, progress] : pendingLog_) {
        c.movePosition(QTextCursor::End);
        if (shownProgress_ && !RunLog->document()->isEmpty() && LogLines::Replaces(text, progress)) {
            // Selects the last line from its end back to its start; insertText then puts the new
            // state in place of the selection.
            c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
            c.insertText(text);
        } else {
            if (!RunLog->document()->isEmpty()) c.insertBlock();
            c.insertText(text);
        }
        // Kept beyond this call, so the first line of the next flush can still replace a progress
        // line written by this one.
        shownProgress_ = progress;
    }
    c.endEditBlock();
    pendingLog_.clear();
    followingEnd_ = true;
    // A user who has scrolled up stays at the same scroll value. The mark around the call keeps
    // this move from changing followLog_.
    bar->setValue(followLog_ ? bar->maximum() : kept);
    followingEnd_ = false;
}

// Fills the pane anew from the lines the run has kept for this job, or for the whole run at -1.
// Lines still waiting were collected for the log shown before, so they are dropped together with
// their count.
void RunWindow::ShowLogOf(int job) {
    if (job >= static_cast<int>(run_->JobCount())) job = -1;
    shownJob_ = job;
    ShowNote(RunNote, job >= 0 ? run_->NoteText(size_t(job)) : QString());
    pendingLog_.clear();
    pendingLeftOut_ = 0;
    const LogLines& lines = job >= 0 ? run_->JobLog(job) : run_->RunLog();
    // Set before the text goes in, so that the range change which follows a later layout also
    // takes the pane to its end.
    followLog_ = true;
    RunLog->setPlainText(lines.Text());
    // Lets the next live line replace the last one of the kept log if that was a progress line.
    shownProgress_ = lines.LastIsProgress();
    RunLog->verticalScrollBar()->setValue(RunLog->verticalScrollBar()->maximum());
}

// The bar is set whenever there is a tracker, but the text only while the run goes on: after the
// end the label holds the summary that OnFinished put there.
void RunWindow::UpdateStatus() {
    const qm::RunTracker* t = run_->Tracker();
    if (!t) return;
    RunProgress->setValue(t->RunPercent());
    if (!Running()) return;
    if (run_->Stopping()) {
        RunStatus->setText(QStringLiteral("Stopping…"));
        return;
    }
    const int job = run_->CurrentJob();
    if (job < 0) {
        RunStatus->setText(QStringLiteral("queue %1%").arg(t->RunPercent()));
        return;
    }
    const qm::JobView& v = t->View(job);
    const auto left = qm::TimeLeft(t->JobPercent(job), run_->Now() - v.started);
    // The job's time is counted from its own start, the queue's is Now() as it is, which here
    // serves as the time since the run began.
    const auto queueLeft = qm::TimeLeft(t->RunPercent(), run_->Now());
    // This short line is for other windows, such as those set up by ShowRunOn; the longer text
    // below is for this window's label.
    emit runStatusLine(
        QStringLiteral("Encoding: job %1 of %2, %3 %").arg(job + 1).arg(run_->JobCount()).arg(t->RunPercent()));
    QString status = QStringLiteral("Job %1 of %2").arg(job + 1).arg(run_->JobCount());
    const QString step = run_->StepText(job);
    if (!step.isEmpty()) status += QStringLiteral(": ") + step;
    const size_t others = run_->PerJob() ? t->RunningJobs().size() - 1 : 0;
    if (others > 0) status += QStringLiteral(" (and %1 more running)").arg(others);
    status += QStringLiteral(", job %1%, queue %2%, job time left %3, queue time left %4")
                  .arg(t->JobPercent(job))
                  .arg(t->RunPercent())
                  .arg(left && !run_->Paused() ? FromStd(qm::DurationText(*left)) : kDash)
                  .arg(queueLeft && !run_->Paused() ? FromStd(qm::DurationText(*queueLeft)) : kDash);
    if (run_->Paused()) status += QStringLiteral(" (paused)");
    if (run_->StoppingAfter()) status += QStringLiteral(" (stopping after the running jobs)");
    RunStatus->setText(status);
}

void RunWindow::RunPauseClick() {
    // A run that is being stopped can no longer be paused or resumed. The button's text names what
    // the next click does, so it changes together with the run.
    if (!Running() || run_->Stopping()) return;
    if (run_->Paused()) {
        run_->Resume();
        RunPause->setText(QStringLiteral("Pause"));
    } else {
        run_->Pause();
        RunPause->setText(QStringLiteral("Resume"));
    }
    // The rows follow the run's allJobsChanged; the status line is wanted now, not a quarter second later.
    UpdateStatus();
}

void RunWindow::RunCancelClick() {
    if (!Running()) return;
    // One question at a time: a second click brings the open one to the front.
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
    // Enter and Escape both keep the encoding going, so a stray key does not end it.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // Only a queue with a job still to start can stop after the running ones.
    after->setEnabled(run_->JobsLeftToStart() > 0);
    // "Keep running" needs no branch, as closing the box is enough. The box does not block the
    // run, which may end while the question stands; StopNow tests for that itself.
    connect(box, &QMessageBox::buttonClicked, this, [this, now, after](QAbstractButton* b) {
        if (b == now) StopNow();
        else if (b == after) StopAfterThisJob();
    });
    question_ = box;
    box->open();
}

void RunWindow::StopNow() {
    if (!Running() || run_->Stopping()) return;
    // Closing the countdown sends its finished signal, whose handler answers the power-off with
    // no, so this comes before the run is stopped.
    if (countdown_) countdown_->close();
    run_->killGraceMs = killGraceMs;
    run_->StopNow();
    RunPause->setEnabled(false);
    RunPause->setText(QStringLiteral("Pause"));
    UpdateStatus();
}

void RunWindow::StopAfterThisJob() {
    run_->StopAfterRunning();
    UpdateStatus();
}

// The run waits for AnswerShutdown, and the boxes' two handlers see to it that one answer is
// given: yes when the countdown runs out, no when the box goes away before that. A run being
// stopped gets its no at once, without a box.
void RunWindow::AskShutdown() {
    if (run_->Stopping()) {
        run_->AnswerShutdown(false);
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Encoding"), QString(), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("RunShutdownCountdown"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* keep = box->addButton(QStringLiteral("Keep the computer on"), QMessageBox::RejectRole);
    box->setEscapeButton(keep);
    // A child of the box, so the countdown ends when the box is deleted.
    auto* timer = new QTimer(box);
    // Shared pointers, because the handlers use these values after this function has returned.
    auto left = std::make_shared<int>(shutdownCountdownSeconds);
    auto show = [box, left] {
        box->setText(QStringLiteral("The queue has ended. The computer powers off in %1 s.").arg(*left));
    };
    show();
    auto answered = std::make_shared<bool>(false);
    connect(timer, &QTimer::timeout, box, [this, box, left, show, answered] {
        // With a start value of 30 the box shows 30 at once and 29 after the first second; the
        // tick that brings it to 0 powers off.
        if (--*left > 0) return show();
        *answered = true;
        run_->AnswerShutdown(true);
        // Closing sends finished to the handler below. It finds *answered already true and does
        // not send a no after the yes.
        box->close();
    });
    // Reached by the button, by Escape and by a close from StopNow or OnFinished alike.
    connect(box, &QMessageBox::finished, this, [this, answered] {
        if (!*answered) {
            *answered = true;
            run_->AnswerShutdown(false);
            OnLogLine(-1, QStringLiteral("The computer stays on."), false);
        }
    });
    countdown_ = box;
    timer->start(1000);
    // The window may be hidden while a queue runs; it is brought up so that the countdown on it is
    // seen.
    ShowWindow();
    box->open();
}

void RunWindow::OnFinished() {
    ticker_->stop();
    if (question_) question_->close();
    // If the countdown is still unanswered, closing it answers no.
    if (countdown_) countdown_->close();
    // Shows the last lines now instead of at the log timer's next turn.
    FlushLog();
    const QString summary = run_->Summary();
    RunStatus->setText(summary);
    RunProgress->setValue(run_->Tracker() ? run_->Tracker()->RunPercent() : 0);
    RunCancel->setEnabled(false);
    RunPause->setEnabled(false);
    RunPause->setText(QStringLiteral("Pause"));
    Notify(run_->Counts());
    // An empty line tells the windows of ShowRunOn to take back their own title and hide the
    // indicator.
    emit runStatusLine(QString());
    emit runFinished();
}

void RunWindow::TellPlayFailed(const QString& file, const QStringList&) {
    // The file was made but nothing could show it: the advice first, where the user looks; what the
    // opener said is in the log.
    const QString suffix = QFileInfo(file).suffix();
    // For "clip.MKV" the text names .mkv files; a name without a suffix falls back to avi. Both
    // strings go into one arg call, so a percent sign with a digit in the file name is not taken
    // for a place to fill.
    auto* box =
        new QMessageBox(QMessageBox::Warning, windowTitle(),
                        QStringLiteral("Install mplayer, or choose a program for .%1 files: no player could be started "
                                       "for %2. The file is kept for you to open.")
                            .arg(suffix.isEmpty() ? QStringLiteral("avi") : suffix.toLower(), file),
                        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("RunPlayFailed"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void RunWindow::Notify(const QString& summary) {
    // The desktop's notification service shows on every desktop; the tray only where there is one.
    if (SendDesktopNotification(QStringLiteral("Encoding"), summary)) return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    // Made at the first need and used again for later runs. An icon must be set for the tray to
    // have something to show, hence the style's play icon when the window has none.
    if (!tray_) {
        tray_ = new QSystemTrayIcon(windowIcon().isNull() ? style()->standardIcon(QStyle::SP_MediaPlay) : windowIcon(),
                                    this);
        connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] { ShowWindow(); });
        connect(tray_, &QSystemTrayIcon::activated, this, [this] { ShowWindow(); });
    }
    tray_->show();
    tray_->showMessage(QStringLiteral("Encoding"), summary, QSystemTrayIcon::Information, 10000);
}

// True means that the caller may go on closing: nothing runs, or the user agreed to the stop.
// False means that the user wants the run to go on.
bool RunWindow::AskToStopForClose(QWidget* parent) {
    if (!Running()) return true;
    const auto answer = QMessageBox::question(parent ? parent : this, QStringLiteral("Quillmark"),
                                              QStringLiteral("A queue is running. Stop it and quit?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
    StopNow();
    // Wait for the stop to finish, so no half-done files stay behind.
    QElapsedTimer waited;
    // The run's end is noticed through events, so they are handled while waiting. The wait has a
    // limit: with a killGraceMs of 3000 it gives up after 8 seconds and the answer is still true.
    waited.start();
    while (Running() && waited.elapsed() < killGraceMs + 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    return true;
}

// Puts a link-like button on another window, which shows the run's short status and opens the run
// window on a click. It is hidden while there is no status to show.
void ShowRunOn(QWidget* window, QWidget* host, const QRect& place, RunWindow& run) {
    auto* indicator = new QPushButton(host);
    indicator->setObjectName(QStringLiteral("RunIndicator"));
    indicator->setGeometry(place);
    indicator->setFlat(true);
    indicator->setCursor(Qt::PointingHandCursor);
    indicator->setStyleSheet(
        QStringLiteral("QPushButton { color: #0645ad; text-decoration: underline; text-align: right; border: none; }"));
    indicator->setToolTip(QStringLiteral("Show the run"));
    indicator->hide();
    QObject::connect(indicator, &QPushButton::clicked, &run, [&run] { run.ShowWindow(); });
    // The title is taken once, now, and the status is added to this copy, so texts do not pile up.
    // A title the window is given later is replaced by this one at the next status line.
    const QString title = window->windowTitle();
    QObject::connect(&run, &RunWindow::runStatusLine, window, [window, indicator, title](const QString& text) {
        window->setWindowTitle(text.isEmpty() ? title : title + QStringLiteral(" - ") + text);
        indicator->setText(text);
        indicator->setVisible(!text.isEmpty());
    });
}
