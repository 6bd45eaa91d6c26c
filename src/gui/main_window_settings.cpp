// The main window's start-up (its settings load) and "Save Settings", which writes both the main
// window's and the Advanced window's values.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <filesystem>
#include <system_error>

#include "core/profile_file.h"
#include "core/settings.h"
#include "gui/advanced_options_window.h"
#include "gui/main_window.h"

void MainWindow::FormCreate() {
    // AppDir is fixed before any window exists (services.AppDir), and every hint was given its
    // 10-second display time when the controls were built.
    const qm::ProfileFile file(SettingsFile(services));
    const qm::MainSettings s = qm::LoadMainSettings(file);

    // Restored but without visible effect: the window opens centred on the screen.
    move(s.Left, s.Top);
    CheckBox1->setChecked(s.mediainfo);

    // Selecting a button that is already selected runs nothing, so restoring the design choice is quiet.
    if (s.Aspect == 1) SelectRadio(RadioButton1);
    else if (s.Aspect == 2) SelectRadio(RadioButton2);
    else if (s.Aspect == 3) SelectRadio(RadioButton3);

    // The rate mode first, while the codec still shows its design text; the codec rule then adjusts the
    // quality fields for the loaded codec.
    SelectRadio(s.constBitrate ? RadioButton4 : RadioButton5);
    ComboBox1->setCurrentText(FromStd(s.codec));
    ApplyCodecRule();

    CheckBox7->setChecked(s.AR);
    bitrateT->setCurrentText(FromStd(s.bitrate));
    quantizerT->setCurrentText(FromStd(s.quantizer));
    crfT->setCurrentText(FromStd(s.crf));
    CheckBox2->setChecked(s.sharp);
    pass1->setChecked(s.pass1);
    CheckBox4->setChecked(s.vhq);
    ComboBox2->setCurrentText(FromStd(s.vhq_value));
    CheckBox5->setChecked(s.turbo);
    CheckBox6->setChecked(s.b_frames_off);
    chroma_me->setChecked(s.chroma_me);
    chroma_opt->setChecked(s.chroma_opt);

    if (s.audioMode == 1) SelectRadio(RadioButton6);
    else if (s.audioMode == 2) SelectRadio(RadioButton7);
    a_bitrateT->setCurrentText(FromStd(s.audioBitrate));
    HybridGain->setChecked(s.hybridgain);
    VBR->setChecked(s.VBR);
    gainT->setCurrentText(FromStd(s.gain));
    delayT->setText(FromStd(s.delay));

    Edit5->setText(FromStd(s.subtitleSize));

    MediaInfoWarmUp();
}

void MainWindow::PDJXPSpeedButton2Click() {
    qm::MainSettings m;
    m.Top = pos().y();
    m.Left = pos().x();
    m.mediainfo = CheckBox1->isChecked();
    if (RadioButton1->isChecked()) m.Aspect = 1;
    if (RadioButton2->isChecked()) m.Aspect = 2;
    if (RadioButton3->isChecked()) m.Aspect = 3;
    m.codec = ToStd(ComboBox1->currentText());
    m.constBitrate = RadioButton4->isChecked();
    m.AR = CheckBox7->isChecked();
    m.bitrate = ToStd(bitrateT->currentText());
    m.quantizer = ToStd(quantizerT->currentText());
    m.crf = ToStd(crfT->currentText());
    m.sharp = CheckBox2->isChecked();
    m.pass1 = pass1->isChecked();
    m.vhq = CheckBox4->isChecked();
    m.vhq_value = ToStd(ComboBox2->currentText());
    m.turbo = CheckBox5->isChecked();
    m.b_frames_off = CheckBox6->isChecked();
    m.chroma_me = chroma_me->isChecked();
    m.chroma_opt = chroma_opt->isChecked();
    if (RadioButton6->isChecked()) m.audioMode = 1;
    if (RadioButton7->isChecked()) m.audioMode = 2;
    m.audioBitrate = ToStd(a_bitrateT->currentText());
    m.hybridgain = HybridGain->isChecked();
    m.VBR = VBR->isChecked();
    m.gain = ToStd(gainT->currentText());
    m.delay = ToStd(delayT->text());
    m.subtitleSize = ToStd(Edit5->text());

    // The Advanced window's controls hold what was loaded at start or edited since, opened or not.
    const AdvancedOptionsWindow& adv = *forms.advanced;
    qm::AdvancedSettings a;
    a.defOutput = ToStd(adv.DefOutput->text());
    a.general = ToStd(adv.General->text());
    a.VideoEncoder = ToStd(adv.VE->text());
    a.VideoFilter = ToStd(adv.VF->text());
    a.AudioEncoder = ToStd(adv.AE->text());
    a.AudioFilter = ToStd(adv.AF->text());
    a.SharpFilter = ToStd(adv.SharpF->text());
    a.CodePage = ToStd(adv.CodePage->currentText());
    a.SubBGalpha = ToStd(adv.SubBGalphaValue->text());
    a.SubBGcolor = ToStd(adv.SubBGcolorValue->text());
    a.subPos = ToStd(adv.SubPosValue->text());
    a.subFontBlur = ToStd(adv.SubFontBlur->text());
    a.subFontOutline = ToStd(adv.SubFontOutline->text());
    a.subposON = adv.SubPos->isChecked();
    a.subbgalphaON = adv.SubBGalpha->isChecked();
    a.subbgcolorON = adv.SubBGcolor->isChecked();
    a.JobsAtOnce = adv.JobsAtOnce->value();
    a.AutoCrop = adv.AutoCrop->isChecked();

    // In the user's folders the settings folder may not exist yet; beside the program it always does.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(SettingsFile(services)).parent_path(), ec);
    qm::ProfileFile file(SettingsFile(services));
    const std::string error = qm::SaveSettings(file, m, a);
    if (!error.empty()) services.messages->Error(this, FromStd(error));
}
