// The queue and preview commands on the real main window: the queue file, the queue list, Run
// Encoding and the preview batch.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "fakes.h"
#include "helpers.h"
#include "gui/advanced_options_window.h"
#include "gui/main_window.h"
#include "gui/preview_window.h"
#include "gui/queue_editor.h"

namespace {

// A job that Add to Queue accepts.
void FillJob(MainWindow* w, const QString& source = "/in/clip.avi", const QString& output = "/out/clip.pmp") {
    // Only the source size is filled in, not NewWidthT and NewHeightT, yet the job block is later
    // checked for scale=344:272. 720/576 is 1.25, which at height 272 gives 340, and 344 is the
    // next multiple of 8.
    w->Edit1->setText(source);
    w->Edit2->setText(output);
    w->WidthT->setText("720");
    w->HeightT->setText("576");  // -> 344 x 272
}

// Returns the texts from top to bottom, so one QCOMPARE against a QStringList checks count, order
// and wording together.
QStringList Items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

}  // namespace

// Each slot builds its own TestApp, drives the real widgets, and then looks at the messages, the
// batch files under logs and the paths recorded in shell.opened. Nothing set in one test may be
// relied on in another.
class QueueWindowTest : public QObject {
    Q_OBJECT

private slots:
    void addRefusesWithoutPathsOrTarget() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->Edit2->setText("/out/clip.pmp");
        // The target size is filled in first, so that a missing path is the one thing that can
        // stop the next two clicks.
        w->NewWidthT->setText("480");
        w->NewHeightT->setText("272");
        w->Button3->click();  // no source: silently nothing
        w->Edit1->setText("/in/clip.avi");
        w->Edit2->clear();
        w->Button3->click();  // no output: silently nothing
        QVERIFY(app.messages.all().isEmpty());

        w->Edit2->setText("/out/clip.pmp");
        // Now both paths are there and one half of the target size is missing, which is enough for
        // a refusal, this time with a message.
        w->NewHeightT->clear();
        w->Button3->click();
        QCOMPARE(app.messages.shown, QStringList{"Enter rescaled resolution!"});
        QCOMPARE(w->ListBox1->count(), 0);
        // The refusals come before any file work: not even the logs folder has been made.
        QVERIFY(!QDir(app.path("logs")).exists());
    }

    void firstJobOverwritesAnOldQueueAndLaterJobsAppend() {
        TestApp app;
        MainWindow* w = app.forms.main;
        QDir(app.path("")).mkdir("logs");
        // The list is empty although the file holds a job, as after a restart. The first click
        // must then start the file afresh instead of adding to it.
        WriteBytes(app.path("logs/encode.bat"), "@echo off\r\n\r\nrem OLD JOB\r\npause\r\n");
        FillJob(w);
        w->Button3->click();
        QByteArray queue = ReadBytes(app.path("logs/encode.bat"));
        QVERIFY(queue.startsWith("@echo off\r\n\r\nrem Encoding starts here...\r\n"));
        QVERIFY(!queue.contains("OLD JOB"));
        // The file ends at the job's label, without a pause. That line is added by Run Encoding;
        // written here, it would halt the batch between two jobs.
        QVERIFY(queue.endsWith(":next\r\n"));
        QCOMPARE(queue.count("rem Encoding starts here..."), 1);

        w->Button3->click();
        queue = ReadBytes(app.path("logs/encode.bat"));
        QCOMPARE(queue.count("rem Encoding starts here..."), 2);
        // Two job blocks under a single header show that the second click appended and did not
        // rewrite the file.
        QCOMPARE(queue.count("@echo off"), 1);
        QCOMPARE(w->ListBox1->count(), 2);
        QCOMPARE(w->ProbePath, std::string("/in/clip.avi"));
        QVERIFY(w->probePathSet);
        QVERIFY(app.messages.all().isEmpty());
    }

    void jobBlockCarriesTheOptionsOfAllWindows() {
        TestApp app;
        MainWindow* w = app.forms.main;
        FillJob(w);
        // FileSplit turns the fragment on; StartAt and Duration then become -ss 00:01:00 and
        // -endpos 00:00:30 in the command.
        app.forms.advanced->FileSplit->setChecked(true);
        app.forms.advanced->StartAt->setText("00:01:00");
        app.forms.advanced->Duration->setText("00:00:30");
        app.forms.advanced->General->setText("-really-quiet");
        w->Button3->click();
        const QByteArray queue = ReadBytes(app.path("logs/encode.bat"));
        // absolutePath() gives no trailing slash for a normal folder, so one is added before the
        // relative parts. The bytes are in the local 8-bit encoding to match what is read from the
        // file.
        const QByteArray dir = QDir(app.path("")).absolutePath().toLocal8Bit() + "/";
        // One long piece of text is searched for, so the order of the options and the blanks
        // between them are checked as well as their presence.
        QVERIFY2(queue.contains("\"" + dir + "apps/mencoder/mencoder.exe\" -sws 9 -ss 00:01:00 -endpos 00:00:30 "
                                             "-really-quiet -passlogfile \"" + dir + "logs/divx2pass.log\" "
                                             "-vf scale=344:272,harddup "),
                 queue.constData());
        // The video goes to a temporary file named after the output: /out/clip.pmp gives
        // /out/clip_tmp.avi. The final file is written under its own name by a later command,
        // checked below.
        QVERIFY(queue.contains(" \"/in/clip.avi\" -o \"/out/clip_tmp.avi\" 2>> \"" + dir + "logs/video.log\"\r\n"));
        // A fragment always goes through mencoder, whatever the audio choice.
        QVERIFY(!queue.contains("BeSweet.exe"));
        QVERIFY(queue.contains("-o \"/out/clip.pmp\"\r\n"));
    }

    // The first row is the untouched window; each of the others names one change, and its expected
    // line differs from the first row just in what that change affects.
    void summaryLines_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("line");
        QTest::newRow("first start") << "" << "clip.avi: video (DivX) - cbr:768; audio (BeSweet) - vbr:112";
        QTest::newRow("constant quality") << "quality" << "clip.avi: video (DivX) - vbr:768; audio (BeSweet) - vbr:112";
        QTest::newRow("mencoder cbr") << "mencoder" << "clip.avi: video (DivX) - cbr:768; audio (Mencoder) - cbr:112";
        QTest::newRow("subtitles") << "subs" << "clip.avi: video (DivX) - cbr:768; audio (BeSweet) - vbr:112; subs";
    }
    void summaryLines() {
        QFETCH(QString, change);
        // Windows conventions are needed because the paths use backslashes: D:\in\clip.avi must be
        // cut down to clip.avi in the summary.
        TestApp app(qm::BatchConventions::Windows());
        MainWindow* w = app.forms.main;
        FillJob(w, "D:\\in\\clip.avi", "E:\\out\\clip.pmp");
        // click() is used because it also emits clicked(), which setChecked() does not, so
        // handlers bound to either signal run as they do for a user. An empty change matches none
        // of the branches.
        if (change == "quality") w->RadioButton5->click();
        if (change == "mencoder") {
            // The encoder and the rate mode are separate controls: the first click gives Mencoder,
            // the second turns vbr:112 into cbr:112.
            w->RadioButton7->click();
            w->VBR->click();
        }
        if (change == "subs") {
            w->CheckBox3->click();
            w->Edit4->setText("D:\\in\\clip.srt");
        }
        w->Button3->click();
        QFETCH(QString, line);
        QCOMPARE(Items(w->ListBox1), QStringList{line});
    }

    // A job whose block is not written is not listed: the list shows only what the queue will run.
    void aFailedJobIsNotListed() {
        TestApp app;
        MainWindow* w = app.forms.main;
        FillJob(w);
        // The second character is the letter o, not a zero, so the text is not empty but cannot be
        // read as a number.
        w->cropY->setText("1o");
        w->Button3->click();
        QCOMPARE(app.messages.errors, QStringList{"'1o' is not a valid integer value"});
        QCOMPARE(w->ListBox1->count(), 0);
        // The number is read after the file has been started, so the header stays behind without a
        // job block.
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), QByteArray("@echo off\r\n"));

        app.messages.clear();
        // The list is still empty, so this click starts the file again, and exactly one block must
        // result.
        w->cropY->setText("0");
        w->Button3->click();
        QVERIFY(app.messages.all().isEmpty());
        QCOMPARE(w->ListBox1->count(), 1);
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")).count("rem Encoding starts here..."), 1);
    }

    void missingLogsFolderWhileListed() {
        TestApp app;
        MainWindow* w = app.forms.main;
        FillJob(w);
        w->Button3->click();
        // One job is listed, so the next click wants to append to a file that has gone together
        // with its folder.
        QVERIFY(QDir(app.path("logs")).removeRecursively());
        w->Button3->click();
        QCOMPARE(app.messages.shown, QStringList{"Error in Opening BatFile"});
        QCOMPARE(w->ListBox1->count(), 1);
        // The folder is made again but the file is not: a new file at this point would lack the
        // first job, which is still listed.
        QVERIFY(QDir(app.path("logs")).exists());
        QVERIFY(!QFile::exists(app.path("logs/encode.bat")));
    }

    void unsafePathIsRefused() {
        TestApp app;
        MainWindow* w = app.forms.main;
        // The quote inside the path would end the quoted argument in the batch file, and the text
        // between the ampersands would be run as a command. Such a path has to be refused, not
        // written.
        FillJob(w, "/in/clip.avi", "/out/a\" & del x & \".pmp");
        w->Button3->click();
        // The wording of the message is left open; what matters is that there is one message and
        // that it shows the offending path in full.
        QCOMPARE(app.messages.shown.size(), 1);
        QVERIFY2(app.messages.shown.first().contains("/out/a\" & del x & \".pmp"),
                 qPrintable(app.messages.shown.first()));
        QCOMPARE(w->ListBox1->count(), 0);
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), QByteArray("@echo off\r\n"));
    }

    void unknownCodecTextIsRefusedBeforeAnythingIsWritten() {
        TestApp app;
        MainWindow* w = app.forms.main;
        QDir(app.path("")).mkdir("logs");
        const QByteArray old = "@echo off\r\n\r\nrem OLD JOB\r\n";
        WriteBytes(app.path("logs/encode.bat"), old);
        FillJob(w);
        // The codec box can be edited, so its text need not be one of the listed codecs. Unlike
        // the bad crop value, this is found before the queue file is opened.
        w->ComboBox1->setEditText("mpeg2");
        const QString message = "The codec \"mpeg2\" is not one of DivX, XviD and x264 (AVC).";
        w->Button3->click();
        QCOMPARE(app.messages.shown, QStringList{message});
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), old);  // the old queue is not replaced for nothing
        QCOMPARE(w->ListBox1->count(), 0);

        // The same codec must also stop the preview. There the refusal comes from the preview
        // window's own button, after that window has opened normally.
        app.messages.clear();
        WriteBytes(app.path("logs/preview.bat"), "@echo off\r\n");
        w->SourcePlayTime = "5400000";
        w->Preview->click();
        app.forms.preview->PDJXPButton1->click();
        QCOMPARE(app.messages.shown, QStringList{message});
        // Opening the preview leaves just the header in this file, so an unchanged header means
        // that no body was written.
        QCOMPARE(ReadBytes(app.path("logs/preview.bat")), QByteArray("@echo off\r\n"));
        QVERIFY(app.shell.opened.empty());
    }

    void clearQueue() {
        TestApp app;
        MainWindow* w = app.forms.main;
        FillJob(w);
        w->Button3->click();
        // The editor gets a text of its own, so that an empty memo afterwards proves that the
        // command cleared it.
        app.forms.queueEditor->Memo1->setPlainText("editor text");
        w->PDJXPSpeedButton1->click();
        QCOMPARE(w->ListBox1->count(), 0);
        QCOMPARE(app.forms.queueEditor->Memo1->toPlainText(), QString());
        // Clearing leaves a file with the bare header; it does not delete it.
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), QByteArray("@echo off\r\n"));
        QVERIFY(app.messages.all().isEmpty());

        // Without a logs folder the failure is reported and no folder appears.
        QVERIFY(QDir(app.path("logs")).removeRecursively());
        // Add to Queue brings a missing logs folder back, but this command must not.
        w->PDJXPSpeedButton1->click();
        QCOMPARE(app.messages.errors.size(), 1);
        QVERIFY(!QDir(app.path("logs")).exists());
    }

    void runEncoding() {
        TestApp app;
        MainWindow* w = app.forms.main;
        // The output box is empty too, so this also fixes the order of the checks: the empty queue
        // is reported first.
        w->PDJXPSpeedButton3->click();
        QCOMPARE(app.messages.shown, QStringList{"Your Queue is empty! Please, press \"Add to Queue\" button..."});

        FillJob(w);
        w->Button3->click();
        // The queued job already carries its own output path, yet Run Encoding still insists on a
        // text in the box.
        w->Edit2->clear();
        app.messages.clear();
        w->PDJXPSpeedButton3->click();
        QCOMPARE(app.messages.shown, QStringList{"Please, press \"Save File\" button..."});
        QVERIFY(app.shell.opened.empty());

        const std::string queuePath = app.services.AppDir + "logs/encode.bat";
        // Another path than the queued one will do: the box must not be empty, but it need not
        // match the job.
        w->Edit2->setText("/out/other.pmp");
        w->PDJXPSpeedButton3->click();
        QVERIFY(ReadBytes(app.path("logs/encode.bat")).endsWith(":next\r\npause\r\n"));
        QCOMPARE(app.shell.opened, std::vector<std::string>{queuePath});

        app.forms.advanced->ShutDown->setChecked(true);
        w->PDJXPSpeedButton3->click();
        // The shutdown line comes after the pause, so the machine goes down once a key has been
        // pressed.
        QVERIFY(ReadBytes(app.path("logs/encode.bat")).endsWith("pause\r\nshutdown -s\r\n"));
        QCOMPARE(app.shell.opened.size(), size_t(2));
        // Running does not empty the list; the job stays queued after two runs.
        QCOMPARE(w->ListBox1->count(), 1);
    }

    // Play times are in milliseconds and the fragment starts at the middle: 5400000 is 5400 s,
    // half is 2700 s, shown as 00:45:0. Seconds below ten get no leading zero.
    void previewProposesAFragment_data() {
        QTest::addColumn<QString>("playTime");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("duration");
        QTest::newRow("90 min") << "5400000" << "00:45:0" << "00:00:10";
        QTest::newRow("2h2m2s") << "7322000" << "01:01:1" << "00:00:10";
        // Half of 18 s is 9 s, and ten seconds from there would end at 19 s, past the end of the
        // source, so no fragment is proposed.
        QTest::newRow("18 s") << "18000" << "00:00:00" << "NO SPLIT";
        // The shortest source with a fragment: 19 / 2 is 9 in whole seconds, and 9 + 10 just
        // reaches the end.
        QTest::newRow("19 s") << "19000" << "00:00:9" << "00:00:10";
        QTest::newRow("20 s") << "20000" << "00:00:10" << "00:00:10";
        QTest::newRow("4 h") << "14400000" << "02:00:0" << "00:00:10";
        // With no known length there is no middle to compute, so the proposal is the first 15
        // seconds.
        QTest::newRow("no duration") << "" << "00:00:00" << "00:00:15";
    }
    void previewProposesAFragment() {
        QFETCH(QString, playTime);
        TestApp app;
        MainWindow* w = app.forms.main;
        FillJob(w);
        w->SourcePlayTime = playTime.toStdString();
        w->Preview->click();
        QVERIFY(app.forms.preview->isVisible());
        QTEST(app.forms.preview->PrStartAt->text(), "start");
        QTEST(app.forms.preview->PrDuration->text(), "duration");
        // The Preview button only prepares the file; the body is written when the preview window's
        // own button is clicked.
        QCOMPARE(ReadBytes(app.path("logs/preview.bat")), QByteArray("@echo off\r\n"));
        QVERIFY(app.messages.all().isEmpty());
    }

    void previewRefusals() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->NewWidthT->setText("480");
        w->NewHeightT->setText("272");
        w->Preview->click();  // no source: nothing
        QVERIFY(!app.forms.preview->isVisible());
        QVERIFY(app.messages.all().isEmpty());

        w->Edit1->setText("/in/clip.avi");
        w->NewWidthT->clear();
        w->Preview->click();
        QCOMPARE(app.messages.shown, QStringList{"Enter rescaled resolution!"});
        QVERIFY(!app.forms.preview->isVisible());

        // A bad pixel count stops before the preview batch is touched.
        app.messages.clear();
        // The text passes the check for an empty box and fails when it is read as a number.
        w->NewWidthT->setText("4x0");
        w->Preview->click();
        QCOMPARE(app.messages.errors, QStringList{"'4x0' is not a valid integer value"});
        QVERIFY(!QFile::exists(app.path("logs/preview.bat")));

        // A bad duration stops the proposal after the window is shown; the texts stay.
        app.messages.clear();
        w->NewWidthT->setText("480");
        w->SourcePlayTime = "12a";
        // A text that no proposal would give, so finding it again shows that the box was not
        // touched.
        app.forms.preview->PrStartAt->setText("11:11:11");
        w->Preview->click();
        QVERIFY(app.forms.preview->isVisible());
        QCOMPARE(app.messages.errors, QStringList{"'12a' is not a valid integer value"});
        QCOMPARE(app.forms.preview->PrStartAt->text(), QString("11:11:11"));
    }

    void previewRunWritesTheBodyAndOpensIt() {
        TestApp app;
        MainWindow* w = app.forms.main;
        FillJob(w, "/in/clip.avi", "");  // an empty output box does not stop a preview
        w->SourcePlayTime = "5400000";
        w->Preview->click();
        app.forms.preview->PDJXPButton1->click();
        const QByteArray body = ReadBytes(app.path("logs/preview.bat"));
        QVERIFY(body.startsWith("@echo off\r\n\r\nrem Encoding starts here...\r\n"));
        // 5400000 ms is 90 minutes, so the proposed fragment starts at 45 minutes.
        QVERIFY(body.contains(" -ss 00:45:0 -endpos 00:00:10"));
        QVERIFY(!body.contains("goto err"));
        // The temporary name is the output name plus a suffix; with an empty output box just the
        // suffix remains.
        QVERIFY(body.contains("\"_tmp.avi\""));
        QCOMPARE(app.shell.opened, std::vector<std::string>{app.services.AppDir + "logs/preview.bat"});
        QVERIFY(!app.forms.preview->isVisible());

        // "NO SPLIT" previews the whole source.
        w->Preview->click();
        // Set after the click on Preview, because that click fills in a new proposal and would
        // overwrite it.
        app.forms.preview->PrDuration->setText("NO SPLIT");
        app.forms.preview->PDJXPButton1->click();
        QVERIFY(!ReadBytes(app.path("logs/preview.bat")).contains(" -ss "));
        QCOMPARE(app.shell.opened.size(), size_t(2));

        // The batch file gone: the writer's own message, and nothing is run.
        w->Preview->click();
        // The file is removed while the window is open. Removed any earlier, it would be written
        // again by the click on Preview.
        QVERIFY(QFile::remove(app.path("logs/preview.bat")));
        app.forms.preview->PDJXPButton1->click();
        QCOMPARE(app.messages.shown, QStringList{"Error in Opening BatFile"});
        QCOMPARE(app.shell.opened.size(), size_t(2));
    }

    void editQueueOpensTheEditor() {
        TestApp app;
        MainWindow* w = app.forms.main;
        FillJob(w);
        w->Button3->click();
        w->Button2->click();
        QVERIFY(app.forms.queueEditor->isVisible());
        // Nothing in this test fills the memo, so the text must have been loaded from the queue
        // file on opening.
        QVERIFY(app.forms.queueEditor->Memo1->toPlainText().contains("rem Encoding starts here..."));
    }
};

QTEST_MAIN(QueueWindowTest)
#include "test_queue_window.moc"
