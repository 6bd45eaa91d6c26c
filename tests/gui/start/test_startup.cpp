// Program start: the seven windows, the main window's settings load with the rules it triggers, and
// "Save Settings" with a restart that restores what was saved.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

#include "fakes.h"
#include "helpers.h"
#include "gui/advanced_options_window.h"
#include "gui/code_page_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/file_info_window.h"
#include "gui/main_window/main_window.h"
#include "gui/preview_window.h"
#include "gui/queue_editor.h"

namespace {

// Starts the program in a fresh folder holding the given settings file (none when `ini` is null).
std::unique_ptr<TestApp> StartWith(const QByteArray& ini, const QString& name = QStringLiteral("quillmark.ini")) {
    // With false, TestApp leaves the windows unmade, so the caller can first put the folder in
    // order. The settings are loaded while CreateForms runs, so a file written after that call
    // would have no effect on this start.
    auto app = std::make_unique<TestApp>(qm::BatchConventions::Posix(), false);
    // A null array means no settings file at all, which is not the same as an empty one: an empty
    // but non-null array still goes through WriteBytes.
    if (!ini.isNull()) WriteBytes(app->path(name), ini);
    CreateForms(app->forms, app->services);
    return app;
}

// A new start of the program in the folder of `earlier`, which must outlive it.
std::unique_ptr<TestApp> RestartIn(const TestApp& earlier) {
    // The new instance gets its own forms and fakes and shares only the two paths with the earlier
    // one. Both paths must be replaced before CreateForms, because the load at that point decides
    // which folder's settings are read.
    auto app = std::make_unique<TestApp>(qm::BatchConventions::Posix(), false);
    app->services.AppDir = earlier.services.AppDir;
    app->services.ExePath = earlier.services.ExePath;
    CreateForms(app->forms, app->services);
    return app;
}

// isVisible() would be false for every child here, since most tests never show the main window.
// isHidden() reports whether the widget itself was hidden, which is what the rules change.
bool Shown(const QWidget* w) { return !w->isHidden(); }

// Which of the three rate fields shows: the invariant is that exactly one does.
QString VisibleRateField(const MainWindow& f) {
    // Collects names instead of counting, so a broken rule shows up in the failure text: two
    // fields give "bitrateT,crfT", none gives an empty string, and neither equals the single name
    // a test expects.
    QStringList shown;
    for (const QComboBox* c : {f.bitrateT, f.quantizerT, f.crfT})
        if (Shown(c)) shown << c->objectName();
    return shown.join(QLatin1Char(','));
}

}  // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row. The
// class has no fields; each test builds its own TestApp, so no state passes from one test to the
// next.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void sevenWindowsOnlyMainShown();
    void mainWindowFrame();
    void firstStartWithoutSettingsFile();
    void rateModeAndCodecFromFile_data();
    void rateModeAndCodecFromFile();
    void aspectFromFile_data();
    void aspectFromFile();
    void audioModeFromFile_data();
    void audioModeFromFile();
    void emptyVideoFilterStaysEmpty();
    void saveThenRestartRestoresEveryKey();
    void firstSaveWritesLoadedAdvancedValues();
    void saveKeepsCommentsAndOrderOfHandEditedFile();
    void settingsFileNameInOtherLetterCase();
    void failedSaveShowsError();
};

// Checks the windows twice: after creation, when none may be visible, and after the main window is
// shown, when it must be the only one.
void StartupTest::sevenWindowsOnlyMainShown() {
    SetApplicationTitle();
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Quillmark by Ferrow"));

    TestApp app;
    // The order of this list matters, because the loop derives the expected object name from the
    // position: the first entry must be Form1 and the last Form7.
    const QList<std::pair<QWidget*, QString>> windows = {{app.forms.main, QStringLiteral("Quillmark by Ferrow")},
                                                         {app.forms.queueEditor, QStringLiteral("Queue Editor")},
                                                         {app.forms.advanced, QStringLiteral("Advanced Options")},
                                                         {app.forms.preview, QStringLiteral("Preview")},
                                                         {app.forms.codePage, QStringLiteral("CodePage Info")},
                                                         {app.forms.fileInfo, QStringLiteral("File Information")},
                                                         {app.forms.dvdSettings, QStringLiteral("DVD Settings")}};
    int n = 1;
    for (const auto& [w, caption] : windows) {
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("Form%1").arg(n++));
        QCOMPARE(w->windowTitle(), caption);
        QVERIFY(w->isWindow());
        // Creating the windows must not show any of them; showing the main window is a separate
        // step for the caller.
        QVERIFY(!w->isVisible());
    }

    app.forms.main->show();
    // Waiting for exposure also lets the event loop run, so a window opened by a posted event
    // during that wait would be caught by the checks below.
    QVERIFY(QTest::qWaitForWindowExposed(app.forms.main));
    // The expected value is itself a comparison: true for the main window and false for the other
    // six.
    for (const auto& [w, caption] : windows) QCOMPARE(w->isVisible(), w == app.forms.main);
    // Nothing else of the program opened a window of its own either.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) QCOMPARE(top, static_cast<QWidget*>(app.forms.main));
    // Loading the settings never creates the file.
    QVERIFY(!QFile::exists(app.path("quillmark.ini")));
}

// Guards the fixed layout: window size, title bar buttons, colours, fonts and the exact place of
// the top-level controls.
void StartupTest::mainWindowFrame() {
    TestApp app;
    MainWindow& f = *app.forms.main;
    // The design area of 368 x 609 with the audio track list's 24 pixels, and the preset row and the
    // status line below it.
    QCOMPARE(f.minimumSize(), QSize(368, 680));
    // Equal minimum and maximum sizes are what keep the user from resizing the window, so both
    // must change together.
    QCOMPARE(f.maximumSize(), QSize(368, 680));
    QVERIFY(!(f.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f.windowFlags() & Qt::WindowSystemMenuHint);
    QCOMPARE(f.palette().color(QPalette::Window), QColor(225, 225, 240));
    QCOMPARE(f.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(f.font().pointSize(), 8);
    // Child widgets inherit the window's font unless they set their own. The list has its own
    // family and Label5 its own size, so a change to the window font must not reach those.
    QCOMPARE(f.ListBox1->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(f.ListBox1->font().pointSize(), 8);
    QCOMPARE(f.Label5->font().pointSize(), 10);

    // Each place is x, y, width, height. GroupBox3, for example, starts at y 5 and is 89 high, so
    // it ends before y 94 and GroupBox2 can begin at 96.
    const std::vector<std::pair<QWidget*, QRect>> places = {
        {f.GroupBox3, {8, 5, 353, 89}},           {f.GroupBox2, {8, 96, 353, 233}},
        {f.GroupBox1, {8, 332, 353, 93}},         {f.GroupBox4, {8, 426, 353, 49}},
        {f.GroupBox5, {8, 477, 353, 97}},         {f.Button3, {16, 541, 97, 25}},
        {f.Button2, {134, 541, 100, 25}},         {f.Advanced, {64, 576, 73, 17}},
        {f.Calculator, {144, 576, 73, 17}},       {f.FileInfo, {224, 576, 73, 17}},
        {f.PDJXPSpeedButton2, {9, 600, 120, 26}}, {f.PDJXPSpeedButton3, {136, 600, 225, 26}}};
    for (const auto& [w, place] : places) {
        // Geometry is relative to the parent, so the numbers mean nothing until the parent is
        // known. Button3, at y 541 with height 25, lies within the area of GroupBox5 (477 to 574)
        // but must still be a child of the window, not of the group.
        QCOMPARE(w->parentWidget(), static_cast<QWidget*>(&f));
        QCOMPARE(w->geometry(), place);
    }
}

// With no file, every kept value takes its default and the rules run on those defaults. The test
// therefore checks both the values and the enabled states that follow from them.
void StartupTest::firstStartWithoutSettingsFile() {
    TestApp app;
    const MainWindow& f = *app.forms.main;

    QVERIFY(f.CheckBox1->isChecked());
    QVERIFY(f.RadioButton1->isChecked());
    QVERIFY(f.RadioButton4->isChecked());
    QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("DivX"));
    // These three are off because the default codec is DivX; the codec table further down shows
    // them enabled for XviD only.
    QVERIFY(!f.ComboBox2->isEnabled());
    QVERIFY(!f.chroma_me->isEnabled());
    QVERIFY(!f.chroma_opt->isEnabled());
    QVERIFY(f.CheckBox4->isEnabled());
    QVERIFY(f.CheckBox6->isEnabled());
    // All three rate fields are filled although only one shows, so the hidden ones already hold a
    // value when the mode or the codec changes.
    QCOMPARE(f.bitrateT->currentText(), QStringLiteral("768"));
    QCOMPARE(f.quantizerT->currentText(), QStringLiteral("4"));
    QCOMPARE(f.crfT->currentText(), QStringLiteral("24"));
    QCOMPARE(VisibleRateField(f), QStringLiteral("bitrateT"));
    QCOMPARE(f.Label5->text(), QStringLiteral("Bitrate:"));
    QVERIFY(f.CheckBox4->isChecked());
    QVERIFY(f.CheckBox5->isChecked());
    QVERIFY(f.CheckBox6->isChecked());
    QCOMPARE(f.ComboBox2->currentText(), QStringLiteral("1"));
    QVERIFY(!f.CheckBox2->isChecked());
    QVERIFY(!f.pass1->isChecked());
    QVERIFY(!f.chroma_me->isChecked());
    QVERIFY(!f.chroma_opt->isChecked());
    QVERIFY(f.CheckBox7->isChecked());  // the aspect ratio information is used from the first start
    // The loaded audio mode 1 overrides the design's Mencoder choice and runs the BeSweet rule.
    QVERIFY(f.RadioButton6->isChecked());
    QVERIFY(!f.RadioButton7->isChecked());
    QVERIFY(f.delayT->isEnabled());
    QVERIFY(f.HybridGain->isEnabled());
    QCOMPARE(f.a_bitrateT->currentText(), QStringLiteral("112"));
    QVERIFY(f.VBR->isChecked());
    QVERIFY(f.HybridGain->isChecked());
    QCOMPARE(f.gainT->currentText(), QStringLiteral("0"));
    QCOMPARE(f.delayT->text(), QStringLiteral("0"));
    QCOMPARE(f.Edit5->text(), QStringLiteral("4"));

    // Not kept in the file: the design state.
    QVERIFY(f.Mode_file->isChecked());
    QVERIFY(f.Edit1->text().isEmpty());
    QVERIFY(f.Edit2->text().isEmpty());
    QVERIFY(!f.not_rescale->isChecked());
    QVERIFY(!f.CheckBox8->isChecked());
    QVERIFY(!f.fpsT->isEnabled());
    QCOMPARE(f.fpsT->currentText(), QStringLiteral("0"));
    QVERIFY(!f.CheckBox3->isChecked());
    QVERIFY(!f.Edit4->isEnabled());
    // Edit5 is disabled but still holds the loaded 4: its text is kept in the settings, while the
    // state of CheckBox3 is not.
    QVERIFY(!f.Edit5->isEnabled());
    QVERIFY(f.NewWidthT->text().isEmpty());
    QVERIFY(f.NewHeightT->text().isEmpty());
    QCOMPARE(f.cropX->text(), QStringLiteral("0"));
    QCOMPARE(f.cropY->text(), QStringLiteral("0"));
    QCOMPARE(f.ListBox1->count(), 0);

    const AdvancedOptionsWindow& a = *app.forms.advanced;
    // These five default to empty, unlike the video filter checked next. The object name is passed
    // as the message so that a failure tells which field was filled.
    for (const QLineEdit* e : {a.DefOutput, a.General, a.VE, a.AE, a.AF})
        QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    QCOMPARE(a.VF->text(), QStringLiteral("harddup"));
    QCOMPARE(a.SharpF->text(), QStringLiteral("unsharp=l3x3:1:c3x3:1"));
    QCOMPARE(a.CodePage->currentText(), QStringLiteral("cp1252"));
    QCOMPARE(a.SubBGalphaValue->text(), QStringLiteral("255"));
    QCOMPARE(a.SubBGcolorValue->text(), QStringLiteral("255"));
    QCOMPARE(a.SubPosValue->text(), QStringLiteral("30"));
    QCOMPARE(a.SubFontBlur->text(), QStringLiteral("1"));
    QCOMPARE(a.SubFontOutline->text(), QStringLiteral("1"));
    QVERIFY(!a.SubPos->isChecked());
    QVERIFY(!a.SubBGalpha->isChecked());
    QVERIFY(!a.SubBGcolor->isChecked());

    // The last start-up step opens the library's start file once, relative to the current folder.
    QCOMPARE(app.mediaInfo.opened, std::vector<std::string>{"apps/MediaInfo/init.qrt"});
    // The handle used for that start file must be released again before start-up ends.
    QCOMPARE(app.mediaInfo.handlesAlive, 0);
}

// The expected results follow three rules. Mode 0 selects quality and the other values here select
// constant bitrate. In quality mode x264 uses crfT and the other codecs use quantizerT. XviD alone
// enables the codec options, while x264 alone turns off CheckBox4 and CheckBox6.
void StartupTest::rateModeAndCodecFromFile_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("constBitrate");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("codecOptionsOn");  // VHQ level and both chroma boxes
    QTest::addColumn<bool>("vhqAndBframesOn");

    QTest::newRow("quality x264") << QByteArray("0") << "x264 (AVC)" << false << "crfT" << false << false;
    QTest::newRow("quality DivX") << QByteArray("0") << "DivX" << false << "quantizerT" << false << true;
    QTest::newRow("quality XviD") << QByteArray("0") << "XviD" << false << "quantizerT" << true << true;
    // The codec is matched without regard to letter case, but the typed spelling stays in the box:
    // the test expects "xvid" back, not "XviD".
    QTest::newRow("quality typed xvid") << QByteArray("0") << "xvid" << false << "quantizerT" << true << true;
    // Numbers in the file may be written in hex, so 0x0 must act exactly like 0.
    QTest::newRow("quality hex zero") << QByteArray("0x0") << "DivX" << false << "quantizerT" << false << true;
    // An empty or unreadable number must not be taken for 0, which would select quality; both rows
    // end in constant bitrate.
    QTest::newRow("mode empty") << QByteArray("") << "DivX" << true << "bitrateT" << false << true;
    QTest::newRow("mode not a number") << QByteArray("abc") << "x264 (AVC)" << true << "bitrateT" << false << false;
    QTest::newRow("mode 7") << QByteArray("7") << "XviD" << true << "bitrateT" << true << true;
}

void StartupTest::rateModeAndCodecFromFile() {
    QFETCH(QByteArray, mode);
    QFETCH(QString, codec);
    QFETCH(bool, constBitrate);
    QFETCH(QString, field);
    QFETCH(bool, codecOptionsOn);
    QFETCH(bool, vhqAndBframesOn);

    // Only these two keys are written, so everything else in the window comes from defaults. That
    // is why CheckBox5 can be expected to be checked in every row.
    const auto app = StartWith("[Video]\r\nmode=" + mode + "\r\ncodec=" + codec.toUtf8() + "\r\n");
    const MainWindow& f = *app->forms.main;
    QCOMPARE(f.RadioButton4->isChecked(), constBitrate);
    QCOMPARE(f.RadioButton5->isChecked(), !constBitrate);
    QCOMPARE(f.ComboBox1->currentText(), codec);
    QCOMPARE(VisibleRateField(f), field);
    // The label has only two texts: quality mode shows "Quantizer:" for crfT as well as for
    // quantizerT.
    QCOMPARE(f.Label5->text(), constBitrate ? QStringLiteral("Bitrate:") : QStringLiteral("Quantizer:"));
    QCOMPARE(f.pass1->isEnabled(), constBitrate);
    QCOMPARE(f.CheckBox5->isEnabled(), constBitrate);
    // The rate rule disables without clearing.
    QVERIFY(f.CheckBox5->isChecked());
    QCOMPARE(f.ComboBox2->isEnabled(), codecOptionsOn);
    QCOMPARE(f.chroma_me->isEnabled(), codecOptionsOn);
    QCOMPARE(f.chroma_opt->isEnabled(), codecOptionsOn);
    QCOMPARE(f.CheckBox4->isEnabled(), vhqAndBframesOn);
    QCOMPARE(f.CheckBox6->isEnabled(), vhqAndBframesOn);
}

// Values outside 1 to 3 leave the first button selected and run no rule, so the target stays empty
// as it does for mode 1.
void StartupTest::aspectFromFile_data() {
    QTest::addColumn<QByteArray>("aspect");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("target");

    // Modes 2 and 3 run their rule at start: the target is the screen although no source is known.
    QTest::newRow("1") << QByteArray("1") << 1 << "";
    QTest::newRow("2") << QByteArray("2") << 2 << "480x272";
    QTest::newRow("3") << QByteArray("3") << 3 << "480x272";
    QTest::newRow("9 selects nothing") << QByteArray("9") << 1 << "";
    QTest::newRow("0 selects nothing") << QByteArray("0") << 1 << "";
    QTest::newRow("empty") << QByteArray("") << 1 << "";
}

void StartupTest::aspectFromFile() {
    QFETCH(QByteArray, aspect);
    QFETCH(int, selected);
    QFETCH(QString, target);

    const auto app = StartWith("[Video]\r\nAspect=" + aspect + "\r\n");
    const MainWindow& f = *app->forms.main;
    QCOMPARE(f.RadioButton1->isChecked(), selected == 1);
    QCOMPARE(f.RadioButton2->isChecked(), selected == 2);
    QCOMPARE(f.RadioButton3->isChecked(), selected == 3);
    // An empty result needs both fields to be empty. If a rule filled only one, the text would be
    // "480x" or "x272" and match no row.
    const QString shown = f.NewWidthT->text().isEmpty() && f.NewHeightT->text().isEmpty()
                              ? QString()
                              : f.NewWidthT->text() + "x" + f.NewHeightT->text();
    QCOMPARE(shown, target);
    QCOMPARE(f.cropX->text(), QStringLiteral("0"));
    QCOMPARE(f.cropY->text(), QStringLiteral("0"));
    // The rule runs here without a source, and that must not bring up a message for the user at
    // start.
    QVERIFY(app->messages.all().isEmpty());
}

// A missing key and an unusable number differ: without the key the default 1 applies and selects
// BeSweet, while 5 selects nothing and leaves the design's Mencoder choice.
void StartupTest::audioModeFromFile_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("besweet");

    QTest::newRow("mode 2") << QByteArray("[Audio]\nmode=2\n") << false;
    QTest::newRow("mode 1") << QByteArray("[Audio]\nmode=1\n") << true;
    QTest::newRow("no key") << QByteArray("[Audio]\nbitrate=96\n") << true;
    QTest::newRow("mode 5 selects nothing") << QByteArray("[Audio]\nmode=5\n") << false;
    // Covers two things at once: section and key names are found in any letter case, and the hex
    // form of 1 is accepted.
    QTest::newRow("hex 1") << QByteArray("[audio]\nMODE=0x1\n") << true;
}

void StartupTest::audioModeFromFile() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, besweet);

    const auto app = StartWith(ini);
    const MainWindow& f = *app->forms.main;
    QCOMPARE(f.RadioButton6->isChecked(), besweet);
    QCOMPARE(f.RadioButton7->isChecked(), !besweet);
    // Mode 2 selects the button that is already selected, so the delay field stays as designed.
    QCOMPARE(f.delayT->isEnabled(), besweet);
    // The hidden hybrid-gain box is enabled in the design too; only the Mencoder rule disables it.
    QVERIFY(f.HybridGain->isEnabled());
}

// A key that is present but empty counts as a value, so it must not fall back to the default
// "harddup". The encoder, whose default is empty, is given that same text to show that each key
// reaches its own field.
void StartupTest::emptyVideoFilterStaysEmpty() {
    const auto app = StartWith("[Advanced]\r\nVideoFilter=\r\nVideoEncoder=harddup\r\n");
    QCOMPARE(app->forms.advanced->VF->text(), QString());
    QCOMPARE(app->forms.advanced->VE->text(), QStringLiteral("harddup"));
}

// A full round trip: change everything, save, start again in the same folder and compare. A value
// left at its default would prove nothing, because a key that was never saved would look the same
// after the restart.
void StartupTest::saveThenRestartRestoresEveryKey() {
    TestApp first;
    MainWindow& f = *first.forms.main;
    AdvancedOptionsWindow& a = *first.forms.advanced;

    // Every one of the 41 values away from its default.
    f.move(123, 45);
    f.CheckBox1->setChecked(false);
    f.SelectRadio(f.RadioButton3);
    f.SelectRadio(f.RadioButton5);
    f.ComboBox1->setCurrentText(QStringLiteral("XviD"));
    f.CheckBox7->setChecked(false);
    f.bitrateT->setCurrentText(QStringLiteral("999"));
    f.quantizerT->setCurrentText(QStringLiteral("6"));
    f.crfT->setCurrentText(QStringLiteral("30"));
    f.CheckBox2->setChecked(true);
    // Checked state and enabled state are independent, so a box that a rate or codec rule disables
    // can still be set from code, and its state has to survive the restart too.
    f.pass1->setChecked(true);
    f.CheckBox4->setChecked(false);
    f.ComboBox2->setCurrentText(QStringLiteral("3"));
    f.CheckBox5->setChecked(false);
    f.CheckBox6->setChecked(false);
    f.chroma_me->setChecked(true);
    f.chroma_opt->setChecked(true);
    f.SelectRadio(f.RadioButton7);
    f.a_bitrateT->setCurrentText(QStringLiteral("160"));
    f.HybridGain->setChecked(false);
    f.VBR->setChecked(false);
    f.gainT->setCurrentText(QStringLiteral("7"));
    f.delayT->setText(QStringLiteral("-120"));
    f.Edit5->setText(QStringLiteral("5.5"));
    a.DefOutput->setText(QStringLiteral("/films/out/"));
    a.General->setText(QStringLiteral("-really-quiet"));
    a.VE->setText(QStringLiteral("vhq=4"));
    // Empty is the non-default value here, since the default is "harddup". The save must write the
    // empty key rather than skip it, or the restart would bring the default back.
    a.VF->setText(QString());
    a.AE->setText(QStringLiteral("br=96"));
    a.AF->setText(QStringLiteral("volnorm"));
    a.SharpF->setText(QStringLiteral("unsharp=l5x5:1"));
    a.CodePage->setCurrentText(QStringLiteral("cp1251"));
    a.SubBGalphaValue->setText(QStringLiteral("100"));
    a.SubBGcolorValue->setText(QStringLiteral("20"));
    a.SubPosValue->setText(QStringLiteral("90"));
    a.SubFontBlur->setText(QStringLiteral("3"));
    a.SubFontOutline->setText(QStringLiteral("2"));
    a.SubPos->setChecked(true);
    a.SubBGalpha->setChecked(true);
    a.SubBGcolor->setChecked(true);
    // Not kept: these start from the design state again.
    f.Edit2->setText(QStringLiteral("/tmp/out.pmp"));
    f.CheckBox3->setChecked(true);
    f.CheckBox8->setChecked(true);

    // A real click also tests that the button is connected to the save; the later tests call the
    // slot directly.
    QTest::mouseClick(f.PDJXPSpeedButton2, Qt::LeftButton);
    QVERIFY(first.messages.all().isEmpty());
    QVERIFY(QFile::exists(first.path("quillmark.ini")));

    const auto second = RestartIn(first);
    const MainWindow& g = *second->forms.main;
    const AdvancedOptionsWindow& b = *second->forms.advanced;
    // Neither window is shown in this test, so no window manager can shift the position between
    // move() and this check.
    QCOMPARE(g.pos(), QPoint(123, 45));
    QVERIFY(!g.CheckBox1->isChecked());
    QVERIFY(g.RadioButton3->isChecked());
    QVERIFY(g.RadioButton5->isChecked());
    QCOMPARE(g.ComboBox1->currentText(), QStringLiteral("XviD"));
    // Mode and codec together choose the field: RadioButton5 with XviD gives quantizerT. The
    // values 999 and 30 must still come back in the two fields that stay hidden.
    QCOMPARE(VisibleRateField(g), QStringLiteral("quantizerT"));
    QVERIFY(!g.CheckBox7->isChecked());
    QCOMPARE(g.bitrateT->currentText(), QStringLiteral("999"));
    QCOMPARE(g.quantizerT->currentText(), QStringLiteral("6"));
    QCOMPARE(g.crfT->currentText(), QStringLiteral("30"));
    QVERIFY(g.CheckBox2->isChecked());
    QVERIFY(g.pass1->isChecked());
    QVERIFY(!g.CheckBox4->isChecked());
    QCOMPARE(g.ComboBox2->currentText(), QStringLiteral("3"));
    QVERIFY(!g.CheckBox5->isChecked());
    QVERIFY(!g.CheckBox6->isChecked());
    QVERIFY(g.chroma_me->isChecked());
    QVERIFY(g.chroma_opt->isChecked());
    QVERIFY(g.RadioButton7->isChecked());
    QVERIFY(!g.delayT->isEnabled());
    QCOMPARE(g.a_bitrateT->currentText(), QStringLiteral("160"));
    QVERIFY(!g.HybridGain->isChecked());
    QVERIFY(!g.VBR->isChecked());
    QCOMPARE(g.gainT->currentText(), QStringLiteral("7"));
    // The delay text is restored, minus sign included, although the Mencoder choice has disabled
    // the field.
    QCOMPARE(g.delayT->text(), QStringLiteral("-120"));
    QCOMPARE(g.Edit5->text(), QStringLiteral("5.5"));
    QCOMPARE(b.DefOutput->text(), QStringLiteral("/films/out/"));
    QCOMPARE(b.General->text(), QStringLiteral("-really-quiet"));
    QCOMPARE(b.VE->text(), QStringLiteral("vhq=4"));
    QCOMPARE(b.VF->text(), QString());
    QCOMPARE(b.AE->text(), QStringLiteral("br=96"));
    QCOMPARE(b.AF->text(), QStringLiteral("volnorm"));
    QCOMPARE(b.SharpF->text(), QStringLiteral("unsharp=l5x5:1"));
    QCOMPARE(b.CodePage->currentText(), QStringLiteral("cp1251"));
    QCOMPARE(b.SubBGalphaValue->text(), QStringLiteral("100"));
    QCOMPARE(b.SubBGcolorValue->text(), QStringLiteral("20"));
    QCOMPARE(b.SubPosValue->text(), QStringLiteral("90"));
    QCOMPARE(b.SubFontBlur->text(), QStringLiteral("3"));
    QCOMPARE(b.SubFontOutline->text(), QStringLiteral("2"));
    QVERIFY(b.SubPos->isChecked());
    QVERIFY(b.SubBGalpha->isChecked());
    QVERIFY(b.SubBGcolor->isChecked());
    QVERIFY(g.Edit2->text().isEmpty());
    QVERIFY(!g.CheckBox3->isChecked());
    QVERIFY(!g.CheckBox8->isChecked());

    // The mode-3 rule ran at the new start, with no source known: the screen size, no crop.
    QCOMPARE(g.NewWidthT->text(), QStringLiteral("480"));
    QCOMPARE(g.NewHeightT->text(), QStringLiteral("272"));
}

void StartupTest::firstSaveWritesLoadedAdvancedValues() {
    // The Advanced window was never opened: its loaded values are written all the same.
    TestApp app;
    app.forms.main->PDJXPSpeedButton2Click();
    const QByteArray ini = ReadBytes(app.path("quillmark.ini"));
    // The entries are searched as plain substrings, so neither section nor order matters here. The
    // name of the missing entry is printed on failure.
    for (const char* line : {"VideoFilter=harddup", "CodePage=cp1252", "SharpFilter=unsharp=l3x3:1:c3x3:1",
                             "VideoEncoder=", "mode=1", "VBR=1", "hybridgain=1", "Aspect=1", "codec=DivX"})
        QVERIFY2(ini.contains(line), line);
    QVERIFY(!app.forms.advanced->isVisible());
}

// Saving must edit the user's file in place: comments, unknown keys, section order and CRLF line
// ends stay, and only the values of known keys change.
void StartupTest::saveKeepsCommentsAndOrderOfHandEditedFile() {
    const QByteArray original =
        "; written by hand\r\n"
        "[Video]\r\n"
        "; the codec I like\r\n"
        "codec=XviD\r\n"
        "custom=keep me\r\n"
        "\r\n"
        "[Form]\r\n"
        "Top=5\r\n"
        "Left=6\r\n";
    const auto app = StartWith(original);
    MainWindow& f = *app->forms.main;
    QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("XviD"));
    f.ComboBox1->setCurrentText(QStringLiteral("x264 (AVC)"));
    // move() takes x first, so 7 must end up in Left and 8 in Top, replacing the 6 and 5 from the
    // file.
    f.move(7, 8);
    f.PDJXPSpeedButton2Click();
    QVERIFY(app->messages.all().isEmpty());

    // Splitting at the line feed leaves the carriage return on each piece, which is why the
    // expected lines end in \r; the comparisons thus check the line ends as well.
    const QList<QByteArray> lines = ReadBytes(app->path("quillmark.ini")).split('\n');
    // The original has nine lines and splits into ten pieces, the last one empty. Checking this
    // first keeps the indexed reads below in range.
    QVERIFY(lines.size() > 9);
    QCOMPARE(lines[0], QByteArray("; written by hand\r"));
    QCOMPARE(lines[1], QByteArray("[Video]\r"));
    QCOMPARE(lines[2], QByteArray("; the codec I like\r"));
    QCOMPARE(lines[3], QByteArray("codec=x264 (AVC)\r"));
    QCOMPARE(lines[4], QByteArray("custom=keep me\r"));
    // The sections keep their order; the keys in place get their new values.
    const qsizetype video = lines.indexOf("[Video]\r");
    const qsizetype form = lines.indexOf("[Form]\r");
    QVERIFY(video < form);
    QVERIFY(lines.indexOf("Top=8\r") > form);
    QVERIFY(lines.indexOf("Left=7\r") > form);
    // Keys the file lacked must join the existing sections; a second header of the same name would
    // mean that the save had appended a new block.
    QCOMPARE(lines.count("[Video]\r"), 1);
    QCOMPARE(lines.count("[Form]\r"), 1);
}

// The program's own name for the file ends in lower-case .ini. Where the file system tells letter
// case apart, the existing file must still be found, both for the load and for the save.
void StartupTest::settingsFileNameInOtherLetterCase() {
    const auto app = StartWith("[Video]\r\ncodec=XviD\r\n", QStringLiteral("quillmark.INI"));
    MainWindow& f = *app->forms.main;
    QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("XviD"));

    f.bitrateT->setCurrentText(QStringLiteral("600"));
    f.PDJXPSpeedButton2Click();
    QVERIFY(app->messages.all().isEmpty());
    // The save went into the same file; no second settings file appeared beside it.
    const QStringList inis =
        QDir(app->dir.path()).entryList({QStringLiteral("*.ini"), QStringLiteral("*.INI")}, QDir::Files);
    // QDir matches name filters without regard to case by default and lists a file once even if
    // both patterns fit. A second file in either spelling would therefore make this list longer.
    QCOMPARE(inis, QStringList{QStringLiteral("quillmark.INI")});
    QVERIFY(ReadBytes(app->path("quillmark.INI")).contains("bitrate=600"));
}

void StartupTest::failedSaveShowsError() {
    // A folder in the settings file's place cannot be written, not even by the superuser.
    auto app = std::make_unique<TestApp>(qm::BatchConventions::Posix(), false);
    // The folder has to exist before CreateForms, so that the load meets the obstacle as well as
    // the save. StartWith is not used because it would write a regular file under that name.
    QVERIFY(QDir(app->dir.path()).mkdir(QStringLiteral("quillmark.ini")));
    CreateForms(app->forms, app->services);
    QVERIFY(app->forms.main->RadioButton6->isChecked());  // defaults when the file cannot be read

    app->forms.main->PDJXPSpeedButton2Click();
    // Comparing the whole list demands exactly one error, with the full path in its text, so a
    // repeated message would fail too.
    QCOMPARE(app->messages.errors,
             QStringList{QStringLiteral("Unable to write to ") + app->path(QStringLiteral("quillmark.ini"))});
    // Other messages are recorded apart from errors, and a failed save must not add one there.
    QVERIFY(app->messages.shown.isEmpty());
}

// Supplies main() with an application object, which must exist before any widget is created, and
// then runs the slots. The moc include after it is needed because the Q_OBJECT class is defined in
// a source file rather than a header.
QTEST_MAIN(StartupTest)
#include "test_startup.moc"
