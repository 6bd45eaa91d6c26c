// "Detect" beside the crop fields: the black borders found from the picture of the open file or the
// chosen DVD title. The search seeks through the source on a thread of its own, so the window stays
// usable; the button reads "Cancel" while it runs. Its cut goes into the crop fields and the target
// frame follows the picture that is left (core/black_borders.h).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "core/black_borders.h"
#include "core/int_text.h"
#include "gui/advanced_options_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"
#include "platform/picture_borders.h"

// One search: what the thread hands back, and the flag that stops it.
struct CropDetectionRun {
    qm::PictureSource source;
    std::atomic<bool> cancel{false};
    qm::BorderScan scan;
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
    auto run = std::make_shared<CropDetectionRun>();
    if (Mode_DVD->isChecked()) {
        const DvdSettingsWindow& dvd = *forms.dvdSettings;
        const std::string title = ToStd(dvd.dvd_title->currentText());
        const std::optional<int32_t> number = qm::StrToInt(title);
        if (!number) {
            services.messages->Error(this, FromStd(qm::InvalidIntegerMessage(title)));
            return;
        }
        run->source.dvdDevice = ToStd(dvd.dvd_drive->currentText());
        run->source.dvdTitle = *number;
    } else {
        run->source.path = ToStd(Edit1->text());
    }
    if (run->source.path.empty() && run->source.dvdDevice.empty()) return;

    cropRun = run;
    QThread* thread = QThread::create([run] { run->scan = qm::ScanPictureBorders(run->source, run->cancel); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, run] { CropDetectionDone(run); });
    // A window closed during a search stops it. The guard lives as long as the search's thread.
    auto* guard = new QObject(this);
    guard->setObjectName(QStringLiteral("cropSearch"));
    connect(thread, &QThread::finished, guard, &QObject::deleteLater);
    connect(guard, &QObject::destroyed, [run] { run->cancel = true; });
    DetectCrop->setText(kCancel);
    DetectCrop->setEnabled(true);
    setCursor(Qt::BusyCursor);
    thread->start();
}

void MainWindow::StopCropDetection() {
    if (!cropRun) return;
    cropRun->cancel = true;
    cropRun.reset();
    DetectCrop->setText(kDetect);
    unsetCursor();
    UpdateDetectCrop();
}

void MainWindow::CropDetectionDone(const std::shared_ptr<CropDetectionRun>& run) {
    if (run != cropRun) return;  // cancelled, or replaced by a newer search
    StopCropDetection();
    const qm::BorderScan& scan = run->scan;
    if (scan.cancelled) return;
    if (!scan.error.empty()) {
        services.messages->Error(this, FromStd(scan.error));
        return;
    }
    // Without the information library the size fields may be empty: the decoded frame gives the size.
    if (WidthT->text().isEmpty() || HeightT->text().isEmpty()) {
        SetChangedText(WidthT, std::to_string(scan.cut.width));
        SetChangedText(HeightT, std::to_string(scan.cut.height));
    }

    qm::GeometryFields before = GeometryFieldTexts();
    const std::optional<uint16_t> fieldWidth = qm::ReadU16(before.WidthT);
    const std::optional<uint16_t> fieldHeight = qm::ReadU16(before.HeightT);
    qm::FieldCut cut;
    if (fieldWidth && fieldHeight) cut = qm::ScaleCutToFields(scan.cut, *fieldWidth, *fieldHeight);
    qm::GeometryFields after = before;
    const std::string error = qm::ApplyBorderCut(SelectedAspectMode(), cut, after, geometry);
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

    const std::string note = qm::OffCentreNote(scan.cut);
    if (!note.empty()) services.messages->Show(this, FromStd(note));
    if (scan.cut.cutX == 0 && scan.cut.cutY == 0)
        ShowStatus(QStringLiteral("No black borders found."));
}
