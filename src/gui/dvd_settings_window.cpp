#include "gui/dvd_settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <system_error>

#include "core/dvd/dvd_report.h"
#include "core/job/job_writer.h"
#include "core/files/whole_file.h"
#include "core/batch/work_files.h"
#include "gui/main_window/main_window.h"
#include "gui/window_style.h"
#include "platform/shell.h"

namespace {

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 214;
// The tool is given this long to write its report; the scan goes on as soon as it ends.
constexpr int kScanWaitMs = 8000;
constexpr const char* kNoDevice = "select";

QComboBox* MakeList(QWidget* parent, const char* name, const QRect& place, bool editable) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setGeometry(place);
    if (editable) qm_gui::KeepTypedText(c);
    return c;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPixelSize(13);
    f.setBold(true);
    l->setFont(f);
    l->move(left, top);
    l->adjustSize();
    return l;
}

void AddCountEntries(QComboBox* list, int count) {
    for (int i = 1; i <= count; ++i) list->addItem(QString::number(i));
}

}  // namespace

DvdSettingsWindow::DvdSettingsWindow(Forms& f, Services& s, QWidget* parent)
    : QWidget(parent, qm_gui::kFixedDialogFlags), forms(f), services(s) {
    setObjectName("Form7");
    setWindowTitle("DVD Settings");
    setFont(qm_gui::DesignFont());
    qm_gui::SetBackground(this, qm_gui::kFormBackground);
    setFixedSize(kClientWidth, kClientHeight);
    qm_gui::CentreOnScreen(this);

    Label1 = MakeLabel(this, "Label1", "Drive:", 16, 18);
    dvd_drive = MakeList(this, "dvd_drive", {120, 16, 73, 21}, false);
    dvd_drive->addItem(kNoDevice);
    dvd_drive->setCurrentIndex(-1);
    PDJXPButton2 = new QPushButton("Open From Hard", this);
    PDJXPButton2->setObjectName("PDJXPButton2");
    PDJXPButton2->setGeometry(200, 16, 105, 25);

    Label2 = MakeLabel(this, "Label2", "DVD Title:", 16, 50);
    dvd_title = MakeList(this, "dvd_title", {120, 48, 185, 21}, true);
    Label3 = MakeLabel(this, "Label3", "Chapter:", 16, 82);
    dvd_chapter_start = MakeList(this, "dvd_chapter_start", {120, 80, 73, 21}, true);
    Label4 = MakeLabel(this, "Label4", "To", 204, 82);
    dvd_chapter_end = MakeList(this, "dvd_chapter_end", {232, 80, 73, 21}, true);
    Label5 = MakeLabel(this, "Label5", "Audio Stream:", 16, 114);
    dvd_a_stream = MakeList(this, "dvd_a_stream", {120, 112, 185, 21}, true);
    Label6 = MakeLabel(this, "Label6", "Subtitle:", 16, 146);
    dvd_subs = MakeList(this, "dvd_subs", {120, 144, 185, 21}, true);

    PDJXPButton1 = new QPushButton("OK", this);
    PDJXPButton1->setObjectName("PDJXPButton1");
    PDJXPButton1->setGeometry(16, 176, 289, 25);
    qm_gui::SetButtonScheme(PDJXPButton1, qm_gui::kOrangeScheme);

    // Only the user's choices and edits start a scan; texts the program sets start nothing.
    connect(dvd_drive, &QComboBox::activated, this, [this] { dvd_driveChange(); });
    connect(dvd_title->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        titleKnown = text;
        dvd_titleChange();
    });
    // Choosing an entry; Enter on a typed text that names an entry also reports activated, but the text
    // did not change then, and that keystroke's scan has run already.
    connect(dvd_title, &QComboBox::activated, this, [this] {
        if (dvd_title->currentText() == titleKnown) return;
        titleKnown = dvd_title->currentText();
        dvd_titleChange();
    });
    connect(PDJXPButton1, &QPushButton::clicked, this, [this] { PDJXPButton1Click(); });
    connect(PDJXPButton2, &QPushButton::clicked, this, [this] { PDJXPButton2Click(); });
}

QString DvdSettingsWindow::DeviceText() const { return dvd_drive->currentText(); }

void DvdSettingsWindow::NoteTitleText() { titleKnown = dvd_title->currentText(); }

void DvdSettingsWindow::ResetLists(bool withTitle) {
    if (withTitle) dvd_title->clear();
    dvd_chapter_start->clear();
    dvd_chapter_end->clear();
    dvd_a_stream->clear();
    dvd_subs->clear();
    dvd_a_stream->addItem("default");
    dvd_subs->addItem("none");
    dvd_a_stream->setEditText("default");
    dvd_chapter_start->setEditText("1");
    dvd_chapter_end->setEditText("1");
    dvd_subs->setEditText("none");
    if (withTitle) dvd_title->setEditText("1");
    NoteTitleText();
}

// A folder is not one of the drives: it is added as an entry of its own and chosen, so it shows as
// the device text and can be chosen again from the list until the drive list is rebuilt.
void DvdSettingsWindow::ShowDeviceText(const QString& device) {
    int i = dvd_drive->findText(device, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0) {
        dvd_drive->addItem(device);
        i = dvd_drive->count() - 1;
    }
    dvd_drive->setCurrentIndex(i);
}

void DvdSettingsWindow::dvd_driveChange() {
    if (DeviceText() == kNoDevice) return;
    ResetLists(true);
    RunDvdScan("1", true);
}

void DvdSettingsWindow::dvd_titleChange() {
    if (DeviceText() == kNoDevice) return;
    RunDvdScan(ToStd(dvd_title->currentText()), false);
}

void DvdSettingsWindow::PDJXPButton2Click() {
    const QString folder = services.dialogs->PickFolder(this);
    if (!folder.isEmpty()) ShowDeviceText(QDir::toNativeSeparators(folder));
    ResetLists(true);
    RunDvdScan("1", true);
}

namespace {

// Writes the scan's batch file; the report of an earlier scan goes first, as a batch that never runs
// must not show the previous disc. False after showing the error.
bool WriteScanBatch(QWidget* window, const Services& services, const std::string& device,
                    const std::optional<std::string>& title, const std::string& batchPath,
                    const std::string& reportPath) {
    Messages& messages = *services.messages;
    const std::string& appDir = services.AppDir;
    const std::string logsDir = LogsFolder(services);
    // The device text and the program folder stand between double quotes on the batch line.
    for (const std::string& path : {device, appDir, logsDir}) {
        if (qm::IsUnsafeDeviceText(path)) {
            messages.Error(window, FromStd("The path " + path +
                                           " cannot be written to a batch file: it contains a double quote or a "
                                           "line break."));
            return false;
        }
    }

    if (const std::string error = MakeLogsFolder(services); !error.empty()) {
        messages.Error(window, FromStd(error));
        return false;
    }
    const std::string line = qm::DvdScanBatchLine(appDir, logsDir, services.conv, device, title) + "\r\n";
    // Whole or not at all: a scan must not run a cut line.
    if (const std::string error = qm::WriteWholeFile(batchPath, line); !error.empty()) {
        messages.Error(window, FromStd(error));
        return false;
    }

    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(reportPath), ec);
    if (ec) {
        messages.Error(window, FromStd(ec.message()));
        return false;
    }
    return true;
}

// The report's text, unless it cannot be read or tells of a disc the tool could not read. False after
// showing the error.
bool ReadScanReport(QWidget* window, Messages& messages, const std::string& reportPath, QByteArray& bytes) {
    QFile reportFile(FromStd(reportPath));
    if (!reportFile.open(QIODevice::ReadOnly)) {
        messages.Error(window, reportFile.errorString());
        return false;
    }
    bytes = reportFile.readAll();
    reportFile.close();
    // A disc the tool could not read, in mencoder's words: nothing of the report is taken then.
    const QByteArray cannotOpen = "Couldn't open DVD device: ";
    if (const qsizetype at = bytes.indexOf(cannotOpen); at >= 0) {
        const qsizetype from = at + cannotOpen.size();
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0) end = bytes.size();
        const QByteArray reason = bytes.mid(from, end - from).trimmed();
        messages.Error(window, "The disc could not be read: " + FromStd(reason.toStdString()));
        return false;
    }
    return true;
}

// Fills the window's lists and the main window's source size from the report. False after showing the
// error the report tells of.
bool FillFromReport(DvdSettingsWindow& w, const qm::DvdReport& report, bool readTitleCount) {
    for (const std::string& stream : report.audioStreams) w.dvd_a_stream->addItem(FromStd(stream));
    if (w.forms.main) {
        // Each size is set as it was found: width first, so its change rule runs before the height's.
        MainWindow& main = *w.forms.main;
        for (const auto& [width, height] : report.sizes) {
            main.WidthT->setText(FromStd(width));
            main.HeightT->setText(FromStd(height));
        }
        // A title is a source of its own: the program's frame-rate choice for the last one goes, and
        // the title's own rate and picture coding come from its scan.
        main.NewSourceFrameRate();
        if (!report.sizes.empty()) {
            main.fpsT->setCurrentText(FromStd(report.frameRate));
            main.DvdTitleInterlaced = report.interlaced;
        }
    }
    if (!report.error.empty()) {
        w.services.messages->Error(&w, FromStd(report.error));
        return false;
    }
    if (readTitleCount) AddCountEntries(w.dvd_title, report.titles);
    AddCountEntries(w.dvd_chapter_start, report.chapters);
    AddCountEntries(w.dvd_chapter_end, report.chapters);
    // The whole title unless the user asks for less: "To" is its last chapter, "From" stays 1.
    if (report.chapters >= 1) w.dvd_chapter_end->setEditText(QString::number(report.chapters));
    return true;
}

}  // namespace

void DvdSettingsWindow::RunDvdScan(const std::string& titleText, bool readTitleCount) {
    const std::string logsDir = LogsFolder(services);
    const std::string batchPath = logsDir + qm::kDvdScanBatchFile;
    const std::string reportPath = logsDir + qm::kDvdScanReportFile;
    const std::optional<std::string> title = readTitleCount ? std::nullopt : std::optional<std::string>(titleText);
    if (!WriteScanBatch(this, services, ToStd(DeviceText()), title, batchPath, reportPath)) return;

    // A tool still running after the wait has been stopped by the shell; what it wrote so far is no
    // whole report, so the scan fails as for a report that cannot be read.
    const bool ended = services.shell->RunBatchAndWait(batchPath, kScanWaitMs);

    if (!readTitleCount) ResetLists(false);
    if (!ended) {
        services.messages->Error(this, QStringLiteral("The DVD scan did not finish within %1 seconds and was stopped.")
                                           .arg(kScanWaitMs / 1000));
        return;
    }
    QByteArray bytes;
    if (!ReadScanReport(this, *services.messages, reportPath, bytes)) return;
    if (!FillFromReport(*this, qm::ParseDvdReport(bytes.toStdString(), readTitleCount), readTitleCount)) return;
    NoteTitleText();

    // Brought to the front over whatever the tool may have opened.
    hide();
    qm_gui::ShowInFront(this);
}

void DvdSettingsWindow::PDJXPButton1Click() {
    const QString device = DeviceText();
    if (device != kNoDevice && forms.main) {
        forms.main->Edit1->setText(
            FromStd(qm::DvdSourceText(ToStd(device), ToStd(dvd_title->currentText()),
                                      ToStd(dvd_chapter_start->currentText()), ToStd(dvd_chapter_end->currentText()))));
    }
    hide();
}
