// "Preset" on the main window: a preset sets the controls it holds and nothing else, a later change
// shows it modified, and "Save as preset…" keeps the user's own in the presets folder beside the
// settings file, where the next start finds it.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "fakes.h"
#include "gui/advanced_options_window.h"
#include "gui/main_window/main_window.h"
#include "helpers.h"

namespace {

// The state of every control of the main window, by objectName.
QMap<QString, QString> States(const MainWindow& w) {
    QMap<QString, QString> out;
    for (const QWidget* c : w.findChildren<QWidget*>()) {
        if (c->objectName().isEmpty() || c == w.Preset || c == w.StatusLine) continue;
        QString s = c->isEnabled() ? QStringLiteral("on ") : QStringLiteral("off ");
        s += c->isVisibleTo(&w) ? QStringLiteral("shown ") : QStringLiteral("hidden ");
        if (auto* b = qobject_cast<const QAbstractButton*>(c)) s += b->isChecked() ? "x" : "-";
        else if (auto* l = qobject_cast<const QComboBox*>(c)) s += l->currentText();
        else if (auto* e = qobject_cast<const QLineEdit*>(c)) s += e->text();
        else if (auto* t = qobject_cast<const QLabel*>(c)) s += t->text();
        out[c->objectName()] = s;
    }
    return out;
}

void Choose(MainWindow& w, const QString& name) {
    const int i = w.Preset->findText(name);
    if (i < 0) qFatal("no preset %s", qPrintable(name));
    w.Preset->setCurrentIndex(i);
    emit w.Preset->activated(i);
}

QString PresetPath(TestApp& app, const QString& file) { return app.path(QStringLiteral("presets/") + file); }

}  // namespace

class PresetsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void listsTheProgramsPresets();
    void choosingSetsOnlyWhatThePresetHolds();
    void rateModeAndCodecRulesFollow();
    void theTvPresetDeinterlaces();
    void aChangeShowsThePresetModified();
    void savedPresetComesBackAtTheNextStart();
    void savingAsksBeforeReplacingAndKeepsTheProgramsNames();
};

void PresetsWindowTest::listsTheProgramsPresets() {
    TestApp app;
    const MainWindow& w = *app.forms.main;
    QCOMPARE(Entries(w.Preset), (QStringList{"Best quality (x264, 2 passes)", "Fast (XviD, 1 pass)", "Small file",
                                             "Film (2.35:1)", "TV recording (interlaced)"}));
    QCOMPARE(w.Preset->currentIndex(), -1);  // none chosen: the settings stand as loaded
    QCOMPARE(w.Preset->placeholderText(), QStringLiteral("Choose a preset"));
    QCOMPARE(w.SavePreset->text(), QStringLiteral("Save as prese&t…"));
}

void PresetsWindowTest::choosingSetsOnlyWhatThePresetHolds() {
    TestApp app;
    MainWindow& w = *app.forms.main;
    // Choices no preset of the program holds.
    w.CheckBox3->click();
    w.cropX->setText(QStringLiteral("8"));
    w.gainT->setCurrentText(QStringLiteral("3"));
    w.VBR->setChecked(true);
    w.SelectRadio(w.RadioButton3);
    w.CheckBox4->setChecked(true);
    QMap<QString, QString> before = States(w);

    Choose(w, QStringLiteral("Fast (XviD, 1 pass)"));
    QMap<QString, QString> after = States(w);
    // What the preset holds, and the rules those controls run (the XviD-only options come on).
    QMap<QString, QString> changed = {
        {"ComboBox1", "on shown XviD"}, {"pass1", "on shown x"},        {"CheckBox4", "on shown -"},
        {"RadioButton6", "on shown -"}, {"RadioButton7", "on shown x"}, {"delayT", "off shown 0"},
        {"ComboBox2", "on shown 1"},    {"chroma_me", "on shown -"},    {"chroma_opt", "on shown -"},
    };
    changed["HybridGain"] = QStringLiteral("off hidden ") + before.value("HybridGain").right(1);  // kept for BeSweet
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        QCOMPARE(after.value(it.key()), it.value());
        before.remove(it.key());
        after.remove(it.key());
    }
    // Everything else stands as it was.
    QCOMPARE(after, before);
    QCOMPARE(w.StatusLine->text(), QStringLiteral("Preset \"Fast (XviD, 1 pass)\" set."));
    QVERIFY(app.messages.all().isEmpty());
    QVERIFY(!QFile::exists(app.path("quillmark.ini")));  // choosing saves nothing
}

// The TV recording preset holds the Advanced window's deinterlacing; the others leave it alone.
void PresetsWindowTest::theTvPresetDeinterlaces() {
    TestApp app;
    MainWindow& w = *app.forms.main;
    QComboBox* deinterlace = app.forms.advanced->findChild<QComboBox*>(QStringLiteral("Deinterlace"));
    QVERIFY(deinterlace);
    QCOMPARE(deinterlace->currentText(), QStringLiteral("auto"));
    Choose(w, QStringLiteral("Fast (XviD, 1 pass)"));
    QCOMPARE(deinterlace->currentText(), QStringLiteral("auto"));
    Choose(w, QStringLiteral("TV recording (interlaced)"));
    QCOMPARE(deinterlace->currentText(), QStringLiteral("always"));
    QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("XviD"));
}

void PresetsWindowTest::rateModeAndCodecRulesFollow() {
    TestApp app;
    MainWindow& w = *app.forms.main;
    w.SelectRadio(w.RadioButton5);
    QVERIFY(w.quantizerT->isVisibleTo(&w));
    Choose(w, QStringLiteral("Best quality (x264, 2 passes)"));
    QVERIFY(w.RadioButton4->isChecked());
    QVERIFY(w.bitrateT->isVisibleTo(&w));
    QVERIFY(!w.crfT->isVisibleTo(&w) && !w.quantizerT->isVisibleTo(&w));
    QCOMPARE(w.Label5->text(), QStringLiteral("Bitrate:"));
    QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("x264 (AVC)"));
    QVERIFY(!w.CheckBox4->isEnabled());  // the x264 rule ran
    QVERIFY(!w.pass1->isChecked());
    QVERIFY(w.RadioButton6->isChecked());
    QVERIFY(w.delayT->isEnabled());
    QCOMPARE(w.a_bitrateT->currentText(), QStringLiteral("128"));

    Choose(w, QStringLiteral("Film (2.35:1)"));
    QVERIFY(w.RadioButton1->isChecked());
    QCOMPARE(w.bitrateT->currentText(), QStringLiteral("600"));
    QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("x264 (AVC)"));  // the film set holds no codec
}

void PresetsWindowTest::aChangeShowsThePresetModified() {
    TestApp app;
    MainWindow& w = *app.forms.main;
    Choose(w, QStringLiteral("Small file"));
    QCOMPARE(w.Preset->currentText(), QStringLiteral("Small file"));
    // A control the preset does not hold changes nothing of it.
    w.gainT->setCurrentText(QStringLiteral("4"));
    QCOMPARE(w.Preset->currentText(), QStringLiteral("Small file"));
    // One it holds does, typed or ticked, and going back to the preset's value undoes it.
    w.bitrateT->setCurrentText(QStringLiteral("330"));
    QCOMPARE(w.Preset->currentText(), QStringLiteral("Small file (modified)"));
    w.bitrateT->setCurrentText(QStringLiteral("320"));
    QCOMPARE(w.Preset->currentText(), QStringLiteral("Small file"));
    w.pass1->click();
    QCOMPARE(w.Preset->currentText(), QStringLiteral("Small file (modified)"));
    // Choosing it again sets it anew.
    Choose(w, QStringLiteral("Small file (modified)"));
    QVERIFY(!w.pass1->isChecked());
    QCOMPARE(w.Preset->currentText(), QStringLiteral("Small file"));
    // Another preset: the first one's entry is its name again.
    Choose(w, QStringLiteral("Fast (XviD, 1 pass)"));
    QCOMPARE(w.Preset->itemText(2), QStringLiteral("Small file"));
}

void PresetsWindowTest::savedPresetComesBackAtTheNextStart() {
    TestApp app;
    MainWindow& w = *app.forms.main;
    w.ComboBox1->setCurrentText(QStringLiteral("XviD"));
    w.bitrateT->setCurrentText(QStringLiteral("640"));
    w.SelectRadio(w.RadioButton2);
    w.Edit5->setText(QStringLiteral("6"));  // the subtitle size is the source's, not a preset's
    app.dialogs.texts.push_back(QStringLiteral("  Evening / sofa  "));
    w.SavePreset->click();
    QCOMPARE(app.dialogs.textsAsked, QStringList{QStringLiteral("Name of the preset:")});
    const QString file = PresetPath(app, QStringLiteral("Evening _ sofa.ini"));
    const QByteArray ini = ReadBytes(file);
    QVERIFY2(ini.startsWith("[Preset]\r\nversion=1\r\nname=Evening / sofa\r\n[Video]\r\n"), ini.constData());
    QVERIFY(ini.contains("\r\ncodec=XviD\r\n") && ini.contains("\r\nbitrate=640\r\n") && ini.contains("Aspect=2"));
    QVERIFY(!ini.contains("[Subtitles]") && !ini.contains("[Form]"));
    QCOMPARE(w.Preset->currentText(), QStringLiteral("Evening / sofa"));
    QCOMPARE(w.StatusLine->text(), QStringLiteral("Preset \"Evening / sofa\" saved to ") + file);
    QVERIFY(app.messages.all().isEmpty());

    // The next start lists it after the program's own, and choosing it sets its values again.
    TestApp next(qm::BatchConventions::Posix(), false);
    next.services.AppDir = app.services.AppDir;
    next.services.ExePath = app.services.ExePath;
    // A file of a later version, and one that is no preset, stay out of the list.
    WriteBytes(PresetPath(app, QStringLiteral("later.ini")), "[Preset]\nversion=9\nname=Later\n");
    WriteBytes(PresetPath(app, QStringLiteral("notes.ini")), "[Video]\ncodec=DivX\n");
    CreateForms(next.forms, next.services);
    MainWindow& n = *next.forms.main;
    QCOMPARE(Entries(n.Preset).mid(5), QStringList{QStringLiteral("Evening / sofa")});
    Choose(n, QStringLiteral("Evening / sofa"));
    QCOMPARE(n.ComboBox1->currentText(), QStringLiteral("XviD"));
    QCOMPARE(n.bitrateT->currentText(), QStringLiteral("640"));
    QVERIFY(n.RadioButton2->isChecked());
    QCOMPARE(n.Edit5->text(), QStringLiteral("4"));
    QVERIFY(next.messages.all().isEmpty());
}

void PresetsWindowTest::savingAsksBeforeReplacingAndKeepsTheProgramsNames() {
    TestApp app;
    MainWindow& w = *app.forms.main;
    // The program's own names are not taken; a cancelled name saves nothing.
    app.dialogs.texts = {QStringLiteral("Small file"), QString()};
    w.SavePreset->click();
    QCOMPARE(app.messages.shown,
             QStringList{QStringLiteral("\"Small file\" is one of the program's own presets. Choose another name.")});
    w.SavePreset->click();
    QVERIFY(!QFileInfo::exists(app.path("presets")));

    app.messages.clear();
    app.dialogs.texts = {QStringLiteral("Mine"), QStringLiteral("Mine"), QStringLiteral("Mine")};
    w.SavePreset->click();
    const QString file = PresetPath(app, QStringLiteral("Mine.ini"));
    const QByteArray first = ReadBytes(file);
    w.bitrateT->setCurrentText(QStringLiteral("500"));
    app.messages.answers = {1};  // "Cancel"
    w.SavePreset->click();
    QCOMPARE(app.messages.questions, QStringList{QStringLiteral("Replace the preset \"Mine\"?")});
    QCOMPARE(app.messages.questionButtons.first(), (QStringList{"Replace", "Cancel"}));
    QCOMPARE(ReadBytes(file), first);
    app.messages.answers = {0};  // "Replace"
    w.SavePreset->click();
    QVERIFY(ReadBytes(file).contains("bitrate=500"));
    QCOMPARE(Entries(w.Preset).count(QStringLiteral("Mine")), 1);
}

QTEST_MAIN(PresetsWindowTest)
#include "test_presets_window.moc"
