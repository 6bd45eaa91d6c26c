// The main window at the keyboard and its small helps: one Alt+letter key per control, drawn into the
// caption without changing it; Alt never typing into a field; Ctrl+O, Ctrl+Q and F1; the About box;
// the open dialog's folder kept in the settings file; "Save Settings" saying it saved; the hints and
// their spelling.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QShortcut>
#include <QtTest>

#include "fakes.h"
#include "gui/advanced_options_window.h"
#include "gui/code_page_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/file_info_window.h"
#include "gui/main_window/main_window.h"
#include "gui/preview_window.h"
#include "gui/queue_editor.h"
#include "helpers.h"

namespace {

std::unique_ptr<TestApp> Shown() {
    auto app = std::make_unique<TestApp>();
    app->forms.main->show();
    app->forms.main->activateWindow();
    if (!QTest::qWaitForWindowActive(app->forms.main)) qFatal("main window not active");
    return app;
}

// The keys of a window: a button's own, or the letter a caption shows (our own controls' "&").
QMap<QString, QString> Keys(QWidget& window) {
    QMap<QString, QString> keys;  // key -> control
    QSet<QString> named;          // the controls a label's or box's key works on
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->property("keyTarget").toString() != w->objectName()) named << w->property("keyTarget").toString();
    for (QWidget* w : window.findChildren<QWidget*>()) {
        QString key = w->property("keyLetter").toString();
        if (key.isEmpty() && named.contains(w->objectName())) continue;
        if (key.isEmpty())
            if (auto* b = qobject_cast<QAbstractButton*>(w)) key = b->shortcut().toString(QKeySequence::PortableText);
        if (key.isEmpty())
            if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) {
                const qsizetype amp = l->text().indexOf(QLatin1Char('&'));
                if (amp >= 0) key = QStringLiteral("Alt+") + l->text().at(amp + 1).toUpper();
            }
        if (key.isEmpty()) continue;
        if (keys.contains(key)) keys[key] += QStringLiteral(" and ") + w->objectName();
        else keys[key] = w->objectName();
    }
    return keys;
}

}  // namespace

class MainWindowKeysTest : public QObject {
    Q_OBJECT
private slots:
    void everyKeyOnceAndCaptionsUnchanged();
    void keysPressTheirControls_data();
    void keysPressTheirControls();
    void altNeverTypes();
    void windowKeys();
    void aboutNamesVersions();
    void openDialogStartsInTheLastSourceFolder();
    void saveSettingsSaysSo();
    void hintsAreSpelt();
    void keyLetterIsDrawn();
};

void MainWindowKeysTest::everyKeyOnceAndCaptionsUnchanged() {
    TestApp app;
    MainWindow& w = *app.forms.main;
    const QMap<QString, QString> keys = Keys(w);
    for (auto it = keys.begin(); it != keys.end(); ++it)
        QVERIFY2(!it.value().contains(QStringLiteral(" and ")), qPrintable(it.key() + ": " + it.value()));
    // Every push button of the window has one.
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        if (b->window() != &w || b->isHidden()) continue;
        QVERIFY2(keys.values().contains(b->objectName()), qPrintable(b->objectName()));
    }
    QCOMPARE(keys.value(QStringLiteral("Alt+O")), QStringLiteral("Button1"));
    QCOMPARE(keys.value(QStringLiteral("Alt+A")), QStringLiteral("Button3"));
    QCOMPARE(keys.value(QStringLiteral("Alt+R")), QStringLiteral("PDJXPSpeedButton3"));
    QCOMPARE(keys.value(QStringLiteral("Alt+P")), QStringLiteral("PresetLabel"));
    // The captions stay as they were designed: the letter is only drawn underlined.
    QCOMPARE(w.Button1->text(), QStringLiteral("Open File"));
    QCOMPARE(w.GroupBox8->title(), QStringLiteral("Codec"));
    QCOMPARE(w.CheckBox6->text(), QStringLiteral("max b-frames = 0  (off)"));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Label6"))->text(), QStringLiteral("Crop X"));
}

void MainWindowKeysTest::keysPressTheirControls_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focused");  // the control that gets the keyboard, or empty
    QTest::addColumn<QString>("toggled");  // the tick box the key clicks, or empty
    QTest::newRow("box: its first control") << int(Qt::Key_C) << "ComboBox1"
                                            << "";
    QTest::newRow("label: its field") << int(Qt::Key_X) << "cropX"
                                      << "";
    QTest::newRow("tick box") << int(Qt::Key_1) << ""
                              << "pass1";
    QTest::newRow("tick box named by a label") << int(Qt::Key_M) << ""
                                               << "CheckBox1";
    QTest::newRow("own label") << int(Qt::Key_P) << "Preset"
                               << "";
}

void MainWindowKeysTest::keysPressTheirControls() {
    QFETCH(int, key);
    QFETCH(QString, focused);
    QFETCH(QString, toggled);
    const auto app = Shown();
    MainWindow& w = *app->forms.main;
    QAbstractButton* tick = toggled.isEmpty() ? nullptr : w.findChild<QAbstractButton*>(toggled);
    const bool before = tick && tick->isChecked();
    w.Edit2->setFocus();
    QTest::keyClick(w.Edit2, Qt::Key(key), Qt::AltModifier);
    if (tick) QTRY_COMPARE(tick->isChecked(), !before);
    if (!focused.isEmpty()) {
        QTRY_VERIFY(QApplication::focusWidget());
        QWidget* f = QApplication::focusWidget();
        // A list's field holds the keyboard for its list.
        if (qobject_cast<QComboBox*>(f->parentWidget())) f = f->parentWidget();
        QCOMPARE(f->objectName(), focused);
    }
    QVERIFY(w.Edit2->text().isEmpty());
}

// Alt with a letter no control has, or with any letter while a field has the keyboard, types nothing;
// AltGr (Ctrl+Alt) still does.
void MainWindowKeysTest::altNeverTypes() {
    const auto app = Shown();
    MainWindow& w = *app->forms.main;
    for (QLineEdit* field : {w.Edit2, w.bitrateT->lineEdit(), w.cropY}) {
        field->setFocus();
        field->setText(QStringLiteral("7"));
        for (Qt::Key k : {Qt::Key_K, Qt::Key_J, Qt::Key_Y}) QTest::keyClick(field, k, Qt::AltModifier);
        QCOMPARE(field->text(), QStringLiteral("7"));
        QTest::keyClick(field, Qt::Key_K);
        QCOMPARE(field->text(), QStringLiteral("7k"));
    }
    // Alt+Y went to "Crop Y" and left its field with the keyboard.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.cropY));
}

void MainWindowKeysTest::windowKeys() {
    const auto app = Shown();
    MainWindow& w = *app->forms.main;
    // Ctrl+O: "Open File" (its dialog, cancelled here).
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(app->dialogs.dialogsRun, QStringList{QStringLiteral("OpenDialog1")});
    // F1: the short help, which names the keys.
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(app->messages.infos.size(), qsizetype(1));
    QVERIFY(app->messages.infos.first().contains(QStringLiteral("Ctrl+Q quits")));
    QVERIFY(app->messages.infos.first().startsWith(QStringLiteral("Making a video for the handheld:\n")));
    // Ctrl+Q closes the window as its close box does.
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!w.isVisible());
}

void MainWindowKeysTest::aboutNamesVersions() {
    TestApp app;
    MainWindow& w = *app.forms.main;
    w.About->click();
    QCOMPARE(app.messages.infos.size(), qsizetype(1));
    const QString about = app.messages.infos.first();
    QVERIFY(about.startsWith(QStringLiteral("Quillmark ")));
    QVERIFY2(about.contains(QStringLiteral("Qt %1 (LGPL 3)").arg(QString::fromLatin1(qVersion()))), qPrintable(about));
    // The fake library knows no version.
    QVERIFY(about.contains(QStringLiteral("MediaInfo library not found (BSD 2-Clause)")));
    // mencoder is asked for its own: a version word, not "not found", on this machine.
    const QRegularExpression mencoder(QStringLiteral("MEncoder (\\S+) \\(GPL 2\\)"));
    const auto m = mencoder.match(about);
    QVERIFY2(m.hasMatch(), qPrintable(about));
    QVERIFY2(m.captured(1) != QStringLiteral("not") && m.captured(1) != QStringLiteral("unknown"), qPrintable(about));
    // The libraries inside our tools: the program's apps folder has no mencoder tool here.
    for (const char* name :
         {"FFmpeg not found (LGPL 2.1 or later;", "LAME not found (LGPL 2)", "libdvdread not found (GPL 2)"})
        QVERIFY2(about.contains(QLatin1String(name)), qPrintable(about));

    // With the built tool in its place, each is named with the version the tool was built against.
    QDir().mkpath(app.path("apps"));
    QVERIFY(QFile::link(QStringLiteral(QM_BUILD_DIR "/apps/mencoder"), app.path("apps/mencoder")));
    w.About->click();
    QCOMPARE(app.messages.infos.size(), qsizetype(2));
    const QString withTools = app.messages.infos.last();
    for (const char* pattern :
         {"FFmpeg \\d\\S* \\(LGPL", "LAME \\d\\S* \\(LGPL 2\\)", "libdvdread \\d\\S* \\(GPL 2\\)"})
        QVERIFY2(QRegularExpression(QLatin1String(pattern)).match(withTools).hasMatch(), qPrintable(withTools));
}

void MainWindowKeysTest::openDialogStartsInTheLastSourceFolder() {
    QString folder;
    {
        TestApp first;
        folder = first.path("films");
        const QString src = MakeSource(first, "films/clip.avi");
        first.forms.main->OpenSourceFile(src);
        QCOMPARE(first.forms.main->StatusLine->text(), QString());
        const QByteArray ini = ReadBytes(first.path("quillmark.ini"));
        QVERIFY2(ini.contains("[FileOpen]") && ini.contains("lastFolder=" + folder.toUtf8()), ini.constData());

        // The next start, in the same folders: the dialog opens in that folder.
        TestApp next(qm::BatchConventions::Posix(), false);
        next.services.AppDir = first.services.AppDir;
        next.services.ExePath = first.services.ExePath;
        CreateForms(next.forms, next.services);
        next.forms.main->Button1->click();
        QCOMPARE(QDir(next.forms.main->OpenDialog1->directory()).absolutePath(), folder);
        QCOMPARE(next.forms.main->Edit1->text(), QString());  // cancelled: nothing opened
    }
    // A folder that has gone since leaves the dialog where it would be.
    TestApp app;
    WriteBytes(app.path("quillmark.ini"), "[FileOpen]\nlastFolder=" + app.path("gone").toUtf8() + "\n");
    app.forms.main->Button1->click();
    QVERIFY(QDir(app.forms.main->OpenDialog1->directory()).absolutePath() != app.path("gone"));
}

void MainWindowKeysTest::saveSettingsSaysSo() {
    TestApp app;
    MainWindow& w = *app.forms.main;
    w.PDJXPSpeedButton2->click();
    QCOMPARE(w.StatusLine->text(), QStringLiteral("Settings saved to ") + app.path("quillmark.ini"));
    QVERIFY(app.messages.all().isEmpty());
    // A long note does not widen the fixed window.
    QCOMPARE(w.width(), 368);
}

// Every hint of the windows is made of English words or the terms of the trade.
void MainWindowKeysTest::hintsAreSpelt() {
    QFile dict(QStringLiteral("/usr/share/dict/words"));
    if (!dict.open(QIODevice::ReadOnly)) QSKIP("no word list (/usr/share/dict/words, Debian package wamerican)");
    QSet<QString> words;
    for (const QByteArray& line : dict.readAll().split('\n')) words.insert(QString::fromUtf8(line).toLower());
    // Codec words, units and the other terms the hints use, written as they write them.
    for (const char* term :
         {"xvid",     "divx",   "fps",   "psp",      "kbits",   "automagically", "luminance",  "prefilter", "chroma",
          "vhq",      "vob",    "wmv",   "ctrl",     "mpeg",    "rescale",       "recompress", "mediainfo", "bitrate",
          "bitrates", "kbytes", "codec", "mencoder", "mplayer", "osd",           "grayscale",  "desc",      "besweet"})
        words.insert(QLatin1String(term));
    TestApp app;
    QStringList unknown;
    QList<const QWidget*> controls;
    for (const QWidget* window :
         std::initializer_list<const QWidget*>{app.forms.main, app.forms.queueEditor.get(), app.forms.advanced.get(),
                                               app.forms.preview.get(), app.forms.codePage.get(),
                                               app.forms.fileInfo.get(), app.forms.dvdSettings.get()})
        controls << window->findChildren<const QWidget*>();
    for (const QWidget* w : controls) {
        const QString hint = w->toolTip();
        for (const QString& word : hint.split(QRegularExpression(QStringLiteral("[^A-Za-z']+")), Qt::SkipEmptyParts)) {
            QString bare = word.toLower();
            bare.remove(QRegularExpression(QStringLiteral("^'+|'+$|'s$")));
            if (!bare.isEmpty() && !words.contains(bare)) unknown << w->objectName() + ": " + word;
        }
    }
    unknown.removeDuplicates();
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
}

// The key letter is drawn under its caption: the button's picture differs from one without it.
void MainWindowKeysTest::keyLetterIsDrawn() {
    TestApp app;
    MainWindow& w = *app.forms.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage withKey = w.Button1->grab().toImage();
    QPushButton plain(QStringLiteral("Open File"), &w);
    plain.setGeometry(w.Button1->geometry());
    plain.setPalette(w.Button1->palette());
    plain.setFont(w.Button1->font());
    plain.show();
    QCOMPARE(plain.text(), w.Button1->text());
    QVERIFY(withKey != plain.grab().toImage());
}

QTEST_MAIN(MainWindowKeysTest)
#include "test_main_window_keys.moc"
