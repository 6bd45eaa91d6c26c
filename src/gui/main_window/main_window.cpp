// The main window's construction: its controls in their design state, the wiring of the user's
// events to the handlers, and how the program selects a radio button.
#include "gui/main_window/main_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QValidator>
#include <qplatformdefs.h>
#include <algorithm>
#include <initializer_list>

#include "gui/window_style.h"

namespace {

// The video files the open dialog lists and a drop accepts. "*mpg" without its dot, as it always
// stood: it also takes names that merely end in "mpg". After the classic types come those of
// downloads, phones, camcorders and broadcasts.
const QStringList kVideoPatterns{QStringLiteral("*.avi"), QStringLiteral("*.mpeg"), QStringLiteral("*mpg"),
                                 QStringLiteral("*.wmv"), QStringLiteral("*.vob"),  QStringLiteral("*.mov"),
                                 QStringLiteral("*.mp4"), QStringLiteral("*.mkv"),  QStringLiteral("*.webm"),
                                 QStringLiteral("*.m4v"), QStringLiteral("*.ts"),   QStringLiteral("*.m2ts"),
                                 QStringLiteral("*.mts"), QStringLiteral("*.flv"),  QStringLiteral("*.3gp"),
                                 QStringLiteral("*.ogv")};

// A file URL's path as the bytes it names; true when they name a file.
bool RawNameIsFile(const QUrl& url) {
    const QByteArray raw = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    QT_STATBUF st;
    return QT_STAT(raw.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr int kClientWidth = 368;
// The design area (609 pixels, and 24 more for the audio track list), and below it the preset row and
// the status line.
constexpr int kClientHeight = 680;

using qm_gui::SetHint;

// A text field into which the user can type at most `limit` characters, while a longer text set by
// the program stays whole (a plain maximum length would cut it) and can still be shortened by the user.
// An insertion of several characters (a paste, a drop) keeps as many of its first characters as fit,
// as typing them one by one would.
class TypedLimitEdit : public QLineEdit {
public:
    TypedLimitEdit(QWidget* parent, int limit) : QLineEdit(parent), limit_(limit) {
        setValidator(new Limit(this));
        connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { committed_ = t; });
    }

protected:
    // Everything the user can do to the text arrives through these. Keys and the context menu edit at
    // the cursor or selection as it stands now; a drop or a middle-button paste places its own.
    void keyPressEvent(QKeyEvent* e) override {
        User(true, [&] { QLineEdit::keyPressEvent(e); });
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        User(true, [&] { QLineEdit::inputMethodEvent(e); });
    }
    void dropEvent(QDropEvent* e) override {
        User(false, [&] { QLineEdit::dropEvent(e); });
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        User(true, [&] { QLineEdit::contextMenuEvent(e); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        User(false, [&] { QLineEdit::mouseReleaseEvent(e); });
    }

private:
    // A refused edit is undone by the field before any change signal goes out.
    class Limit : public QValidator {
    public:
        explicit Limit(TypedLimitEdit* edit) : QValidator(edit), edit_(edit) {}
        State validate(QString& input, int& pos) const override {
            const TypedLimitEdit& e = *edit_;
            const QString& before = e.committed_;
            if (!e.user_ || input.size() <= e.limit_) return Acceptable;
            // The text's unchanged head and tail; what lies between them was inserted.
            qsizetype head = 0;
            while (head < before.size() && head < input.size() && before[head] == input[head]) ++head;
            qsizetype tail = 0;
            while (head + tail < before.size() && head + tail < input.size() &&
                   before[before.size() - 1 - tail] == input[input.size() - 1 - tail])
                ++tail;
            // Pasted characters equal to their neighbours must not pass for kept ones.
            if (e.editAt_ >= 0) {
                head = std::min<qsizetype>(head, e.editAt_);
                tail = std::min<qsizetype>(tail, before.size() - e.editAt_ - e.editLength_);
            }
            if (head + tail == input.size()) return Acceptable;  // only removed characters
            const qsizetype room = e.limit_ - head - tail;
            if (room <= 0) return Invalid;
            input = input.left(head + room) + input.right(tail);
            pos = int(head + room);
            return Acceptable;
        }

    private:
        TypedLimitEdit* edit_;
    };

    template <class F>
    void User(bool atCursor, F&& handle) {
        const bool outer = user_;
        const int outerAt = editAt_, outerLength = editLength_;
        user_ = true;
        editAt_ = !atCursor ? -1 : hasSelectedText() ? selectionStart() : cursorPosition();
        editLength_ = atCursor && hasSelectedText() ? int(selectedText().size()) : 0;
        handle();
        user_ = outer;
        editAt_ = outerAt;
        editLength_ = outerLength;
    }

    int limit_;
    bool user_ = false;
    int editAt_ = -1;     // where a key or menu edit starts, -1 when unknown
    int editLength_ = 0;  // the selected characters it replaces
    QString committed_;
};

template <class W>
W* Place(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

QGroupBox* Group(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h) {
    return Place(new QGroupBox(caption, parent), name, l, t, w, h);
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h = 21) {
    auto* e = Place(new QLineEdit(parent), name, l, t, w, h);
    e->setText(text);
    return e;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h = 15) {
    return Place(new QLabel(text, parent), name, l, t, w, h);
}

QCheckBox* Tick(QWidget* parent, const char* name, const QString& caption, bool checked, int l, int t, int w,
                int h = 19) {
    auto* c = Place(new QCheckBox(caption, parent), name, l, t, w, h);
    c->setChecked(checked);
    return c;
}

QRadioButton* Radio(QWidget* parent, const char* name, const QString& caption, bool checked, int l, int t, int w,
                    int h = 19) {
    auto* r = Place(new QRadioButton(caption, parent), name, l, t, w, h);
    r->setChecked(checked);
    return r;
}

// The buttons of one group exclude each other, and the selected one cannot be unticked by a click.
// Qt's exclusivity by parent would count the buttons of nested group boxes as well: the aspect buttons
// share their box with the codec box, whose selected rate button let a click untick the aspect button.
void Exclusive(QWidget* owner, std::initializer_list<QRadioButton*> buttons) {
    auto* group = new QButtonGroup(owner);
    group->setExclusive(true);
    for (QRadioButton* b : buttons) group->addButton(b);
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h,
                    const QColor* scheme = nullptr) {
    auto* b = Place(new QPushButton(caption, parent), name, l, t, w, h);
    if (scheme) qm_gui::SetButtonScheme(b, *scheme);
    return b;
}

QComboBox* List(QWidget* parent, const char* name, const QStringList& items, const QString& text, int l, int t, int w,
                int h = 21) {
    auto* c = Place(new QComboBox(parent), name, l, t, w, h);
    qm_gui::KeepTypedText(c);
    c->addItems(items);
    c->setCurrentText(text);
    return c;
}

QStringList Numbers(int from, int to, int step) {
    QStringList items;
    for (int n = from; n <= to; n += step) items << QString::number(n);
    return items;
}

}  // namespace

MainWindow::MainWindow(Forms& forms_, Services& services_, QWidget* parent)
    : QWidget(parent), forms(forms_), services(services_) {
    BuildControls();
    ConnectHandlers();
    // A video file dropped on the window opens as "Open File" would open it.
    setAcceptDrops(true);
    FormCreate();
    GiveKeys();
}

void MainWindow::BuildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quillmark by Ferrow"));
    // A fixed frame with the system menu only: no minimise, no maximise, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    qm_gui::SetBackground(this, qm_gui::kFormBackground);
    const QFont windowFont(QStringLiteral("MS Sans Serif"), 8);
    setFont(windowFont);
    {
        // A text field lays out its empty text once in the program's default font before it takes the
        // window's; made while the default is the window's font, the fields need no font of their own
        // (finding one costs about 4 % of the start), and they look the same.
        const qm_gui::DefaultFontWhileBuilding sameFont(windowFont);
        BuildFileGroup();
        BuildVideoGroup();
        BuildCodecGroup();
        BuildAudioGroup();
        BuildSubtitlesGroup();
        BuildQueueGroupAndButtons();
        BuildHelpControls();
        BuildPresetRow();
    }

    Exclusive(this, {Mode_file, Mode_DVD});
    Exclusive(this, {RadioButton1, RadioButton2, RadioButton3});
    Exclusive(this, {RadioButton4, RadioButton5});
    Exclusive(this, {RadioButton6, RadioButton7});
}

void MainWindow::BuildFileGroup() {
    GroupBox3 = Group(this, "GroupBox3", QStringLiteral("File"), 8, 5, 353, 89);
    Edit1 = Edit(GroupBox3, "Edit1", QString(), 8, 17, 250);
    Edit1->setReadOnly(true);
    Edit1->setEnabled(false);
    Button1 = Button(GroupBox3, "Button1", QStringLiteral("Open File"), 264, 16, 81, 23, &qm_gui::kSilverScheme);
    Edit2 = Edit(GroupBox3, "Edit2", QString(), 8, 41, 250);
    Button5 = Button(GroupBox3, "Button5", QStringLiteral("Save File"), 264, 40, 81, 23, &qm_gui::kSilverScheme);
    Mode_file = Radio(GroupBox3, "Mode_file", QStringLiteral("File Mode"), true, 6, 65, 74);
    Mode_DVD = Radio(GroupBox3, "Mode_DVD", QStringLiteral("DVD Mode"), false, 82, 65, 80);
    Label1 = Label(GroupBox3, "Label1", QStringLiteral("Use MediaInfo to read file info"), 165, 67, 167);
    CheckBox1 = Tick(GroupBox3, "CheckBox1", QStringLiteral("mediainfo"), true, 333, 65, 15);
}

void MainWindow::BuildVideoGroup() {
    GroupBox2 = Group(this, "GroupBox2", QStringLiteral("Video Options"), 8, 96, 353, 233);
    GroupBox6 = Group(GroupBox2, "GroupBox6", QStringLiteral("Original Resolution"), 8, 14, 120, 42);
    WidthT = Place(new TypedLimitEdit(GroupBox6, 4), "WidthT", 8, 17, 46, 21);
    Label(GroupBox6, "Label2", QStringLiteral(":"), 57, 20, 5);
    HeightT = Edit(GroupBox6, "HeightT", QString(), 65, 17, 46);
    GroupBox7 = Group(GroupBox2, "GroupBox7", QStringLiteral("Rescaled Resolution"), 132, 14, 126, 42);
    NewWidthT = Edit(GroupBox7, "NewWidthT", QString(), 8, 17, 46);
    Label(GroupBox7, "Label3", QStringLiteral(":"), 57, 20, 5);
    NewHeightT = Edit(GroupBox7, "NewHeightT", QString(), 65, 17, 46);
    Label(GroupBox2, "Label4", QStringLiteral("Crop Y"), 263, 17, 38);
    cropY = Edit(GroupBox2, "cropY", QStringLiteral("0"), 302, 14, 43);
    SetHint(cropY, QStringLiteral("This value relates to original Height of the source"));
    Label(GroupBox2, "Label6", QStringLiteral("Crop X"), 263, 39, 38);
    cropX = Edit(GroupBox2, "cropX", QStringLiteral("0"), 302, 36, 43);
    SetHint(cropX, QStringLiteral("This value relates to original Width of the source"));
    DetectCrop = Button(GroupBox2, "DetectCrop", QStringLiteral("Detect"), 263, 58, 82, 15);
    RadioButton1 = Radio(GroupBox2, "RadioButton1", QStringLiteral("Save Aspect Ratio"), true, 8, 57, 126, 18);
    RadioButton2 = Radio(GroupBox2, "RadioButton2", QStringLiteral("Wide Screen"), false, 140, 57, 96, 18);
    RadioButton3 = Radio(GroupBox2, "RadioButton3", QStringLiteral("Crop and Wide Screen"), false, 8, 75, 150, 18);
    const QString fpsHint = QStringLiteral(
        "High fps of the source (about 30) can cause a lot of stuttering, bringing it down to 24fps usually "
        "helps a lot");
    CheckBox8 = Tick(GroupBox2, "CheckBox8", QStringLiteral("Change FPS:"), false, 166, 75, 96, 18);
    SetHint(CheckBox8, fpsHint);
    fpsT = List(GroupBox2, "fpsT",
                {QStringLiteral("15"), QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("23"),
                 QStringLiteral("23.976"), QStringLiteral("24"), QStringLiteral("25"), QStringLiteral("29.970")},
                QStringLiteral("0"), 265, 73, 80);
    fpsT->setEnabled(false);
    SetHint(fpsT, fpsHint);
    not_rescale =
        Tick(GroupBox2, "not_rescale", QStringLiteral("No video encoding (streamcopy)"), false, 8, 93, 210, 18);
    SetHint(not_rescale,
            QStringLiteral(
                "Don't use rescale - just copy video. This is very fast, because you don't have to recompress video, "
                "but psp may stutter some times if resolution is big."));
    // Kept for the settings file and the probe; it shares the streamcopy box's place and never shows.
    CheckBox7 = Tick(GroupBox2, "CheckBox7", QStringLiteral("Use Aspect Ratio Information "), false, 8, 93, 210, 18);
    SetHint(CheckBox7,
            QStringLiteral(
                "Use MediaInfo to read Aspect Ratio of the source - some video have black borders, but in AR info they "
                "contain real resolution (without black borders) - in this case it can help to correctly crop video"));
    CheckBox7->hide();
}

void MainWindow::BuildCodecGroup() {
    GroupBox8 = Group(GroupBox2, "GroupBox8", QStringLiteral("Codec"), 8, 112, 337, 119);
    ComboBox1 =
        List(GroupBox8, "ComboBox1", {QStringLiteral("DivX"), QStringLiteral("XviD"), QStringLiteral("x264 (AVC)")},
             QStringLiteral("DivX"), 6, 15, 94);
    SetHint(ComboBox1, QStringLiteral("DivX is faster but XviD can produce more detailed image"));
    RadioButton4 = Radio(GroupBox8, "RadioButton4", QStringLiteral("Const. Bitrate"), true, 110, 16, 104);
    SetHint(RadioButton4, QStringLiteral("The more value - bigger size and better quality (default = 768)"));
    RadioButton5 = Radio(GroupBox8, "RadioButton5", QStringLiteral("Const. Quality"), false, 220, 16, 108);
    SetHint(RadioButton5, QStringLiteral("More value - less size and worse quality (default = 4.0)"));

    Label5 = Label(GroupBox8, "Label5", QStringLiteral("Bitrate:"), 6, 39, 72, 17);
    QFont big = Label5->font();
    // The face the window's name stands for now, by its own name: a stand-in face registered later (when
    // another window first takes the designed face) must not narrow this label alone.
    big.setFamily(QFontInfo(big).family());
    big.setPointSize(10);
    Label5->setFont(big);
    const QString rateHint = QStringLiteral(
        "Sets the bitrate to be used in kbits/second if <16000 or in bits/second if >16000. If <value> is "
        "negative, XviD will use its absolute value as the target size (in kbytes) of the video and compute "
        "the associated bitrate automagically");
    // The three rate fields share one place; the rate rules show exactly one of them.
    bitrateT = List(GroupBox8, "bitrateT",
                    {QStringLiteral("250"), QStringLiteral("320"), QStringLiteral("400"), QStringLiteral("520"),
                     QStringLiteral("600"), QStringLiteral("680"), QStringLiteral("768"), QStringLiteral("850")},
                    QStringLiteral("768"), 80, 37, 60);
    SetHint(bitrateT, rateHint);
    quantizerT = List(GroupBox8, "quantizerT", Numbers(2, 8, 1), QStringLiteral("4"), 80, 37, 60);
    SetHint(quantizerT, rateHint);
    quantizerT->hide();
    crfT = List(GroupBox8, "crfT", Numbers(14, 36, 2), QStringLiteral("24"), 80, 37, 60);
    SetHint(crfT,
            QStringLiteral(
                "Enables constant quality mode, and selects the quality. Lower values result in better fidelity, but "
                "higher bitrates."));
    crfT->hide();
    pass1 = Tick(GroupBox8, "pass1", QStringLiteral("1-pass  (worse quality)"), false, 148, 38, 156);
    SetHint(pass1, QStringLiteral("Use only one pass - worse quality, but much faster"));

    CheckBox5 = Tick(GroupBox8, "CheckBox5", QStringLiteral("use turbo"), true, 6, 59, 80);
    SetHint(CheckBox5,
            QStringLiteral(
                "Dramatically speeds up pass one using faster algorithms and disabling CPU-intensive options"));
    CheckBox2 = Tick(GroupBox8, "CheckBox2", QStringLiteral("use sharp (less speed)"), false, 92, 59, 152);
    SetHint(CheckBox2, QStringLiteral("Makes video more sharp  at the cost of encoding speed."));
    Preview = Button(GroupBox8, "Preview", QStringLiteral("Preview"), 256, 57, 72, 22, &qm_gui::kGreenScheme);
    SetHint(Preview, QStringLiteral("May not work with .vob and .wmv files..."));

    CheckBox4 = Tick(GroupBox8, "CheckBox4", QStringLiteral("VHQ:"), true, 6, 79, 56);
    SetHint(CheckBox4,
            QStringLiteral(
                "The motion search algorithm is based on a search in the usual color domain and tries to find a motion "
                "vector that minimizes the difference between the reference frame and the encoded frame"));
    ComboBox2 = List(GroupBox8, "ComboBox2",
                     {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")},
                     QStringLiteral("1"), 62, 78, 42);
    ComboBox2->setEnabled(false);
    SetHint(ComboBox2, QStringLiteral("0 - off, 1 - mode decision (recommended) ... 4 - wide search (very slow)"));
    CheckBox6 = Tick(GroupBox8, "CheckBox6", QStringLiteral("max b-frames = 0  (off)"), true, 112, 79, 160);
    SetHint(CheckBox6, QStringLiteral("Should be set to 0 to avoid audio stuttering on psp."));

    chroma_me = Tick(GroupBox8, "chroma_me", QStringLiteral("chroma_me"), false, 6, 99, 96, 18);
    chroma_me->setEnabled(false);
    SetHint(chroma_me,
            QStringLiteral(
                "The usual motion estimation algorithm uses only the luminance information to find the best motion "
                "vector. However for some video material, using the chroma planes can help find better vectors."));
    chroma_opt = Tick(GroupBox8, "chroma_opt", QStringLiteral("chroma_opt"), false, 112, 99, 96, 18);
    chroma_opt->setEnabled(false);
    SetHint(chroma_opt,
            QStringLiteral(
                "Enable a chroma optimizer prefilter. It will do some extra magic on color information to minimize the "
                "stepped-stairs effect on edges. It will improve quality at the cost of encoding speed."));
}

void MainWindow::BuildAudioGroup() {
    GroupBox1 = Group(this, "GroupBox1", QStringLiteral("Audio Options"), 8, 332, 353, 93);
    RadioButton6 = Radio(GroupBox1, "RadioButton6", QStringLiteral("Use BeSweet (better)"), false, 8, 18, 146);
    RadioButton7 = Radio(GroupBox1, "RadioButton7", QStringLiteral("Use Mencoder (faster)"), true, 8, 43, 152);
    // HybridGain keeps its settings value for the job writer; it shares VBR's place and never shows.
    HybridGain = Tick(GroupBox1, "HybridGain", QStringLiteral("Hybrid Gain (auto)"), false, 155, 18, 118);
    HybridGain->hide();
    VBR = Tick(GroupBox1, "VBR", QStringLiteral("ABR Audio Mode"), false, 155, 18, 118);
    SetHint(VBR, QStringLiteral("Average bitrate method"));
    Label(GroupBox1, "Label7", QStringLiteral("Gain:"), 275, 20, 30);
    gainT = List(GroupBox1, "gainT", Numbers(0, 10, 1), QStringLiteral("0"), 305, 17, 42);
    Label(GroupBox1, "Label8", QStringLiteral("Bitrate:"), 164, 45, 44);
    a_bitrateT = List(GroupBox1, "a_bitrateT",
                      {QStringLiteral("32"), QStringLiteral("48"), QStringLiteral("64"), QStringLiteral("80"),
                       QStringLiteral("96"), QStringLiteral("112"), QStringLiteral("128"), QStringLiteral("160")},
                      QStringLiteral("112"), 208, 42, 52);
    Label(GroupBox1, "Label9", QStringLiteral("Delay:"), 265, 45, 36);
    delayT = Edit(GroupBox1, "delayT", QStringLiteral("0"), 301, 42, 46);
    delayT->setEnabled(false);
    SetHint(delayT, QStringLiteral("Apply a delay (in milliseconds)"));
    AudioTrackLabel = Label(GroupBox1, "AudioTrackLabel", QStringLiteral("Audio trac&k:"), 8, 70, 76);
    AudioTrack = Place(new QComboBox(GroupBox1), "AudioTrack", 86, 66, 261, 21);
    AudioTrackLabel->setBuddy(AudioTrack);
    AudioTrack->setEnabled(false);
    SetHint(AudioTrack,
            QStringLiteral(
                "The audio track of the file that is encoded, by BeSweet or Mencoder alike. The track the file marks "
                "as default is chosen when the file is opened."));
}

void MainWindow::BuildSubtitlesGroup() {
    GroupBox4 = Group(this, "GroupBox4", QStringLiteral("Subtitles Options"), 8, 426, 353, 49);
    CheckBox3 = Tick(GroupBox4, "CheckBox3", QStringLiteral("Use subtitles"), false, 8, 20, 98);
    Edit4 = Edit(GroupBox4, "Edit4", QString(), 108, 19, 120);
    Edit4->setEnabled(false);
    Button4 = Button(GroupBox4, "Button4", QStringLiteral("Open"), 232, 18, 46, 23, &qm_gui::kSilverScheme);
    Label(GroupBox4, "Label10", QStringLiteral("Size:"), 283, 22, 30);
    Edit5 = Edit(GroupBox4, "Edit5", QStringLiteral("4"), 313, 19, 32);
    Edit5->setEnabled(false);
}

void MainWindow::BuildQueueGroupAndButtons() {
    GroupBox5 = Group(this, "GroupBox5", QStringLiteral("Queue"), 8, 477, 353, 97);
    ListBox1 = Place(new QListWidget(GroupBox5), "ListBox1", 8, 16, 337, 44);
    ListBox1->setFont(QFont(QStringLiteral("Tahoma"), 8));
    ListBox1->setUniformItemSizes(false);  // items may differ in height
    PDJXPSpeedButton1 = Button(GroupBox5, "PDJXPSpeedButton1", QStringLiteral("Clear Queue"), 257, 64, 88, 25);
    // These two stand over the lower part of the Queue box, in the window itself.
    Button3 = Button(this, "Button3", QStringLiteral("Add to Queue"), 16, 541, 97, 25);
    Button2 = Button(this, "Button2", QStringLiteral("Edit Encode.bat"), 134, 541, 100, 25);
    Button3->raise();
    Button2->raise();
    Advanced = Button(this, "Advanced", QStringLiteral("Advanced"), 64, 576, 73, 17, &qm_gui::kOrangeScheme);
    Calculator = Button(this, "Calculator", QStringLiteral("Calculator"), 144, 576, 73, 17, &qm_gui::kOrangeScheme);
    FileInfo = Button(this, "FileInfo", QStringLiteral("File Info"), 224, 576, 73, 17, &qm_gui::kOrangeScheme);
    PDJXPSpeedButton2 = Button(this, "PDJXPSpeedButton2", QStringLiteral("Save Settings"), 9, 600, 120, 26);
    PDJXPSpeedButton3 =
        Button(this, "PDJXPSpeedButton3", QStringLiteral("Run Encoding"), 136, 600, 225, 26, &qm_gui::kGreenScheme);
}

// ---- Dialogs: made on first use (each brings a file system model and its watcher threads, which
// would slow the start), then kept for the whole run, so each remembers its folder and last name ----
QFileDialog* MainWindow::EnsureOpenDialog1() {
    if (OpenDialog1) return OpenDialog1;
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setNameFilter(QStringLiteral("Video file (") + kVideoPatterns.join(QLatin1Char(' ')) +
                               QLatin1Char(')'));
    // A file opened before the dialog existed (command line, drop) is where it starts.
    if (!lastOpenFile1.isEmpty()) OpenDialog1->selectFile(lastOpenFile1);
    return OpenDialog1;
}

QFileDialog* MainWindow::EnsureSaveDialog1() {
    if (SaveDialog1) return SaveDialog1;
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    // Only a name is picked here; the file is written later by the tools.
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
    SaveDialog1->setNameFilter(QStringLiteral(".pmp (*.pmp)"));
    SaveDialog1->setDefaultSuffix(QStringLiteral("pmp"));
    return SaveDialog1;
}

QFileDialog* MainWindow::EnsureOpenDialog2() {
    if (OpenDialog2) return OpenDialog2;
    OpenDialog2 = new QFileDialog(this);
    OpenDialog2->setObjectName(QStringLiteral("OpenDialog2"));
    OpenDialog2->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog2->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog2->setFileMode(QFileDialog::ExistingFile);
    // The entry names no pattern, so every file is listed.
    OpenDialog2->setNameFilter(QStringLiteral("subtitles (*)"));
    return OpenDialog2;
}

void MainWindow::ConnectHandlers() {
    // Radio buttons and tick boxes: `clicked` is the user's click only, and it comes also when the radio
    // button was already selected. The program's own selections go through SelectRadio.
    connect(Mode_file, &QAbstractButton::clicked, this, [this] { Mode_fileClick(); });
    Mode_DVD->installEventFilter(this);
    connect(RadioButton1, &QAbstractButton::clicked, this, [this] {
        UserPickedAspect(RadioButton1);
        RadioButton1Click();
    });
    connect(RadioButton2, &QAbstractButton::clicked, this, [this] {
        UserPickedAspect(RadioButton2);
        RadioButton2Click();
    });
    connect(RadioButton3, &QAbstractButton::clicked, this, [this] {
        UserPickedAspect(RadioButton3);
        RadioButton3Click();
    });
    connect(RadioButton4, &QAbstractButton::clicked, this, [this] { RadioButton4Click(); });
    connect(RadioButton5, &QAbstractButton::clicked, this, [this] { RadioButton5Click(); });
    connect(RadioButton6, &QAbstractButton::clicked, this, [this] { RadioButton6Click(); });
    connect(RadioButton7, &QAbstractButton::clicked, this, [this] { RadioButton7Click(); });
    connect(CheckBox1, &QAbstractButton::clicked, this, [this] { CheckBox1Click(); });
    connect(not_rescale, &QAbstractButton::clicked, this, [this] { not_rescaleClick(); });
    connect(CheckBox8, &QAbstractButton::clicked, this, [this] { CheckBox8Click(); });
    connect(CheckBox3, &QAbstractButton::clicked, this, [this] { CheckBox3Click(); });

    // Every change of the size texts, typed or set by the program.
    connect(WidthT, &QLineEdit::textChanged, this, [this] { WidthTChange(); });
    connect(HeightT, &QLineEdit::textChanged, this, [this] { HeightTChange(); });
    // The codec rule follows every change of the codec text, typed or chosen from the list: in an
    // editable list both come as currentTextChanged (editTextChanged as well would run it twice).
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { ComboBox1Change(); });

    connect(Button1, &QAbstractButton::clicked, this, [this] { Button1Click(); });
    connect(Button5, &QAbstractButton::clicked, this, [this] { Button5Click(); });
    connect(Button4, &QAbstractButton::clicked, this, [this] { Button4Click(); });
    // A subtitle path the user typed is looked at once it is finished, as a picked one at once.
    connect(Edit4, &QLineEdit::editingFinished, this, [this] {
        if (!Edit4->isModified()) return;
        Edit4->setModified(false);
        ChooseCodePageFor(Edit4->text());
    });
    connect(Preview, &QAbstractButton::clicked, this, [this] { PreviewClick(); });
    connect(PDJXPSpeedButton1, &QAbstractButton::clicked, this, [this] { PDJXPSpeedButton1Click(); });
    connect(Button3, &QAbstractButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QAbstractButton::clicked, this, [this] { Button2Click(); });
    connect(Advanced, &QAbstractButton::clicked, this, [this] { AdvancedClick(); });
    connect(Calculator, &QAbstractButton::clicked, this, [this] { CalculatorClick(); });
    connect(FileInfo, &QAbstractButton::clicked, this, [this] { FileInfoClick(); });
    connect(PDJXPSpeedButton2, &QAbstractButton::clicked, this, [this] { PDJXPSpeedButton2Click(); });
    connect(PDJXPSpeedButton3, &QAbstractButton::clicked, this, [this] { PDJXPSpeedButton3Click(); });
    ConnectCropDetection();
}

bool MainWindow::AcceptsDrop(const QMimeData* data) const {
    if (!data || !data->hasUrls() || data->urls().size() != 1 || Mode_DVD->isChecked()) return false;
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) return false;
    const QFileInfo file(url.toLocalFile());
    // A name whose bytes are not valid text names no file once decoded; it is taken by its bytes, so
    // that opening it can say why it cannot be used.
    if (!file.isFile() && !RawNameIsFile(url)) return false;
    // The open dialog's list, letter case ignored as the dialog does.
    return QDir::match(kVideoPatterns, file.fileName());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (AcceptsDrop(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (AcceptsDrop(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!AcceptsDrop(event->mimeData())) return;
    event->acceptProposedAction();
    OpenSourceFile(QDir::toNativeSeparators(event->mimeData()->urls().first().toLocalFile()));
}

bool MainWindow::SourceNameUsable(const QString& path) {
    // The decoded name stands for bytes it cannot give back: the tools would be given another name.
    if (!path.contains(QChar::ReplacementCharacter) || QFileInfo::exists(path)) return true;
    services.messages->Show(this, QStringLiteral(
                                      "This file cannot be opened: its name holds bytes that are not valid in the "
                                      "system's encoding (%1), so the encoding tools would be given another name.\n\n"
                                      "%2\n\nRename the file and open it again.")
                                      .arg(QStringLiteral("UTF-8"), path));
    return false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Any mouse button released over "DVD Mode" prepares DVD mode; the button's own response (selecting
    // itself on a primary click) follows, since the event goes on to it.
    if (watched == Mode_DVD && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (Mode_DVD->rect().contains(mouse->position().toPoint())) Mode_DVDMouseUp();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::SelectRadio(QRadioButton* button) {
    if (button->isChecked()) return;
    button->setChecked(true);  // clears the other buttons of its group
    if (button == RadioButton1) RadioButton1Click();
    else if (button == RadioButton2) RadioButton2Click();
    else if (button == RadioButton3) RadioButton3Click();
    else if (button == RadioButton4) RadioButton4Click();
    else if (button == RadioButton5) RadioButton5Click();
    else if (button == RadioButton6) RadioButton6Click();
    else if (button == RadioButton7) RadioButton7Click();
    else if (button == Mode_file) Mode_fileClick();
    // "DVD Mode" has no click rule: its preparation follows the mouse.
}
