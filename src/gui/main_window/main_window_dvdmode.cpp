// Switching between a file source and a DVD source.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"
#include "gui/window_style.h"
#include "platform/drives.h"

void MainWindow::Mode_DVDMouseUp() {
    CheckBox1->setEnabled(false);
    // A DVD job's audio always goes through mencoder.
    SelectRadio(RadioButton7);
    RadioButton6->setEnabled(false);
    // A title's audio stream is chosen in the DVD window.
    ClearAudioTracks();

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

void MainWindow::Mode_fileClick() {
    CheckBox1->setEnabled(true);
    RadioButton6->setEnabled(true);
    // Emptied size fields stop the change rule at once, so nothing is recomputed.
    for (QLineEdit* field : {Edit1, Edit2, WidthT, HeightT, NewWidthT, NewHeightT}) field->clear();
    ClearAudioTracks();
    // Only the text goes: the preset frame rates stay in the list.
    fpsT->setCurrentText(QString());
}
