// The queue and the preview command: reading the option values of all windows, writing job blocks
// through the core's job writer, and the queue file's header and closing lines.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "core/codec.h"
#include "core/geometry.h"
#include "core/job_writer.h"
#include "core/preview_fragment.h"
#include "core/queue_summary.h"
#include "gui/advanced_options_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window.h"
#include "gui/preview_window.h"
#include "gui/queue_editor.h"
#include "gui/secondary_window.h"
#include "platform/shell.h"

namespace {

// Option texts are read as the user left them, whatever kind of field holds them.
std::string Text(const QLineEdit* field) { return ToStd(field->text()); }
std::string Text(const QComboBox* list) { return ToStd(list->currentText()); }

const QString kEnterResolution = QStringLiteral("Enter rescaled resolution!");

}  // namespace

// The two parts are joined with nothing put between them, so a separator has to come from AppDir
// or from the converted relative path.
std::string MainWindow::AppPath(const char* windowsRelative) const {
    return services.AppDir + services.conv.Rel(windowsRelative);
}

// Adding a job, clearing the queue and starting it all take the path from here, so they work on
// one and the same file.
std::string MainWindow::QueueFile() const { return LogsPath(services, "encode.bat"); }

// Shows the failure itself and returns false, so a caller only has to stop. The leading :: picks
// the free function of the same name; without it the name would resolve to this member, which
// takes no argument.
bool MainWindow::MakeLogsFolder() {
    const std::string error = ::MakeLogsFolder(services);
    if (error.empty()) return true;
    services.messages->Error(this, FromStd(error));
    return false;
}

// Takes a fresh snapshot of the controls at each call and changes nothing. Texts are passed on
// unchecked, and fields that are disabled or hidden at the moment are read as well, so the ticks
// and modes stored beside them have to decide which ones count.
qm::JobOptions MainWindow::ReadJobOptions() const {
    qm::JobOptions o;
    o.source = Mode_DVD->isChecked() ? qm::SourceKind::Dvd : qm::SourceKind::File;

    o.codec = Text(ComboBox1);
    // Anything but a ticked RadioButton5 counts as constant bitrate. The bitrate, the quantizer
    // and the rate factor are all filled in below whichever mode is chosen.
    o.rateMode = RadioButton5->isChecked() ? qm::RateMode::ConstantQuality : qm::RateMode::ConstantBitrate;
    o.bitrate = Text(bitrateT);
    o.quantizer = Text(quantizerT);
    o.rateFactor = Text(crfT);
    o.onePass = pass1->isChecked();
    o.turbo = CheckBox5->isChecked();
    o.vhq = CheckBox4->isChecked();
    o.vhqLevel = Text(ComboBox2);
    o.noBFrames = CheckBox6->isChecked();
    o.chromaMotion = chroma_me->isChecked();
    o.chromaOptimizer = chroma_opt->isChecked();
    o.sharpen = CheckBox2->isChecked();
    o.changeFrameRate = CheckBox8->isChecked();
    o.frameRate = Text(fpsT);
    o.streamCopy = not_rescale->isChecked();
    o.cropX = Text(cropX);
    o.cropY = Text(cropY);

    o.audioEncoder = RadioButton6->isChecked() ? qm::AudioEncoder::BeSweet : qm::AudioEncoder::Mencoder;
    o.audioBitrate = Text(a_bitrateT);
    o.abr = VBR->isChecked();
    o.hybridGain = HybridGain->isChecked();
    o.gain = Text(gainT);
    o.delay = Text(delayT);

    o.subtitles = CheckBox3->isChecked();
    o.subtitleFile = Text(Edit4);
    o.subtitleScale = Text(Edit5);

    // Without an Advanced window these options keep the defaults of JobOptions. For position,
    // background alpha and background colour, the tick and the value travel separately, so a value
    // is present even when its tick is off.
    if (const AdvancedOptionsWindow* a = forms.advanced) {
        o.fontDesc = a->font_desc->isChecked();
        o.codePage = Text(a->CodePage);
        o.subtitleBlur = Text(a->SubFontBlur);
        o.subtitleOutline = Text(a->SubFontOutline);
        o.subtitlePosition = a->SubPos->isChecked();
        o.subtitlePositionValue = Text(a->SubPosValue);
        o.subtitleBgAlpha = a->SubBGalpha->isChecked();
        o.subtitleBgAlphaValue = Text(a->SubBGalphaValue);
        o.subtitleBgColor = a->SubBGcolor->isChecked();
        o.subtitleBgColorValue = Text(a->SubBGcolorValue);
        o.generalOptions = Text(a->General);
        o.videoEncoderOptions = Text(a->VE);
        o.videoFilterOptions = Text(a->VF);
        o.audioEncoderOptions = Text(a->AE);
        o.audioFilterOptions = Text(a->AF);
        o.sharpenFilter = Text(a->SharpF);
    }
    if (const DvdSettingsWindow* d = forms.dvdSettings) o.dvdAudioStream = Text(d->dvd_a_stream);
    return o;
}

// Fills the geometry member from the size fields. WriteJobCommands copies that member and does not
// read the fields itself, so this has to succeed first or a job would be written with the geometry
// of an earlier call. The error is shown here; callers just stop on false.
bool MainWindow::ReadGeometryFields() {
    const std::string error = qm::ReadGeometryFields(GeometryFieldTexts(), geometry);
    if (error.empty()) return true;
    services.messages->Error(this, FromStd(error));
    return false;
}

// Packs the window's state and the arguments into a context and a request for the core's writer.
// Mode 2 is the preview, which is also started from here once written; "Add to Queue" passes 1 and
// only writes. True means that the block was written; each failing status shows its message here,
// so the caller adds none.
bool MainWindow::WriteJobCommands(const std::string& SourcePath, const std::string& OutputPath, int Mode, bool Split,
                              const std::string& SplitStart, const std::string& SplitLength) {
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
    if (Mode == 2 && QueueRunning()) return false;
    const qm::WriteResult result = qm::WriteJobCommands(ctx, req);
    switch (result.status) {
        case qm::WriteStatus::Ok:
            // A failed start is reported by RunBatch and does not alter the result: the block is
            // in the file, so true is still returned.
            if (Mode == 2) RunBatch(LogsPath(services, "preview.bat"), QStringLiteral("Preview"));
            return true;
        case qm::WriteStatus::OpenFailed:
            services.messages->Show(this, QStringLiteral("Error in Opening BatFile"));
            break;
        case qm::WriteStatus::UnsafePath:
        case qm::WriteStatus::UnknownCodec:
            services.messages->Show(this, FromStd(result.message));
            break;
        case qm::WriteStatus::WriteFailed:
            services.messages->Error(this, FromStd(result.message));
            break;
    }
    return false;
}

// Checks the input, starts the queue file if needed, writes the job and lists it. An empty source
// or output name ends the click without a message, while a missing size or an unknown codec is
// reported.
void MainWindow::Button3Click() {
    if (!AskFrameRate(true)) return;
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty()) return;
    if (NewWidthT->text().isEmpty() || NewHeightT->text().isEmpty()) {
        services.messages->Show(this, kEnterResolution);
        return;
    }
    // Before the queue file is touched: a new queue would otherwise replace the old one for nothing.
    if (!qm::CodecFromText(Text(ComboBox1))) {
        services.messages->Show(this, FromStd(qm::UnknownCodecMessage(Text(ComboBox1))));
        return;
    }
    // The queue file lies in the logs folder, so the folder has to exist before the file can be
    // created.
    if (!MakeLogsFolder()) return;
    // The first job after start or after Clear Queue begins a new queue file.
    if (ListBox1->count() == 0) {
        // The list's count decides, not the file on disk: with no entries the file is created
        // anew, with one or more it is kept. If the first job fails to be written the list stays
        // at 0, so the next click begins a new file again.
        const std::string error = qm::CreateBatchFile(QueueFile());
        if (!error.empty()) {
            services.messages->Error(this, FromStd(error));
            return;
        }
    }
    const std::string source = Text(Edit1);
    const QString summary = FromStd(qm::QueueSummaryLine(source, ReadJobOptions(), services.conv));
    if (!ReadGeometryFields()) return;
    ProbePath = source;
    probePathSet = true;

    const AdvancedOptionsWindow* a = forms.advanced;
    // True only if the Advanced window exists, which is why a can be used without a test of its
    // own in the call below. Without a split both times are passed as 00:00:00.
    const bool split = a && a->FileSplit->isChecked();
    // Listed only once its block is in the queue file: the list shows the jobs that will run.
    if (WriteJobCommands(source, Text(Edit2), 1, split, split ? Text(a->StartAt) : std::string("00:00:00"),
                         split ? Text(a->Duration) : std::string("00:00:00")))
        ListBox1->addItem(summary);
}

// Empties the list before the file. If creating the file fails, the list is empty already, and the
// next "Add to Queue" tries to create it again.
void MainWindow::PDJXPSpeedButton1Click() {
    ListBox1->clear();
    // An editor not yet made has nothing to clear: it reads the file when it opens.
    if (QueueEditor* editor = forms.queueEditor.created()) editor->Memo1->clear();
    // The logs folder is not created here: a missing folder is reported as the failure it is.
    const std::string error = qm::CreateBatchFile(QueueFile());
    if (!error.empty()) services.messages->Error(this, FromStd(error));
}

// More than a query: when a queue runs, it also brings up the runner's window and tells the user.
// Without a runner the answer is false.
bool MainWindow::QueueRunning() {
    if (!services.runner || !services.runner->Running()) return false;
    services.runner->ShowWindow();
    services.messages->Show(this, QStringLiteral("A queue is already running."));
    return true;
}

// With no runner the batch file is handed to the shell to open, and no result is checked. The
// queue passes an empty job name, the preview its own.
void MainWindow::RunBatch(const std::string& path, const QString& singleJobName) {
    if (!services.runner) {
        services.shell->Open(path);
        return;
    }
    const std::string error = services.runner->Start(path, singleJobName);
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
    if (Edit2->text().isEmpty()) {
        services.messages->Show(this, QStringLiteral("Please, press \"Save File\" button..."));
        return;
    }
    // The tick is read at the start of the run, so its state now decides how the queue ends, not
    // its state when the jobs were added.
    const bool shutDown = forms.advanced && forms.advanced->ShutDown->isChecked();
    // The closing line must be in the file before RunBatch starts it; if it cannot be appended,
    // nothing is run.
    const std::string error = qm::AppendBatchLine(QueueFile(), shutDown ? qm::kQueueShutdown : qm::kQueuePause);
    if (!error.empty()) {
        services.messages->Error(this, FromStd(error));
        return;
    }
    RunBatch(QueueFile(), {});
}

void MainWindow::Button2Click() {
    if (forms.queueEditor) forms.queueEditor->OpenQueue();
}

// Prepares a preview without running it: this creates preview.bat and fills the window's fragment
// fields, while the job itself is written and started through WriteJobCommands with mode 2. No
// output name is needed here, unlike for a queued job.
void MainWindow::PreviewClick() {
    if (Edit1->text().isEmpty()) return;
    if (NewWidthT->text().isEmpty() || NewHeightT->text().isEmpty()) {
        services.messages->Show(this, kEnterResolution);
        return;
    }
    if (!ReadGeometryFields()) return;
    if (!MakeLogsFolder()) return;
    // A file of its own, so the queue file stays untouched. Each click creates it anew.
    const std::string error = qm::CreateBatchFile(LogsPath(services, "preview.bat"));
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
