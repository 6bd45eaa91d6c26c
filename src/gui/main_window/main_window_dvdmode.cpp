// Switching between a file source and a DVD source.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <initializer_list>

#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"
#include "gui/window_style.h"
#include "platform/drives.h"

namespace {

QRadioButton* Selected(std::initializer_list<QRadioButton*> group) {
    for (QRadioButton* b : group)
        if (b->isChecked()) return b;
    return nullptr;
}

}  // namespace

void MainWindow::Mode_DVDMouseUp() {
    // Runs before the button selects itself, and again for each release while DVD Mode is on.
    if (!dvdHoldsChoices) {
        dvdHoldsChoices = true;
        userAspect = Selected({RadioButton1, RadioButton2, RadioButton3});
        userAudio = Selected({RadioButton6, RadioButton7});
        // The last file's output name is no title's: the title gets one of its own.
        Edit2->clear();
        NewSourceFrameRate();
        DvdTitleInterlaced = false;
    }
    CheckBox1->setEnabled(false);
    // A DVD job's audio always goes through mencoder.
    SelectRadio(RadioButton7);
    RadioButton6->setEnabled(false);
    // A title's audio stream is chosen in the DVD window, its subtitles there too.
    ClearAudioTracks();
    DropSubtitleTrackOfOtherSource(std::string());

    DvdSettingsWindow* dvd = forms.dvdSettings;
    // Programmatic choices start no scan: the window's scan follows the user's picks only.
    dvd->dvd_drive->clear();
    dvd->dvd_drive->addItem(QStringLiteral("select"));
    dvd->dvd_drive->setCurrentIndex(0);

    SelectRadio(RadioButton2);

    const qm::DriveList found = services.drives->OpticalDrives();
    if (found.failed) {
        services.messages->Info(this, FromStd(found.error));
    } else {
        for (const std::string& drive : found.drives) dvd->dvd_drive->addItem(FromStd(drive));
    }

    qm_gui::ShowInFront(dvd);
}

void MainWindow::UserPickedAspect(QRadioButton* button) {
    if (dvdHoldsChoices) userAspect = button;
}

void MainWindow::Mode_fileClick() {
    CheckBox1->setEnabled(true);
    RadioButton6->setEnabled(true);
    // The choices DVD mode forced go back to the user's own; the rules run for what changes.
    if (dvdHoldsChoices) {
        dvdHoldsChoices = false;
        if (userAspect) SelectRadio(userAspect);
        if (userAudio) SelectRadio(userAudio);
    }
    NewSourceFrameRate();
    // Emptied size fields stop the change rule at once, so nothing is recomputed.
    for (QLineEdit* field : {Edit1, Edit2, WidthT, HeightT, NewWidthT, NewHeightT}) field->clear();
    ClearAudioTracks();
    DropSubtitleTrackOfOtherSource(std::string());
    // Only the text goes: the preset frame rates stay in the list.
    fpsT->setCurrentText(QString());
}
