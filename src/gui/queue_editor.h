#pragma once
// The queue editor: shows the queue file (logs/encode.bat) as text and saves it back byte for byte.
#include <QWidget>
#include <string>
#include <vector>

#include "gui/forms_and_services.h"

class QPlainTextEdit;
class QPushButton;

class QueueEditor : public QWidget {
    Q_OBJECT
public:
    QueueEditor(Forms& forms, Services& services, QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Save Encode.bat!"
    QPushButton* BitBtn2 = nullptr;  // "Cancel"

    void FormCreate();
    // The main window's "Edit Encode.bat": loads the queue file and shows the editor, or tells
    // "Queue is empty!" when there is no queue file.
    void OpenQueue();
    void BitBtn1Click();  // save, empty, hide
    void BitBtn2Click();  // empty, hide

    std::string AppDir;  // own copy, taken at creation

    Forms& forms;
    Services& services;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString QueuePath() const;
    // How the file was decoded, so saving encodes it back the same way: UTF-8 when the bytes were
    // valid UTF-8, otherwise one character per byte.
    bool loadedAsUtf8 = true;
    // The file's bytes when the editor opened it, and the finished jobs recorded then: a save merges
    // with what a run took out meanwhile instead of writing it back.
    std::string loaded;
    std::vector<std::string> recordedAtOpen;
    // The text to save: `edited` without the jobs that left the file or were recorded done since it was
    // opened, with the jobs added since; false when the file changed otherwise and the user keeps it.
    bool MergeWithFile(std::string& edited);
};
