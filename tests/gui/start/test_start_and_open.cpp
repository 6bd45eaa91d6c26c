// Starting the program: the command line (no display needed for help, version or a wrong option), a
// FILE opened at start as "Open File" opens it, and a video file dropped onto the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QUrl>
#include <cstdio>
#include <QtTest>

#include "fakes.h"
#include "helpers.h"
#include "gui/advanced_options_window.h"
#include "gui/start/command_line.h"
#include "gui/file_info_window.h"
#include "gui/main_window/main_window.h"
#include "gui/queue_editor.h"

namespace {

// What "Open File" leaves behind in the main window and the File Information window.
QStringList OpenedState(TestApp& app) {
    // The state is a flat list of "name=value" texts, so two programs can be compared in one step
    // and a difference names its field. The values include paths in the test folder, which callers
    // must map before comparing.
    MainWindow* w = app.forms.main;
    QStringList state;
    for (const QLineEdit* f :
         {w->Edit1, w->Edit2, w->WidthT, w->HeightT, w->NewWidthT, w->NewHeightT, w->cropX, w->cropY})
        state << f->objectName() + "=" + f->text();
    state << "fps=" + w->fpsT->currentText() << "fpsOn=" + QString::number(w->CheckBox8->isChecked())
          << "report=" + app.forms.fileInfo->Memo1->toPlainText() << "probe=" + QString::fromStdString(w->ProbePath)
          << "play=" + QString::fromStdString(w->SourcePlayTime) << "messages=" + app.messages.all().join('|');
    // Every probed path is listed in order, so one probe too many or too few also shows as a
    // difference.
    for (const std::string& p : app.mediaInfo.opened) state << "opened=" + QString::fromStdString(p);
    return state;
}

// The same probe answers in every test folder.
QString SourceIn(TestApp& app, const QString& name) {
    const QString src = MakeSource(app, name);
    // Answers are keyed by the full path, so they must be set for the folder of the app that will
    // open the file, and before it does.
    app.mediaInfo.answers[src.toStdString()] = {{"Width", "720"},
                                                {"Height", "576"},
                                                {"PlayTime", "5000"},
                                                {"Framerate", "29.970"}};
    // The report holds the bare name and not the path, so it reads the same in every test folder.
    app.mediaInfo.reports[src.toStdString()] = "report of " + name.toStdString();
    return src;
}

// The caller owns the result. Drag and drop events only point to it, so it must outlive them.
QMimeData* Urls(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Drags the data over the main window and drops it; true when the window took it.
bool Drop(MainWindow* w, const QMimeData* data) {
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the window's decision can be read on the
    // next line.
    QCoreApplication::sendEvent(w, &enter);
    const bool entered = enter.isAccepted();
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // The drop is sent even after a refused drag enter, so the window's drop handling has to reach
    // the same decision by itself. If the two differ, a warning is logged and the result is false.
    QCoreApplication::sendEvent(w, &drop);
    if (entered != drop.isAccepted()) qWarning("drag enter and drop disagree");
    return entered && drop.isAccepted();
}

// The exit code stays -1 for a program that did not end normally. No row expects -1, so such a run
// fails its comparison.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// The real program, with no display of any kind in its environment.
Run RunProgram(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A test run may itself set QT_QPA_PLATFORM, for example to offscreen, and the program would
    // then start without a display. All three variables have to go for the "No display found." row
    // to mean anything.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QM_BUILD_DIR "/quillmark"), args);
    // This is also false when the program could not be started. After the kill a second wait
    // collects the process, so that the QProcess is not destroyed while it still runs.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    Run r;
    // After a crash exitCode() has no valid value, so -1 takes its place.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace

// Checks the ways a file reaches the program: named at start, chosen in the dialog, or dropped.
// The dialog's result serves as the reference, and the other two ways must leave the same state
// behind. Only the rows about output and exit codes run the real program; the rest work inside the
// test on a TestApp, whose dialogs, messages and media probe are fakes that record or supply
// answers. Slots ending in _data fill the table from which Qt Test runs the slot of the same name
// once per row.
class StartAndOpenTest : public QObject {
    Q_OBJECT
private slots:
    void commandLineWithoutDisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outStart");  // what standard output starts with ("" = empty)
        QTest::addColumn<QString>("errHas");    // what standard error holds ("" = empty)
        const QString usage = QStringLiteral("Usage: quillmark [OPTION]... [FILE]\n");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "";
        QTest::newRow("-h after a file") << QStringList{"clip.avi", "-h"} << 0 << usage << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "Quillmark 0.1\n"
                                   << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << "Quillmark 0.1\n"
                            << "";
        QTest::newRow("unknown long") << QStringList{"--frobnicate"} << 2 << ""
                                      << "unknown option --frobnicate\n" + usage;
        // The wrong option stands before --help and wins: exit code 2 and the usage on standard
        // error, not the help on standard output.
        QTest::newRow("unknown short") << QStringList{"-x", "--help"} << 2 << ""
                                       << "unknown option -x\n" + usage;
        // The option is the last argument, so nothing follows that could be its value.
        QTest::newRow("toolkit option without value") << QStringList{"-platform"} << 2 << ""
                                                      << "option -platform needs a value\n" + usage;
        QTest::newRow("two files") << QStringList{"a.avi", "b.avi"} << 2 << ""
                                   << "only one FILE can be opened\n";
        // With no display in the environment, exit code 2 instead of 1 shows that the file is
        // looked for before a display is needed.
        QTest::newRow("missing file") << QStringList{"/no/such/clip.avi"} << 2 << ""
                                      << "quillmark: /no/such/clip.avi: no such file\n";
        // Starting the window itself needs a display: said plainly, without the toolkit's abort.
        QTest::newRow("no option") << QStringList{} << 1 << ""
                                   << "No display found.";
    }
    void commandLineWithoutDisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, outStart);
        QFETCH(QString, errHas);
        const Run r = RunProgram(args);
        QCOMPARE(r.exitCode, exitCode);
        // An empty expectation means that the stream must be silent, so a stray toolkit warning
        // fails the row as well.
        if (outStart.isEmpty()) QCOMPARE(r.out, QString());
        else QVERIFY2(r.out.startsWith(outStart), qPrintable(r.out));
        if (errHas.isEmpty()) QCOMPARE(r.err, QString());
        else QVERIFY2(r.err.contains(errHas), qPrintable(r.err));
        // Usage errors must begin with the program's name. The row of the missing file already has
        // that name in its expected text.
        if (exitCode == 2 && !r.err.contains("no such file")) QVERIFY(r.err.startsWith("quillmark: "));
    }

    void commandLineFileAndToolkitOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        QTest::newRow("none") << QStringList{} << "";
        // The name is joined to the working folder and then cleaned: "/work dir/sub/../clip.avi"
        // becomes "/work dir/clip.avi".
        QTest::newRow("relative") << QStringList{"sub/../clip.avi"} << "/work dir/clip.avi";
        QTest::newRow("absolute") << QStringList{"/v/clip.mkv"} << "/v/clip.mkv";
        // After "--" a leading dash no longer marks an option, so "-clip.avi" is a file name.
        QTest::newRow("after --") << QStringList{"--", "-clip.avi"} << "/work dir/-clip.avi";
        // "-platform" takes "offscreen" as its value, "--style=fusion" carries its own, and
        // "-reverse" has none. That leaves clip.avi as the only FILE; if "offscreen" were counted
        // too, there would be two.
        QTest::newRow("toolkit options passed over")
            << QStringList{"-platform", "offscreen", "--style=fusion", "-reverse", "clip.avi"} << "/work dir/clip.avi";
    }
    void commandLineFileAndToolkitOptions() {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        std::vector<std::string> a;
        for (const QString& s : args) a.push_back(s.toStdString());
        // The working folder is passed in, so the result does not depend on where the test runs.
        const qm_gui::CommandLine line = qm_gui::ParseCommandLine(a, "/work dir");
        QCOMPARE(int(line.action), int(qm_gui::CommandLine::Action::Run));
        QCOMPARE(QString::fromStdString(line.file), file);
    }

    // The file named at start (main hands it to OpenSourceFile) ends where the dialog's choice ends.
    void fileAtStartOpensAsOpenFileDoes() {
        TestApp byDialog, atStart;
        const QString a = SourceIn(byDialog, "clip.wmv");
        // The fake dialog hands out the queued file when Button1Click asks for one, so it must be
        // queued before the click.
        byDialog.dialogs.files.push_back(a);
        byDialog.forms.main->Button1Click();
        const QString b = SourceIn(atStart, "clip.wmv");
        atStart.forms.main->OpenSourceFile(b);

        QStringList expected = OpenedState(byDialog);
        // The two apps have separate folders. Replacing one folder's path with the other's leaves
        // only real differences for the comparison.
        expected.replaceInStrings(byDialog.dir.path(), atStart.dir.path());
        QCOMPARE(OpenedState(atStart), expected);
        // Two programs that both opened nothing would also compare equal, so these lines check
        // that the file's values really arrived.
        QVERIFY(expected.contains("WidthT=720"));
        QVERIFY(expected.contains("fpsOn=1"));                // the .wmv rule ran
        QVERIFY(atStart.forms.main->OpenDialog1 == nullptr);  // no dialog was needed
        // A later "Open File" that is cancelled keeps this file.
        atStart.forms.main->Button1Click();
        // No file was queued for this app's dialog, which counts as cancelling it.
        QCOMPARE(atStart.forms.main->Edit1->text(), b);
        QCOMPARE(atStart.forms.main->OpenDialog1->objectName(), QStringLiteral("OpenDialog1"));
    }

    // Only the main window is made at start; the others are made when first used, the Advanced window
    // with its settings loaded then.
    void otherWindowsAreMadeWhenFirstUsed() {
        TestApp app(qm::BatchConventions::Posix(), false);
        WriteBytes(app.path("quillmark.ini"), "[Advanced]\nVideoFilter=eq2\n");
        // The forms are created only after quillmark.ini is written, so the setting is on disk
        // before a window can read it.
        CreateForms(app.forms, app.services);
        QStringList windows;  // the program's windows (the lists' pop-ups are top-level widgets too)
        // The list covers the whole application, so a window left over from another test would
        // show up here too.
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName().startsWith("Form")) windows << w->objectName();
        QCOMPARE(windows, QStringList{"Form1"});
        QVERIFY(!app.forms.queueEditor.created() && !app.forms.advanced.created() && !app.forms.dvdSettings.created());

        app.forms.main->AdvancedClick();
        // created() is checked before the window is used through its pointer, so that it is the
        // click that is shown to have made it.
        QVERIFY(app.forms.advanced.created());
        QVERIFY(app.forms.advanced->isVisible());
        QCOMPARE(app.forms.advanced->VF->text(), QString("eq2"));
        QCOMPARE(app.forms.advanced->objectName(), QString("Form3"));
        QVERIFY(!app.forms.queueEditor.created());
        // Each is made once and kept.
        AdvancedOptionsWindow* made = app.forms.advanced;
        // Hiding the window must not discard it: the second click has to bring back the same
        // object, which the comparison of the pointers proves.
        app.forms.advanced->hide();
        app.forms.main->AdvancedClick();
        QCOMPARE(static_cast<AdvancedOptionsWindow*>(app.forms.advanced), made);
    }

    // The name has a blank and an upper-case ending on purpose: the path has to survive its way
    // through a file URL, and the type must be recognised in either letter case.
    void droppedVideoFileOpens() {
        TestApp byDialog, dropped;
        const QString a = SourceIn(byDialog, "My Clip.MKV");
        byDialog.dialogs.files.push_back(a);
        byDialog.forms.main->Button1Click();
        const QString b = SourceIn(dropped, "My Clip.MKV");
        QVERIFY(dropped.forms.main->acceptDrops());
        std::unique_ptr<QMimeData> data(Urls({QUrl::fromLocalFile(b)}));
        QVERIFY(Drop(dropped.forms.main, data.get()));
        QStringList expected = OpenedState(byDialog);
        expected.replaceInStrings(byDialog.dir.path(), dropped.dir.path());
        QCOMPARE(OpenedState(dropped), expected);
    }

    // A name whose bytes are not valid in the system's encoding cannot reach the tools: refused with
    // the reason, however it comes.
    void nameNotValidInTheEncodingIsRefused_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("dialog") << "dialog";
        QTest::newRow("drop") << "drop";
        QTest::newRow("command line") << "command line";
    }
    void nameNotValidInTheEncodingIsRefused() {
        QFETCH(QString, way);
        TestApp app;
        MainWindow* w = app.forms.main;
        // The bytes FF and FE never occur in UTF-8, so decoding puts replacement characters in
        // their place and the real name is lost.
        const QByteArray raw = QFile::encodeName(app.path("film")) + "\xff\xfe.avi";
        // A precondition of the test: in an encoding such as Latin-1 both bytes would be valid
        // characters, and there would be nothing to refuse.
        QVERIFY(QFile(QString::fromLocal8Bit(raw)).fileName().contains(QChar::ReplacementCharacter));
        {
            // The file is made with fopen from the raw bytes, because a QString can no longer name
            // it. It really exists, so the refusal cannot be due to a missing file.
            std::FILE* f = std::fopen(raw.constData(), "w");
            QVERIFY(f);
            std::fclose(f);
        }
        const QString decoded = QString::fromLocal8Bit(raw);
        if (way == "dialog") {
            app.dialogs.files.push_back(decoded);
            w->Button1Click();
        } else if (way == "drop") {
            // A URL can carry the bytes as %FF%FE. The slash is exempt from the encoding, so the
            // path keeps its folders.
            std::unique_ptr<QMimeData> data(Urls({QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"))}));
            // The window takes this drop and then shows the message; it does not turn the drag
            // away.
            QVERIFY(Drop(w, data.get()));
        } else {
            w->OpenSourceFile(FromStd(raw.toStdString()));
        }
        // Exactly one message is expected, whichever way the file came.
        QCOMPARE(app.messages.shown.size(), 1);
        QVERIFY2(app.messages.shown.first().startsWith("This file cannot be opened: its name holds bytes that are "
                                                       "not valid in the system's encoding (UTF-8)"),
                 qPrintable(app.messages.shown.first()));
        QCOMPARE(w->Edit1->text(), QString());
        QCOMPARE(w->Edit2->text(), QString());
        QCOMPARE(app.mediaInfo.opened.size(), size_t(1));  // only the warm-up: nothing probed
    }

    // The types of today's downloads, phones and camcorders, in either letter case.
    void droppedTypes() {
        TestApp app;
        MainWindow* w = app.forms.main;
        for (const char* name : {"a.webm", "a.m4v", "a.ts", "a.m2ts", "a.MTS", "a.flv", "a.3gp", "a.ogv", "a.mp4"}) {
            const QString file = SourceIn(app, name);
            std::unique_ptr<QMimeData> data(Urls({QUrl::fromLocalFile(file)}));
            QVERIFY2(Drop(w, data.get()), name);
            // All names go through one window, so the field must change with each drop; a drop
            // that was taken but not opened would leave the previous name here.
            QCOMPARE(w->Edit1->text(), file);
        }
        // Each ending is a near miss of a known type: .tsv for .ts, .webmx for .webm, .gp for
        // .3gp. The ending must match as a whole, not by its start or its tail.
        for (const char* name : {"a.tsv", "a.webmx", "a.gp"}) {
            std::unique_ptr<QMimeData> data(Urls({QUrl::fromLocalFile(SourceIn(app, name))}));
            QVERIFY2(!Drop(w, data.get()), name);
        }
    }

    void dropsThatAreRefused() {
        TestApp app;
        MainWindow* w = app.forms.main;
        // Both files exist and have accepted types, so in the first case only their number can be
        // the reason for the refusal.
        const QString clip = SourceIn(app, "clip.avi");
        const QString other = SourceIn(app, "other.mpg");
        const QString text = MakeSource(app, "notes.txt");
        // The folder's name ends like a video file, so a check of the ending alone would let it
        // through.
        QDir(app.path("")).mkdir("folder.avi");
        const struct {
            const char* why;
            QList<QUrl> urls;
        } cases[] = {
            {"two files", {QUrl::fromLocalFile(clip), QUrl::fromLocalFile(other)}},
            {"not a video file", {QUrl::fromLocalFile(text)}},
            {"a folder", {QUrl::fromLocalFile(app.path("folder.avi"))}},
            {"missing file", {QUrl::fromLocalFile(app.path("gone.avi"))}},
            {"not a local file", {QUrl("https://example.org/clip.avi")}},
        };
        for (const auto& c : cases) {
            std::unique_ptr<QMimeData> data(Urls(c.urls));
            QVERIFY2(!Drop(w, data.get()), c.why);
        }
        // The path of a good file given as plain text carries no URL, and that is not taken as a
        // dropped file.
        auto plain = std::make_unique<QMimeData>();
        plain->setText(clip);
        QVERIFY(!Drop(w, plain.get()));
        // Checked once after all the refusals: none of them may have changed the source or started
        // a probe.
        QCOMPARE(w->Edit1->text(), QString());
        QVERIFY(app.mediaInfo.opened.size() == 1);  // only the warm-up at start

        // In DVD mode "Open File" opens the DVD window, so a dropped file is not taken as the source.
        w->Mode_DVD->setChecked(true);
        std::unique_ptr<QMimeData> data(Urls({QUrl::fromLocalFile(clip)}));
        QVERIFY(!Drop(w, data.get()));
        // The same data that was just refused is accepted after the switch back, so the mode alone
        // made the difference.
        w->Mode_file->setChecked(true);
        QVERIFY(Drop(w, data.get()));
        QCOMPARE(w->Edit1->text(), clip);
    }
};

// The macro supplies main() and creates the application object that widgets need before any slot
// runs. The .moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(StartAndOpenTest)
#include "test_start_and_open.moc"
