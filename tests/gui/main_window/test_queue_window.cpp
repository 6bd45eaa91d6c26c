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
#include <QAction>
#include <QRegularExpression>
#include <QtTest>

#include "../../private_mount.h"
#include "fakes.h"
#include "helpers.h"
#include "gui/advanced_options_window.h"
#include "gui/main_window/main_window.h"
#include "gui/preview_window.h"
#include "core/files/whole_file.h"
#include "gui/queue_editor.h"

namespace {

// An output folder that exists, in the test's program folder.
QString OutDir(const MainWindow* w) {
    // AppDir is joined to "out/" with no separator, so it has to end in a slash itself. The result
    // ends in one too, which lets callers append a bare file name.
    const QString dir = QString::fromStdString(w->services.AppDir) + "out/";
    QDir().mkpath(dir);
    return dir;
}

// A job that Add to Queue accepts.
void FillJob(MainWindow* w, const QString& source = "/in/clip.avi", const QString& output = "clip.pmp") {
    // An empty output, or one holding a slash or backslash, goes into the box as given, so a test
    // can leave it blank or name its own folder. In those cases OutDir is not called and the
    // output folder is not created here.
    w->Edit1->setText(source);
    // A bare name lands in the test's output folder.
    w->Edit2->setText(output.isEmpty() || output.contains('/') || output.contains('\\') ? output : OutDir(w) + output);
    // The target boxes are left alone: the window works out the target from the source size. Tests
    // that skip this helper type NewWidthT and NewHeightT themselves.
    w->WidthT->setText("720");
    w->HeightT->setText("576");  // -> 344 x 272
}

// Texts from top to bottom, so a comparison checks the order of the jobs as well as their wording.
QStringList Items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// The program closed and started again on the same folder: the queue file stays, the list is empty.
void Restart(TestApp& app) {
    // The old windows are gone after this, so a MainWindow pointer taken earlier must be fetched
    // again from app.forms.main. The services stay the same, which leads the new windows to the
    // same folder, and what app.messages and app.shell recorded carries over.
    DestroyForms(app.forms);
    CreateForms(app.forms, app.services);
}

// Two jobs of different choices in the queue file; their list lines as "Add to Queue" gave them.
QStringList QueueTwoJobs(TestApp& app) {
    // The boxes keep the second job's choices afterwards. A job added next in the same window is
    // therefore an XviD one with subtitles, while after Restart the defaults are back.
    MainWindow* w = app.forms.main;
    FillJob(w, "/in/first.avi", "first.pmp");
    w->Button3->click();
    FillJob(w, "/in/second clip.mkv", "second.pmp");
    w->ComboBox1->setCurrentText("XviD");
    w->pass1->setChecked(true);
    w->bitrateT->setCurrentText("600");
    // click() is used because setChecked() would not emit clicked(), and a handler on that signal
    // would not run.
    w->RadioButton7->click();  // mencoder's sound
    w->VBR->setChecked(false);
    w->a_bitrateT->setCurrentText("128");
    w->CheckBox3->setChecked(true);
    w->Edit4->setText("/in/second clip.srt");
    w->Button3->click();
    return Items(w->ListBox1);
}

const QString kKeepQuestion = "The queue holds 2 job(s) from before. Keep them? [Keep|Start a new queue|Cancel]";

// The questions put, each as "text [button|button]".
QStringList Asked(const RecordingMessages& m) {
    // The texts and their buttons are recorded in two lists that match by index. A question
    // without a button entry comes out with empty brackets instead of reading past the end of the
    // list.
    QStringList out;
    for (qsizetype i = 0; i < m.questions.size(); ++i)
        out << m.questions[i] + " [" + m.questionButtons.value(i).join('|') + "]";
    return out;
}
void ForgetQuestions(RecordingMessages& m) {
    // Both lists go together, because Asked pairs them by index and a leftover entry would put old
    // buttons beside a new question.
    m.questions.clear();
    m.questionButtons.clear();
}

}  // namespace

// Drives the main window through its own buttons and boxes and checks three results: the batch
// files under logs, the lines of ListBox1, and what the fakes recorded. Each test builds its own
// TestApp, so no queue carries over from one test to the next. An answer to a question has to be
// pushed before the click that raises it; with none pushed the box counts as closed. The shell
// fake notes the path it was told to open, so a test can tell a started batch from a refused one.
class QueueWindowTest : public QObject {
    Q_OBJECT

private slots:
    void addRefusesWithoutPathsOrTarget() {
        TestApp app;
        MainWindow* w = app.forms.main;
        // The output and the target size are filled in first, so the missing source is the one
        // thing that can stop the first click.
        w->Edit2->setText("/out/clip.pmp");
        w->NewWidthT->setText("480");
        w->NewHeightT->setText("272");
        w->Button3->click();  // no source: silently nothing
        w->Edit1->setText("/in/clip.avi");
        w->Edit2->clear();
        // Checked before the next click, so that the silence is proved for the missing source
        // alone.
        QVERIFY(app.messages.all().isEmpty());
        w->Button3->click();  // no output: said
        QCOMPARE(app.messages.shown,
                 QStringList{"The job has no output file. Press \"Save File\" or type the output file's name."});
        app.messages.clear();

        w->Edit2->setText(OutDir(w) + "clip.pmp");
        // One empty target box is enough for the refusal; the width still holds 480.
        w->NewHeightT->clear();
        w->Button3->click();
        QCOMPARE(app.messages.shown, QStringList{"Enter rescaled resolution!"});
        QCOMPARE(w->ListBox1->count(), 0);
        // None of the three refusals got as far as creating the logs folder.
        QVERIFY(!QDir(app.path("logs")).exists());
    }

    void firstJobOverwritesAnOldQueueAndLaterJobsAppend() {
        TestApp app;
        MainWindow* w = app.forms.main;
        QDir(app.path("")).mkdir("logs");
        // This text has no "rem Encoding starts here..." line, the mark that opens a job block. It
        // holds no job, the list stays empty, and the first Add to Queue starts the file anew.
        WriteBytes(app.path("logs/encode.bat"), "@echo off\r\n\r\nrem OLD JOB\r\npause\r\n");
        FillJob(w);
        w->Button3->click();
        QByteArray queue = ReadBytes(app.path("logs/encode.bat"));
        QVERIFY(queue.startsWith("@echo off\r\n\r\nrem Encoding starts here...\r\n"));
        QVERIFY(!queue.contains("OLD JOB"));
        // The block ends at its label, with no closing lines: "pause" is added by Run Encoding, so
        // further jobs can be appended until then.
        QVERIFY(queue.endsWith(":next\r\n"));
        QCOMPARE(queue.count("rem Encoding starts here..."), 1);

        // The output has to change, since a second job with the same output would raise the
        // question tested in replacingAnOutputIsAsked.
        w->Edit2->setText(OutDir(w) + "second.pmp");
        w->Button3->click();
        queue = ReadBytes(app.path("logs/encode.bat"));
        QCOMPARE(queue.count("rem Encoding starts here..."), 2);
        // Two job marks but one header show that the second block was appended and the file not
        // started again.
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
        // With the split on, the start and the duration reach the command line as -ss 00:01:00 and
        // -endpos 00:00:30.
        app.forms.advanced->FileSplit->setChecked(true);
        app.forms.advanced->StartAt->setText("00:01:00");
        app.forms.advanced->Duration->setText("00:00:30");
        app.forms.advanced->General->setText("-really-quiet");
        w->Button3->click();
        const QByteArray queue = ReadBytes(app.path("logs/encode.bat"));
        // absolutePath() gives no trailing slash, so one is put back to match the paths in the
        // batch. The local 8-bit form gives bytes that can be compared with the raw file.
        const QByteArray dir = QDir(app.path("")).absolutePath().toLocal8Bit() + "/";
        QVERIFY2(queue.contains("\"" + dir +
                                "apps/mencoder/mencoder.exe\" -sws 9 -ss 00:01:00 -endpos 00:00:30 "
                                "-really-quiet -passlogfile \"" +
                                dir +
                                "logs/divx2pass.log\" "
                                "-vf scale=344:272,harddup "),
                 queue.constData());
        // The video goes to a temporary file named after the output, clip.pmp giving clip_tmp.avi.
        // The error stream is appended to logs/video.log by "2>>".
        QVERIFY(queue.contains(" \"/in/clip.avi\" -o \"" + dir + "out/clip_tmp.avi\" 2>> \"" + dir +
                               "logs/video.log\"\r\n"));
        // A fragment always goes through mencoder, whatever the audio choice.
        QVERIFY(!queue.contains("BeSweet.exe"));
        // The last step writes the file the user asked for, not the temporary one.
        QVERIFY(queue.contains("-o \"" + dir + "out/clip.pmp\"\r\n"));
    }

    // Each row names one change to the default job, and the line shows which part of the summary
    // follows from it.
    void summaryLines_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("line");
        QTest::newRow("first start") << ""
                                     << "clip.avi: video (DivX) - cbr:768; audio (BeSweet) - vbr:112";
        // Constant quality turns the word "cbr" into "vbr" for the video; the number 768 stays as
        // it was.
        QTest::newRow("constant quality") << "quality"
                                          << "clip.avi: video (DivX) - vbr:768; audio (BeSweet) - vbr:112";
        QTest::newRow("mencoder cbr") << "mencoder"
                                      << "clip.avi: video (DivX) - cbr:768; audio (Mencoder) - cbr:112";
        QTest::newRow("subtitles") << "subs"
                                   << "clip.avi: video (DivX) - cbr:768; audio (BeSweet) - vbr:112; subs";
    }
    void summaryLines() {
        QFETCH(QString, change);
        // Windows conventions are set so that a source with a drive letter and backslashes is
        // accepted and listed by its file name: D:\in\clip.avi becomes "clip.avi".
        TestApp app(qm::BatchConventions::Windows());
        MainWindow* w = app.forms.main;
        FillJob(w, "D:\\in\\clip.avi");  // the output in a folder of this machine
        if (change == "quality") w->RadioButton5->click();
        if (change == "mencoder") {
            w->RadioButton7->click();
            // click() toggles the box. It starts checked, as the default line's "vbr:112" shows,
            // so one click gives "cbr:112".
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
        // The second character is the letter o, so the text looks like a number but does not parse
        // as one.
        w->cropY->setText("1o");
        w->Button3->click();
        QCOMPARE(app.messages.errors, QStringList{"Crop Y: '1o' is not a whole number"});
        QCOMPARE(w->ListBox1->count(), 0);
        // ReadBytes gives "<missing>" for a file that does not exist, which keeps it apart from an
        // empty file.
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), QByteArray("<missing>"));  // nothing written

        app.messages.clear();
        // With the number corrected the same job goes in, and a single block in the file shows
        // that the failed attempt left nothing behind.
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
        // The window still lists a job when its file vanishes, so this add has a queue to continue
        // and no file to continue it in.
        QVERIFY(QDir(app.path("logs")).removeRecursively());
        w->Button3->click();
        QCOMPARE(app.messages.shown, QStringList{"Error in Opening BatFile"});
        QCOMPARE(w->ListBox1->count(), 1);
        // The folder is made again but the queue file is not: a new file would hold the new job
        // without the one already listed.
        QVERIFY(QDir(app.path("logs")).exists());
        QVERIFY(!QFile::exists(app.path("logs/encode.bat")));
    }

    void unsafePathIsRefused() {
        TestApp app;
        MainWindow* w = app.forms.main;
        // In a batch line the double quote would end the quoted path, and the command interpreter
        // would read "& del x &" as a command of its own.
        FillJob(w, "/in/clip.avi", OutDir(w) + "a\" & del x & \".pmp");
        w->Button3->click();
        QCOMPARE(app.messages.shown.size(), 1);
        QVERIFY2(app.messages.shown.first().contains("out/a\" & del x & \".pmp"),
                 qPrintable(app.messages.shown.first()));
        QCOMPARE(w->ListBox1->count(), 0);
        // This refusal comes once the new queue file has been started, so its header remains
        // without a job. A bad number, as in aFailedJobIsNotListed, is caught earlier and leaves
        // no file at all.
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), QByteArray("@echo off\r\n"));
    }

    void unknownCodecTextIsRefusedBeforeAnythingIsWritten() {
        TestApp app;
        MainWindow* w = app.forms.main;
        QDir(app.path("")).mkdir("logs");
        const QByteArray old = "@echo off\r\n\r\nrem OLD JOB\r\n";
        WriteBytes(app.path("logs/encode.bat"), old);
        FillJob(w);
        // setEditText puts in a text that need not be one of the combo box's items, as a user
        // typing into the box could.
        w->ComboBox1->setEditText("mpeg2");
        const QString message = "The codec \"mpeg2\" is not one of DivX, XviD and x264 (AVC).";
        w->Button3->click();
        QCOMPARE(app.messages.shown, QStringList{message});
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), old);  // the old queue is not replaced for nothing
        QCOMPARE(w->ListBox1->count(), 0);

        app.messages.clear();
        WriteBytes(app.path("logs/preview.bat"), "@echo off\r\n");
        // The play time is in milliseconds: 5400000 is 90 minutes. A valid one lets the preview
        // reach its Run button, so the codec is what stops it.
        w->SourcePlayTime = "5400000";
        w->Preview->click();
        app.forms.preview->PDJXPButton1->click();
        QCOMPARE(app.messages.shown, QStringList{message});
        // The batch still holds the bare header that the Preview button writes, so the refused run
        // added no body to it.
        QCOMPARE(ReadBytes(app.path("logs/preview.bat")), QByteArray("@echo off\r\n"));
        QVERIFY(app.shell.opened.empty());
    }

    void clearQueue() {
        TestApp app;
        MainWindow* w = app.forms.main;
        FillJob(w);
        w->Button3->click();
        app.forms.queueEditor->Memo1->setPlainText("editor text");
        // Answers are button indexes; 0 is the first button, Remove.
        app.messages.answers.push_back(0);
        w->PDJXPSpeedButton1->click();
        // A single job has its own wording; with two the question reads "Remove all 2 jobs from
        // the queue?".
        QCOMPARE(app.messages.questions, QStringList{"Remove the one job from the queue?"});
        app.messages.clear();
        QCOMPARE(w->ListBox1->count(), 0);
        // The editor is emptied with the queue. Otherwise saving its old text could bring the
        // removed jobs back.
        QCOMPARE(app.forms.queueEditor->Memo1->toPlainText(), QString());
        // Clearing does not delete the file: it is rewritten to the header alone.
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), QByteArray("@echo off\r\n"));
        QVERIFY(app.messages.all().isEmpty());

        // Without a logs folder the failure is reported and no folder appears.
        QVERIFY(QDir(app.path("logs")).removeRecursively());
        // The list is empty by now, so no question comes first and the click goes straight to the
        // write that fails.
        w->PDJXPSpeedButton1->click();
        QCOMPARE(app.messages.errors.size(), 1);
        QVERIFY(!QDir(app.path("logs")).exists());
    }

    void runEncoding() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->PDJXPSpeedButton3->click();
        QCOMPARE(app.messages.shown, QStringList{"Your Queue is empty! Please, press \"Add to Queue\" button..."});

        FillJob(w);
        w->Button3->click();
        // The queued block has its own output already, yet an output box emptied in this session
        // stops the run. In a freshly started window the empty box does not, as
        // queueComesBackAfterRestart checks.
        w->Edit2->clear();
        app.messages.clear();
        w->PDJXPSpeedButton3->click();
        QCOMPARE(app.messages.shown, QStringList{"Please, press \"Save File\" button..."});
        QVERIFY(app.shell.opened.empty());

        const std::string queuePath = app.services.AppDir + "logs/encode.bat";
        // The name need not belong to a queued job: the box only has to be filled, and the file's
        // blocks decide what is encoded.
        w->Edit2->setText(OutDir(w) + "other.pmp");
        w->PDJXPSpeedButton3->click();
        // "pause" comes after the last job's label and is written at the moment of running, not
        // when the job is added.
        QVERIFY(ReadBytes(app.path("logs/encode.bat")).endsWith(":next\r\npause\r\n"));
        QCOMPARE(app.shell.opened, std::vector<std::string>{queuePath});

        app.forms.advanced->ShutDown->setChecked(true);
        w->PDJXPSpeedButton3->click();
        // The shutdown line must follow "pause", so the machine goes down only after the user has
        // dismissed the finished window.
        QVERIFY(ReadBytes(app.path("logs/encode.bat")).endsWith("pause\r\nshutdown -s\r\n"));
        QCOMPARE(app.shell.opened.size(), size_t(2));
        // Starting the queue takes nothing out of the list; the job is still there after two runs.
        QCOMPARE(w->ListBox1->count(), 1);
    }

    // The proposal starts at half the play time, cut to whole seconds, and lasts ten seconds. For
    // example 7322000 ms is 7322 s, half is 3661 s, and that is 1 h 1 min 1 s, written "01:01:1".
    // Computed seconds below ten have no leading zero, unlike the fixed text "00:00:00".
    void previewProposesAFragment_data() {
        QTest::addColumn<QString>("playTime");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("duration");
        QTest::newRow("90 min") << "5400000"
                                << "00:45:0"
                                << "00:00:10";
        QTest::newRow("2h2m2s") << "7322000"
                                << "01:01:1"
                                << "00:00:10";
        // Half of 18 s is 9 s, and ten seconds from there would end at 19 s, past the end of the
        // source. The whole source is proposed instead.
        QTest::newRow("18 s") << "18000"
                              << "00:00:00"
                              << "NO SPLIT";
        // The shortest source that still gets a fragment: half of 19 s is cut to 9 s, and 9 + 10
        // ends exactly at 19 s.
        QTest::newRow("19 s") << "19000"
                              << "00:00:9"
                              << "00:00:10";
        QTest::newRow("20 s") << "20000"
                              << "00:00:10"
                              << "00:00:10";
        QTest::newRow("4 h") << "14400000"
                             << "02:00:0"
                             << "00:00:10";
        // An unknown play time is no error: the proposal then starts at zero and lasts 15 seconds
        // instead of 10.
        QTest::newRow("no duration") << ""
                                     << "00:00:00"
                                     << "00:00:15";
    }
    void previewProposesAFragment() {
        QFETCH(QString, playTime);
        TestApp app;
        MainWindow* w = app.forms.main;
        FillJob(w);
        w->SourcePlayTime = playTime.toStdString();
        w->Preview->click();
        QVERIFY(app.forms.preview->isVisible());
        // QTEST compares with the row's column of the given name, which is why only playTime is
        // fetched above.
        QTEST(app.forms.preview->PrStartAt->text(), "start");
        QTEST(app.forms.preview->PrDuration->text(), "duration");
        // Opening the preview window writes the header alone. The job's body is written when that
        // window's own button is pressed.
        QCOMPARE(ReadBytes(app.path("logs/preview.bat")), QByteArray("@echo off\r\n"));
        QVERIFY(app.messages.all().isEmpty());
    }

    void previewRefusals() {
        TestApp app;
        MainWindow* w = app.forms.main;
        // The target is typed directly, so the missing source is the only reason for the first
        // refusal.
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
        // The box is not empty, so it passes the "Enter rescaled resolution!" check and fails
        // later, where the number is read.
        w->NewWidthT->setText("4x0");
        w->Preview->click();
        QCOMPARE(app.messages.errors, QStringList{"Target width: '4x0' is not a whole number"});
        QVERIFY(!QFile::exists(app.path("logs/preview.bat")));

        // A bad duration stops the proposal after the window is shown; the texts stay.
        app.messages.clear();
        w->NewWidthT->setText("480");
        w->SourcePlayTime = "12a";
        // A start time that no proposal here would give, so finding it afterwards proves the box
        // was not rewritten.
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
        // These are the proposed values, taken from the preview window's boxes as they stood when
        // its button was pressed.
        QVERIFY(body.contains(" -ss 00:45:0 -endpos 00:00:10"));
        QVERIFY(!body.contains("goto err"));
        // The temporary name is the output's base name plus "_tmp.avi"; with an empty output only
        // the suffix is left.
        QVERIFY(body.contains("\"_tmp.avi\""));
        QCOMPARE(app.shell.opened, std::vector<std::string>{app.services.AppDir + "logs/preview.bat"});
        QVERIFY(!app.forms.preview->isVisible());

        // "NO SPLIT" previews the whole source.
        w->Preview->click();
        app.forms.preview->PrDuration->setText("NO SPLIT");
        app.forms.preview->PDJXPButton1->click();
        // The first run's body had " -ss ", so its absence also shows that the old body was
        // replaced and not added to.
        QVERIFY(!ReadBytes(app.path("logs/preview.bat")).contains(" -ss "));
        QCOMPARE(app.shell.opened.size(), size_t(2));

        // The batch file gone: the writer's own message, and nothing is run.
        w->Preview->click();
        // The file has to be removed after the click on Preview, because that click writes it
        // afresh.
        QVERIFY(QFile::remove(app.path("logs/preview.bat")));
        app.forms.preview->PDJXPButton1->click();
        QCOMPARE(app.messages.shown, QStringList{"Error in Opening BatFile"});
        QCOMPARE(app.shell.opened.size(), size_t(2));
    }

    // After a restart the list is the jobs still in the queue file, asking nothing: "Add to Queue"
    // appends to them (an earlier run's closing lines gone), "Run Encoding" runs them.
    void queueComesBackAfterRestart() {
        TestApp app;
        const QStringList before = QueueTwoJobs(app);
        // Guards the checks below, which compare against this list: an empty one would let them
        // pass without proving much.
        QCOMPARE(before.size(), 2);
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join('|')));
        const QByteArray oldFile = ReadBytes(app.path("logs/encode.bat"));
        // The earlier program's run left its closing lines: the queue goes on after its last job.
        WriteBytes(app.path("logs/encode.bat"), oldFile + "pause\r\nshutdown -s\r\n");

        Restart(app);
        MainWindow* w = app.forms.main;
        // The summaries are equal to those given at Add to Queue, though the new window has only
        // the queue file to build them from.
        QCOMPARE(Items(w->ListBox1), before);
        // The closing lines are taken off at the start, before any job is added. Left in place,
        // "pause" and "shutdown -s" would stand ahead of the next job's block.
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), oldFile);
        FillJob(w, "/in/third.avi", "third.pmp");
        w->Button3->click();
        QCOMPARE(Asked(app.messages), QStringList());
        const QByteArray file = ReadBytes(app.path("logs/encode.bat"));
        QCOMPARE(int(file.count("rem Encoding starts here...")), 3);
        // The new block follows the old bytes after one blank line, so the earlier jobs are
        // unchanged to the byte.
        QVERIFY(file.startsWith(oldFile + "\r\nrem Encoding starts here..."));
        QCOMPARE(Items(w->ListBox1),
                 before + QStringList{"third.avi: video (DivX) - cbr:768; audio (BeSweet) - vbr:112"});

        // Restarted again, "Run Encoding" runs the file's jobs at once: each has its output, none is asked.
        Restart(app);
        w = app.forms.main;
        QCOMPARE(w->ListBox1->count(), 3);
        // The new window's output box is empty, and the run below must go ahead all the same.
        QVERIFY(w->Edit2->text().isEmpty());
        w->PDJXPSpeedButton3->click();
        QCOMPARE(app.messages.all(), QStringList());
        // The shell's record outlives Restart, so a count of one also shows that neither restart
        // started anything.
        QCOMPARE(app.shell.opened.size(), size_t(1));
        // A queue file without jobs lists nothing and asks nothing.
        WriteBytes(app.path("logs/encode.bat"), "@echo off\r\npause\r\n");
        Restart(app);
        QCOMPARE(app.forms.main->ListBox1->count(), 0);
        // A file without a job mark is left exactly as found, even its "pause" line, unlike the
        // file with jobs above.
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), QByteArray("@echo off\r\npause\r\n"));
    }

    // "Clear Queue" asks first when the queue holds jobs; an empty queue is cleared without a word.
    void clearQueueAsksWhenItHoldsJobs_data() {
        QTest::addColumn<int>("answer");  // the button's index; -1: the box closed
        QTest::addColumn<bool>("cleared");
        QTest::newRow("remove") << 0 << true;
        QTest::newRow("cancel") << 1 << false;
        QTest::newRow("closed") << -1 << false;
    }
    void clearQueueAsksWhenItHoldsJobs() {
        QFETCH(int, answer);
        QFETCH(bool, cleared);
        TestApp app;
        const QStringList before = QueueTwoJobs(app);
        MainWindow* w = app.forms.main;
        const QByteArray file = ReadBytes(app.path("logs/encode.bat"));
        // For -1 no answer is pushed, which the message fake treats as the box being closed. That
        // has to act like Cancel.
        if (answer >= 0) app.messages.answers.push_back(answer);
        w->PDJXPSpeedButton1->click();
        QCOMPARE(Asked(app.messages), QStringList{"Remove all 2 jobs from the queue? [Remove|Cancel]"});
        QCOMPARE(Items(w->ListBox1), cleared ? QStringList() : before);
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), cleared ? QByteArray("@echo off\r\n") : file);
        ForgetQuestions(app.messages);
        if (!cleared) return;
        // The queue is empty by now, so neither this click nor the add that follows may raise a
        // question.
        w->PDJXPSpeedButton1->click();
        FillJob(w, "/in/third.avi", "third.pmp");
        w->Button3->click();
        QCOMPARE(Asked(app.messages), QStringList());
        QCOMPARE(w->ListBox1->count(), 1);
    }

    // The list is the queue file's jobs: after the editor saved it, and after anything changed it on disk.
    void listFollowsTheQueueFile() {
        TestApp app;
        const QStringList lines = QueueTwoJobs(app);
        MainWindow* w = app.forms.main;
        const QByteArray file = ReadBytes(app.path("logs/encode.bat"));
        // The search restarts one byte past the first mark, so this is the offset of the second
        // job's block.
        const qsizetype second =
            file.indexOf("rem Encoding starts here...", file.indexOf("rem Encoding starts here...") + 1);

        // The editor: the first job taken out and saved.
        w->Button2->click();
        QueueEditor* editor = app.forms.queueEditor;
        // The offsets are looked up again in the editor's text. toPlainText() separates lines with
        // a single "\n" while the file has "\r\n", so a byte offset from the file would cut in the
        // wrong place.
        QString text = editor->Memo1->toPlainText();
        const qsizetype cut =
            text.indexOf("rem Encoding starts here...", text.indexOf("rem Encoding starts here...") + 1);
        // Removes from the first mark up to the second; the header above and the whole second
        // block stay.
        text.remove(text.indexOf("rem Encoding starts here..."), cut - text.indexOf("rem Encoding starts here..."));
        editor->Memo1->setPlainText(text);
        editor->BitBtn1->click();
        QCOMPARE(Items(w->ListBox1), QStringList{lines[1]});

        // On disk, replaced whole as a run does when it takes out a finished job: the list follows.
        const QByteArray both = file;
        // WriteWholeFile returns an error text, so an empty result means the file was written.
        QVERIFY(qm::WriteWholeFile(app.path("logs/encode.bat").toStdString(), both.toStdString()).empty());
        // A change on disk is noticed only while events are processed, so the check retries for a
        // while instead of comparing once.
        QTRY_COMPARE(Items(w->ListBox1), lines);
        QVERIFY(qm::WriteWholeFile(app.path("logs/encode.bat").toStdString(),
                                   ("@echo off\r\n\r\n" + file.mid(second)).toStdString())
                    .empty());
        // A second replacement right after the first shows that the list goes on following the
        // file once it has been replaced, not just the first time.
        QTRY_COMPARE(Items(w->ListBox1), QStringList{lines[1]});
        // An edit in place, by another program.
        WriteBytes(app.path("logs/encode.bat"), "@echo off\r\n");
        QTRY_COMPARE(Items(w->ListBox1), QStringList());
    }

    // What can be known at "Add to Queue" is said then, and nothing is written.
    void outputFolderRefused_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("message");
        // The "%1" is filled with the folder as typed, including its trailing slash.
        QTest::newRow("missing") << "gone/" << false << "The output folder %1 does not exist.";
        QTest::newRow("read-only") << "ro/" << true << "The output folder %1 cannot be written.";
    }
    void outputFolderRefused() {
        QFETCH(QString, folder);
        QFETCH(bool, readOnly);
        QFETCH(QString, message);
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString dir = app.path(folder);
        // Declared after app, so it is destroyed first and the folder is writable again before
        // TestApp goes. It has to live to the end of the test, since its end also ends the
        // read-only state.
        qmtest::TestMount mount;
        if (readOnly) {
            QDir().mkpath(dir);
            qmtest::TestMount::ReadOnlyFolder(mount, dir.toStdString());
            // A machine that cannot make the read-only mount gives a reason in "why"; the row is
            // then skipped rather than failed.
            if (!mount.why.empty()) QSKIP(mount.why.c_str());
        }
        // The path has slashes, so FillJob takes it as it is and the missing folder stays missing.
        FillJob(w, "/in/clip.avi", dir + "clip.pmp");
        w->Button3->click();
        QCOMPARE(app.messages.shown.size(), 1);
        QVERIFY2(app.messages.shown.first().startsWith(message.arg(dir)), qPrintable(app.messages.shown.first()));
        QVERIFY(app.messages.shown.first().endsWith("Nothing was added to the queue."));
        QVERIFY(!QFile::exists(app.path("logs/encode.bat")));
        QCOMPARE(w->ListBox1->count(), 0);
    }

    void replacingAnOutputIsAsked_data() {
        QTest::addColumn<QString>("why");
        QTest::addColumn<int>("answer");  // the button's index; -1: the box closed
        QTest::addColumn<int>("jobs");
        // These texts include the buttons in the form Asked gives, so wording and choices are
        // compared together.
        const QString exists = "The file %1 already exists.\n\nReplace it? [Replace|Cancel]";
        const QString queued =
            "Another job of the queue already writes %1.\n\nReplace its output with this job's? "
            "[Replace|Cancel]";
        QTest::newRow("exists, replace") << exists << 0 << 1;
        QTest::newRow("exists, cancel") << exists << 1 << 0;
        QTest::newRow("exists, closed") << exists << -1 << 0;
        // Replace does not take the earlier block out of the queue: the new one is added after it,
        // giving two. Cancel leaves the one that was there.
        QTest::newRow("queued, replace") << queued << 0 << 2;
        QTest::newRow("queued, cancel") << queued << 1 << 1;
    }
    void replacingAnOutputIsAsked() {
        QFETCH(QString, why);
        QFETCH(int, answer);
        QFETCH(int, jobs);
        TestApp app;
        MainWindow* w = app.forms.main;
        // A "%" in the name: the queue file holds it doubled, and it is still the same file.
        FillJob(w, "/in/clip.avi", "100% clip.pmp");
        // Read back from the box because FillJob put the output folder in front of the bare name.
        const QString out = w->Edit2->text();
        // The row's text picks the cause: either a file of that name is put on disk, or the same
        // job is queued once beforehand. Queuing creates no output file, so the two questions
        // cannot mix.
        if (why.startsWith("The file")) WriteBytes(out, "old");
        else w->Button3->click();
        QVERIFY(app.messages.questions.isEmpty());
        if (answer >= 0) app.messages.answers.push_back(answer);
        w->Button3->click();
        QCOMPARE(Asked(app.messages), QStringList{why.arg(out)});
        QCOMPARE(int(ReadBytes(app.path("logs/encode.bat")).count("rem Encoding starts here...")), jobs);
        QCOMPARE(w->ListBox1->count(), jobs);
        // Another name asks nothing.
        ForgetQuestions(app.messages);
        w->Edit2->setText(OutDir(w) + "other.pmp");
        w->Button3->click();
        QCOMPARE(Asked(app.messages), QStringList());
    }

    // One file spelled another way, a name that differs only in case, or another output sharing the
    // temporary files: asked as a second job writing it; another name asks nothing.
    void oneFileSpelledOtherwiseIsAsked_data() {
        // Each row is the second job's output; the first is always clip.pmp in the same folder.
        QTest::addColumn<QString>("spelled");  // under the output folder
        QTest::addColumn<bool>("asked");
        QTest::newRow("dot") << "./clip.pmp" << true;
        QTest::newRow("dot dot") << "sub/../clip.pmp" << true;
        QTest::newRow("linked folder") << "link/clip.pmp" << true;
        // A difference in case alone is asked about even where the file system would keep two
        // separate files.
        QTest::newRow("case") << "clip.PMP" << true;
        QTest::newRow("same temporaries") << "clip.avi.pmp" << false;
        // clip.pmp and clip.mp4 both lead to clip_tmp.avi, so each job would overwrite the other's
        // temporary file although the outputs differ.
        QTest::newRow("other extension, same temporaries") << "clip.mp4" << true;
        QTest::newRow("other name") << "clip2.pmp" << false;
        QTest::newRow("other folder") << "sub/clip.pmp" << false;
    }
    void oneFileSpelledOtherwiseIsAsked() {
        QFETCH(QString, spelled);
        QFETCH(bool, asked);
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString out = OutDir(w);
        // The folder has to exist: the "sub/../" spelling leads through it, and "sub/clip.pmp"
        // would otherwise be refused for a missing folder.
        QVERIFY(QDir().mkpath(out + "sub"));
        // The link points back at the output folder itself, so link/clip.pmp and clip.pmp are one
        // file.
        QVERIFY(QFile::link(out, out + "link"));
        FillJob(w, "/in/clip.avi", out + "clip.pmp");
        w->Button3->click();
        QVERIFY(app.messages.all().isEmpty());
        w->Edit2->setText(out + spelled);
        w->Button3->click();
        // The question names the queued path first and the newly typed one second, each as it was
        // entered.
        const QStringList expected =
            asked
                ? QStringList{QString("Another job of the queue writes %1, which is the same file as %2 or shares its "
                                      "temporary files.\n\nReplace its output with this job's? [Replace|Cancel]")
                                  .arg(out + "clip.pmp", out + spelled)}
                : QStringList();
        QCOMPARE(Asked(app.messages), expected);
        QCOMPARE(w->ListBox1->count(), asked ? 1 : 2);  // closed: nothing added
    }

    // Remove, Move up and Move down on the queue list (its context menu; Delete, Ctrl+Up, Ctrl+Down):
    // each rewrites the queue file whole, blocks moved as they are, the list following; a block at the
    // top goes no higher; a failed write changes nothing; while a queue runs nothing is changed.
    void jobByJobOnTheQueueList() {
        TestApp app;
        QStringList lines = QueueTwoJobs(app);
        MainWindow* w = app.forms.main;
        FillJob(w, "/in/third.avi", "third.pmp");
        w->Button3->click();
        lines = Items(w->ListBox1);
        QCOMPARE(lines.size(), 3);
        // The actions are found by object name among the list's children; a missing one gives
        // null, which the loop below reports by name.
        auto action = [&](const char* name) { return w->ListBox1->findChild<QAction*>(name); };
        const struct {
            const char* name;
            const char* text;
            QKeySequence keys;
        } actions[] = {{"QueueRemove", "Remove", QKeySequence(Qt::Key_Delete)},
                       {"QueueMoveUp", "Move up", QKeySequence(Qt::CTRL | Qt::Key_Up)},
                       {"QueueMoveDown", "Move down", QKeySequence(Qt::CTRL | Qt::Key_Down)}};
        for (const auto& a : actions) {
            QAction* act = action(a.name);
            QVERIFY2(act, a.name);
            QCOMPARE(act->text(), QString(a.text));
            QCOMPARE(act->shortcut(), a.keys);
            // Being a child of the list is not enough: an action's shortcut works only once it has
            // been added to a widget.
            QVERIFY(w->ListBox1->actions().contains(act));
        }
        const QString queue = app.path("logs/encode.bat");
        // Reads the job order from the file itself, so the file and the list are checked
        // independently. The line with "pmp_muxer" ends in the quoted output path; the text after
        // its last slash, less the closing quote and the "\r" that split('\n') leaves, is for
        // example "first.pmp".
        auto outputs = [&] {
            QStringList out;
            const QByteArray file = ReadBytes(queue);
            for (const QByteArray& l : file.split('\n'))
                if (l.contains("pmp_muxer"))
                    out << QString::fromLatin1(l.mid(l.lastIndexOf('/') + 1)).remove(QRegularExpression("\"\\s*$"));
            return out;
        };
        QCOMPARE(outputs(), (QStringList{"first.pmp", "second.pmp", "third.pmp"}));
        // The first line with its line end (the + 2 takes in "\r\n"), which has to survive every
        // rewrite below.
        const QByteArray head = ReadBytes(queue).left(ReadBytes(queue).indexOf("\r\n") + 2);

        w->ListBox1->setCurrentRow(2);
        action("QueueMoveUp")->trigger();
        QCOMPARE(outputs(), (QStringList{"first.pmp", "third.pmp", "second.pmp"}));
        QCOMPARE(Items(w->ListBox1), (QStringList{lines[0], lines[2], lines[1]}));
        // The current row moves along with the job, so the next Move up acts on the same job
        // without a new selection.
        QCOMPARE(w->ListBox1->currentRow(), 1);
        // Brings the third job to the top, giving third, first, second; that file is the reference
        // for the move that must do nothing.
        action("QueueMoveUp")->trigger();
        const QByteArray top = ReadBytes(queue);
        action("QueueMoveUp")->trigger();  // at the top already
        QCOMPARE(ReadBytes(queue), top);
        QVERIFY(top.startsWith(head + "\r\nrem Encoding starts here..."));
        // From the top one step down gives first, third, second again, the order the parts below
        // start from.
        action("QueueMoveDown")->trigger();
        QCOMPARE(outputs(), (QStringList{"first.pmp", "third.pmp", "second.pmp"}));
        QVERIFY(app.messages.all().isEmpty());

        // A write that fails: the old file and list stay, and the user is told.
        {
            // The inner block ends the read-only state before the removal below, which has to be
            // able to write.
            qmtest::TestMount ro;
            qmtest::TestMount::ReadOnlyFolder(ro, app.path("logs").toStdString());
            // Without the mount only this part is passed over; QSKIP would leave out the rest of
            // the test as well.
            if (ro.why.empty()) {
                const QByteArray before = ReadBytes(queue);
                action("QueueMoveDown")->trigger();
                QCOMPARE(app.messages.errors.size(), 1);
                QCOMPARE(ReadBytes(queue), before);
                QCOMPARE(Items(w->ListBox1), (QStringList{lines[0], lines[2], lines[1]}));
                app.messages.clear();
            }
        }

        // Two picked at once are removed at once; the file keeps its first line and the third job.
        w->ListBox1->clearSelection();
        w->ListBox1->item(0)->setSelected(true);
        // Rows 0 and 2 are not neighbours, and taking out the first shifts the other up. The job
        // between them must be the one that is left.
        w->ListBox1->item(2)->setSelected(true);
        action("QueueRemove")->trigger();
        QCOMPARE(Items(w->ListBox1), QStringList{lines[2]});
        QCOMPARE(outputs(), QStringList{"third.pmp"});
        QVERIFY(ReadBytes(queue).startsWith(head + "\r\nrem Encoding starts here..."));
        // One blank line, the one between the header and the block, shows that the removed blocks
        // left no empty lines behind.
        QCOMPARE(int(ReadBytes(queue).count("\r\n\r\n")), 1);
        QVERIFY(app.messages.all().isEmpty());

        // While a queue runs its interpreter has the file read already: nothing is changed.
        struct RunningQueue : QueueRunner {
            // The answer this part depends on; the other overrides do nothing and return at once.
            bool Running() const override { return true; }
            void ShowWindow() override {}
            std::string Start(const std::string&, qm::RunKind) override { return {}; }
            bool AskToStopForClose(QWidget*) override { return true; }
        } running;
        app.services.runner = &running;
        const QByteArray before = ReadBytes(queue);
        w->ListBox1->setCurrentRow(0);
        action("QueueRemove")->trigger();
        QCOMPARE(app.messages.shown, QStringList{"A queue is running: its jobs can be changed once it has ended."});
        QCOMPARE(ReadBytes(queue), before);
        QCOMPARE(w->ListBox1->count(), 1);
        // The runner is a local declared after app and is destroyed before it, so the services
        // must not keep its address while the windows are taken down.
        app.services.runner = nullptr;
    }

    // Each field is an object name that findChild looks up, and the message has to use the label
    // the user sees instead: a_bitrateT is "Audio bitrate".
    void badNumbersNameTheirField_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("target width") << "NewWidthT"
                                      << "abc"
                                      << "Target width: 'abc' is not a whole number";
        // A space inside the number is refused; the text is not read as 27 or joined to 272.
        QTest::newRow("target height") << "NewHeightT"
                                       << "27 2"
                                       << "Target height: '27 2' is not a whole number";
        QTest::newRow("source width") << "WidthT"
                                      << "7x"
                                      << "Source width: '7x' is not a whole number";
        QTest::newRow("crop x") << "cropX"
                                << "1.5"
                                << "Crop X: '1.5' is not a whole number";
        QTest::newRow("bitrate") << "bitrateT"
                                 << "768k"
                                 << "Bitrate: '768k' is not a whole number";
        // An empty box counts as a bad number here, not as zero or a default.
        QTest::newRow("audio bitrate") << "a_bitrateT"
                                       << ""
                                       << "Audio bitrate: '' is not a whole number";
        QTest::newRow("gain") << "gainT"
                              << "+3dB"
                              << "Gain: '+3dB' is not a whole number";
    }
    void badNumbersNameTheirField() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        TestApp app;
        MainWindow* w = app.forms.main;
        FillJob(w);
        // A valid target is typed so that the row's field is the only bad one.
        w->NewWidthT->setText("480");
        w->NewHeightT->setText("272");
        QWidget* control = w->findChild<QWidget*>(field);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            // The blocker lasts to the end of this branch, so setText sends no textChanged and the
            // bad text stays in the box until the button is clicked.
            const QSignalBlocker quiet(edit);  // the size rules would answer the typing themselves
            edit->setText(text);
        } else {
            qobject_cast<QComboBox*>(control)->setCurrentText(text);
        }
        w->Button3->click();
        // The errors are joined before comparing, so a second message beside the expected one
        // would fail the row.
        QTEST(app.messages.errors.join('|'), "message");
        QVERIFY(!QFile::exists(app.path("logs/encode.bat")));
    }

    void editQueueOpensTheEditor() {
        TestApp app;
        MainWindow* w = app.forms.main;
        FillJob(w);
        w->Button3->click();
        // The test puts nothing into Memo1, so the job text checked below was loaded from the
        // queue by this click.
        w->Button2->click();
        QVERIFY(app.forms.queueEditor->isVisible());
        QVERIFY(app.forms.queueEditor->Memo1->toPlainText().contains("rem Encoding starts here..."));
    }
};

QTEST_MAIN(QueueWindowTest)
#include "test_queue_window.moc"
