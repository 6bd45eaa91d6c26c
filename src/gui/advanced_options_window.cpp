/*
 * Builds the Advanced Options window from controls at fixed pixel positions and answers its
 * clicks. The constructor creates the controls, connects the handlers and then shows the settings
 * file's values, in that order, because the later steps use the control pointers the first one
 * sets. Controls that the advanced settings table names get their values through ShowSetting; the
 * rest start in the state given here. The reset buttons change only what is on screen and OK only
 * hides the window, so no handler here writes the settings file.
 */
#include "gui/advanced_options_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "core/settings/profile_file.h"
#include "core/settings/settings.h"
#include "gui/code_page_window.h"
#include "gui/main_window/main_window.h"
#include "gui/window_style.h"
#include "gui/settings_controls.h"

namespace {

// The group boxes and the OK button run from 8 to 425, which leaves 8 free on the right too. The
// OK button ends at 404 + 33 = 437, 5 above the lower edge.
constexpr int kClientWidth = 433;
constexpr int kClientHeight = 442;
// UTF-8 last: what downloaded subtitles mostly are (mencoder's -subcp takes iconv's names).
const char* const kCodePages[] = {"latin2", "cp1250", "cp1251", "cp1252", "cp1253", "cp1254",
                                  "cp1255", "cp1256", "cp1257", "cp1258", "utf-8"};

// The parent owns the new control and deletes it, and place is relative to that parent. For a
// control with a settings row, the name must be the one the row gives.
template <class W>
W* Make(QWidget* parent, const char* name, const QRect& place) {
    auto* w = new W(parent);
    w->setObjectName(name);
    w->setGeometry(place);
    return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->move(left, top);
    // Sizes the label for the font it has now; a caller that sets a larger font afterwards must
    // call adjustSize again, as for Label1, or the caption is cut off.
    l->adjustSize();
    return l;
}

using qm_gui::SetComboText;
using qm_gui::SetHint;

}  // namespace

AdvancedOptionsWindow::AdvancedOptionsWindow(Forms& f, Services& s, QWidget* parent)
    : QWidget(parent, qm_gui::kToolWindowFlags), forms(f), services(s) {
    setObjectName("Form3");
    setWindowTitle("Advanced Options");
    // Comes before BuildControls because the children take over the window's font and MakeLabel
    // measures captions with it.
    setFont(qm_gui::DesignFont());
    qm_gui::SetBackground(this, qm_gui::kFormBackground);
    setFixedSize(kClientWidth, kClientHeight);
    qm_gui::CentreOnScreen(this);
    BuildControls();
    ConnectHandlers();
    FormCreate();
}

// Qt's default tab order is the order of creation, so reordering these calls, or the controls
// inside them, also changes the way the Tab key moves through the window.
void AdvancedOptionsWindow::BuildControls() {
    BuildTopRows();
    BuildVideoBox();
    BuildSubtitlesBox();
    BuildBottomRows();
}

// The shutdown tick box, jobs at once, the default output folder and the fragment.
void AdvancedOptionsWindow::BuildTopRows() {
    const QFont big = qm_gui::DesignFont(10);

    // No settings row names this box, so it starts unticked in each new window; the same holds for
    // FileSplit and font_desc.
    ShutDown = Make<QCheckBox>(this, "ShutDown", {8, 9, 249, 17});
    ShutDown->setText("Shutdown computer after conversion ");
    ShutDown->setFont(big);

    JobsAtOnceLabel = MakeLabel(this, "JobsAtOnceLabel", "Jobs at once:", 300, 10);
    JobsAtOnce = Make<QSpinBox>(this, "JobsAtOnce", {375, 7, 50, 21});
    // The range is set first because a spin box clamps its value to the range in force.
    // DefaultJobsAtOnce() is never above ProcessorCount(), so the default fits: 8 cores and 4 GiB
    // give the range 1 to 8 and the value 4.
    JobsAtOnce->setRange(1, qm::ProcessorCount());
    JobsAtOnce->setValue(qm::DefaultJobsAtOnce());
    JobsAtOnceLabel->setBuddy(JobsAtOnce);
    SetHint(JobsAtOnce, "How many jobs of the queue run at the same time");

    Label1 = MakeLabel(this, "Label1", "Default Output Dir:", 9, 35);
    Label1->setFont(big);
    Label1->adjustSize();
    DefOutput = Make<QLineEdit>(this, "DefOutput", {120, 32, 305, 21});
    SetHint(DefOutput, "Example: C:\\Films\\");
    SetHint(Label1, "Example: C:\\Films\\");

    FileSplit = Make<QCheckBox>(this, "FileSplit", {8, 58, 148, 17});
    FileSplit->setText("Encode only this fragment:");
    SetHint(FileSplit, "Warning: Audio will be encoded by mencoder!");
    // The fragment labels end just before their fields.
    Label2 = Make<QLabel>(this, "Label2", {156, 58, 102, 17});
    Label2->setText("Start at [hh:mm:ss]:");
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StartAt = Make<QLineEdit>(this, "StartAt", {260, 56, 57, 21});
    StartAt->setText("00:00:00");
    // Disabled, like Duration below, to agree with the unticked FileSplit; FileSplitClick switches
    // both.
    StartAt->setEnabled(false);
    Label3 = Make<QLabel>(this, "Label3", {320, 58, 51, 17});
    Label3->setText("Duration:");
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Duration = Make<QLineEdit>(this, "Duration", {374, 56, 51, 21});
    Duration->setText("00:00:00");
    Duration->setEnabled(false);
}

void AdvancedOptionsWindow::BuildVideoBox() {
    const QFont big = qm_gui::DesignFont(10);
    // "Video": one label and field per row, the fields 136 from the box's left edge.
    GroupBox3 = Make<QGroupBox>(this, "GroupBox3", {8, 80, 417, 193});
    GroupBox3->setTitle("Video");
    // The six rows start at 20, 48, 76, 104, 132 and 160; the last field ends at 181, inside the
    // box's height of 193.
    constexpr int fieldLeft = 136, fieldWidth = 265, firstRow = 20, rowStep = 28;
    // The references let the loop below set the window's own pointers, Label4, General and so on,
    // and not copies of them.
    struct Row {
        QLabel*& label;
        const char* labelName;
        const char* caption;
        QLineEdit*& field;
        const char* fieldName;
    };
    Row rows[] = {{Label4, "Label4", "General", General, "General"},
                  {Label5, "Label5", "Video Encoder [:]", VE, "VE"},
                  {Label6, "Label6", "Video Filter [,]", VF, "VF"},
                  {Label7, "Label7", "Audio Encoder [:]", AE, "AE"},
                  {Label8, "Label8", "Audio Filter [,]", AF, "AF"},
                  {Label9, "Label9", "Sharp Filter:", SharpF, "SharpF"}};
    int top = firstRow;
    for (Row& r : rows) {
        r.label = MakeLabel(GroupBox3, r.labelName, r.caption, 8, top + 2);
        r.label->setFont(big);
        r.label->adjustSize();
        r.field = Make<QLineEdit>(GroupBox3, r.fieldName, {fieldLeft, top, fieldWidth, 21});
        top += rowStep;
    }
    // The last field makes room for the button: 129 + 4 + 132 = 265, so the pair ends level with
    // the fields above.
    SharpF->setGeometry(fieldLeft, SharpF->y(), 129, 21);
    PDJXPButton3 = Make<QPushButton>(GroupBox3, "PDJXPButton3", {fieldLeft + 129 + 4, SharpF->y(), 132, 21});
    PDJXPButton3->setText("Default Sharp Filter");
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(AE), static_cast<QWidget*>(Label7), static_cast<QWidget*>(AF),
                       static_cast<QWidget*>(Label8)})
        SetHint(w, "Only with mencoder!");
}

void AdvancedOptionsWindow::BuildSubtitlesBox() {
    // "Subtitles": three rows of three columns, read left to right, top to bottom; each tick box has
    // its value field to its right.
    GroupBox1 = Make<QGroupBox>(this, "GroupBox1", {8, 277, 417, 102});
    GroupBox1->setTitle("Subtitles");
    constexpr int row1 = 18, row2 = 45, row3 = 72;
    constexpr int col1 = 8, col2 = 148, col3 = 288;
    // In the first two columns a value field ends 95 + 35 = 130 after the column's start, 10
    // before the next column. In the third, 288 + 95 + 35 = 418 would pass the box's width of 417;
    // with 88 the field ends at 411.
    constexpr int valueOffset = 95, lastValueOffset = 88, valueWidth = 35;

    Label10 = MakeLabel(GroupBox1, "Label10", "Code Page:", col1, row1 + 3);
    CodePage = Make<QComboBox>(GroupBox1, "CodePage", {col1 + 60, row1, 70, 21});
    qm_gui::KeepTypedText(CodePage);
    for (const char* cp : kCodePages) CodePage->addItem(cp);

    // The tick box and its value field belong to separate keys, subbgalphaON and SubBGalpha, and
    // no handler here links them, so the value can be edited while the box is unticked. SubPos and
    // SubBGcolor work the same way.
    SubBGalpha = Make<QCheckBox>(GroupBox1, "SubBGalpha", {col2, row1 + 2, 88, 17});
    SubBGalpha->setText("sub-bg-alpha");
    SubBGalphaValue = Make<QLineEdit>(GroupBox1, "SubBGalphaValue", {col2 + valueOffset, row1, valueWidth, 21});
    SetHint(SubBGalphaValue,
            "Specify the alpha channel value for subtitles and OSD backgrounds. Big values mean more "
            "transparency. 0 means completely transparent.");

    Label11 = MakeLabel(GroupBox1, "Label11", "subfont-blur:", col3, row1 + 3);
    SubFontBlur = Make<QLineEdit>(GroupBox1, "SubFontBlur", {col3 + lastValueOffset, row1, valueWidth, 21});
    SetHint(SubFontBlur, "Sets the font blur radius (0-8)");

    SubPos = Make<QCheckBox>(GroupBox1, "SubPos", {col1, row2 + 2, 88, 17});
    SubPos->setText("subpos:");
    SubPosValue = Make<QLineEdit>(GroupBox1, "SubPosValue", {col1 + valueOffset, row2, valueWidth, 21});

    SubBGcolor = Make<QCheckBox>(GroupBox1, "SubBGcolor", {col2, row2 + 2, 88, 17});
    SubBGcolor->setText("sub-bg-color:");
    SubBGcolorValue = Make<QLineEdit>(GroupBox1, "SubBGcolorValue", {col2 + valueOffset, row2, valueWidth, 21});
    SetHint(SubBGcolorValue,
            "Specify the color value for subtitles and OSD backgrounds. Currently subtitles are grayscale so "
            "this value is equivalent to the intensity of the color. 255 means white and 0 black.");

    Label12 = MakeLabel(GroupBox1, "Label12", "subfont-outline:", col3, row2 + 3);
    SubFontOutline = Make<QLineEdit>(GroupBox1, "SubFontOutline", {col3 + lastValueOffset, row2, valueWidth, 21});
    SetHint(SubFontOutline, "Sets the font outline thickness (0-8)");

    font_desc = Make<QCheckBox>(GroupBox1, "font_desc", {col1, row3 + 2, 120, 17});
    font_desc->setText("font.desc");
    SetHint(font_desc,
            "desc fonts are used with mplayer for linux and support hebrew and other language. Put desc.font "
            "in program's directory");
    PDJXPButton1 = Make<QPushButton>(GroupBox1, "PDJXPButton1", {col2, row3, 130, 21});
    PDJXPButton1->setText("Reset Subs to default");
    PDJXPButton4 = Make<QPushButton>(GroupBox1, "PDJXPButton4", {col3, row3, 123, 21});
    PDJXPButton4->setText("Codepage Information");
}

// The border search's tick box, the deinterlacing choice and OK.
void AdvancedOptionsWindow::BuildBottomRows() {
    AutoCrop = Make<QCheckBox>(this, "AutoCrop", {8, 382, 270, 19});
    AutoCrop->setText("Detect black borders when a file is opened");

    DeinterlaceLabel = MakeLabel(this, "DeinterlaceLabel", "&Deinterlace:", 292, 384);
    Deinterlace = Make<QComboBox>(this, "Deinterlace", {362, 381, 63, 21});
    // These words are values as well as captions: the Deinterlace key's text goes into the job
    // option unchanged, so a reworded entry would no longer match what an existing file holds.
    for (const char* choice : {"auto", "always", "never"}) Deinterlace->addItem(choice);
    // The & in the caption makes D a mnemonic, and the buddy is the control that gets the focus
    // from it.
    DeinterlaceLabel->setBuddy(Deinterlace);
    const char* hint =
        "auto: join the two fields of an interlaced source (camcorder, TV recording, DVD) before scaling, so "
        "moving edges do not come out doubled; always / never: whatever the source says";
    SetHint(Deinterlace, hint);
    SetHint(DeinterlaceLabel, hint);

    PDJXPButton2 = Make<QPushButton>(this, "PDJXPButton2", {8, 404, 417, 33});
    PDJXPButton2->setText("OK");
    qm_gui::SetButtonScheme(PDJXPButton2, qm_gui::kOrangeScheme);
}

void AdvancedOptionsWindow::ConnectHandlers() {
    // A click is the user's: the program's setChecked runs no rule.
    connect(FileSplit, &QCheckBox::clicked, this, [this] { FileSplitClick(); });
    // Giving this as the context ends the connections with the window, so no lambda runs on a
    // destroyed one.
    connect(PDJXPButton1, &QPushButton::clicked, this, [this] { PDJXPButton1Click(); });
    connect(PDJXPButton2, &QPushButton::clicked, this, [this] { PDJXPButton2Click(); });
    connect(PDJXPButton3, &QPushButton::clicked, this, [this] { PDJXPButton3Click(); });
    connect(PDJXPButton4, &QPushButton::clicked, this, [this] { PDJXPButton4Click(); });
}

void AdvancedOptionsWindow::FormCreate() { LoadAdvancedSettings(); }

// Needs the controls to exist; a missing file or key shows the default. The qm:: prefix on the
// call below is required, since inside the class the bare name finds this method, which hides the
// free function.
void AdvancedOptionsWindow::LoadAdvancedSettings() {
    // In table order; the window has no radio buttons, so no rule runs.
    const qm::AdvancedSettings a = qm::LoadAdvancedSettings(qm::ProfileFile(SettingsFile(services)));
    for (const auto& k : qm::AdvancedSettingsKeys()) qm_gui::ShowSetting(*this, k, a, {});
}

// The box already has its new state when clicked arrives. Unticking disables the two fields but
// keeps their text, and does not touch the main window's audio choice.
void AdvancedOptionsWindow::FileSplitClick() {
    const bool on = FileSplit->isChecked();
    StartAt->setEnabled(on);
    Duration->setEnabled(on);
    // A fragment's audio is always cut by mencoder, so the main window is switched to it.
    if (on && forms.main) forms.main->SelectRadio(forms.main->RadioButton7);
}

// Takes the values from the same DefaultJobOptions() that a new AdvancedSettings starts from, so
// the fields show what a file without these keys would give.
void AdvancedOptionsWindow::PDJXPButton1Click() {
    // The values of a first start; the tick boxes keep their states.
    const qm::JobOptions& first = qm::DefaultJobOptions();
    SetComboText(CodePage, FromStd(first.codePage));
    SubBGalphaValue->setText(FromStd(first.subtitleBgAlphaValue));
    SubPosValue->setText(FromStd(first.subtitlePositionValue));
    SubBGcolorValue->setText(FromStd(first.subtitleBgColorValue));
    SubFontBlur->setText(FromStd(first.subtitleBlur));
    SubFontOutline->setText(FromStd(first.subtitleOutline));
}

// The window and its controls live on, so what the user entered is still there when it is shown
// again; the file is not read anew.
void AdvancedOptionsWindow::PDJXPButton2Click() { hide(); }

void AdvancedOptionsWindow::PDJXPButton3Click() { SharpF->setText(FromStd(qm::DefaultJobOptions().sharpenFilter)); }

void AdvancedOptionsWindow::PDJXPButton4Click() {
    if (forms.codePage) qm_gui::ShowInFront(forms.codePage);
}
