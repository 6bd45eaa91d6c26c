// The main window's control rules, driven through the real widgets: codec, rate mode, audio encoder,
// subtitles, frame rate, the file-name buttons and the buttons that open other windows.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "fakes.h"
#include "gui/advanced_options_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/file_info_window.h"
#include "gui/main_window/main_window.h"

namespace {

// A started program with its main window on the (offscreen) screen, so mouse clicks reach it.
std::unique_ptr<TestApp> Shown() {
    auto app = std::make_unique<TestApp>();
    app->forms.main->show();
    // A window that is not exposed in time gives only a warning. The test then goes on, and its
    // own visibility checks tell what failed.
    if (!QTest::qWaitForWindowExposed(app->forms.main)) qWarning("main window not exposed");
    return app;
}

// Sends a real press and release to the middle of the widget, so rules that hang on a click run.
// Setting a tick from code does not do that, as programTickRunsNoRule shows.
void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) { QTest::mouseClick(w, button); }

// Joins the names of the visible rate lists, so one comparison proves both that the right list
// shows and that the other two do not. Two lists showing would give "bitrateT,quantizerT", and
// none would give an empty string. A child counts as visible only while its window is shown, so
// callers must start with Shown().
QString VisibleRateField(const MainWindow& f) {
    QStringList shown;
    for (const QComboBox* c : {f.bitrateT, f.quantizerT, f.crfT})
        if (c->isVisible()) shown << c->objectName();
    return shown.join(QLatin1Char(','));
}

// The user replaces the codec text by typing it.
void TypeCodec(MainWindow& f, const QString& text) {
    // The old text is emptied first, then the new one arrives key by key. The codec rule may
    // therefore meet unfinished words on the way, and what counts is the state after the last key.
    f.ComboBox1->lineEdit()->selectAll();
    QTest::keyClick(f.ComboBox1->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(f.ComboBox1->lineEdit(), text);
}

}  // namespace

// Each test starts a TestApp of its own, so no state passes from one to the next and they can run
// in any order. Tests that click or ask for visibility use Shown(). The others read enabled,
// ticked or hidden flags, which hold without showing the window.
class MainRulesTest : public QObject {
    Q_OBJECT
private slots:
    void designState();
    // Qt Test pairs this with codecRule by the "_data" ending and runs codecRule once for each row
    // added here.
    void codecRule_data();
    void codecRule();
    void qualityFieldFollowsCodecBackAndForth();
    void rateModeRulesKeepTicks();
    void clickingSelectedRadioRunsItsRuleAgain();
    void programSelectionRunsRuleOnlyOnChange();
    void audioRules();
    void subtitleRule();
    void subtitleOpenButton();
    void frameRateRule();
    void programTickRunsNoRule();
    void saveFileButton();
    void fileDialogs();
    void dvdModeMouseRelease();
    void windowButtons();
    void hints();
    void sourceWidthTakesFourTypedCharacters();
    void pasteIntoSourceWidthKeepsWhatTypingWould();
};

void MainRulesTest::designState() {
    TestApp app;
    const MainWindow& f = *app.forms.main;
    QVERIFY(f.Edit1->isReadOnly());
    QVERIFY(!f.Edit1->isEnabled());
    // isHidden() is asked because the window is not shown here: isVisible() would be false for
    // every control, while isHidden() is true just for those that were hidden themselves.
    QVERIFY(f.CheckBox7->isHidden());
    QVERIFY(f.HybridGain->isHidden());
    QCOMPARE(f.HybridGain->geometry(), f.VBR->geometry());
    QCOMPARE(f.CheckBox7->geometry(), f.not_rescale->geometry());
    // The three rate lists lie exactly on top of each other, so the rules must keep one of them
    // visible at a time. VisibleRateField checks that in the later tests.
    QCOMPARE(f.quantizerT->geometry(), f.bitrateT->geometry());
    QCOMPARE(f.crfT->geometry(), f.bitrateT->geometry());
    // This button works from the start although the subtitle fields do not: pressing it ticks the
    // subtitle box and enables them, see subtitleOpenButton.
    QVERIFY(f.Button4->isEnabled());
    QVERIFY(f.not_rescale->isEnabled());

    // The whole list is compared, order included, because other tests choose a codec by its index:
    // 0 is "DivX", 1 is "XviD" and 2 is "x264 (AVC)".
    const QList<std::pair<const QComboBox*, QStringList>> lists = {
        {f.ComboBox1, {"DivX", "XviD", "x264 (AVC)"}},
        {f.bitrateT, {"250", "320", "400", "520", "600", "680", "768", "850"}},
        {f.quantizerT, {"2", "3", "4", "5", "6", "7", "8"}},
        {f.crfT, {"14", "16", "18", "20", "22", "24", "26", "28", "30", "32", "34", "36"}},
        {f.ComboBox2, {"1", "2", "3", "4"}},
        {f.fpsT, {"15", "18", "20", "23", "23.976", "24", "25", "29.970"}},
        {f.a_bitrateT, {"32", "48", "64", "80", "96", "112", "128", "160"}},
        {f.gainT, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}};
    for (const auto& [box, items] : lists) {
        QVERIFY(box->isEditable());
        QStringList have;
        for (int i = 0; i < box->count(); ++i) have << box->itemText(i);
        QCOMPARE(have, items);
    }
    // Every control carries its member name.
    for (const QObject* o : {static_cast<const QObject*>(f.Edit1), static_cast<const QObject*>(f.PDJXPSpeedButton3),
                             static_cast<const QObject*>(f.GroupBox8), static_cast<const QObject*>(f.ListBox1),
                             static_cast<const QObject*>(f.Label5), static_cast<const QObject*>(f.chroma_opt)})
        QVERIFY(f.findChild<const QObject*>(o->objectName()) == o);
    // The loop takes each name from the control itself, so it proves that a lookup finds the
    // control but not how the name is spelt. This fixes the spelling for one of them.
    QCOMPARE(f.PDJXPSpeedButton3->objectName(), QStringLiteral("PDJXPSpeedButton3"));
}

void MainRulesTest::codecRule_data() {
    // The columns must stay in the order in which the rows below stream their values, and their
    // types must match, since QFETCH reads them back by name and type.
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("constQuality");
    QTest::addColumn<bool>("xvidOptions");  // VHQ level and both chroma boxes
    QTest::addColumn<bool>("vhqAndBframes");
    QTest::addColumn<QString>("field");

    // Eight rows are made for each of the two rate modes, sixteen in all. The mode word leads the
    // row name, so the names stay distinct.
    for (bool cq : {false, true}) {
        const char* m = cq ? "quality" : "bitrate";
        // The codec decides the visible field only in quality mode. For "AVC" that gives "crfT"
        // with cq true, but "bitrateT" with cq false.
        const auto q = [cq](const char* qualityField) { return QString::fromLatin1(cq ? qualityField : "bitrateT"); };
        // DivX is the mixed case: the VHQ and b-frame boxes are enabled, but the level list and
        // both chroma boxes are not. XviD has all of them and x264 none.
        QTest::addRow("%s DivX chosen", m) << "DivX" << false << cq << false << true << q("quantizerT");
        QTest::addRow("%s XviD chosen", m) << "XviD" << false << cq << true << true << q("quantizerT");
        QTest::addRow("%s x264 chosen", m) << "x264 (AVC)" << false << cq << false << false << q("crfT");
        QTest::addRow("%s x264 typed", m) << "x264 (AVC)" << true << cq << false << false << q("crfT");
        QTest::addRow("%s xvid typed", m) << "xvid" << true << cq << true << true << q("quantizerT");
        // Typed words count without regard to case, as the job writer reads them.
        QTest::addRow("%s divx typed", m) << "divx" << true << cq << false << true << q("quantizerT");
        // "x264" and "AVC" are not entries of the list, only parts of "x264 (AVC)". The rule has
        // to judge the text, because no list index matches them.
        QTest::addRow("%s x264 short typed", m) << "x264" << true << cq << false << false << q("crfT");
        QTest::addRow("%s avc typed", m) << "AVC" << true << cq << false << false << q("crfT");
    }
}

void MainRulesTest::codecRule() {
    QFETCH(QString, codec);
    QFETCH(bool, typed);
    QFETCH(bool, constQuality);
    QFETCH(bool, xvidOptions);
    QFETCH(bool, vhqAndBframes);
    QFETCH(QString, field);

    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    // The rate mode is set before the codec, so the codec change itself has to respect the mode
    // when it picks the field.
    Click(constQuality ? f.RadioButton5 : f.RadioButton4);
    // Start from the opposite row so that every rule output has to change.
    f.ComboBox1->setCurrentIndex(xvidOptions ? 2 : 1);
    if (typed) {
        TypeCodec(f, codec);
    } else {
        // A codec missing from the list would give -1 here and empty the field. The text
        // comparison below then stops the row before any rule is checked.
        f.ComboBox1->setCurrentIndex(f.ComboBox1->findText(codec));
    }
    // For typed rows this also shows that the text stays as typed: "xvid" is not turned into the
    // list's "XviD".
    QCOMPARE(f.ComboBox1->currentText(), codec);
    QCOMPARE(f.ComboBox2->isEnabled(), xvidOptions);
    QCOMPARE(f.chroma_me->isEnabled(), xvidOptions);
    QCOMPARE(f.chroma_opt->isEnabled(), xvidOptions);
    QCOMPARE(f.CheckBox4->isEnabled(), vhqAndBframes);
    QCOMPARE(f.CheckBox6->isEnabled(), vhqAndBframes);
    QCOMPARE(VisibleRateField(f), field);
    // The label follows the rate mode alone. With x264 in quality mode the visible field is crfT,
    // yet the label still reads "Quantizer:".
    QCOMPARE(f.Label5->text(), constQuality ? QStringLiteral("Quantizer:") : QStringLiteral("Bitrate:"));
    // The rule changes no tick.
    QVERIFY(f.CheckBox4->isChecked());
    QVERIFY(f.CheckBox6->isChecked());
    QVERIFY(f.CheckBox5->isChecked());
}

void MainRulesTest::qualityFieldFollowsCodecBackAndForth() {
    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    Click(f.RadioButton5);
    QCOMPARE(VisibleRateField(f), QStringLiteral("quantizerT"));
    // No radio button is clicked from here on, so the codec change alone must swap the field:
    // index 2 brings crfT, index 0 brings quantizerT back.
    f.ComboBox1->setCurrentIndex(2);
    QCOMPARE(VisibleRateField(f), QStringLiteral("crfT"));
    QCOMPARE(f.Label5->text(), QStringLiteral("Quantizer:"));
    f.ComboBox1->setCurrentIndex(0);
    QCOMPARE(VisibleRateField(f), QStringLiteral("quantizerT"));
    // "DivX" with "VHQ:" ticked: the level list stays disabled.
    QVERIFY(f.CheckBox4->isChecked());
    QVERIFY(!f.ComboBox2->isEnabled());
}

void MainRulesTest::rateModeRulesKeepTicks() {
    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    // Both boxes are turned to the opposite of their starting state. A rule that reset them to
    // their defaults would then be noticed after the way to quality mode and back.
    Click(f.pass1);      // ticked
    Click(f.CheckBox5);  // cleared
    Click(f.RadioButton5);
    QVERIFY(f.RadioButton5->isChecked());
    QVERIFY(!f.RadioButton4->isChecked());
    QVERIFY(!f.pass1->isEnabled());
    QVERIFY(!f.CheckBox5->isEnabled());
    QCOMPARE(f.Label5->text(), QStringLiteral("Quantizer:"));
    QCOMPARE(VisibleRateField(f), QStringLiteral("quantizerT"));

    Click(f.RadioButton4);
    QVERIFY(f.pass1->isEnabled());
    QVERIFY(f.CheckBox5->isEnabled());
    QVERIFY(f.pass1->isChecked());
    QVERIFY(!f.CheckBox5->isChecked());
    QCOMPARE(f.Label5->text(), QStringLiteral("Bitrate:"));
    QCOMPARE(VisibleRateField(f), QStringLiteral("bitrateT"));
    // Editing the bitrate changes nothing else.
    f.bitrateT->lineEdit()->selectAll();
    // Text that is not a number is accepted while typing: no other control changes and no message
    // appears.
    QTest::keyClicks(f.bitrateT->lineEdit(), QStringLiteral("abc"));
    QCOMPARE(VisibleRateField(f), QStringLiteral("bitrateT"));
    QVERIFY(app->messages.all().isEmpty());
}

void MainRulesTest::clickingSelectedRadioRunsItsRuleAgain() {
    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    // Clicking a radio button that is already selected changes no state, so Qt sends its click
    // signal but no toggle signal. The rule must therefore hang on the click.
    Click(f.RadioButton5);
    // Upset what the rule keeps, then click the button that is already selected.
    f.Label5->setText(QStringLiteral("?"));
    f.pass1->setEnabled(true);
    f.quantizerT->hide();
    f.bitrateT->show();
    Click(f.RadioButton5);
    QVERIFY(f.RadioButton5->isChecked());
    QCOMPARE(f.Label5->text(), QStringLiteral("Quantizer:"));
    QVERIFY(!f.pass1->isEnabled());
    QCOMPARE(VisibleRateField(f), QStringLiteral("quantizerT"));

    // The same for the selected audio button.
    QVERIFY(f.RadioButton6->isChecked());
    // The control is put out of step by hand, so only a fresh run of the audio rule can enable it
    // again.
    f.delayT->setEnabled(false);
    Click(f.RadioButton6);
    QVERIFY(f.delayT->isEnabled());
}

void MainRulesTest::programSelectionRunsRuleOnlyOnChange() {
    TestApp app;
    MainWindow& f = *app.forms.main;
    // SelectRadio is the way for code to select a button. Unlike a click, it runs the rule only
    // when the selection really changes.
    f.SelectRadio(f.RadioButton5);
    QVERIFY(f.RadioButton5->isChecked());
    QVERIFY(!f.RadioButton4->isChecked());
    QCOMPARE(f.Label5->text(), QStringLiteral("Quantizer:"));
    // The question mark is a marker: the rule would overwrite it with "Quantizer:", so finding it
    // unchanged proves that the rule did not run.
    f.Label5->setText(QStringLiteral("?"));
    f.SelectRadio(f.RadioButton5);  // already selected: nothing runs
    QCOMPARE(f.Label5->text(), QStringLiteral("?"));

    // Each group of buttons excludes only its own members.
    f.SelectRadio(f.RadioButton7);
    f.SelectRadio(f.RadioButton2);
    QVERIFY(f.RadioButton5->isChecked());
    QVERIFY(f.RadioButton7->isChecked());
    QVERIFY(f.RadioButton2->isChecked());
    // Four groups are at work: the rate mode (4 and 5), the audio encoder (6 and 7), buttons 1 to
    // 3, and the file and DVD modes. Three selections were made, and the untouched fourth group
    // keeps File Mode.
    QVERIFY(f.Mode_file->isChecked());
    QVERIFY(!f.RadioButton1->isChecked() && !f.RadioButton3->isChecked());
    QVERIFY(!f.RadioButton6->isChecked());
    QVERIFY(!f.delayT->isEnabled());
}

void MainRulesTest::audioRules() {
    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    f.a_bitrateT->setCurrentText(QStringLiteral("64"));
    f.gainT->setCurrentText(QStringLiteral("3"));
    // The starting tick is read and not assumed, so the test depends on how the tick changes and
    // not on the default.
    const bool vbr = f.VBR->isChecked();

    Click(f.RadioButton7);
    QVERIFY(f.RadioButton7->isChecked());
    QVERIFY(!f.RadioButton6->isChecked());
    QVERIFY(!f.delayT->isEnabled());
    // HybridGain is hidden, but the audio rule still switches its enabled state, and that can be
    // checked without seeing it.
    QVERIFY(!f.HybridGain->isEnabled());
    Click(f.RadioButton6);
    QVERIFY(f.delayT->isEnabled());
    QVERIFY(f.HybridGain->isEnabled());
    QCOMPARE(f.VBR->isChecked(), vbr);
    QCOMPARE(f.a_bitrateT->currentText(), QStringLiteral("64"));
    QCOMPARE(f.gainT->currentText(), QStringLiteral("3"));

    // "ABR Audio Mode" has no rule.
    Click(f.VBR);
    QCOMPARE(f.VBR->isChecked(), !vbr);
    QVERIFY(f.delayT->isEnabled());
    QVERIFY(f.RadioButton6->isChecked());
    QVERIFY(f.HybridGain->isHidden());
}

void MainRulesTest::subtitleRule() {
    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    // The fields are filled from code while they are still disabled. The three clicks then go on,
    // off and on, and the texts must survive all of them.
    f.Edit4->setText(QStringLiteral("/subs/a.srt"));
    f.Edit5->setText(QStringLiteral("3"));
    Click(f.CheckBox3);
    QVERIFY(f.CheckBox3->isChecked());
    QVERIFY(f.Edit4->isEnabled());
    QVERIFY(f.Edit5->isEnabled());
    Click(f.CheckBox3);
    QVERIFY(!f.Edit4->isEnabled());
    QVERIFY(!f.Edit5->isEnabled());
    // Unticking disables the two fields but not the open button, which has to stay usable because
    // it can tick the box again.
    QVERIFY(f.Button4->isEnabled());
    Click(f.CheckBox3);
    QCOMPARE(f.Edit4->text(), QStringLiteral("/subs/a.srt"));
    QCOMPARE(f.Edit5->text(), QStringLiteral("3"));
}

void MainRulesTest::subtitleOpenButton() {
    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    f.Edit4->setText(QStringLiteral("typed by hand"));

    // Cancelled at its first use: the dialog holds no name yet.
    app->dialogs.files = {QString()};
    Click(f.Button4);
    QCOMPARE(app->dialogs.dialogsRun, QStringList{QStringLiteral("OpenDialog2")});
    // A cancel still writes the dialog's name into the field. With no name chosen yet, that
    // replaces the hand-typed text with an empty one.
    QCOMPARE(f.Edit4->text(), QString());
    // The button switches subtitles on even when its dialog is cancelled.
    QVERIFY(f.CheckBox3->isChecked());
    QVERIFY(f.Edit4->isEnabled());
    QVERIFY(f.Edit5->isEnabled());

    const QString chosen = app->path(QStringLiteral("movie.srt"));
    // The answers are used up in order: the first click gets the chosen file, and the second gets
    // an empty name, which stands for a cancel.
    app->dialogs.files = {chosen, QString()};
    Click(f.Button4);
    QCOMPARE(f.Edit4->text(), chosen);
    // A later cancel brings back the earlier choice.
    f.Edit4->setText(QStringLiteral("edited"));
    Click(f.Button4);
    QCOMPARE(f.Edit4->text(), chosen);
    QVERIFY(app->messages.all().isEmpty());
}

void MainRulesTest::frameRateRule() {
    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    Click(f.CheckBox8);
    QVERIFY(f.fpsT->isEnabled());
    // The new rate is set while the list is enabled and must outlast the disabling that follows.
    f.fpsT->setCurrentText(QStringLiteral("25"));
    Click(f.CheckBox8);
    QVERIFY(!f.fpsT->isEnabled());
    QCOMPARE(f.fpsT->currentText(), QStringLiteral("25"));
}

void MainRulesTest::programTickRunsNoRule() {
    TestApp app;
    MainWindow& f = *app.forms.main;
    // setChecked() sends no click signal, so the rules stay silent. Code that sets ticks this way
    // and wants the dependent fields to follow must see to that itself.
    f.CheckBox3->setChecked(true);
    f.CheckBox8->setChecked(true);
    f.not_rescale->setChecked(true);
    QVERIFY(!f.Edit4->isEnabled());
    QVERIFY(!f.fpsT->isEnabled());
    QCOMPARE(f.GroupBox8->title(), QStringLiteral("Codec"));
    QVERIFY(f.GroupBox8->isEnabled());
}

void MainRulesTest::saveFileButton() {
    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    f.Edit2->setText(QStringLiteral("/old/name.pmp"));
    // The save button handles a cancel like the subtitle button: a first cancel empties the field,
    // and a cancel after a choice brings that choice back.
    app->dialogs.files = {QString()};
    Click(f.Button5);
    QCOMPARE(app->dialogs.dialogsRun, QStringList{QStringLiteral("SaveDialog1")});
    QCOMPARE(f.Edit2->text(), QString());

    const QString chosen = app->path(QStringLiteral("out.pmp"));
    app->dialogs.files = {chosen, QString()};
    Click(f.Button5);
    QCOMPARE(f.Edit2->text(), chosen);
    Click(f.Button5);
    QCOMPARE(f.Edit2->text(), chosen);
    // Only a name was picked.
    QVERIFY(!QFile::exists(chosen));
    // Picking the target leaves the source field alone.
    QVERIFY(f.Edit1->text().isEmpty());
    QVERIFY(app->messages.all().isEmpty());
}

void MainRulesTest::fileDialogs() {
    TestApp app;
    MainWindow& f = *app.forms.main;
    // Made on first use, not at start; once made each is kept.
    QVERIFY(!f.OpenDialog1 && !f.SaveDialog1 && !f.OpenDialog2);
    // The search goes through the window's children. That it finds the dialogs once they are made
    // shows that the window is their parent, so they are deleted with it.
    QVERIFY(f.findChildren<QFileDialog*>().isEmpty());
    QFileDialog* first = f.EnsureOpenDialog1();
    QCOMPARE(f.EnsureOpenDialog1(), first);
    f.EnsureSaveDialog1();
    f.EnsureOpenDialog2();
    // Three dialogs after four calls: the repeated EnsureOpenDialog1() made no second one.
    QCOMPARE(f.findChildren<QFileDialog*>().size(), 3);
    QCOMPARE(f.OpenDialog1->objectName(), QStringLiteral("OpenDialog1"));
    QCOMPARE(f.OpenDialog1->nameFilters(),
             QStringList{QStringLiteral("Video file (*.avi *.mpeg *mpg *.wmv *.vob *.mov *.mp4 *.mkv *.webm *.m4v *.ts "
                                        "*.m2ts *.mts *.flv *.3gp *.ogv)")});
    QCOMPARE(f.OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(f.SaveDialog1->objectName(), QStringLiteral("SaveDialog1"));
    QCOMPARE(f.SaveDialog1->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(f.SaveDialog1->nameFilters(), QStringList{QStringLiteral(".pmp (*.pmp)")});
    // A name typed without an ending gets this one from the dialog, so "out" becomes "out.pmp".
    QCOMPARE(f.SaveDialog1->defaultSuffix(), QStringLiteral("pmp"));
    QCOMPARE(f.OpenDialog2->objectName(), QStringLiteral("OpenDialog2"));
    QCOMPARE(f.OpenDialog2->nameFilters(), QStringList{QStringLiteral("subtitles (*)")});
    for (const QFileDialog* d : {f.OpenDialog1, f.SaveDialog1, f.OpenDialog2}) {
        QVERIFY(d->testOption(QFileDialog::DontUseNativeDialog));
        QVERIFY(!d->isVisible());
    }
}

namespace {
// Records whether "DVD Mode" was already selected when the preparation asked for the drives.
class OrderDrives : public FakeDrives {
public:
    // Must be set before the drives are asked for, because OpticalDrives() uses it without a null
    // check.
    QRadioButton* watched = nullptr;
    // Gets one entry per call, so its length tells how often the drives were asked for and each
    // value tells the selection at that moment.
    QList<bool> selectedAtCall;
    qm::DriveList OpticalDrives() override {
        selectedAtCall << watched->isChecked();
        return FakeDrives::OpticalDrives();
    }
};
}  // namespace

void MainRulesTest::dvdModeMouseRelease() {
    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    OrderDrives drives;
    drives.watched = f.Mode_DVD;
    // The drives are swapped after the program has started, which works because the preparation
    // asks services.drives at the time of the click.
    app->services.drives = &drives;

    // Another button than the primary one prepares DVD mode but leaves File Mode selected.
    Click(f.Mode_DVD, Qt::RightButton);
    QCOMPARE(drives.selectedAtCall, QList<bool>{false});
    QVERIFY(f.Mode_file->isChecked());
    QVERIFY(app->forms.dvdSettings->isVisible());

    // The primary button: the preparation runs first, then the button selects itself.
    Click(f.Mode_DVD);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The second false shows that the primary click, too, asked for the drives before the button
    // was selected.
    QCOMPARE(drives.selectedAtCall, (QList<bool>{false, false}));
    QVERIFY(f.Mode_DVD->isChecked());
    QVERIFY(!f.Mode_file->isChecked());
    // Again while selected: prepared once more.
    Click(f.Mode_DVD);
    // The third entry is true because DVD mode was already selected when this click began.
    QCOMPARE(drives.selectedAtCall, (QList<bool>{false, false, true}));
}

void MainRulesTest::windowButtons() {
    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    // "Calculator" is tried with a stand-in calculator in test_calculator_link.cpp.
    Click(f.Advanced);
    QVERIFY(app->forms.advanced->isVisible());
    QVERIFY(f.isVisible());
    Click(f.Advanced);  // already open: just brought to the front
    QVERIFY(app->forms.advanced->isVisible());

    // No source file has been opened in this test, and the window still comes up without a
    // message.
    Click(f.FileInfo);
    QVERIFY(app->forms.fileInfo->isVisible());
    QVERIFY(app->messages.all().isEmpty());
}

void MainRulesTest::hints() {
    TestApp app;
    const MainWindow& f = *app.forms.main;
    QCOMPARE(f.cropX->toolTip(), QStringLiteral("This value relates to original Width of the source"));
    QCOMPARE(f.cropY->toolTip(), QStringLiteral("This value relates to original Height of the source"));
    QCOMPARE(f.CheckBox2->toolTip(), QStringLiteral("Makes video more sharp  at the cost of encoding speed."));
    QCOMPARE(f.RadioButton4->toolTip(),
             QStringLiteral("The more value - bigger size and better quality (default = 768)"));
    QCOMPARE(f.pass1->toolTip(), QStringLiteral("Use only one pass - worse quality, but much faster"));
    QCOMPARE(f.delayT->toolTip(), QStringLiteral("Apply a delay (in milliseconds)"));
    QCOMPARE(f.Preview->toolTip(), QStringLiteral("May not work with .vob and .wmv files..."));
    // These controls share one text, so comparing them with each other catches a change made to
    // just one.
    QCOMPARE(f.quantizerT->toolTip(), f.bitrateT->toolTip());
    QVERIFY(f.bitrateT->toolTip().startsWith(QStringLiteral("Sets the bitrate to be used in kbits/second")));
    QCOMPARE(f.fpsT->toolTip(), f.CheckBox8->toolTip());
    QVERIFY(f.Edit1->toolTip().isEmpty());
    QVERIFY(f.RadioButton6->toolTip().isEmpty());

    // The loop can judge only the hints it finds. The count catches a hint that was lost, and it
    // has to be raised when a control with a new hint is added.
    int withHint = 0;
    for (const QWidget* w : f.findChildren<QWidget*>()) {
        // findChildren() also returns the parts of other windows that have this one as parent;
        // comparing window() leaves them out.
        if (w->toolTip().isEmpty() || w->window() != &f) continue;
        ++withHint;
        // Qt's default of -1 would derive the time from the length of the text. Here every hint
        // must stay for 10000 milliseconds.
        QVERIFY2(w->toolTipDuration() == 10000, qPrintable(w->objectName()));
    }
    // The design's 23, the audio track list's, the four buttons that had none, and the help and preset
    // controls.
    QCOMPARE(withHint, 32);
}

void MainRulesTest::sourceWidthTakesFourTypedCharacters() {
    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    f.WidthT->setFocus();
    // The field takes the first four keys and refuses 5 and 6.
    QTest::keyClicks(f.WidthT, QStringLiteral("123456"));
    QCOMPARE(f.WidthT->text(), QStringLiteral("1234"));
    // A longer text from the program stays whole, and the user can still shorten it.
    f.WidthT->setText(QStringLiteral("1234567"));
    // This is why QLineEdit's own maximum length cannot do the job: it would cut text set from
    // code as well.
    QCOMPARE(f.WidthT->text(), QStringLiteral("1234567"));
    // Moves the cursor to the end without selecting, so Backspace removes just the last character,
    // the 7. Six characters are still over the limit, so the 9 that follows is refused.
    f.WidthT->end(false);
    QTest::keyClick(f.WidthT, Qt::Key_Backspace);
    QCOMPARE(f.WidthT->text(), QStringLiteral("123456"));
    QTest::keyClick(f.WidthT, Qt::Key_9);
    QCOMPARE(f.WidthT->text(), QStringLiteral("123456"));
    f.WidthT->selectAll();
    QTest::keyClick(f.WidthT, Qt::Key_Delete);
    QTest::keyClicks(f.WidthT, QStringLiteral("98765"));
    QCOMPARE(f.WidthT->text(), QStringLiteral("9876"));
    // A refused key is undone before any change signal: the size rule never saw five characters.
    QSignalSpy changes(f.WidthT, &QLineEdit::textChanged);
    QTest::keyClick(f.WidthT, Qt::Key_1);
    // The spy was made after the field was full, so it covers this one key. A field that took the
    // key and then cut it back would have signalled twice.
    QCOMPARE(changes.count(), 0);
    // The other size field has no limit.
    f.HeightT->setFocus();
    QTest::keyClicks(f.HeightT, QStringLiteral("70000"));
    QCOMPARE(f.HeightT->text(), QStringLiteral("70000"));
}

void MainRulesTest::pasteIntoSourceWidthKeepsWhatTypingWould() {
    const auto app = Shown();
    MainWindow& f = *app->forms.main;
    f.WidthT->setFocus();
    // The spy is in place before the first paste and collects every change of the test up to the
    // loop below, including those made by setText().
    QSignalSpy changes(f.WidthT, &QLineEdit::textChanged);
    const auto paste = [&](const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(f.WidthT, QKeySequence::Paste);
    };
    paste(QStringLiteral("123456"));
    QCOMPARE(f.WidthT->text(), QStringLiteral("1234"));
    // At the cursor, between kept characters: the first of the pasted ones that fit.
    f.WidthT->setText(QStringLiteral("12"));
    f.WidthT->setCursorPosition(1);
    paste(QStringLiteral("abcdef"));
    // Two characters are kept and four are allowed, which leaves room for two. "ab" goes in at
    // position 1, giving "1ab2", and the cursor ends behind it at 1 + 2 = 3.
    QCOMPARE(f.WidthT->text(), QStringLiteral("1ab2"));
    QCOMPARE(f.WidthT->cursorPosition(), 3);
    // Over a selection, and over a longer text the program set.
    f.WidthT->setText(QStringLiteral("1234567"));
    f.WidthT->selectAll();
    paste(QStringLiteral("640480"));
    // The selection covers all seven characters and is replaced, so nothing is kept and four of
    // the pasted characters fit.
    QCOMPARE(f.WidthT->text(), QStringLiteral("6404"));
    // A full field takes nothing more; the size rule never saw more than four characters.
    f.WidthT->end(false);
    paste(QStringLiteral("9"));
    QCOMPARE(f.WidthT->text(), QStringLiteral("6404"));
    for (const QList<QVariant>& change : changes) {
        const QString text = change.at(0).toString();
        // The seven-character text is let through because the program set it. Any other text over
        // four characters means that a paste was cut only after the change had been signalled.
        QVERIFY2(text.size() <= 4 || text == QStringLiteral("1234567"), qPrintable(text));
    }
    // The program's own longer text is still not cut.
    f.WidthT->setText(QStringLiteral("123456789"));
    // Set after the loop, so this nine-character text is not among the changes judged there.
    QCOMPARE(f.WidthT->text(), QStringLiteral("123456789"));
}

// Makes the application object and runs the private slots. The moc file included below is needed
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(MainRulesTest)
#include "test_main_rules.moc"
