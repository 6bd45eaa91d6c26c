#pragma once
// The DVD Settings window: the drive or folder, title, chapters, audio stream and subtitle of a DVD job,
// and the scan that fills its lists from what the disc holds.
#include <QString>
#include <QWidget>
#include <string>

#include "gui/forms_and_services.h"

class QComboBox;
class QLabel;
class QPushButton;

class DvdSettingsWindow : public QWidget {
    Q_OBJECT
public:
    DvdSettingsWindow(Forms& forms, Services& services, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;        // "Drive:"
    QComboBox* dvd_drive = nullptr;  // pick-only; its text is the device text
    QLabel* Label2 = nullptr;        // "DVD Title:"
    QComboBox* dvd_title = nullptr;
    QLabel* Label3 = nullptr;  // "Chapter:"
    QComboBox* dvd_chapter_start = nullptr;
    QLabel* Label4 = nullptr;  // "To"
    QComboBox* dvd_chapter_end = nullptr;
    QLabel* Label5 = nullptr;  // "Audio Stream:"
    QComboBox* dvd_a_stream = nullptr;
    QLabel* Label6 = nullptr;  // "Subtitle:"
    QComboBox* dvd_subs = nullptr;
    QPushButton* PDJXPButton1 = nullptr;  // "OK"
    QPushButton* PDJXPButton2 = nullptr;  // "Open From Hard"

    // Writes logs/dvdinfo.bat for the device text, runs it (waiting at most 8 s for it to end) and fills
    // the lists and the main window's source size from logs/dvdinfo.txt. readTitleCount: a disc scan
    // ("dvd://1", title list filled); otherwise a title scan of titleText, which resets the lists but
    // the title list itself once the tool has run.
    void RunDvdScan(const std::string& titleText, bool readTitleCount);
    void dvd_driveChange();    // the user chose an entry of dvd_drive
    void dvd_titleChange();    // the user changed the text of dvd_title
    void PDJXPButton1Click();  // OK
    void PDJXPButton2Click();  // Open From Hard

    Forms& forms;
    Services& services;

private:
    QString DeviceText() const;
    void ResetLists(bool withTitle);
    void ShowDeviceText(const QString& device);
    void NoteTitleText();
    QString titleKnown;  // dvd_title's text as last set by the program or acted on for the user
};
