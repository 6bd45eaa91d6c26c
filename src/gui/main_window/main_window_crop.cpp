// "Detect" beside the crop fields: the black borders found from the picture of the open file or the
// chosen DVD title. The picture reader (apps/borders/borders.exe) seeks through the source in a process
// of its own, so the window stays usable and a source that crashes the decoding libraries ends as a
// message; the button reads "Cancel" while it runs. The cut the core makes of the reader's report goes
// into the crop fields and the target frame follows the picture that is left (core/job/black_borders.h).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QTimer>

#include "core/job/black_borders.h"
#include "core/job/border_report.h"
#include "core/job/int_text.h"
#include "gui/advanced_options_window.h"
#include "gui/border_reader.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"

// One search: its reader process (deleted with the search or the window) and what it handed back.
struct CropDetectionRun {
    QPointer<qm_gui::BorderReader> reader;
    qm::BorderSearchResult result;
    ~CropDetectionRun() { delete reader.data(); }
};

namespace {

const QString kDetect = QStringLiteral("Detect");
const QString kCancel = QStringLiteral("Cancel");
// A DVD title's source text, as the DVD Settings window's "OK" writes it into the source field.
const QString kDvdSourceStart = QStringLiteral("-dvd-device ");

}  // namespace

void MainWindow::ConnectCropDetection() {
    DetectCrop->setEnabled(false);
    connect(DetectCrop, &QAbstractButton::clicked, this, [this] { DetectCropClick(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] {
        ForgetDetectedCut();
        UpdateDetectCrop();
    });
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(Mode_file), static_cast<QAbstractButton*>(Mode_DVD),
                               static_cast<QAbstractButton*>(not_rescale)})
        connect(b, &QAbstractButton::toggled, this, [this] { UpdateDetectCrop(); });
}

void MainWindow::UpdateDetectCrop() {
    if (cropRun) {
        DetectCrop->setEnabled(true);  // to cancel
        return;
    }
    const QString source = Edit1->text();
    // A file once opened; a DVD title once chosen with the DVD window's "OK". Streamcopy has no crop.
    const bool known = Mode_DVD->isChecked() ? source.startsWith(kDvdSourceStart) : !source.isEmpty();
    DetectCrop->setEnabled(known && !not_rescale->isChecked());
}

void MainWindow::DetectCropClick() {
    if (cropRun) {
        StopCropDetection();
        return;
    }
    StartCropDetection();
}

// Another source, or the same one opened again (whose probe gives the target of the whole frame): a
// search of the old one is no longer wanted, and the cut it found must not crop what comes now. A cut
// the user has typed over stays.
void MainWindow::ForgetDetectedCut() {
    StopCropDetection();
    if (!detectedCropX.isNull() && cropX->text() == detectedCropX && cropY->text() == detectedCropY) {
        cropX->setText(QStringLiteral("0"));
        cropY->setText(QStringLiteral("0"));
    }
    detectedCropX = detectedCropY = QString();
}

void MainWindow::CropForNewSource() {
    ForgetDetectedCut();
    // After the probe has filled the size fields: the opening ends before the search starts.
    QTimer::singleShot(0, this, [this] {
        if (!Mode_file->isChecked() || ProbePath.empty() || not_rescale->isChecked() || noVideoFound ||
            !forms.advanced->AutoCrop->isChecked())
            return;
        StopCropDetection();
        StartCropDetection();
    });
}

void MainWindow::StartCropDetection() {
    QStringList arguments;
    bool disc = false;
    std::string where;
    if (Mode_DVD->isChecked()) {
        const DvdSettingsWindow& dvd = *forms.dvdSettings;
        const std::string title = ToStd(dvd.dvd_title->currentText());
        const std::optional<int32_t> number = qm::StrToInt(title);
        if (!number) {
            services.messages->Error(this, FromStd(qm::InvalidIntegerMessage(title)));
            return;
        }
        disc = true;
        where = ToStd(dvd.dvd_drive->currentText());
        arguments = {QStringLiteral("--dvd"), dvd.dvd_drive->currentText(), QString::number(*number)};
    } else {
        where = ToStd(Edit1->text());
        arguments = {QStringLiteral("--file"), Edit1->text()};
    }
    if (where.empty()) return;

    auto run = std::make_shared<CropDetectionRun>();
    cropRun = run;
    auto* reader = new qm_gui::BorderReader(FromStd(AppPath("apps\\borders\\borders.exe")), arguments, disc, where,
                                            cropReadSilenceMs, this);
    // A window closed during a search stops it: the reader is its child.
    reader->setObjectName(QStringLiteral("cropSearch"));
    run->reader = reader;
    std::weak_ptr<CropDetectionRun> weak = run;
    connect(reader, &qm_gui::BorderReader::Finished, this, [this, weak](const qm::BorderSearchResult& result) {
        const std::shared_ptr<CropDetectionRun> done = weak.lock();
        if (!done) return;
        done->result = result;
        done->reader->deleteLater();
        done->reader = nullptr;
        CropDetectionDone(done);
    });
    DetectCrop->setText(kCancel);
    DetectCrop->setEnabled(true);
    setCursor(Qt::BusyCursor);
    reader->Start();
}

void MainWindow::StopCropDetection() {
    if (!cropRun) return;
    cropRun.reset();  // stops its reader
    DetectCrop->setText(kDetect);
    unsetCursor();
    UpdateDetectCrop();
}

void MainWindow::CropDetectionDone(const std::shared_ptr<CropDetectionRun>& run) {
    if (run != cropRun) return;  // cancelled, or replaced by a newer search
    StopCropDetection();
    if (!run->result.message.empty()) {
        services.messages->Error(this, FromStd(run->result.message));
        return;
    }
    const qm::BorderCut& cut = run->result.cut;
    // Without the information library the size fields may be empty: the decoded frame gives the size.
    if (WidthT->text().isEmpty() || HeightT->text().isEmpty()) {
        SetChangedText(WidthT, std::to_string(cut.width));
        SetChangedText(HeightT, std::to_string(cut.height));
    }

    qm::GeometryFields before = GeometryFieldTexts();
    const std::optional<uint16_t> fieldWidth = qm::ReadU16(before.WidthT);
    const std::optional<uint16_t> fieldHeight = qm::ReadU16(before.HeightT);
    qm::FieldCut fieldCut;
    if (fieldWidth && fieldHeight) fieldCut = qm::ScaleCutToFields(cut, *fieldWidth, *fieldHeight);
    qm::GeometryFields after = before;
    const std::string error = qm::ApplyBorderCut(SelectedAspectMode(), fieldCut, after, geometry);
    if (!error.empty()) {
        services.messages->Error(this, FromStd(error));
        return;
    }
    // The size fields stay as they are, so their change rule does not run over the new target.
    const bool outer = geometryWriteBack;
    geometryWriteBack = true;
    SetChangedText(cropX, after.cropX);
    SetChangedText(cropY, after.cropY);
    SetChangedText(NewWidthT, after.NewWidthT);
    SetChangedText(NewHeightT, after.NewHeightT);
    geometryWriteBack = outer;
    detectedCropX = cropX->text();
    detectedCropY = cropY->text();

    const std::string note = qm::OffCentreNote(cut);
    if (!note.empty()) services.messages->Show(this, FromStd(note));
    if (cut.cutX == 0 && cut.cutY == 0) ShowStatus(QStringLiteral("No black borders found."));
}
