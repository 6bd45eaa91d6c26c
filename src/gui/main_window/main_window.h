#pragma once
// The main window: the source, the target frame, codec, audio and subtitle options, and the queue.
// Controls keep their designer names; handlers are named after control and event. The handlers are
// spread over main_window_*.cpp files by the work they do.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/job/job_options.h"
#include "core/queue/queue_file.h"
#include "core/job/job_writer.h"
#include "core/settings/presets.h"
#include "gui/forms_and_services.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QFileSystemWatcher;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMimeData;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QPushButton;
class QRadioButton;

namespace qm {
class MediaInfoHandle;
struct GeometryFields;
enum class AspectMode;
}  // namespace qm
struct CropDetectionRun;  // main_window_crop.cpp

// Setting a text that a field already holds is no change and must run no change rule
// (main_window_geometry.cpp).
void SetChangedText(QLineEdit* field, const std::string& text);

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(Forms& forms, Services& services, QWidget* parent = nullptr);

    // ---- Controls ("File" group) ----
    QGroupBox* GroupBox3 = nullptr;
    QLineEdit* Edit1 = nullptr;      // source path (read-only, disabled)
    QPushButton* Button1 = nullptr;  // "Open File"
    QLineEdit* Edit2 = nullptr;      // output path
    QPushButton* Button5 = nullptr;  // "Save File"
    QRadioButton* Mode_file = nullptr;
    QRadioButton* Mode_DVD = nullptr;
    QLabel* Label1 = nullptr;        // "Use MediaInfo to read file info"
    QCheckBox* CheckBox1 = nullptr;  // "mediainfo"

    // ---- "Video Options" group ----
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox6 = nullptr;  // "Original Resolution"
    QLineEdit* WidthT = nullptr;
    QLineEdit* HeightT = nullptr;
    QGroupBox* GroupBox7 = nullptr;  // "Rescaled Resolution"
    QLineEdit* NewWidthT = nullptr;
    QLineEdit* NewHeightT = nullptr;
    QLineEdit* cropY = nullptr;
    QLineEdit* cropX = nullptr;
    QPushButton* DetectCrop = nullptr;     // "Detect": black borders found from the picture
    QRadioButton* RadioButton1 = nullptr;  // "Save Aspect Ratio"
    QRadioButton* RadioButton2 = nullptr;  // "Wide Screen"
    QRadioButton* RadioButton3 = nullptr;  // "Crop and Wide Screen"
    QCheckBox* not_rescale = nullptr;
    QCheckBox* CheckBox7 = nullptr;  // "Use Aspect Ratio Information " (never shown)
    QCheckBox* CheckBox8 = nullptr;  // "Change FPS:"
    QComboBox* fpsT = nullptr;

    // ---- "Codec" group ----
    QGroupBox* GroupBox8 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // codec
    QLabel* Label5 = nullptr;        // "Bitrate:" / "Quantizer:"
    QComboBox* bitrateT = nullptr;
    QComboBox* quantizerT = nullptr;
    QComboBox* crfT = nullptr;
    QCheckBox* CheckBox4 = nullptr;        // "VHQ:"
    QComboBox* ComboBox2 = nullptr;        // VHQ level
    QRadioButton* RadioButton4 = nullptr;  // "Const. Bitrate"
    QRadioButton* RadioButton5 = nullptr;  // "Const. Quality"
    QCheckBox* CheckBox2 = nullptr;        // "use sharp (less speed)"
    QCheckBox* pass1 = nullptr;
    QCheckBox* CheckBox5 = nullptr;  // "use turbo"
    QCheckBox* CheckBox6 = nullptr;  // "max b-frames = 0  (off)"
    QCheckBox* chroma_me = nullptr;
    QCheckBox* chroma_opt = nullptr;
    QPushButton* Preview = nullptr;

    // ---- "Audio Options" group ----
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton6 = nullptr;  // "Use BeSweet (better)"
    QRadioButton* RadioButton7 = nullptr;  // "Use Mencoder (faster)"
    QComboBox* a_bitrateT = nullptr;
    QCheckBox* HybridGain = nullptr;  // never shown
    QCheckBox* VBR = nullptr;         // "ABR Audio Mode"
    QComboBox* gainT = nullptr;
    QLineEdit* delayT = nullptr;
    QLabel* AudioTrackLabel = nullptr;  // "Audio trac&k:"
    QComboBox* AudioTrack = nullptr;    // pick-only: the probed file's audio tracks, its default chosen first

    // ---- "Subtitles Options" group ----
    QGroupBox* GroupBox4 = nullptr;
    QCheckBox* CheckBox3 = nullptr;  // "Use subtitles"
    QLineEdit* Edit4 = nullptr;      // subtitle file
    QPushButton* Button4 = nullptr;  // "Open"
    QLineEdit* Edit5 = nullptr;      // subtitle size

    // ---- "Queue" group and the buttons below ----
    QGroupBox* GroupBox5 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* PDJXPSpeedButton1 = nullptr;  // "Clear Queue"
    QPushButton* Button3 = nullptr;            // "Add to Queue"
    QPushButton* Button2 = nullptr;            // "Edit Encode.bat"
    QPushButton* Advanced = nullptr;
    QPushButton* Calculator = nullptr;
    QPushButton* FileInfo = nullptr;           // "File Info"
    QPushButton* PDJXPSpeedButton2 = nullptr;  // "Save Settings"
    QPushButton* PDJXPSpeedButton3 = nullptr;  // "Run Encoding"
    QPushButton* HelpButton = nullptr;         // "Help" (F1): a short help
    QPushButton* About = nullptr;              // "About": name, version, libraries and tools

    // ---- Below the design area: the presets and the status line ----
    QLabel* PresetLabel = nullptr;      // "Preset:"
    QComboBox* Preset = nullptr;        // the named sets of options; "(modified)" once changed
    QPushButton* SavePreset = nullptr;  // "Save as preset…"
    QLabel* StatusLine = nullptr;       // what the last step did ("Settings saved to …")

    // ---- Dialogs (persistent, so a cancel reuses the name chosen last time) ----
    // Null until first used: the Ensure functions make each once and then return it.
    QFileDialog* OpenDialog1 = nullptr;  // source file
    QFileDialog* SaveDialog1 = nullptr;  // output file
    QFileDialog* OpenDialog2 = nullptr;  // subtitle file
    QFileDialog* EnsureOpenDialog1();
    QFileDialog* EnsureSaveDialog1();
    QFileDialog* EnsureOpenDialog2();

    // ---- State ----
    qm::GeometryValues geometry;  // SrcWidth ... CropCutY
    std::string ProbePath;        // empty until Open File (file mode) or Add to Queue set it
    bool probePathSet = false;
    std::string SourcePlayTime;
    std::string SourceAspectRatio;
    bool SourceInterlaced = false;    // the probe found the file's picture interlaced
    bool DvdTitleInterlaced = false;  // the DVD scan found the title's picture interlaced

    // ---- Used by the other windows ----
    // The program selects a radio button: when it was not selected, the others of its group are
    // cleared and its click rule runs once; when it was, nothing happens.
    void SelectRadio(QRadioButton* button);
    // A new source (a file, DVD mode, a DVD title): a "Change FPS:" the program ticked for the last one
    // (the frame-rate question, the ".wmv" rule) goes back to the state the user left it in.
    void NewSourceFrameRate();
    // The program ticks "Change FPS:" at this rate for the source at hand only.
    void ProgramSetsFrameRate(const QString& rate);
    // The option values of all windows, read now.
    qm::JobOptions ReadJobOptions() const;
    // Reloads the six values from their fields; false (after showing the message) on a bad integer.
    bool ReadGeometryFields();
    // Writes one job block or preview body (a preview then runs through RunBatch), showing the
    // program's messages on failure. True when the block was written.
    bool WriteJobCommands(const std::string& SourcePath, const std::string& OutputPath, qm::JobMode Mode, bool Split,
                          const std::string& SplitStart, const std::string& SplitLength);
    // AppDir + a relative path given in Windows spelling ("apps\\Calculator\\BitCalc.exe").
    std::string AppPath(const char* windowsRelative) const;
    // While a queue runs: true after showing its window and the message; else false.
    bool QueueRunning();
    // Runs a batch file in the run window (the shell when there is none).
    void RunBatch(const std::string& path, qm::RunKind kind);
    // Closing the main window: while a queue runs, asks whether to stop it; false keeps the program open.
    bool MayClose();
    // The queue list read again from the queue file (after the queue editor saved it).
    void QueueSaved();

    // ---- Handlers ----
    void FormCreate();       // main_window_settings.cpp: LoadMainSettings and the start-up steps
    void MediaInfoWarmUp();  // main_window_probe.cpp: the last start-up step
    void Button1Click();     // main_window_probe.cpp: Open File
    // What Open File does once a file is chosen; also for a file named on the command line or dropped.
    void OpenSourceFile(const QString& path);
    // A dropped file is opened when it is one local file the open dialog would list, in File Mode.
    bool AcceptsDrop(const QMimeData* data) const;
    // A name the tools could not be given (its bytes are not valid in the system's encoding) is
    // refused with a message: false then.
    bool SourceNameUsable(const QString& path);
    void CheckBox1Click();   // main_window_probe.cpp: re-probe
    void Button5Click();     // main_window_rules.cpp: Save File
    void Mode_fileClick();   // main_window_dvdmode.cpp
    void Mode_DVDMouseUp();  // main_window_dvdmode.cpp
    void WidthTChange();     // main_window_geometry.cpp (HeightTChange is the same rule)
    void HeightTChange();
    void RadioButton1Click();  // main_window_geometry.cpp
    void RadioButton2Click();
    void RadioButton3Click();
    void not_rescaleClick();
    void ApplyStreamcopyLimit();
    void ApplyGeometry(int step);
    // Before a job or preview is written: a frame rate above what a PMP file holds is put to the user.
    // False when the user cancels (nothing may be written); true to go on, after "Change the frame rate"
    // with "Change FPS:" ticked at a rate within the limit. needsOutput: the caller writes nothing
    // without an output path, so no question is asked then.
    bool AskFrameRate(bool needsOutput);
    void CheckBox8Click();   // main_window_rules.cpp
    void ComboBox1Change();  // = ApplyCodecRule
    void ApplyCodecRule();
    void RadioButton4Click();
    void RadioButton5Click();
    void RadioButton6Click();
    void RadioButton7Click();
    void CheckBox3Click();
    void Button4Click();
    void AdvancedClick();
    void CalculatorClick();
    void FileInfoClick();
    void PreviewClick();              // main_window_queue.cpp
    void PDJXPSpeedButton1Click();    // Clear Queue
    void Button3Click();              // Add to Queue
    void Button2Click();              // Edit Encode.bat
    void PDJXPSpeedButton2Click();    // main_window_settings.cpp: SaveSettings
    void PDJXPSpeedButton3Click();    // main_window_queue.cpp: Run Encoding
    void DetectCropClick();           // main_window_crop.cpp: starts the border search, or cancels it
    void PresetActivated(int index);  // main_window_presets.cpp: sets the controls the preset holds
    void SavePresetClick();           // asks for a name and keeps the current options under it
    void HelpButtonClick();           // main_window_help.cpp: the short help (F1)
    void AboutClick();                // the About box
    // A short note on the status line: what a step did that needs no box.
    void ShowStatus(const QString& text);
    // The About box's text: the program, and each library and tool with its version and licence.
    QString AboutText();

    Forms& forms;
    Services& services;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();  // main_window.cpp
    void BuildFileGroup();
    void BuildVideoGroup();
    void BuildCodecGroup();  // inside the video group
    void BuildAudioGroup();
    void BuildSubtitlesGroup();
    void BuildQueueGroupAndButtons();
    void ConnectHandlers();  // main_window.cpp
    QString lastOpenFile1, lastSaveFile1, lastOpenFile2;

    // ---- Helpers added by the handler files go below this line ----
    // main_window_geometry.cpp: "Change FPS:" as the user left it, kept while the program has set it
    // for the source at hand.
    struct {
        bool active = false;
        bool checked = false;
    } userFps;
    // main_window_dvdmode.cpp: the user's own choices that DVD mode overrides (Wide Screen, mencoder
    // audio), given back by File Mode: held from the switch to DVD mode (null: none was selected).
    bool dvdHoldsChoices = false;
    QRadioButton* userAspect = nullptr;
    QRadioButton* userAudio = nullptr;
    void UserPickedAspect(QRadioButton* button);
    // main_window_geometry.cpp: a geometry rule runs on copies of the six field texts; only the
    // texts it changed are written back, and while they are, the size fields' change rule stays quiet.
    bool geometryWriteBack = false;
    qm::GeometryFields GeometryFieldTexts() const;  // the six texts as they stand
    qm::AspectMode SelectedAspectMode() const;      // from RadioButton1..3
    template <class Rule>
    bool RunGeometryRule(Rule rule);  // false after showing the invalid-integer message
    // main_window_probe.cpp
    bool ReadSourceSizeFields();  // SrcWidth, SrcHeight from WidthT, HeightT
    // WidthT, HeightT and geometry.frame: the picture as shown, from the stored size in the fields,
    // SourceAspectRatio (when CheckBox7 is ticked) and the clockwise turn the source needs.
    void ShowUprightSize(int rotation);
    // main_window_tracks.cpp: the audio tracks the probe found in the file at `path`; the list stands
    // for that file only, and a job of another source (or of a file with one track) names none.
    void ShowAudioTracks(qm::MediaInfoHandle& handle, const std::string& path);
    void ClearAudioTracks();
    int ChosenAudioTrack(const std::string& sourcePath) const;  // -1: the tools' own choice
    std::string audioTracksOf;
    // The probed file's text subtitle tracks (their number among its subtitle tracks, their list text);
    // Open in the subtitle options offers them before a file. A chosen one stands in the subtitle field
    // as its text and is burned in while the field holds that text.
    std::vector<std::pair<int, std::string>> subtitleTracks;
    int chosenSubtitleTrack = -1;
    QString chosenSubtitleText;
    std::string chosenSubtitleOf;    // the source the chosen track belongs to
    bool PickSourceSubtitleTrack();  // true when the question was answered with a track or closed
    // A track chosen for another source is no track of the one at `path`: the choice goes, and its text
    // leaves the subtitle field, so neither a later job nor the field names it.
    void DropSubtitleTrackOfOtherSource(const std::string& path);
    int ChosenSubtitleTrack(const std::string& sourcePath) const;
    // main_window_subtitles.cpp: a subtitle file in UTF-8 (valid, with a character beyond ASCII, or
    // starting with its byte order mark) sets the Advanced window's code page to "utf-8"; the code page
    // it replaced comes back for a later file that is not UTF-8, unless the user chose another since.
    void ChooseCodePageFor(const QString& subtitlePath);
    QString codePageBeforeUtf8;
    // main_window_queue.cpp
    std::string QueueFile() const;
    bool MakeLogsFolder();  // false after showing the error
    // The list shows the queue file's jobs, one line each; a job added here keeps the summary of its
    // choices (by its block's text), others get the line their block tells.
    struct QueuedJob {
        std::string block;   // the job's lines, each ended by "\n"
        std::string output;  // the muxer's output as the block writes it
        QString summary;     // the line its block tells
    };
    std::vector<QueuedJob> ReadQueuedJobs() const;
    // The queue file without the blocks the record of finished jobs names; false (and the system's
    // error number in `error`) when it cannot be read.
    bool ReadQueue(qm::QueueFile& queue, int* error = nullptr) const;
    // The queue file as the list last read it: a change of the file (a run took out finished jobs)
    // splits again only the lines it touched.
    mutable std::optional<qm::QueueFile> listedFile;
    // The file read into listedFile; false when it cannot be read.
    bool ReadListedFile(int* error = nullptr) const;
    // The bytes of the queue file and of its record the list was last made from: a change in the
    // folder that leaves both so (a run's own files come and go) changes nothing.
    mutable std::string listedText, listedRecordText;
    std::string shownText, shownRecordText;
    bool shownValid = false;
    // A new queue file: the record of finished jobs of the old one goes.
    void ForgetFinishedJobs();
    // At start: the jobs the queue file holds are the list's.
    void RestoreQueue();
    // The queue list's own actions ("QueueRemove" Delete, "QueueMoveUp" Ctrl+Up, "QueueMoveDown"
    // Ctrl+Down; also its context menu) on the picked jobs; each rewrites the queue file whole.
    void SetUpQueueListActions();
    void RemoveQueuedJobs();
    void MoveQueuedJobs(int by);
    std::vector<int> SelectedQueueRows() const;
    // Applies `change` to the file's job blocks and writes the file whole; false when nothing changed.
    bool ChangeQueuedJobs(const std::function<bool(qm::QueueFile&)>& change);
    // While a queue runs, the run changes its jobs (0 removes the rows, -1 / +1 moves them); true when done.
    bool ChangeRunningJobs(const std::vector<int>& rows, int change);
    void ReloadQueueList();
    void WatchQueueFile();
    void QueueFileChanged();
    // Before the first job of an empty list: whether the jobs the queue file still holds are kept.
    // False when the user closed the question.
    bool DecideOnOldQueue(bool& keepOld);
    bool DropClosingLines();              // a kept queue's closing lines (qm::QueueFile); false after an error
    bool CheckRateFields();               // false after naming a field that is not a whole number
    bool CheckOutputFolder();             // false after naming a folder that is missing or cannot be written
    bool MayReplaceOutput(bool keepOld);  // asks when the output exists or a queued job writes it
    // Once the list stands for the file (a job added or kept, the queue cleared or saved), changes of
    // the file on disk are followed.
    bool queueListFollowsFile = false;
    // The list holds the jobs an earlier program left in the queue file: each has its output already,
    // so "Run Encoding" asks for none.
    bool queueRestored = false;
    std::map<std::string, QString> knownSummaries;
    QFileSystemWatcher* queueWatcher = nullptr;
    // main_window_crop.cpp: the border search runs in a picture reader process; one at a time.
    void ConnectCropDetection();
    // A file is being opened: the old search and its cut go, and when the Advanced window asks for it
    // a new search starts once the opening is done.
    void CropForNewSource();
    void ForgetDetectedCut();
    void StartCropDetection();
    void StopCropDetection();  // its result, when it comes, is dropped
    void CropDetectionDone(const std::shared_ptr<CropDetectionRun>& run);
    void UpdateDetectCrop();
    std::shared_ptr<CropDetectionRun> cropRun;
    bool noVideoFound = false;  // the file just opened holds no picture: no search follows
    // main_window_help.cpp: keys, hints and the help windows.
    void BuildHelpControls();
    void GiveKeys();
    // The open dialog starts in the folder of the last source, kept in the settings file.
    void RememberSourceFolder(const QString& path);
    void OpenDialogInLastFolder();
    // main_window_presets.cpp
    void BuildPresetRow();
    void ReloadPresets(const std::string& select = {});
    void ApplyPreset(size_t index);
    void FollowPresetControls(QWidget& window, const char* controls);
    void UpdatePresetState();
    std::vector<qm::Preset> presets;  // the list's entries: the program's, then the user's
    int activePreset = -1;            // the entry chosen last, -1 for none
    std::string activeName;           // its name, to find it again in a reloaded list
    bool applyingPreset = false;
    bool followsAdvanced = false;  // the Advanced window's controls are followed too
    // main_window_calculator.cpp: the calculator's answer, a video bitrate for bitrateT.
    void CalculatorAnswered(const QByteArray& output);
public:
    // A picture reader that prints nothing for this long is stopped (its seeks and decodes take far less).
    int cropReadSilenceMs = 60000;
private:
    QString detectedCropX, detectedCropY;  // what the last search wrote into the crop fields
};
