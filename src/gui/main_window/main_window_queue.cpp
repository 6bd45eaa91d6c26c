// The queue and the preview command: reading the option values of all windows, writing job blocks
// through the core's job writer, and the queue file's header and closing lines.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "core/job/codec.h"
#include "core/queue/done_jobs.h"
#include "core/device/geometry.h"
#include "core/job/int_text.h"
#include "core/batch/path_parts.h"
#include "core/queue/queue_file.h"
#include "core/settings/settings.h"
#include "core/job/job_writer.h"
#include "core/job/preview_fragment.h"
#include "core/queue/queue_summary.h"
#include "core/run/run_messages.h"
#include "core/queue/same_file.h"
#include "core/files/whole_file.h"
#include "core/batch/work_files.h"
#include "gui/advanced_options_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"
#include "gui/preview_window.h"
#include "gui/queue_editor.h"
#include "gui/window_style.h"
#include "gui/settings_controls.h"
#include "platform/process.h"
#include "platform/done_record.h"
#include "platform/resolved_path.h"
#include "platform/shell.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

const QString kEnterResolution = QStringLiteral("Enter rescaled resolution!");
const QString kNoOutputName =
    QStringLiteral("The job has no output file. Press \"Save File\" or type the output file's name.");

// Whether the user may create files in the folder; a read-only mount counts, whatever the mode bits say.
bool FolderWritable(const QString& folder) {
#if !defined(_WIN32)
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
#else
    return QFileInfo(folder).isWritable();
#endif
}

QString NotAWholeNumber(const char* field, const QString& text) {
    return QStringLiteral("%1: '%2' is not a whole number").arg(QString::fromLatin1(field), text);
}

// A path as a batch line's word gives it back: converted as the lines are (its doubled "%" signs are
// single again in the word).
std::string BatchForm(const std::string& path, const qm::BatchConventions& conv) {
    std::string piece = path;
    conv.ToOem(piece);
    return piece;
}

}  // namespace

std::string MainWindow::AppPath(const char* windowsRelative) const {
    return services.AppDir + services.conv.Rel(windowsRelative);
}

std::string MainWindow::QueueFile() const { return LogsPath(services, qm::kQueueBatchFile); }

bool MainWindow::MakeLogsFolder() {
    const std::string error = ::MakeLogsFolder(services);
    if (error.empty()) return true;
    services.messages->Error(this, FromStd(error));
    return false;
}

qm::JobOptions MainWindow::ReadJobOptions() const {
    // The values the settings file keeps come as the table maps them; the others are read here.
    qm::JobOptions o;
    qm::FillJobOptions(qm_gui::ReadSettings(*this, qm::MainSettingsKeys()), o);
    o.source = Mode_DVD->isChecked() ? qm::SourceKind::Dvd : qm::SourceKind::File;
    o.changeFrameRate = CheckBox8->isChecked();
    o.frameRate = ToStd(fpsT->currentText());
    o.streamCopy = not_rescale->isChecked();
    o.sourceInterlaced = Mode_DVD->isChecked() ? DvdTitleInterlaced : SourceInterlaced;
    o.cropX = ToStd(cropX->text());
    o.cropY = ToStd(cropY->text());
    o.subtitles = CheckBox3->isChecked();
    o.subtitleFile = ToStd(Edit4->text());
    o.audioTrack = ChosenAudioTrack(ToStd(Edit1->text()));
    o.subtitleTrack = ChosenSubtitleTrack(ToStd(Edit1->text()));
    if (o.subtitleTrack >= 0) o.subtitleFile.clear();  // the field holds the track's name, no path

    if (const AdvancedOptionsWindow* a = forms.advanced) {
        qm::FillJobOptions(qm_gui::ReadSettings(*a, qm::AdvancedSettingsKeys()), o);
        o.fontDesc = a->font_desc->isChecked();
    }
    if (const DvdSettingsWindow* d = forms.dvdSettings) o.dvdAudioStream = ToStd(d->dvd_a_stream->currentText());
    return o;
}

bool MainWindow::ReadGeometryFields() {
    // A bad number is named by its field, in the order the values are read.
    const struct {
        const QLineEdit* field;
        const char* name;
        bool mayBeEmpty;
    } fields[] = {{cropX, "Crop X", false},           {cropY, "Crop Y", false},
                  {NewWidthT, "Target width", false}, {NewHeightT, "Target height", false},
                  {WidthT, "Source width", true},     {HeightT, "Source height", true}};
    for (const auto& f : fields) {
        const std::string text = ToStd(f.field->text());
        if (f.mayBeEmpty && text.empty()) continue;
        if (!qm::ReadU16(text)) {
            services.messages->Error(this, NotAWholeNumber(f.name, f.field->text()));
            return false;
        }
    }
    const std::string error = qm::ReadGeometryFields(GeometryFieldTexts(), geometry);
    if (error.empty()) return true;
    services.messages->Error(this, FromStd(error));
    return false;
}

bool MainWindow::WriteJobCommands(const std::string& SourcePath, const std::string& OutputPath, qm::JobMode Mode,
                                  bool Split, const std::string& SplitStart, const std::string& SplitLength) {
    qm::JobContext ctx;
    ctx.AppDir = services.AppDir;
    ctx.LogsDir = LogsFolder(services);
    ctx.conv = services.conv;
    ctx.geometry = geometry;
    ctx.options = ReadJobOptions();

    qm::JobRequest req;
    req.SourcePath = SourcePath;
    req.OutputPath = OutputPath;
    req.Mode = Mode;
    req.Split = Split;
    req.SplitStart = SplitStart;
    req.SplitLength = SplitLength;

    // A preview runs its own interpreter on the same logs: not while a queue runs.
    if (Mode == qm::JobMode::Preview && QueueRunning()) return false;
    const qm::WriteResult result = qm::WriteJobCommands(ctx, req);
    switch (result.status) {
        case qm::WriteStatus::Ok:
            if (Mode == qm::JobMode::Preview) RunBatch(LogsPath(services, qm::kPreviewBatchFile), qm::RunKind::Preview);
            return true;
        case qm::WriteStatus::OpenFailed:
            services.messages->Show(this, QString::fromLatin1(qm::kOpenFailedMessage));
            break;
        case qm::WriteStatus::UnsafePath:
        case qm::WriteStatus::UnknownCodec: services.messages->Show(this, FromStd(result.message)); break;
        case qm::WriteStatus::WriteFailed: services.messages->Error(this, FromStd(result.message)); break;
    }
    return false;
}

void MainWindow::Button3Click() {
    if (!AskFrameRate(true)) return;
    if (Edit1->text().isEmpty()) return;
    if (Edit2->text().isEmpty()) {
        services.messages->Show(this, kNoOutputName);
        return;
    }
    if (NewWidthT->text().isEmpty() || NewHeightT->text().isEmpty()) {
        services.messages->Show(this, kEnterResolution);
        return;
    }
    // Before the queue file is touched: a new queue would otherwise replace the old one for nothing.
    if (!qm::CodecFromText(ToStd(ComboBox1->currentText()))) {
        services.messages->Show(this, FromStd(qm::UnknownCodecMessage(ToStd(ComboBox1->currentText()))));
        return;
    }
    // Everything that can be known now is checked before anything is written.
    if (!ReadGeometryFields() || !CheckRateFields() || !CheckOutputFolder()) return;
    if (!MakeLogsFolder()) return;
    bool keepOld = false;
    if (!DecideOnOldQueue(keepOld)) return;
    if (!MayReplaceOutput(keepOld)) return;
    // The first job after start or after Clear Queue begins a new queue file, unless the old one is kept.
    if (ListBox1->count() == 0 && !keepOld) {
        const std::string error = qm::CreateBatchFile(QueueFile());
        if (!error.empty()) {
            services.messages->Error(this, FromStd(error));
            return;
        }
        ForgetFinishedJobs();
    }
    if (keepOld && !DropClosingLines()) return;
    queueListFollowsFile = true;
    WatchQueueFile();
    const std::string source = ToStd(Edit1->text());
    const QString summary = FromStd(qm::QueueSummaryLine(source, ReadJobOptions(), services.conv));
    ProbePath = source;
    probePathSet = true;

    const AdvancedOptionsWindow* a = forms.advanced;
    const bool split = a && a->FileSplit->isChecked();
    // Listed only once its block is in the queue file: the list shows the jobs that will run.
    if (WriteJobCommands(source, ToStd(Edit2->text()), qm::JobMode::Queue, split,
                         split ? ToStd(a->StartAt->text()) : std::string("00:00:00"),
                         split ? ToStd(a->Duration->text()) : std::string("00:00:00"))) {
        // The list is the file's jobs; this block's line is the summary of the choices that made it.
        const std::vector<QueuedJob> jobs = ReadQueuedJobs();
        if (!jobs.empty()) knownSummaries[jobs.back().block] = summary;
        ReloadQueueList();
        // A queue that runs one interpreter per job takes it as its last job; a whole-file run has
        // read its lines already.
        if (services.runner) {
            const QueueRunner::Added added = services.runner->TakeAddedJobs();
            if (added == QueueRunner::Added::ThisRun)
                services.messages->Show(this,
                                        QStringLiteral("Job queued after the running jobs; it runs in this run."));
            else if (added == QueueRunner::Added::NextRun)
                services.messages->Show(this,
                                        QStringLiteral("Job queued after the running jobs; it runs in the next run: "
                                                       "this run takes no more jobs."));
        }
    }
}

bool MainWindow::ReadListedFile(int* error) const {
    std::string text;
    if (const int e = qm::proc::ReadWholeFile(QueueFile(), text); e != 0) {
        if (error) *error = e;
        return false;
    }
    if (listedFile && listedFile->Conventions().pathDelimiters == services.conv.pathDelimiters)
        listedFile->Update(text);
    else listedFile = qm::QueueFile::Parse(text, services.conv);
    listedText = std::move(text);
    return true;
}

bool MainWindow::ReadQueue(qm::QueueFile& queue, int* error) const {
    if (!ReadListedFile(error)) return false;
    queue = *listedFile;
    // Jobs a run finished are out of the queue, even while their blocks are still in the file.
    if (std::string record; qm::proc::ReadWholeFile(qm::DoneRecordPath(QueueFile()), record) == 0)
        queue.EraseJobsByKey(qm::DoneKeys(record));
    return true;
}

std::vector<MainWindow::QueuedJob> MainWindow::ReadQueuedJobs() const {
    std::vector<QueuedJob> jobs;
    std::vector<std::string> recorded;
    listedRecordText.clear();
    if (qm::proc::ReadWholeFile(qm::DoneRecordPath(QueueFile()), listedRecordText) == 0)
        recorded = qm::DoneKeys(listedRecordText);
    listedText.clear();
    // Most often nothing is recorded: the list reads the file's own document, no copy of it.
    qm::QueueFile copy;
    if (recorded.empty() ? !ReadListedFile() : !ReadQueue(copy)) return jobs;
    const qm::QueueFile& queue = recorded.empty() ? *listedFile : copy;
    for (size_t j = 0; j < queue.Jobs().size(); ++j) {
        const qm::QueueJob& job = queue.Jobs()[j];
        QueuedJob q;
        for (int i = job.first; i <= job.last; ++i) q.block += queue.Lines()[size_t(i)] + "\n";
        q.output = job.outputPath;
        q.summary = FromStd(queue.Summary(j));
        jobs.push_back(std::move(q));
    }
    return jobs;
}

void MainWindow::ReloadQueueList() {
    const std::vector<QueuedJob> jobs = ReadQueuedJobs();
    shownText = listedText;
    shownRecordText = listedRecordText;
    shownValid = !shownText.empty();
    QStringList items;
    std::map<std::string, QString> still;
    for (const QueuedJob& job : jobs) {
        const auto known = knownSummaries.find(job.block);
        const QString line = known != knownSummaries.end() ? known->second : job.summary;
        still[job.block] = line;
        items << line;
    }
    knownSummaries = std::move(still);
    QStringList shown;
    for (int i = 0; i < ListBox1->count(); ++i) shown << ListBox1->item(i)->text();
    if (shown == items) return;
    ListBox1->clear();
    ListBox1->addItems(items);
}

void MainWindow::QueueFileChanged() {
    if (!queueListFollowsFile || !queueWatcher) return;
    // A file replaced whole (as the editor and the run save it) is a new file to the watcher.
    const QString file = FromStd(QueueFile());
    if (!queueWatcher->files().contains(file) && QFileInfo::exists(file)) queueWatcher->addPath(file);
    std::string text, record;
    if (shownValid && qm::proc::ReadWholeFile(QueueFile(), text) == 0 && text == shownText) {
        qm::proc::ReadWholeFile(qm::DoneRecordPath(QueueFile()), record);
        if (record == shownRecordText) return;
    }
    ReloadQueueList();
}

void MainWindow::WatchQueueFile() {
    if (!queueWatcher) {
        queueWatcher = new QFileSystemWatcher(this);
        connect(queueWatcher, &QFileSystemWatcher::fileChanged, this, [this] { QueueFileChanged(); });
        connect(queueWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { QueueFileChanged(); });
    }
    const QString folder = QDir::cleanPath(FromStd(LogsFolder(services)));
    const QString file = FromStd(QueueFile());
    if (!queueWatcher->directories().contains(folder) && QFileInfo(folder).isDir()) queueWatcher->addPath(folder);
    if (!queueWatcher->files().contains(file) && QFileInfo::exists(file)) queueWatcher->addPath(file);
}

void MainWindow::QueueSaved() {
    queueListFollowsFile = true;
    WatchQueueFile();
    ReloadQueueList();
}

bool MainWindow::DecideOnOldQueue(bool& keepOld) {
    keepOld = false;
    if (ListBox1->count() != 0) return true;
    const std::vector<QueuedJob> old = ReadQueuedJobs();
    if (old.empty()) return true;
    // Escape (the last button) and closing the box change nothing; Enter keeps the old jobs.
    const int answer =
        services.messages->Ask(this,
                               QStringLiteral("The queue holds %1 job(s) from before. Keep them?").arg(old.size()),
                               {QStringLiteral("Keep"), QStringLiteral("Start a new queue"), QStringLiteral("Cancel")});
    if (answer != 0 && answer != 1) return false;
    keepOld = answer == 0;
    if (keepOld) {
        queueListFollowsFile = true;
        ReloadQueueList();
    }
    return true;
}

bool MainWindow::DropClosingLines() {
    // A run of an earlier program may have ended the file with its closing line; a kept queue goes on
    // after its last job, not after a pause or a power-off.
    std::string text;
    if (qm::proc::ReadWholeFile(QueueFile(), text) != 0) return true;
    qm::QueueFile queue = qm::QueueFile::Parse(text, services.conv);
    if (!queue.DropClosingLines()) return true;
    const std::string error = queue.Write(QueueFile());
    if (error.empty()) return true;
    services.messages->Error(this, FromStd(error));
    return false;
}

bool MainWindow::CheckRateFields() {
    // The rates reach the encoders' command lines as typed; a word there would fail the job hours later.
    const struct {
        const QComboBox* field;
        const char* name;
        bool used;
    } fields[] = {
        {bitrateT, "Bitrate", !not_rescale->isChecked() && RadioButton4->isChecked()},
        {a_bitrateT, "Audio bitrate", true},
        {gainT, "Gain", true},
    };
    for (const auto& f : fields) {
        if (f.used && !qm::StrToInt(ToStd(f.field->currentText()))) {
            services.messages->Error(this, NotAWholeNumber(f.name, f.field->currentText()));
            return false;
        }
    }
    return true;
}

bool MainWindow::CheckOutputFolder() {
    const qm::PathParts out = qm::SplitPath(ToStd(Edit2->text()), services.conv.pathDelimiters);
    const QString folder = out.dir.empty() ? QDir::currentPath() : FromStd(out.dir);
    const char* fault = !QFileInfo(folder).isDir() ? "does not exist"
                        : !FolderWritable(folder)  ? "cannot be written"
                                                   : nullptr;
    if (!fault) return true;
    services.messages->Show(this, QStringLiteral("The output folder %1 %2. Choose another one with \"Save File\".\n\n"
                                                 "Nothing was added to the queue.")
                                      .arg(QDir::toNativeSeparators(folder), QString::fromLatin1(fault)));
    return false;
}

bool MainWindow::MayReplaceOutput(bool keepOld) {
    const std::string output = ToStd(Edit2->text());
    const QString shown = Edit2->text();
    const QString replace = QStringLiteral("Replace"), cancel = QStringLiteral("Cancel");
    // Jobs still listed (or kept just now) write their outputs before this one. One file however it is
    // spelled, and names that differ only in case (they share the temporary files), count as the same.
    if (ListBox1->count() != 0 || keepOld) {
        const std::string inBatch = BatchForm(output, services.conv);
        auto keysOf = [this](const std::string& out) {
            std::vector<std::string> keys;
            for (const std::string& f : qm::FilesBesideOutput(out, services.conv))
                keys.push_back(qm::SameFileKey(qm::ResolvedPath(f), services.conv));
            return keys;
        };
        const std::vector<std::string> mine = keysOf(inBatch);
        for (const QueuedJob& job : ReadQueuedJobs()) {
            if (job.output != inBatch && !qm::ShareAFile(mine, keysOf(job.output))) continue;
            const QString question =
                job.output == inBatch
                    ? QStringLiteral("Another job of the queue already writes %1.\n\n").arg(shown)
                    : QStringLiteral(
                          "Another job of the queue writes %1, which is the same file as %2 or shares its "
                          "temporary files.\n\n")
                          .arg(FromStd(job.output), shown);
            return services.messages->Ask(this, question + QStringLiteral("Replace its output with this job's?"),
                                          {replace, cancel}) == 0;
        }
    }
    if (QFileInfo::exists(shown))
        return services.messages->Ask(this, QStringLiteral("The file %1 already exists.\n\nReplace it?").arg(shown),
                                      {replace, cancel}) == 0;
    return true;
}

void MainWindow::RestoreQueue() {
    // The queue a closed (or stopped) program left is the queue again: listed, run by "Run Encoding",
    // added to by "Add to Queue". An earlier run's closing line goes: the queue goes on after its jobs.
    if (ReadQueuedJobs().empty()) return;
    if (!DropClosingLines()) return;
    queueListFollowsFile = true;
    queueRestored = true;
    WatchQueueFile();
    ReloadQueueList();
}

void MainWindow::PDJXPSpeedButton1Click() {
    // Only a queue that holds jobs has anything to lose.
    if (const size_t jobs = ReadQueuedJobs().size(); jobs > 0) {
        const QString question = jobs == 1 ? QStringLiteral("Remove the one job from the queue?")
                                           : QStringLiteral("Remove all %1 jobs from the queue?").arg(jobs);
        if (services.messages->Ask(this, question, {QStringLiteral("Remove"), QStringLiteral("Cancel")}) != 0) return;
    }
    ListBox1->clear();
    knownSummaries.clear();
    shownValid = false;
    queueListFollowsFile = true;
    queueRestored = false;
    // An editor not yet made has nothing to clear: it reads the file when it opens.
    if (QueueEditor* editor = forms.queueEditor.created()) editor->Memo1->clear();
    // The logs folder is not created here: a missing folder is reported as the failure it is.
    const std::string error = qm::CreateBatchFile(QueueFile());
    if (!error.empty()) services.messages->Error(this, FromStd(error));
    else ForgetFinishedJobs();
    WatchQueueFile();
}

void MainWindow::ForgetFinishedJobs() {
    // A new queue file holds none of the recorded blocks; a job added again later, byte for byte the
    // same, is a new job. A running queue keeps its record: it is the run's.
    if (services.runner && services.runner->Running()) return;
    qm::RemoveDoneRecord(qm::DoneRecordPath(QueueFile()));
}

bool MainWindow::QueueRunning() {
    if (!services.runner || !services.runner->Running()) return false;
    services.runner->ShowWindow();
    services.messages->Show(this, QString::fromLatin1(qm::kQueueAlreadyRunning));
    return true;
}

void MainWindow::RunBatch(const std::string& path, qm::RunKind kind) {
    if (!services.runner) {
        services.shell->Open(path);
        return;
    }
    const std::string error = services.runner->Start(path, kind);
    if (!error.empty()) services.messages->Error(this, FromStd(error));
}

bool MainWindow::MayClose() { return !services.runner || services.runner->AskToStopForClose(this); }

void MainWindow::PDJXPSpeedButton3Click() {
    // A second run would work on the same temporary files: show the running one and change nothing.
    if (QueueRunning()) return;
    if (ListBox1->count() == 0) {
        services.messages->Show(this, QStringLiteral("Your Queue is empty! Please, press \"Add to Queue\" button..."));
        return;
    }
    if (Edit2->text().isEmpty() && !queueRestored) {
        services.messages->Show(this, QStringLiteral("Please, press \"Save File\" button..."));
        return;
    }
    const bool shutDown = forms.advanced && forms.advanced->ShutDown->isChecked();
    const std::string error = qm::AppendBatchLine(QueueFile(), shutDown ? qm::kQueueShutdown : qm::kQueuePause);
    if (!error.empty()) {
        services.messages->Error(this, FromStd(error));
        return;
    }
    RunBatch(QueueFile(), qm::RunKind::Queue);
}

void MainWindow::Button2Click() {
    if (forms.queueEditor) forms.queueEditor->OpenQueue();
}

void MainWindow::PreviewClick() {
    if (Edit1->text().isEmpty()) return;
    if (NewWidthT->text().isEmpty() || NewHeightT->text().isEmpty()) {
        services.messages->Show(this, kEnterResolution);
        return;
    }
    if (!ReadGeometryFields()) return;
    if (!MakeLogsFolder()) return;
    const std::string error = qm::CreateBatchFile(LogsPath(services, qm::kPreviewBatchFile));
    if (!error.empty()) {
        services.messages->Error(this, FromStd(error));
        return;
    }

    PreviewWindow* preview = forms.preview;
    qm_gui::ShowInFront(preview);

    qm::PreviewFragment fragment;
    std::string bad;
    if (!qm::ProposePreviewFragment(SourcePlayTime, fragment, &bad)) {
        // The window stays open with the texts it had; the user can still type a fragment.
        services.messages->Error(this, FromStd(bad));
        return;
    }
    preview->PrStartAt->setText(FromStd(fragment.PrStartAt));
    preview->PrDuration->setText(FromStd(fragment.PrDuration));
}

// ---- One job at a time ----

void MainWindow::SetUpQueueListActions() {
    // Several jobs may be picked for removal; the keys work where the list has the focus.
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    const struct {
        const char* name;
        const char* text;
        QKeySequence keys;
        int move;  // 0: remove
    } actions[] = {
        {"QueueRemove", "Remove", QKeySequence(Qt::Key_Delete), 0},
        {"QueueMoveUp", "Move up", QKeySequence(Qt::CTRL | Qt::Key_Up), -1},
        {"QueueMoveDown", "Move down", QKeySequence(Qt::CTRL | Qt::Key_Down), 1},
    };
    for (const auto& a : actions) {
        auto* action = new QAction(QString::fromLatin1(a.text), ListBox1);
        action->setObjectName(QString::fromLatin1(a.name));
        action->setShortcut(a.keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        const int move = a.move;
        connect(action, &QAction::triggered, this,
                [this, move] { move == 0 ? RemoveQueuedJobs() : MoveQueuedJobs(move); });
        ListBox1->addAction(action);
    }
}

std::vector<int> MainWindow::SelectedQueueRows() const {
    std::vector<int> rows;
    for (const QListWidgetItem* item : ListBox1->selectedItems()) rows.push_back(ListBox1->row(item));
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool MainWindow::ChangeQueuedJobs(const std::function<bool(qm::QueueFile&)>& change) {
    // The interpreter of a running queue has read the file already: a change now would not be what runs.
    if (services.runner && services.runner->Running()) {
        services.messages->Show(this, QStringLiteral("A queue is running: its jobs can be changed once it has ended."));
        return false;
    }
    // Recorded blocks are finished jobs: not listed, and not written back.
    qm::QueueFile q;
    int e = 0;
    if (!ReadQueue(q, &e)) {
        services.messages->Error(this, QString::fromLocal8Bit(std::strerror(e)));
        return false;
    }
    std::string record;
    const bool recorded =
        qm::proc::ReadWholeFile(qm::DoneRecordPath(QueueFile()), record) == 0 && !qm::DoneKeys(record).empty();
    // The list must be the file's jobs, or a row would name another job than the user sees.
    if (q.Jobs().size() != size_t(ListBox1->count())) {
        ReloadQueueList();
        return false;
    }
    if (!change(q)) return false;
    // Whole or nothing, as the editor saves: a failed write leaves the old file.
    const std::string error = q.Write(QueueFile());
    if (!error.empty()) {
        services.messages->Error(this, FromStd(error));
        return false;
    }
    if (recorded) qm::RemoveDoneRecord(qm::DoneRecordPath(QueueFile()));
    queueListFollowsFile = true;
    WatchQueueFile();
    ReloadQueueList();
    return true;
}

bool MainWindow::ChangeRunningJobs(const std::vector<int>& rows, int change) {
    // The list's jobs as the run knows them: by their blocks' keys, in the list's order.
    qm::QueueFile q;
    int e = 0;
    if (!ReadQueue(q, &e)) {
        services.messages->Error(this, QString::fromLocal8Bit(std::strerror(e)));
        return false;
    }
    if (q.Jobs().size() != size_t(ListBox1->count())) {
        ReloadQueueList();
        return false;
    }
    std::vector<std::string> keys;
    for (int r : rows) keys.push_back(q.Key(size_t(r)));
    const QString refused = services.runner->ChangeJobsInRun(keys, change);
    ReloadQueueList();
    if (!refused.isEmpty()) {
        services.messages->Show(this, refused);
        return false;
    }
    return true;
}

void MainWindow::RemoveQueuedJobs() {
    const std::vector<int> rows = SelectedQueueRows();
    if (rows.empty()) return;
    if (services.runner && services.runner->Running()) {
        if (ChangeRunningJobs(rows, 0) && ListBox1->count() > 0)
            ListBox1->setCurrentRow(std::min(rows.front(), ListBox1->count() - 1));
        return;
    }
    // Each job goes with what stands after its block up to the next one.
    const bool changed = ChangeQueuedJobs([&](qm::QueueFile& q) {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) q.EraseLines(q.Piece(size_t(*it)));
        return true;
    });
    if (changed && ListBox1->count() > 0) ListBox1->setCurrentRow(std::min(rows.front(), ListBox1->count() - 1));
}

void MainWindow::MoveQueuedJobs(int by) {
    const std::vector<int> rows = SelectedQueueRows();
    if (rows.empty()) return;
    const int count = ListBox1->count();
    // A block of picked jobs at the top (or bottom) goes no further.
    if ((by < 0 && rows.front() == 0) || (by > 0 && rows.back() == count - 1)) return;
    const bool running = services.runner && services.runner->Running();
    const bool changed = running ? ChangeRunningJobs(rows, by) : ChangeQueuedJobs([&](qm::QueueFile& q) {
        auto swap = [&q](size_t a) { q.SwapLines(q.Piece(a), q.Piece(a + 1)); };
        if (by < 0)
            for (int r : rows) swap(size_t(r - 1));
        else
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) swap(size_t(*it));
        return true;
    });
    if (!changed) return;
    ListBox1->clearSelection();
    for (int r : rows) ListBox1->item(r + by)->setSelected(true);
    ListBox1->setCurrentRow(rows.front() + by, QItemSelectionModel::Select);
}
