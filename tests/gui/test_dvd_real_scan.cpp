// A real scan: the DVD window runs the built apps/mencoder/mencoder.exe through quillmark-cmd on a small
// DVD folder made for the test, and reads the lists and the frame size from what it reports.
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include "fakes.h"
#include "helpers.h"
#include "../require_tools.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window.h"

class TestDvdRealScan : public QObject {
    Q_OBJECT

private slots:
    void openFromHardScansDvdFolder() {
        const QString build = QStringLiteral(QM_BUILD_DIR);
        const QString cmd = build + "/quillmark-cmd";
        const QString tool = build + "/apps/mencoder/mencoder.exe";
        const QString script = QStringLiteral(QM_SOURCE_DIR) + "/tests/fixtures/make_dvd.sh";
        for (const QString& needed : {cmd, tool, script}) {
            if (!QFileInfo::exists(needed)) QM_QTEST_MISSING_TOOL(("not built or missing: " + needed).toStdString());
        }
        // These are looked up on the PATH, unlike the three files above, which have fixed places
        // in the build and source folders.
        for (const char* program : {"mencoder", "ffmpeg", "dvdauthor", "bash"}) {
            if (QStandardPaths::findExecutable(program).isEmpty())
                QM_QTEST_MISSING_TOOL(std::string("program not installed: ") + program);
        }

        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        // The space in the name is deliberate: the path survives the batch line only if it is
        // quoted there.
        const QString dvdFolder = temp.path() + "/My DVD";
        QProcess make;
        make.start("bash", {script, dvdFolder, "2", "2"});
        QVERIFY(make.waitForFinished(120000));
        // The exit code means something only after a normal exit, so both are checked. On failure
        // the script's own error output is printed.
        QVERIFY2(make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0,
                 make.readAllStandardError().constData());

        // The tool paths on the batch line resolve against AppDir: it must be the build folder.
        TestApp app(qm::BatchConventions::Native(), false);
        app.services.AppDir = build.toStdString() + "/";
        // The pointer handed to the services below is only borrowed; this variable keeps the shell
        // alive until the slot ends.
        const std::unique_ptr<qm::Shell> shell =
            qm::MakePlatformShell(cmd.toStdString(), app.services.AppDir + "logs");
        app.services.shell = shell.get();
        // Comes after AppDir and the shell are set, so the windows are created with the final
        // services.
        CreateForms(app.forms, app.services);
        DvdSettingsWindow* d = app.forms.dvdSettings;
        MainWindow* m = app.forms.main;

        app.dialogs.folders = {dvdFolder};
        QTest::mouseClick(d->PDJXPButton2, Qt::LeftButton);
        // Checked before the lists, so a failed scan reports its own message instead of a puzzling
        // difference in entries. No wait is needed: the scan has ended when the click returns.
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join(" | ")));
        QCOMPARE(d->dvd_drive->currentText(), QDir::toNativeSeparators(dvdFolder));
        QCOMPARE(Entries(d->dvd_title), (QStringList{"1", "2"}));
        QCOMPARE(Entries(d->dvd_chapter_start), (QStringList{"1", "2", "3"}));
        QCOMPARE(Entries(d->dvd_chapter_end), (QStringList{"1", "2", "3"}));
        QCOMPARE(d->dvd_chapter_start->currentText(), QString("1"));
        QCOMPARE(d->dvd_chapter_end->currentText(), QString("3"));  // the title's last chapter
        const QStringList audio = Entries(d->dvd_a_stream);
        // "default" plus the title's two streams makes three.
        QCOMPARE(audio.size(), 3);
        QCOMPARE(audio[0], QString("default"));
        QVERIFY2(audio[1].contains("aid: 128"), qPrintable(audio[1]));
        QVERIFY2(audio[2].contains("aid: 129"), qPrintable(audio[2]));
        // The scan writes the frame size into the main window, not into the DVD window.
        QCOMPARE(m->WidthT->text(), QString("720"));
        QCOMPARE(m->HeightT->text(), QString("576"));

        // Title 2 has two chapters; the title list stays.
        d->dvd_title->lineEdit()->selectAll();
        // With the old text selected, the 2 replaces the 1. Each keystroke that changes the text
        // starts a scan, so this single one starts a single scan.
        QTest::keyClicks(d->dvd_title->lineEdit(), "2");
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join(" | ")));
        QCOMPARE(Entries(d->dvd_title), (QStringList{"1", "2"}));
        QCOMPARE(Entries(d->dvd_chapter_start), (QStringList{"1", "2"}));
        // Again "default" and two streams: the list was refilled, not added to.
        QCOMPARE(Entries(d->dvd_a_stream).size(), 3);

        QTest::mouseClick(d->PDJXPButton1, Qt::LeftButton);
        // Built from what the window shows now: title 2, and chapters 1 to 2 because the title
        // scan chose the whole title.
        QCOMPARE(m->Edit1->text(), "-dvd-device \"" + QDir::toNativeSeparators(dvdFolder) + "\" dvd://2 -chapter 1-2");
    }
};

QTEST_MAIN(TestDvdRealScan)
#include "test_dvd_real_scan.moc"
