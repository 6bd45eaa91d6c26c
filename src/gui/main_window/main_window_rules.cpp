// The main window's control rules: what the codec, the rate mode, the audio encoder, the subtitle and
// frame-rate options enable, show and relabel; the file-name buttons; the buttons that open other windows.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/job/codec.h"
#include "gui/advanced_options_window.h"
#include "gui/file_info_window.h"
#include "gui/main_window/main_window.h"
#include "gui/window_style.h"
#include "platform/shell.h"

namespace {

// Runs a persistent file dialog and gives the file name it holds afterwards: the file just chosen, or
// after a cancel the one chosen at its last accepted use in this run (empty if none).
QString RunFileDialog(Dialogs& dialogs, QFileDialog& dialog, QString& last) {
    if (!last.isEmpty()) dialog.selectFile(last);
    if (dialogs.Exec(dialog) == QDialog::Accepted) {
        const QStringList chosen = dialog.selectedFiles();
        if (!chosen.isEmpty()) last = QDir::toNativeSeparators(chosen.first());
    }
    return last;
}

}  // namespace

void MainWindow::ComboBox1Change() { ApplyCodecRule(); }

void MainWindow::ApplyCodecRule() {
    // A typed text that names no codec changes nothing: "Add to Queue" refuses it.
    const std::optional<qm::VideoCodec> codec = qm::CodecFromText(ToStd(ComboBox1->currentText()));
    if (!codec) return;
    const bool x264 = codec == qm::VideoCodec::X264;
    const bool xvidOnly = codec == qm::VideoCodec::XviD;
    ComboBox2->setEnabled(xvidOnly);
    chroma_me->setEnabled(xvidOnly);
    chroma_opt->setEnabled(xvidOnly);
    CheckBox4->setEnabled(!x264);
    CheckBox6->setEnabled(!x264);
    if (RadioButton5->isChecked()) {
        quantizerT->setVisible(!x264);
        crfT->setVisible(x264);
    }
}

void MainWindow::RadioButton4Click() {
    Label5->setText(QStringLiteral("Bitrate:"));
    pass1->setEnabled(true);
    CheckBox5->setEnabled(true);
    bitrateT->show();
    crfT->hide();
    quantizerT->hide();
}

void MainWindow::RadioButton5Click() {
    Label5->setText(QStringLiteral("Quantizer:"));
    // Their ticks stay for the next switch back to constant bitrate.
    pass1->setEnabled(false);
    CheckBox5->setEnabled(false);
    bitrateT->hide();
    const bool x264 = qm::CodecFromText(ToStd(ComboBox1->currentText())) == qm::VideoCodec::X264;
    quantizerT->setVisible(!x264);
    crfT->setVisible(x264);
}

void MainWindow::RadioButton6Click() {
    HybridGain->setEnabled(true);
    delayT->setEnabled(true);
}

void MainWindow::RadioButton7Click() {
    HybridGain->setEnabled(false);
    delayT->setEnabled(false);
}

void MainWindow::CheckBox3Click() {
    const bool on = CheckBox3->isChecked();
    Edit4->setEnabled(on);
    Edit5->setEnabled(on);
}

void MainWindow::CheckBox8Click() {
    // The user's own tick: it holds for the sources after this one.
    userFps.active = false;
    fpsT->setEnabled(CheckBox8->isChecked());
}

void MainWindow::Button4Click() {
    if (PickSourceSubtitleTrack()) return;
    Edit4->setText(RunFileDialog(*services.dialogs, *EnsureOpenDialog2(), lastOpenFile2));
    ChooseCodePageFor(Edit4->text());
    Edit4->setEnabled(true);
    Edit5->setEnabled(true);
    CheckBox3->setChecked(true);  // no rule: the fields were just enabled
}

void MainWindow::Button5Click() {
    Edit2->setText(RunFileDialog(*services.dialogs, *EnsureSaveDialog1(), lastSaveFile1));
}

void MainWindow::AdvancedClick() { qm_gui::ShowInFront(forms.advanced); }

void MainWindow::FileInfoClick() {
    FileInfoWindow* info = forms.fileInfo;
    info->show();
    info->raise();
}
