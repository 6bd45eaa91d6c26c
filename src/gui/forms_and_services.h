#pragma once
// What every window of the program shares: the other windows, and the services from outside
// (shell, information library, drives, dialogs, message boxes) that tests replace with fakes.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <utility>

#include "core/batch/conventions.h"
#include "core/run/run_kind.h"

class QFileDialog;
class QWidget;

namespace qm {
class Shell;
class MediaInfoLibrary;
class DriveEnumerator;
class StreamRateReader;
}  // namespace qm

class MainWindow;
class QueueEditor;
class AdvancedOptionsWindow;
class PreviewWindow;
class CodePageWindow;
class FileInfoWindow;
class DvdSettingsWindow;

// Message boxes. The real one shows QMessageBox boxes; tests record the texts.
class Messages {
public:
    virtual ~Messages() = default;
    virtual void Show(QWidget* parent, const QString& text) = 0;   // plain box with an OK button
    virtual void Error(QWidget* parent, const QString& text) = 0;  // error box: a failure the handler stopped at
    virtual void Info(QWidget* parent, const QString& text) = 0;   // information box
    // A question box with the given buttons, the last of them the one Escape presses: the index of the
    // button chosen, or -1 when the box was closed without one.
    virtual int Ask(QWidget* parent, const QString& text, const QStringList& buttons) = 0;
};

// Modal dialogs. The real one runs them; tests answer them.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Runs a persistent file dialog; QDialog::Accepted or Rejected. On accept the dialog's selected file is set.
    virtual int Exec(QFileDialog& dialog) = 0;
    // The folder picker: a folder path, or an empty text when cancelled.
    virtual QString PickFolder(QWidget* parent) = 0;
    // A one-line text asked for (a preset's name), starting as `text`: the text, or empty when cancelled.
    virtual QString AskText(QWidget* parent, const QString& title, const QString& label, const QString& text) = 0;
};

// Runs queue files in the program's own run window (the real one is RunWindow). Without one, batch
// files go to the shell.
class QueueRunner {
public:
    virtual ~QueueRunner() = default;
    virtual bool Running() const = 0;
    virtual void ShowWindow() = 0;
    // Starts a run of a queue or a preview; an empty text when it started, else why not.
    virtual std::string Start(const std::string& batchPath, qm::RunKind kind) = 0;
    // While a queue runs, asks whether to stop it so the program can close: true (after stopping it)
    // or false to keep running. True at once when nothing runs.
    virtual bool AskToStopForClose(QWidget* parent) = 0;
    // A job block was appended to the queue file: whether a running queue takes it as its last job.
    enum class Added { NoQueueRuns, ThisRun, NextRun };
    virtual Added TakeAddedJobs() { return Added::NoQueueRuns; }
    // While a queue runs: the run's change of the queue's jobs with these blocks (qm::JobBlockKey,
    // in the list's order): 0 removes them, -1 / +1 moves each one place. The message that says why
    // not, empty when done.
    virtual QString ChangeJobsInRun(const std::vector<std::string>& keys, int change) {
        (void)keys;
        (void)change;
        return QStringLiteral("A queue is running: its jobs can be changed once it has ended.");
    }
};

struct Services {
    std::string AppDir;   // the executable's folder with a trailing separator
    std::string ExePath;  // the executable's full path (the settings file is named after it)
    // Where the work files and the settings file live, decided once at start (qm::DecideDataPlaces).
    // Empty: beside the program, as AppDir + "logs" and the executable's name with ".ini".
    std::string LogsDir;       // with a trailing separator
    std::string SettingsStem;  // the settings file is this path with its extension replaced by ".ini"
    qm::BatchConventions conv;
    qm::Shell* shell = nullptr;
    qm::MediaInfoLibrary* mediaInfo = nullptr;
    qm::DriveEnumerator* drives = nullptr;
    qm::StreamRateReader* streamRate = nullptr;  // a file's rate where the information library has none
    Messages* messages = nullptr;
    Dialogs* dialogs = nullptr;
    QueueRunner* runner = nullptr;
    std::string chartBaseUrl = "https://www.microsoft.com";  // scheme and host of the code page charts
};

// The work files' folder with its trailing separator (qm::LogsFolder), and a file in it
// (qm::kQueueBatchFile ...).
std::string LogsFolder(const Services& services);
std::string LogsPath(const Services& services, const char* name);
// Makes the work files' folder when it is missing (in the user's folders it may take more than one
// level); the error's text, or empty.
std::string MakeLogsFolder(const Services& services);
// The settings file's path, looked up anew for each operation (its name's letter case may differ).
std::string SettingsFile(const Services& services);

// A window made when it is first used rather than at start, then kept for the whole run. It stands
// for its pointer: using it (->, or as the window's pointer) makes the window then. Until CreateForms
// arms it, and while the window is being made, it is null.
template <class T>
class LazyForm {
public:
    LazyForm() = default;
    LazyForm(T* window) : window_(window) {}
    void Arm(std::function<T*()> make) { make_ = std::move(make); }
    // Const too: the window is there for every user, only its making waits.
    T* get() const {
        if (!window_ && make_) {
            std::function<T*()> make = std::move(make_);
            make_ = nullptr;
            window_ = make();
        }
        return window_;
    }
    T* created() const { return window_; }  // null when not made yet; makes nothing
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

private:
    mutable T* window_ = nullptr;
    mutable std::function<T*()> make_;
};

// The seven windows. The main window is made at start; the others when first used (the order of their
// making no longer matters: each loads what it needs when made), all kept for the whole run.
struct Forms {
    MainWindow* main = nullptr;                // objectName "Form1"
    LazyForm<QueueEditor> queueEditor;         // "Form2"
    LazyForm<AdvancedOptionsWindow> advanced;  // "Form3"
    LazyForm<PreviewWindow> preview;           // "Form4"
    LazyForm<CodePageWindow> codePage;         // "Form5"
    LazyForm<FileInfoWindow> fileInfo;         // "Form6"
    LazyForm<DvdSettingsWindow> dvdSettings;   // "Form7"
};

// Text conversions between the widgets and the core: the program's 8-bit text is the locale's encoding.
inline std::string ToStd(const QString& s) { return s.toLocal8Bit().toStdString(); }
inline QString FromStd(const std::string& s) { return QString::fromLocal8Bit(s.data(), qsizetype(s.size())); }
