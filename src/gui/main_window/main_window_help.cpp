// The main window's keyboard, hints and helps: an Alt+letter key for each button and box (drawn
// underlined without changing the captions), Ctrl+O, Ctrl+Q and F1, the hints of the buttons that had
// none, the status line, the short help and the About box; and the folder the open dialog starts in.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyleFactory>
#include <filesystem>
#include <functional>

#include "core/job/job_block.h"
#include "core/settings/profile_file.h"
#include "gui/start/command_line.h"
#include "gui/main_window/main_window.h"
#include "gui/window_style.h"
#include "platform/mediainfo.h"

namespace {

// Draws one caption with its key letter underlined. The caption's text stays as it is (other programs
// and the settings find the controls by their texts), so the underline is added where the text is drawn.
class KeyLetterStyle : public QProxyStyle {
public:
    KeyLetterStyle(const QString& caption, int at)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), caption_(caption) {
        shown_ = caption;
        shown_.replace(QLatin1Char('&'), QStringLiteral("&&"));
        shown_.insert(at + int(caption.left(at).count(QLatin1Char('&'))), QLatin1Char('&'));
    }
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole role) const override {
        // A caption the program changed (Detect's "Cancel", "Quantizer:") is drawn as it is.
        if (text != caption_) return QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, role);
        QProxyStyle::drawItemText(painter, rect, (flags | Qt::TextShowMnemonic) & ~Qt::TextHideMnemonic, pal, enabled,
                                  shown_, role);
    }

private:
    QString caption_, shown_;
};

// Alt with a letter is a key of the window, never text: a field that has the keyboard drops it, so a
// key no control has types nothing. AltGr (Ctrl+Alt) still types.
class NoAltText : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods = key->modifiers();
            if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !key->text().isEmpty()) return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The first control of a box that takes the keyboard.
QWidget* FirstInBox(QGroupBox* box) {
    for (QWidget* w = box->nextInFocusChain(); w && w != box; w = w->nextInFocusChain()) {
        if (!box->isAncestorOf(w)) continue;
        if (w->isVisibleTo(box->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) return w;
    }
    return nullptr;
}

QString MencoderVersion() {
    // The tool's first line: "MEncoder 1.5 (C) 2000-2023 MPlayer Team". Asked when the box opens.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("mencoder"), {});
    if (!p.waitForStarted(2000)) return QStringLiteral("not found");
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
    }
    const QString first = QString::fromLocal8Bit(p.readAll()).section(QLatin1Char('\n'), 0, 0).trimmed();
    const QString version = first.section(QLatin1Char(' '), 1, 1);
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

// "NAME VERSION" lines of the libraries inside our tools, asked of the mencoder tool when the box opens.
QString LibraryVersion(const QString& answer, const QString& name) {
    for (const QString& line : answer.split(QLatin1Char('\n'))) {
        if (line.startsWith(name + QLatin1Char(' '))) return line.mid(name.size() + 1).trimmed();
    }
    return QStringLiteral("not found");
}

QString AskLibraryVersions(const QString& tool) {
    QProcess p;
    p.start(tool, {QStringLiteral("--library-versions")});
    if (!p.waitForStarted(2000)) return {};
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

}  // namespace

void MainWindow::BuildHelpControls() {
    // In the free ends of the row of small orange buttons.
    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setGeometry(9, 576, 50, 17);
    qm_gui::SetButtonScheme(HelpButton, qm_gui::kOrangeScheme);
    qm_gui::SetHint(HelpButton, QStringLiteral("How to make a video for the handheld, and the keys (F1)"));
    About = new QPushButton(QStringLiteral("A&bout"), this);
    About->setObjectName(QStringLiteral("About"));
    About->setGeometry(304, 576, 57, 17);
    qm_gui::SetButtonScheme(About, qm_gui::kOrangeScheme);
    qm_gui::SetHint(About, QStringLiteral("The program's version, and the libraries and tools it runs with"));
    connect(HelpButton, &QAbstractButton::clicked, this, [this] { HelpButtonClick(); });
    connect(About, &QAbstractButton::clicked, this, [this] { AboutClick(); });
}

void MainWindow::GiveKeys() {
    // The buttons that had no hint.
    qm_gui::SetHint(Button1, QStringLiteral("Choose the video file to convert (Ctrl+O)"));
    qm_gui::SetHint(DetectCrop,
                    QStringLiteral("Find the black borders in the picture and put them into the crop fields"));
    qm_gui::SetHint(Button3, QStringLiteral("Add a job for this file with these options to the queue"));
    qm_gui::SetHint(PDJXPSpeedButton3, QStringLiteral("Convert the jobs of the queue one after another"));

    // Each key once in the window; the letter stands in the caption. A box's key goes to its first
    // control; a label's to the control it names.
    struct Key {
        QWidget* shown;   // the control whose caption shows the letter
        QWidget* target;  // the control the key works on
        int at;           // the letter's place in the caption
    };
    const Key keys[] = {
        {Button1, Button1, 0},                                      // [O]pen File
        {Button5, Button5, 5},                                      // Save [F]ile
        {DetectCrop, DetectCrop, 0},                                // [D]etect
        {Preview, Preview, 6},                                      // Previe[w]
        {Button4, Button4, 3},                                      // Ope[n]
        {PDJXPSpeedButton1, PDJXPSpeedButton1, 6},                  // Clear [Q]ueue
        {Button3, Button3, 0},                                      // [A]dd to Queue
        {Button2, Button2, 0},                                      // [E]dit Encode.bat
        {Advanced, Advanced, 2},                                    // Ad[v]anced
        {Calculator, Calculator, 2},                                // Ca[l]culator
        {FileInfo, FileInfo, 5},                                    // File [I]nfo
        {PDJXPSpeedButton2, PDJXPSpeedButton2, 0},                  // [S]ave Settings
        {PDJXPSpeedButton3, PDJXPSpeedButton3, 0},                  // [R]un Encoding
        {GroupBox8, GroupBox8, 0},                                  // [C]odec
        {GroupBox1, GroupBox1, 1},                                  // A[u]dio Options
        {pass1, pass1, 0},                                          // [1]-pass
        {CheckBox6, CheckBox6, 15},                                 // max b-frames = [0]
        {CheckBox8, CheckBox8, 4},                                  // Chan[g]e FPS:
        {findChild<QLabel*>(QStringLiteral("Label6")), cropX, 5},   // Crop [X]
        {findChild<QLabel*>(QStringLiteral("Label4")), cropY, 5},   // Crop [Y]
        {findChild<QLabel*>(QStringLiteral("Label10")), Edit5, 2},  // Si[z]e:
        {Label1, CheckBox1, 4},                                     // Use [M]ediaInfo to read file info
    };
    for (const Key& k : keys) {
        if (!k.shown || !k.target) continue;
        QString caption;
        if (auto* b = qobject_cast<QAbstractButton*>(k.shown)) caption = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(k.shown)) caption = g->title();
        else if (auto* l = qobject_cast<QLabel*>(k.shown)) caption = l->text();
        if (k.at >= caption.size()) continue;
        auto* style = new KeyLetterStyle(caption, k.at);
        style->setParent(k.shown);
        k.shown->setStyle(style);
        const QKeySequence sequence(QKeyCombination(Qt::AltModifier, Qt::Key(caption.at(k.at).toUpper().unicode())));
        k.shown->setProperty("keyLetter", sequence.toString(QKeySequence::PortableText));
        k.shown->setProperty("keyTarget", k.target->objectName());
        if (auto* b = qobject_cast<QAbstractButton*>(k.target)) {
            b->setShortcut(sequence);  // clicks as a mouse click does, its rule included
            continue;
        }
        auto* shortcut = new QShortcut(sequence, this);
        QWidget* target = k.target;
        connect(shortcut, &QShortcut::activated, this, [target] {
            QWidget* w = target;
            if (auto* box = qobject_cast<QGroupBox*>(target)) w = FirstInBox(box);
            if (auto* tick = qobject_cast<QCheckBox*>(w)) {
                if (tick->isEnabled()) tick->animateClick();
                return;
            }
            if (w && w->isEnabled()) w->setFocus(Qt::ShortcutFocusReason);
        });
    }
    auto* open = new QShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_O)), this);
    connect(open, &QShortcut::activated, this, [this] { Button1->animateClick(); });
    auto* quit = new QShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Q)), this);
    connect(quit, &QShortcut::activated, this, [this] { close(); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { HelpButtonClick(); });

    auto* filter = new NoAltText(this);
    for (QLineEdit* field : findChildren<QLineEdit*>()) field->installEventFilter(filter);
    ListBox1->installEventFilter(filter);
}

void MainWindow::ShowStatus(const QString& text) {
    StatusLine->setText(text);
    StatusLine->setToolTip(text);
}

void MainWindow::HelpButtonClick() {
    services.messages->Info(
        this,
        QStringLiteral("Making a video for the handheld:\n"
                       "1. Open File (Alt+O or Ctrl+O) picks the video; its size fills the resolution fields.\n"
                       "2. Choose a Preset (Alt+P), or the codec, bitrate and audio yourself. Calculator (Alt+L) works "
                       "out the bitrate for a size.\n"
                       "3. Save File (Alt+F) names the .pmp file, Add to Queue (Alt+A) puts the job in the queue.\n"
                       "4. Run Encoding (Alt+R) converts the queue in the run window.\n\n"
                       "Keys: Alt with the underlined letter presses a button or goes to a box; Tab goes on from "
                       "there. Ctrl+Q quits, F1 shows this help."));
}

QString MainWindow::AboutText() {
    const std::string info = services.mediaInfo ? services.mediaInfo->Version() : std::string();
    QString mediaInfoVersion = FromStd(info).section(QStringLiteral(" - v"), 1, 1);
    if (mediaInfoVersion.isEmpty()) mediaInfoVersion = info.empty() ? QStringLiteral("not found") : FromStd(info);
    QString version = FromStd(qm_gui::VersionText()).trimmed().section(QLatin1Char(' '), 1);
    const QString libraries =
        AskLibraryVersions(FromStd(services.AppDir + services.conv.Rel(qm::block::kMencoderPath)));
    return QStringLiteral(
               "Quillmark %1\n"
               "Prepares video files and DVD titles for a handheld player's PMP format.\n\n"
               "Runs with:\n"
               "Qt %2 (LGPL 3)\n"
               "MediaInfo library %3 (BSD 2-Clause)\n"
               "MEncoder %4 (GPL 2)\n"
               "FFmpeg %5 (LGPL 2.1 or later; GPL 2 or later where built with its GPL parts) and LAME %6 (LGPL 2) "
               "in the audio encoder BeSweet and the tools\n"
               "libdvdread %7 (GPL 2) in the DVD scan")
        .arg(version, QString::fromLatin1(qVersion()), mediaInfoVersion, MencoderVersion(),
             LibraryVersion(libraries, QStringLiteral("FFmpeg")), LibraryVersion(libraries, QStringLiteral("LAME")),
             LibraryVersion(libraries, QStringLiteral("libdvdread")));
}

void MainWindow::AboutClick() { services.messages->Info(this, AboutText()); }

void MainWindow::RememberSourceFolder(const QString& path) {
    if (path.isEmpty()) return;
    const QString folder = QFileInfo(path).absolutePath();
    // Kept at once: the next start opens there even without "Save Settings". A file that cannot be
    // written only loses the convenience. In the user's folders the settings folder may not exist yet.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(SettingsFile(services)).parent_path(), ec);
    qm::ProfileFile file(SettingsFile(services));
    if (file.ReadString("FileOpen", "lastFolder", "") != ToStd(folder))
        file.WriteString("FileOpen", "lastFolder", ToStd(folder));
}

void MainWindow::OpenDialogInLastFolder() {
    if (!lastOpenFile1.isEmpty()) return;  // the dialog stands at the file opened in this run
    const qm::ProfileFile file(SettingsFile(services));
    const QString folder = FromStd(file.ReadString("FileOpen", "lastFolder", ""));
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) OpenDialog1->setDirectory(folder);
}
