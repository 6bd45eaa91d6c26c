// The target frame on the main window: the size fields' change rule, the three aspect modes and the
// streamcopy switch. The arithmetic lives in core/geometry; this file moves texts between the six
// fields and the rules and shows what the rules refuse.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <optional>
#include <vector>

#include "core/device/frame_rate.h"
#include "core/device/geometry.h"
#include "gui/main_window/main_window.h"

namespace {

// Only a text the rule actually changed is put back, so an untouched field keeps exactly what the
// user typed and no change signal fires for it.
void PutBack(QLineEdit* field, const std::string& before, const std::string& after) {
    if (before != after) SetChangedText(field, after);
}

}  // namespace

void SetChangedText(QLineEdit* field, const std::string& text) {
    const QString t = FromStd(text);
    if (field->text() != t) field->setText(t);
}

qm::AspectMode MainWindow::SelectedAspectMode() const {
    if (RadioButton3->isChecked()) return qm::AspectMode::CropAndWideScreen;
    if (RadioButton2->isChecked()) return qm::AspectMode::WideScreen;
    return qm::AspectMode::SaveAspectRatio;
}

qm::GeometryFields MainWindow::GeometryFieldTexts() const {
    qm::GeometryFields f;
    f.WidthT = ToStd(WidthT->text());
    f.HeightT = ToStd(HeightT->text());
    f.NewWidthT = ToStd(NewWidthT->text());
    f.NewHeightT = ToStd(NewHeightT->text());
    f.cropX = ToStd(cropX->text());
    f.cropY = ToStd(cropY->text());
    return f;
}

template <class Rule>
bool MainWindow::RunGeometryRule(Rule rule) {
    const qm::GeometryFields before = GeometryFieldTexts();
    qm::GeometryFields after = before;
    const std::string error = rule(after, geometry);

    const bool outer = geometryWriteBack;
    geometryWriteBack = true;
    PutBack(WidthT, before.WidthT, after.WidthT);
    PutBack(HeightT, before.HeightT, after.HeightT);
    PutBack(cropY, before.cropY, after.cropY);
    PutBack(cropX, before.cropX, after.cropX);
    PutBack(NewWidthT, before.NewWidthT, after.NewWidthT);
    PutBack(NewHeightT, before.NewHeightT, after.NewHeightT);
    geometryWriteBack = outer;

    if (error.empty()) return true;
    services.messages->Error(this, FromStd(error));
    return false;
}

void MainWindow::WidthTChange() {
    // A size written back by a rule that is still running must not start the rule again.
    if (geometryWriteBack) return;
    ApplyGeometry(qm::kStepTyped);
}

void MainWindow::HeightTChange() { WidthTChange(); }

void MainWindow::ApplyGeometry(int step) {
    const qm::AspectMode mode = SelectedAspectMode();
    RunGeometryRule(
        [step, mode](qm::GeometryFields& f, qm::GeometryValues& v) { return qm::ApplyGeometry(step, mode, f, v); });
}

void MainWindow::RadioButton1Click() {
    RunGeometryRule([](qm::GeometryFields& f, qm::GeometryValues& v) { return qm::SaveAspectRatioRule(f, v); });
}

void MainWindow::RadioButton2Click() {
    RunGeometryRule([](qm::GeometryFields& f, qm::GeometryValues& v) { return qm::WideScreenRule(f, v); });
}

void MainWindow::RadioButton3Click() {
    RunGeometryRule([](qm::GeometryFields& f, qm::GeometryValues& v) { return qm::CropAndWideScreenRule(f, v); });
}

void MainWindow::not_rescaleClick() {
    const bool encode = !not_rescale->isChecked();
    GroupBox8->setTitle(encode ? QStringLiteral("Codec") : QStringLiteral("Codec (disabled)"));
    // Disabling the group disables everything inside it, Preview too; the codec rule's own disabled
    // controls keep their state when the group comes back.
    GroupBox8->setEnabled(encode);
    for (QWidget* w :
         {static_cast<QWidget*>(RadioButton1), static_cast<QWidget*>(RadioButton2), static_cast<QWidget*>(RadioButton3),
          static_cast<QWidget*>(CheckBox8), static_cast<QWidget*>(NewWidthT), static_cast<QWidget*>(NewHeightT),
          static_cast<QWidget*>(cropY), static_cast<QWidget*>(cropX)}) {
        w->setEnabled(encode);
    }
}

void MainWindow::ApplyStreamcopyLimit() {
    if (qm::ExceedsStreamcopyLimit(geometry.SrcWidth, geometry.SrcHeight)) {
        // Cleared without its click rule: what the switch disabled stays so until the user toggles it.
        not_rescale->setChecked(false);
        not_rescale->setEnabled(false);
    } else {
        not_rescale->setEnabled(true);
    }
}

bool MainWindow::AskFrameRate(bool needsOutput) {
    // Only where the caller goes on to write something: its own checks speak for the other cases.
    if (Edit1->text().isEmpty() || (needsOutput && Edit2->text().isEmpty())) return true;
    if (NewWidthT->text().isEmpty() || NewHeightT->text().isEmpty()) return true;
    // A copied stream keeps its rate whatever is asked.
    if (not_rescale->isChecked()) return true;
    // The rate the job will have: the source's as the probe wrote it, or the one ticked "Change FPS:" sets.
    const QString rateText = fpsT->currentText();
    const std::optional<double> rate = qm::ReadFrameRate(ToStd(rateText));
    if (!rate || !qm::AbovePmpFrameRate(*rate)) return true;

    std::vector<std::string> items;
    for (int i = 0; i < fpsT->count(); ++i) items.push_back(ToStd(fpsT->itemText(i)));
    const QString reduced = FromStd(qm::ReducedFrameRate(*rate, items));
    const QString text = QStringLiteral(
                             "The video of this job runs at %1 frames a second, but a PMP file holds at most 38.28 "
                             "frames a second (44100/1152: every picture needs a frame of MP3 sound beside it), so "
                             "the muxer would refuse it after the whole encode.\n\nChange the frame rate to %2?")
                             .arg(rateText, reduced);
    const int answer = services.messages->Ask(this, text,
                                              {QStringLiteral("Change the frame rate"), QStringLiteral("Keep it"),
                                               QStringLiteral("Cancel")});
    if (answer == 0) {
        ProgramSetsFrameRate(reduced);
        return true;
    }
    return answer == 1;
}

void MainWindow::ProgramSetsFrameRate(const QString& rate) {
    // The user's own state is kept from before the program's first change for this source.
    if (!userFps.active) userFps = {true, CheckBox8->isChecked()};
    // As the user's own tick would; the rule of the tick box only enables the list.
    CheckBox8->setChecked(true);
    fpsT->setEnabled(true);
    fpsT->setCurrentText(rate);
}

void MainWindow::NewSourceFrameRate() {
    if (!userFps.active) return;
    userFps.active = false;
    CheckBox8->setChecked(userFps.checked);
    fpsT->setEnabled(userFps.checked);
}
