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
#include "../../require_tools.h"
#include "../../tool_paths.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"

namespace {

const QString kBuild = QStringLiteral(QM_BUILD_DIR);
const QString kCmd = kBuild + "/quillmark-cmd";
const QString kTool = qm::testing::ToolIn(kBuild, qm::testing::kMencoderTool);

// A window whose scans run the built tool through the interpreter. The tool paths on the batch line
// resolve against AppDir: it must be the build folder.
struct RealScanApp : TestApp {
    RealScanApp() : TestApp(qm::BatchConventions::Native(), false) {
        services.AppDir = kBuild.toStdString() + "/";
        realShell = qm::MakePlatformShell(kCmd.toStdString(), services.AppDir + "logs");
        services.shell = realShell.get();
        CreateForms(forms, services);
    }
    std::unique_ptr<qm::Shell> realShell;
};

// Sets the byte at `offset` of a file, or cuts the file to `cutTo` bytes.
bool Damage(const QString& path, qint64 offset, char value, qint64 cutTo = -1) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    if (cutTo >= 0) return f.resize(cutTo);
    return f.seek(offset) && f.write(&value, 1) == 1;
}

}  // namespace

class TestDvdRealScan : public QObject {
    Q_OBJECT

    // What the real scans need and is missing; empty when all is there.
    static std::string Missing() {
        for (const QString& needed : {kCmd, kTool, MakeDvdScript()}) {
            if (!QFileInfo::exists(needed)) return ("not built or missing: " + needed).toStdString();
        }
        for (const char* program : {"mencoder", "ffmpeg", "dvdauthor", "bash"}) {
            if (QStandardPaths::findExecutable(program).isEmpty())
                return std::string("program not installed: ") + program;
        }
        return {};
    }
    static QString MakeDvdScript() { return QStringLiteral(QM_SOURCE_DIR) + "/tests/fixtures/make_dvd.sh"; }

    // The test DVD (two titles, two audio tracks) in `folder`.
    static bool MakeDisc(const QString& folder) {
        QProcess make;
        make.start("bash", {MakeDvdScript(), folder, "2", "2"});
        if (!make.waitForFinished(120000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0) {
            qWarning("make_dvd.sh failed: %s", make.readAllStandardError().constData());
            return false;
        }
        return true;
    }

private slots:
    void openFromHardScansDvdFolder() {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        if (const std::string why = Missing(); !why.empty()) QM_QTEST_MISSING_TOOL(why);
        const QString dvdFolder = temp.path() + "/My DVD";
        QVERIFY(MakeDisc(dvdFolder));

        RealScanApp app;
        DvdSettingsWindow* d = app.forms.dvdSettings;
        MainWindow* m = app.forms.main;

        app.dialogs.folders = {dvdFolder};
        QTest::mouseClick(d->PDJXPButton2, Qt::LeftButton);
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join(" | ")));
        QCOMPARE(d->dvd_drive->currentText(), QDir::toNativeSeparators(dvdFolder));
        QCOMPARE(Entries(d->dvd_title), (QStringList{"1", "2"}));
        QCOMPARE(Entries(d->dvd_chapter_start), (QStringList{"1", "2", "3"}));
        QCOMPARE(Entries(d->dvd_chapter_end), (QStringList{"1", "2", "3"}));
        QCOMPARE(d->dvd_chapter_start->currentText(), QString("1"));
        QCOMPARE(d->dvd_chapter_end->currentText(), QString("3"));  // the title's last chapter
        const QStringList audio = Entries(d->dvd_a_stream);
        QCOMPARE(audio.size(), 3);
        QCOMPARE(audio[0], QString("default"));
        QVERIFY2(audio[1].contains("aid: 128"), qPrintable(audio[1]));
        QVERIFY2(audio[2].contains("aid: 129"), qPrintable(audio[2]));
        QCOMPARE(m->WidthT->text(), QString("720"));
        QCOMPARE(m->HeightT->text(), QString("576"));

        // Title 2 has two chapters; the title list stays.
        d->dvd_title->lineEdit()->selectAll();
        QTest::keyClicks(d->dvd_title->lineEdit(), "2");
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join(" | ")));
        QCOMPARE(Entries(d->dvd_title), (QStringList{"1", "2"}));
        QCOMPARE(Entries(d->dvd_chapter_start), (QStringList{"1", "2"}));
        QCOMPARE(Entries(d->dvd_a_stream).size(), 3);

        QTest::mouseClick(d->PDJXPButton1, Qt::LeftButton);
        QCOMPARE(m->Edit1->text(), "-dvd-device \"" + QDir::toNativeSeparators(dvdFolder) + "\" dvd://2 -chapter 1-2");
    }

    // Copies of the disc with IFO files that crash the system's DVD library (a changed byte, a cut file;
    // each also in its backup copy, which the library reads next): the tool fails cleanly and the
    // window says why, with nothing of the disc in its lists.
    void damagedDiscCannotBeRead_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("value");
        QTest::addColumn<qint64>("cutTo");
        QTest::newRow("title table byte") << "VIDEO_TS" << qint64(0x807) << 0x01 << qint64(-1);
        QTest::newRow("title set byte") << "VTS_01_0" << qint64(0x1001) << 0xff << qint64(-1);
        QTest::newRow("title table cut short") << "VIDEO_TS" << qint64(0) << 0 << qint64(2100);
    }
    void damagedDiscCannotBeRead() {
        QFETCH(QString, file);
        QFETCH(qint64, offset);
        QFETCH(int, value);
        QFETCH(qint64, cutTo);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        if (const std::string why = Missing(); !why.empty()) QM_QTEST_MISSING_TOOL(why);
        const QString disc = temp.path() + "/Damaged DVD";
        QVERIFY(MakeDisc(disc));
        for (const char* kind : {".IFO", ".BUP"})
            QVERIFY(Damage(disc + "/VIDEO_TS/" + file + kind, offset, char(value), cutTo));

        QProcess tool;
        tool.start(kTool, {"-dvd-device", disc, "-ovc", "frameno", "-chapter", "1-1", "-frames", "0", "-nosound", "-v",
                           "dvd://1", "-o", "NUL:"});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 1);
        const QByteArray err = tool.readAllStandardError();
        QVERIFY2(err.contains("mencoder.exe: cannot read the DVD at " + disc.toUtf8() + ": "), err.constData());

        RealScanApp app;
        DvdSettingsWindow* d = app.forms.dvdSettings;
        app.forms.main->WidthT->setText("640");
        app.dialogs.folders = {disc};
        QTest::mouseClick(d->PDJXPButton2, Qt::LeftButton);
        QCOMPARE(app.messages.errors.size(), 1);
        const QString message = app.messages.errors.first();
        QVERIFY2(message.startsWith("The disc could not be read: " + QDir::toNativeSeparators(disc) + " ("),
                 qPrintable(message));
        QVERIFY2(message.contains("damaged"), qPrintable(message));
        QCOMPARE(d->dvd_title->count(), 0);
        QCOMPARE(d->dvd_chapter_start->count(), 0);
        QCOMPARE(d->dvd_chapter_end->count(), 0);
        QCOMPARE(Entries(d->dvd_a_stream), QStringList{"default"});
        QCOMPARE(app.forms.main->WidthT->text(), QString("640"));
    }
};

QTEST_MAIN(TestDvdRealScan)
#include "test_dvd_real_scan.moc"
