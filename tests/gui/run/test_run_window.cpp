// The run window with the real interpreter and fake tools that print mencoder-like status lines: what a
// user sees of three jobs whose second fails, a stop in the middle of a job, "after this job", and the
// main window's buttons while a queue runs.
#include <QAbstractItemModel>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTreeView>
#include <QtTest>
#include <csignal>
#include <sys/types.h>

#include "../../require_tools.h"
#include "../../private_mount.h"
#include "core/batch/batch_parse.h"
#include "core/job/job_block.h"
#include "core/queue/done_jobs.h"
#include "core/pmp/pmp_check.h"
#include "core/queue/queue_jobs.h"
#include "core/settings/settings.h"
#include "fakes.h"
#include "gui/main_window/main_window.h"
#include "gui/run/run_window.h"
#include "gui/run/sound_check.h"
#include "helpers.h"
#include "../../written_job.h"

namespace {

const QString kBuild = QStringLiteral(QM_BUILD_DIR);

void WriteScript(const QString& path, const QByteArray& body) {
    WriteBytes(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// A fake mencoder: prints status lines ending in a bare CR, writes the file after -o, and reports its
// arguments into stderr (which the batch line sends to the log). It fails when an argument names a
// "broken" source in a second pass, and a source named "slow" makes every step slow.
const QByteArray kFakeMencoder = R"SH(
out=; prev=; fail=; delay=0.02
for a in "$@"; do
  [ "$prev" = -o ] && out=$a
  case "$a" in *slow*) delay=0.4;; esac
  case "$a" in *vpass=2*) pass2=1;; esac
  case "$a" in *broken*) broken=1;; esac
  prev=$a
done
echo "fake mencoder job $QUILLMARK_JOB: $*" >&2
case "$*" in *trapterm*) trap 'echo term > "$0.term"; exit 143' TERM;; esac
case "$*" in *dvd://*crash*) kill -SEGV $$;; esac
case "$*" in *vpass=1*flood*) yes 'Pos: 0.0s 1f a line of a tool that prints far too much, over and over and over again ...' | head -c 6291456;; esac
echo "fake mencoder threads $QUILLMARK_THREADS" >&2
if [ -n "$broken" ] && [ -n "$pass2" ]; then
  printf 'Pos:   0.4s     10f ( 3%%)  9.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\r'
  echo "Error: cannot decode frame 11 of broken.avi" >&2
  echo "Exiting... (End of file)"
  exit 1
fi
[ -n "$out" ] && [ "$out" != /dev/null ] && echo partial > "$out"
for p in 0 25 50 75 100; do
  printf 'Pos: %5.1fs %6df (%2d%%) 25.00fps Trem:   0min   0mb  A-V:0.000 [0:0]\r' $p $p $p
  sleep $delay
done
printf '\nFlushing video frames.\n'
)SH";

// A fake muxer in the real one's manner: writes "<output>.part-XXXXXX" (a copy of a good PMP file the
// real muxer made, or garbage for a "garbled" output), then renames it. A "slow" output holds the muxer
// (and a child of it) at 40% for a long time; a "badmux" output fails as on a full disk.
const QByteArray kFakeMuxer = R"(
out=; prev=
for a in "$@"; do [ "$prev" = -o ] && out=$a; prev=$a; done
part="$out.part-Ab3dE6"
case "$out" in *garbled*) echo muxing > "$part";; *) cp "$(dirname "$0")/good.pmp" "$part";; esac
for p in 0 20 40; do printf 'Progress: %d%%\r' $p; sleep 0.02; done
case "$out" in */slow.pmp) echo $$ > "$out.pid"; sleep 120 & wait;; esac
case "$out" in *badmux*) echo "pmp_muxer: cannot write '$out': No space left on device"; exit 1;; esac
case "$out" in *nospace*) echo "Error: muxing stopped at frame 20"; echo "write failed: No space left on device"; exit 1;; esac
for p in 60 80; do printf 'Progress: %d%%\r' $p; done
printf 'Progress: 100%%\n'
mv "$part" "$out"
echo "wrote '$out'"
)";

class RunWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString app_;  // AppDir without the trailing slash

    // A tool of the program's folder `dir`, as the job writer names it (core/job/job_block.h).
    static QString ToolIn(const QString& dir, std::string_view windowsRelative) {
        return dir + "/" + QString::fromStdString(std::string(windowsRelative)).replace('\\', '/');
    }
    QString Tool(std::string_view windowsRelative) const { return ToolIn(app_, windowsRelative); }

    // A job as the job writer writes it: in/<name>.avi to out/<name>.pmp; `dvd`: a DVD title's source
    // text in place of the file; `output`: the output without ".pmp" when it is not out/<name>.
    QString Block(const QString& name, const QString& dvd = {}, const QString& output = {}) const {
        qm::JobContext ctx = qmtest::WrittenJobContext(app_.toStdString());
        if (!dvd.isEmpty()) ctx.options.source = qm::SourceKind::Dvd;
        const QString source = dvd.isEmpty() ? app_ + "/in/" + name + ".avi" : dvd;
        const QString out = (output.isEmpty() ? app_ + "/out/" + name : output) + ".pmp";
        return QString::fromLocal8Bit(
            qmtest::WrittenJob(ctx, source.toLocal8Bit().toStdString(), out.toLocal8Bit().toStdString()));
    }

    QString WriteQueue(const QStringList& names, const QString& closing = "pause", const QString& folder = {}) {
        QString text = "@echo off\r\n";
        for (const QString& n : names) text += Block(n);
        text += closing + "\r\n";
        const QString path = (folder.isEmpty() ? app_ + "/logs" : folder) + "/encode.bat";
        WriteBytes(path, text.toLocal8Bit());
        return path;
    }

    static QString Cell(RunWindow& w, int row, int column) {
        return w.model->data(w.model->index(row, column), Qt::DisplayRole).toString();
    }
    static QStringList Column(RunWindow& w, int column) {
        QStringList out;
        for (int r = 0; r < w.model->rowCount(); ++r) out << Cell(w, r, column);
        return out;
    }
    static bool WaitForEnd(RunWindow& w, int ms = 60000) {
        QElapsedTimer t;
        t.start();
        while (w.Running() && t.elapsed() < ms) QTest::qWait(20);
        QTest::qWait(50);
        return !w.Running();
    }
    // Clicks a button of the stop question.
    static void Answer(RunWindow& w, const QString& button) {
        QTest::mouseClick(w.RunCancel, Qt::LeftButton);
        auto* box = w.findChild<QMessageBox*>("RunStopQuestion");
        QVERIFY(box);
        QCOMPARE(box->text(), QString("Stop the encoding?"));
        QStringList captions;
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            captions << b->text();
            if (b->text() == button) target = b;
        }
        captions.sort();
        QCOMPARE(captions, (QStringList{"After this job", "Keep running", "Stop now"}));
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
    }

    // A process's state letter ("T" when stopped), empty when it is gone.
    static QByteArray ProcessState(int pid) {
        QFile f(QString("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray stat = f.readAll();
        return stat.mid(stat.lastIndexOf(')') + 2, 1);
    }

    // Live processes whose process group is `group`.
    static int LiveMembers(pid_t group) {
        int n = 0;
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile f("/proc/" + pid + "/stat");
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QByteArray stat = f.readAll();
            const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (rest.size() > 2 && rest[2].toInt() == group && rest[0] != "Z") ++n;
        }
        return n;
    }

private slots:
    void initTestCase() {
        qputenv("QUILLMARK_TEST_GUARD", "1");
        QVERIFY(dir_.isValid());
        app_ = QDir(dir_.path()).absolutePath();
        QVERIFY(QFile::link(kBuild + "/quillmark-cmd", app_ + "/quillmark-cmd"));
        WriteScript(Tool(qm::block::kMencoderPath), kFakeMencoder);
        WriteScript(Tool(qm::block::kMuxerPath), kFakeMuxer);
        WriteScript(Tool(qm::block::kBeSweetPath), R"(
out=; prev=
for a in "$@"; do [ "$prev" = -output ] && out=$a; prev=$a; done
for p in 0 50; do printf 'Progress: %d%%\r' $p; sleep 0.3; done
echo audio > "$out"
printf 'Progress: 100%%\n'
)");
        QDir().mkpath(app_ + "/out");
        QDir().mkpath(app_ + "/in");

        // The file the fake muxer writes: one second made by the real muxer, within every player limit.
        const QString muxer = ToolIn(kBuild, qm::block::kMuxerPath);
        if (!QFileInfo::exists(muxer)) QM_QTEST_MISSING_TOOL("the muxer is not built");
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) QM_QTEST_MISSING_TOOL("ffmpeg is not installed");
        const QString v = app_ + "/in/good.avi", a = app_ + "/in/good.mp3";
        QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=480x272:rate=25", "-t",
                                              "1", "-c:v", "mpeg4", "-vtag", "DX50", "-q:v", "8", "-an", "-y", v}),
                 0);
        QCOMPARE(QProcess::execute("ffmpeg",
                                   {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t",
                                    "1", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "112k", "-f", "mp3", "-y", a}),
                 0);
        QProcess mux;
        mux.setProcessChannelMode(QProcess::MergedChannels);
        mux.start(muxer, {"-v", v, "-a", a, "-o", QFileInfo(Tool(qm::block::kMuxerPath)).absolutePath() + "/good.pmp"});
        QVERIFY(mux.waitForFinished(30000));
        QVERIFY2(mux.exitCode() == 0, mux.readAll().constData());
        QVERIFY(qm::CheckPmpFile((QFileInfo(Tool(qm::block::kMuxerPath)).absolutePath() + "/good.pmp").toStdString())
                    .findings.empty());
    }

    void threeJobsTheSecondFails() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        QCOMPARE(w.windowTitle(), QString("Encoding"));
        QCOMPARE(w.RunCancel->text(), QString("Stop") + QChar(0x2026));
        QCOMPARE(w.RunClose->text(), QString("Close"));
        QSignalSpy finished(&w, &RunWindow::runFinished);
        QSignalSpy statusLines(&w, &RunWindow::runStatusLine);
        QCOMPARE(w.Start(WriteQueue({"a", "broken", "c"}).toStdString()), std::string());
        QVERIFY(w.isVisible());
        QCOMPARE(Column(w, RunJobModel::JobColumn),
                 (QStringList{"a.avi → a.pmp", "broken.avi → broken.pmp", "c.avi → c.pmp"}));
        QCOMPARE(w.model->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Time left"));

        // The first job runs: its row, the run's line and the time left "–" at its start.
        QTRY_COMPARE_WITH_TIMEOUT(Cell(w, 0, RunJobModel::StateColumn), QString("running"), 20000);
        QCOMPARE(Cell(w, 1, RunJobModel::StateColumn), QString("waiting"));
        QTRY_VERIFY2_WITH_TIMEOUT(w.RunStatus->text().startsWith("Job 1 of 3: video pass"),
                                  qPrintable(w.RunStatus->text()), 20000);
        QCOMPARE(Cell(w, 0, RunJobModel::TimeLeftColumn), QString(QChar(0x2013)));

        QVERIFY(WaitForEnd(w));
        QCOMPARE(finished.count(), 1);
        // What the main window shows while this one is closed, and nothing once the run ended.
        QVERIFY(statusLines.count() >= 2);
        QVERIFY2(statusLines.first().first().toString().startsWith("Encoding: job 1 of 3, "),
                 qPrintable(statusLines.first().first().toString()));
        QVERIFY(statusLines.first().first().toString().endsWith(" %"));
        QCOMPARE(statusLines.last().first().toString(), QString());
        QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"done", "failed", "done"}));
        QCOMPARE(Column(w, RunJobModel::ProgressColumn).at(0), QString("100%"));
        QCOMPARE(Cell(w, 1, RunJobModel::StepColumn), QString("video pass 2 of 2"));
        QCOMPARE(Column(w, RunJobModel::TimeLeftColumn), (QStringList{"", "", ""}));
        QCOMPARE(w.RunStatus->text(), QString("3 jobs: 2 done, 1 failed"));
        QCOMPARE(w.RunProgress->value(), 100);
        QVERIFY(!w.RunCancel->isEnabled());
        QVERIFY(QFile::exists(app_ + "/out/a.pmp"));
        QVERIFY(QFile::exists(app_ + "/out/c.pmp"));

        // Why the second job failed: the step, the exit status, the tool's log and console output.
        const QString log = w.RunLog->toPlainText();
        QVERIFY2(log.contains("Job 2 (broken.avi → broken.pmp) failed in the step \"video pass 2 of 2\" "
                              "(mencoder.exe): exit status 1."),
                 qPrintable(log));
        QVERIFY2(log.contains("Last lines of its log " + app_ + "/logs/video.log:\n  fake mencoder job : -sws 9"),
                 qPrintable(log));
        QCOMPARE(Cell(w, 1, RunJobModel::NoteColumn), QString("Error: cannot decode frame 11 of broken.avi"));
        QVERIFY2(log.contains("  Error: cannot decode frame 11 of broken.avi"), qPrintable(log));
        // The whole note: the cell's hint, and over the log pane while its job is picked.
        const QModelIndex noteCell = w.RunJobs->model()->index(1, RunJobModel::NoteColumn);
        QCOMPARE(noteCell.data(Qt::ToolTipRole).toString(), QString("Error: cannot decode frame 11 of broken.avi"));
        QVERIFY(w.RunNote->isHidden());
        w.RunJobs->setCurrentIndex(noteCell);
        QVERIFY(!w.RunNote->isHidden());
        QCOMPARE(w.RunNote->text(), QString("Note: Error: cannot decode frame 11 of broken.avi"));
        w.RunJobs->setCurrentIndex(w.RunJobs->model()->index(0, 0));
        QVERIFY(w.RunNote->isHidden());
        w.RunJobs->clearSelection();
        // A status line longer than the window leaves the window's width alone.
        const int width = w.width();
        w.RunStatus->setText(QString(400, QLatin1Char('x')));
        QCoreApplication::processEvents();
        QCOMPARE(w.width(), width);
        QVERIFY(w.minimumSizeHint().width() < 400 * w.fontMetrics().horizontalAdvance(QLatin1Char('x')));
        QVERIFY2(log.contains("Last lines of its output:\n  Exiting... (End of file)"),
                 qPrintable(log.mid(log.indexOf("Job 2 ("))));
        // A progress line replaced the one before it: only the last status of each step is left.
        QVERIFY(!log.contains("(25%)"));
        QVERIFY(log.contains("(100%)"));
        QVERIFY(!log.contains("Progress: 40%"));
        QVERIFY(!log.contains("Press any key"));  // the closing "pause" has nobody to wait for

        // Each job's output is in a file of its own that the window names; the later jobs did not
        // overwrite the failed job's log lines.
        const QString job2 = w.JobLogFile(1);
        QVERIFY(job2.startsWith(app_ + "/logs/encode-"));
        QVERIFY2(log.contains("Its whole output is kept in " + job2), qPrintable(log));
        QSet<QString> files{w.JobLogFile(0), job2, w.JobLogFile(2)};
        QCOMPARE(files.size(), 3);
        const QByteArray kept = ReadBytes(job2);
        QVERIFY2(kept.contains("Error: cannot decode frame 11 of broken.avi"), kept.constData());
        QVERIFY(kept.contains("failed in the step"));
        QVERIFY(!ReadBytes(w.JobLogFile(2)).contains("broken"));
        // The job's file keeps the last state of each progress line too.
        const QByteArray third = ReadBytes(w.JobLogFile(2));
        QVERIFY(third.contains("(100%)"));
        QVERIFY2(!third.contains("(25%)") && !third.contains("Progress: 40%"), third.constData());

        // A row picked shows that job's log alone; none picked, the whole run's again.
        w.RunJobs->selectionModel()->select(w.model->index(1, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCOMPARE(w.ShownJob(), 1);
        const QString second = w.RunLog->toPlainText();
        QVERIFY2(second.contains("Error: cannot decode frame 11") && !second.contains("a.pmp") &&
                     !second.contains("c.pmp"),
                 qPrintable(second));
        w.RunJobs->selectionModel()->clearSelection();
        QCOMPARE(w.ShownJob(), -1);
        QCOMPARE(w.RunLog->toPlainText(), log);

        // Close hides the window.
        QTest::mouseClick(w.RunClose, Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    void stopNowInTheMiddleOfAJob() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        w.killGraceMs = 3000;
        QCOMPARE(w.Start(WriteQueue({"first", "slow", "last"}).toStdString()), std::string());
        // The second job's muxer is running: its temporary files and its part file are there.
        QTRY_COMPARE_WITH_TIMEOUT(Cell(w, 1, RunJobModel::StepColumn), QString("mux"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app_ + "/out/slow.pmp.pid"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Cell(w, 1, RunJobModel::ProgressColumn), QString("97%"),
                                  10000);  // 21.4 of 22: passes weigh 10, audio and mux 1
        const pid_t group = ReadBytes(app_ + "/out/slow.pmp.pid").trimmed().toInt();
        QVERIFY(group > 0);
        QVERIFY(LiveMembers(group) >= 2);  // the muxer and its child
        QVERIFY(QFile::exists(app_ + "/out/slow_tmp.avi"));
        QVERIFY(QFile::exists(app_ + "/out/slow.pmp.part-Ab3dE6"));

        // "Keep running" changes nothing.
        Answer(w, "Keep running");
        QTest::qWait(200);
        QVERIFY(w.Running());
        QCOMPARE(Cell(w, 1, RunJobModel::StateColumn), QString("running"));

        Answer(w, "Stop now");
        QCOMPARE(Cell(w, 1, RunJobModel::StateColumn), QString("cancelled"));
        QVERIFY(WaitForEnd(w, 20000));
        // The job that never started is cancelled too; the stopped one still names the step it was in.
        QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"done", "cancelled", "cancelled"}));
        QCOMPARE(Column(w, RunJobModel::StepColumn), (QStringList{"", "mux", ""}));
        QCOMPARE(w.RunStatus->text(), QString("cancelled"));
        QTRY_COMPARE_WITH_TIMEOUT(LiveMembers(group), 0, 2000);  // killed members may take a moment to end
        for (const char* gone : {"slow_tmp.avi", "slow_tmp.mp3", "slow.pmp", "slow.pmp.part-Ab3dE6"})
            QVERIFY2(!QFile::exists(app_ + "/out/" + gone), gone);
        // The finished job's files stay; the later job never ran.
        QVERIFY(QFile::exists(app_ + "/out/first.pmp"));
        QVERIFY(!QFile::exists(app_ + "/out/last_tmp.avi"));
        QVERIFY(w.RunLog->toPlainText().contains("Removed " + app_ + "/out/slow.pmp.part-Ab3dE6"));
        QFile::remove(app_ + "/out/slow.pmp.pid");
    }

    // A job that ends well leaves the queue file, and so does the closing line; a failed job stays
    // with its reason, its half-done files go and an earlier run's output stays; a file that a player
    // refuses ends "done with warnings" and is kept.
    void finishedJobsLeaveTheQueueFailedOnesAreCleaned() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        WriteBytes(app_ + "/out/badmux.pmp", "earlier");
        const QString queue = WriteQueue({"one", "badmux", "garbled"});
        QCOMPARE(w.Start(queue.toStdString()), std::string());
        QVERIFY(WaitForEnd(w));
        QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"done", "failed", "done with warnings"}));
        QCOMPARE(w.RunStatus->text(), QString("3 jobs: 1 done, 1 done with warnings, 1 failed"));
        QCOMPARE(Cell(w, 1, RunJobModel::NoteColumn),
                 "pmp_muxer: cannot write '" + app_ + "/out/badmux.pmp': No space left on device");
        QVERIFY2(Cell(w, 2, RunJobModel::NoteColumn).contains("not a PMP file"),
                 qPrintable(Cell(w, 2, RunJobModel::NoteColumn)));
        QVERIFY(ReadBytes(w.JobLogFile(2)).contains("not a PMP file"));
        QVERIFY(QFile::exists(app_ + "/out/garbled.pmp"));
        for (const char* gone : {"badmux_tmp.avi", "badmux_tmp.mp3", "badmux.pmp.part-Ab3dE6"})
            QVERIFY2(!QFile::exists(app_ + "/out/" + gone), gone);
        QCOMPARE(ReadBytes(app_ + "/out/badmux.pmp"), QByteArray("earlier"));
        QVERIFY(w.RunLog->toPlainText().contains("Removed " + app_ + "/out/badmux_tmp.avi"));
        // What stays in the queue: its first line and the failed job's block, as they were written.
        QCOMPARE(QString::fromLocal8Bit(ReadBytes(queue)), "@echo off\r\n" + Block("badmux"));
    }

    // After each job the run has its file compared with its source by the comparison tool, beside the
    // window: a finding turns the job "done with warnings" with the finding in its row and log, a tool
    // that cannot compare leaves it "done", and the run's end waits for the last answer.
    void theComparisonWithTheSourceAnswersAfterTheJob() {
        const QString tool = app_ + "/" + SoundChecks::kToolPath;
        WriteScript(tool, R"(
echo "$@" >> "$(dirname "$0")/calls.log"
sleep 0.5
case "$*" in
  *shifted*) echo "sound 0.95 s early at 0:05"; echo "sound 0.90 s early at 0:09"; exit 1;;
  *unreadable*) echo "cannot open the source" >&2; exit 2;;
esac
echo "at 0:00: silence in both" >&2
)");
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        QCOMPARE(w.Start(WriteQueue({"one", "shifted", "unreadable"}).toStdString()), std::string());
        QVERIFY(WaitForEnd(w));
        QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"done", "done with warnings", "done"}));
        QCOMPARE(Cell(w, 1, RunJobModel::NoteColumn),
                 QString("sound 0.95 s early at 0:05; sound 0.90 s early at 0:09"));
        QCOMPARE(w.RunStatus->text(), QString("3 jobs: 2 done, 1 done with warnings"));
        // The source and the finished file, as the job's block names them.
        QCOMPARE(QString::fromLocal8Bit(
                     ReadBytes(QFileInfo(app_ + "/" + SoundChecks::kToolPath).absolutePath() + "/calls.log"))
                     .split('\n', Qt::SkipEmptyParts),
                 (QStringList{app_ + "/in/one.avi " + app_ + "/out/one.pmp",
                              app_ + "/in/shifted.avi " + app_ + "/out/shifted.pmp",
                              app_ + "/in/unreadable.avi " + app_ + "/out/unreadable.pmp"}));
        QVERIFY(ReadBytes(w.JobLogFile(0)).contains("Compared with its source:\n  at 0:00: silence in both"));
        QVERIFY(
            ReadBytes(w.JobLogFile(1))
                .contains("its file against its source:\n  sound 0.95 s early at 0:05\n  sound 0.90 s early at 0:09"));
        QVERIFY(ReadBytes(w.JobLogFile(2)).contains("Could not compare it with its source (cannot open the source):"));
        QVERIFY(w.RunLog->toPlainText().contains("sound 0.90 s early at 0:09"));
        QFile::remove(tool);
        QFile::remove(QFileInfo(app_ + "/" + SoundChecks::kToolPath).absolutePath() + "/calls.log");
    }

    // Each job's tools are told their share of the cores the program may use: all of them for the
    // file run whole, half each for two jobs at once.
    void eachJobsToolsAreToldTheirShareOfTheCores() {
        qm::SetUsableMachine(4, 0);
        struct Case {
            int atOnce;
            const char* log;
            const char* told;
        };
        for (const Case c : {Case{1, "/logs/video.log", "fake mencoder threads 4"},
                             Case{2, "/logs/video-job1.log", "fake mencoder threads 2"}}) {
            RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
            w.jobsAtOnce = [c] { return c.atOnce; };
            QCOMPARE(w.Start(WriteQueue({"sharea", "shareb"}).toStdString()), std::string());
            QVERIFY(WaitForEnd(w));
            const QByteArray log = ReadBytes(app_ + c.log);
            QVERIFY2(log.contains(c.told), log.constData());
        }
        qm::SetUsableMachine(1, 0);
    }

    // Two jobs at once, each told its job number (the mencoder tool names its first-pass log by it)
    // and with step logs of its own; a job that writes what a
    // running one writes waits for it.
    void twoJobsAtOnce() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        w.jobsAtOnce = [] { return 2; };
        QCOMPARE(w.Start(WriteQueue({"slowx", "slowy", "slowx"}).toStdString()), std::string());
        QTRY_COMPARE_WITH_TIMEOUT(Column(w, RunJobModel::StateColumn), (QStringList{"running", "running", "waiting"}),
                                  10000);
        // The log pane keeps to its end, unless the user scrolled up to read.
        QScrollBar* bar = w.RunLog->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 20000);
        bar->setValue(0);
        int blocks = w.RunLog->blockCount();
        QTRY_VERIFY_WITH_TIMEOUT(w.RunLog->blockCount() > blocks + 1, 20000);
        QCOMPARE(bar->value(), 0);
        bar->setValue(bar->maximum());
        blocks = w.RunLog->blockCount();
        QTRY_VERIFY_WITH_TIMEOUT(w.RunLog->blockCount() > blocks + 1, 20000);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(WaitForEnd(w));
        QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"done", "done", "done"}));
        const qm::RunTracker& t = *w.Tracker();
        QVERIFY(t.View(1).started < t.View(0).ended);
        QVERIFY(t.View(2).started >= t.View(0).ended);
        for (int job : {1, 2}) {
            const QByteArray log = ReadBytes(app_ + QString("/logs/video-job%1.log").arg(job));
            QVERIFY2(log.contains(QString("fake mencoder job %1: ").arg(job).toLatin1()), log.constData());
        }
        QVERIFY(!ReadBytes(w.JobLogFile(0)).contains("slowy"));
        QVERIFY(!ReadBytes(w.JobLogFile(1)).contains("slowx"));

        // "After this job" with two running: both finish, the third stays waiting.
        QCOMPARE(w.Start(WriteQueue({"slowr", "slows", "slowt"}).toStdString()), std::string());
        QTRY_COMPARE_WITH_TIMEOUT(Column(w, RunJobModel::StateColumn), (QStringList{"running", "running", "waiting"}),
                                  10000);
        w.StopAfterThisJob();
        QVERIFY(WaitForEnd(w));
        QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"done", "done", "waiting"}));

        // Stop now with two running: both stop and are cleaned, the one that never started is cancelled.
        QCOMPARE(w.Start(WriteQueue({"slowm", "slown", "slowo"}).toStdString()), std::string());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app_ + "/out/slowm_tmp.avi") &&
                                     QFile::exists(app_ + "/out/slown_tmp.avi"),
                                 20000);
        w.StopNow();
        QVERIFY(WaitForEnd(w, 10000));
        QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"cancelled", "cancelled", "cancelled"}));
        for (const char* gone : {"slowm_tmp.avi", "slown_tmp.avi", "slowo_tmp.avi"})
            QVERIFY2(!QFile::exists(app_ + "/out/" + gone), gone);
        const QString log = w.RunLog->toPlainText();
        QVERIFY(log.contains("Removed " + app_ + "/out/slowm_tmp.avi") &&
                log.contains("Removed " + app_ + "/out/slown_tmp.avi"));
    }

    // One job at a time in a run of one interpreter per job: a waiting job moves and is removed (in
    // the queue file too, whole), one running job stops while the other goes on, and a cancelled one
    // runs again at the end of this run. A whole-file run offers none of it.
    void oneJobAtATime() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        w.jobsAtOnce = [] { return 2; };
        const QString queue = WriteQueue({"slowj1", "slowj2", "w3", "w4", "w5"});
        QCOMPARE(w.Start(queue.toStdString()), std::string());
        QTRY_COMPARE_WITH_TIMEOUT(Column(w, RunJobModel::StateColumn),
                                  (QStringList{"running", "running", "waiting", "waiting", "waiting"}), 10000);
        const struct {
            QAction* action;
            const char* name;
            const char* text;
            QKeySequence keys;
        } actions[] = {{w.RunJobStop, "RunJobStop", "Stop job", {}},
                       {w.RunJobAgain, "RunJobAgain", "Run again", {}},
                       {w.RunJobRemove, "RunJobRemove", "Remove", QKeySequence(Qt::Key_Delete)},
                       {w.RunJobMoveUp, "RunJobMoveUp", "Move up", QKeySequence(Qt::CTRL | Qt::Key_Up)},
                       {w.RunJobMoveDown, "RunJobMoveDown", "Move down", QKeySequence(Qt::CTRL | Qt::Key_Down)}};
        for (const auto& a : actions) {
            QCOMPARE(a.action->objectName(), QString(a.name));
            QCOMPARE(a.action->text(), QString(a.text));
            QCOMPARE(a.action->shortcut(), a.keys);
            QVERIFY(w.RunJobs->actions().contains(a.action));
        }
        auto pick = [&](int row) { w.RunJobs->setCurrentIndex(w.model->index(row, 0)); };
        auto offered = [&] {
            QString s;
            for (const auto& a : actions) s += a.action->isEnabled() ? "1" : "0";
            return s;
        };
        // A running job only stops; a waiting one moves among the waiting ones and is removed.
        pick(0);
        QCOMPARE(offered(), QString("10000"));
        pick(2);
        QCOMPARE(offered(), QString("10101"));
        pick(4);
        QCOMPARE(offered(), QString("10110"));

        w.RunJobMoveUp->trigger();
        QCOMPARE(Cell(w, 3, RunJobModel::JobColumn), QString("w5.avi → w5.pmp"));
        QCOMPARE(Cell(w, 4, RunJobModel::JobColumn), QString("w4.avi → w4.pmp"));
        QCOMPARE(w.RunJobs->currentIndex().row(), 3);
        QByteArray text = ReadBytes(queue);
        QVERIFY(text.indexOf("/in/w5.avi") < text.indexOf("/in/w4.avi"));
        QCOMPARE(text.count("rem Encoding starts here..."), 5);

        pick(2);
        w.RunJobRemove->trigger();
        QCOMPARE(Cell(w, 2, RunJobModel::StateColumn), QString("cancelled"));
        QCOMPARE(Cell(w, 2, RunJobModel::NoteColumn), QString("removed from the queue"));
        QCOMPARE(offered(), QString("00000"));
        text = ReadBytes(queue);
        QVERIFY(!text.contains("/in/w3.avi"));
        QCOMPARE(text.count("rem Encoding starts here..."), 4);

        // Stop the first running job only: the second goes on, the waiting ones start in their new order.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app_ + "/out/slowj1_tmp.avi"), 20000);
        pick(0);
        w.RunJobStop->trigger();
        QCOMPARE(Cell(w, 0, RunJobModel::StateColumn), QString("cancelled"));
        QCOMPARE(Cell(w, 1, RunJobModel::StateColumn), QString("running"));
        QTRY_VERIFY_WITH_TIMEOUT(w.RunJobAgain->isEnabled(), 10000);
        QVERIFY(!QFile::exists(app_ + "/out/slowj1_tmp.avi"));
        QVERIFY(w.Running());
        w.RunJobAgain->trigger();
        QVERIFY(WaitForEnd(w));
        QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"done", "done", "cancelled", "done", "done"}));
        const qm::RunTracker& t = *w.Tracker();
        QVERIFY(t.View(3).started < t.View(4).started);
        QVERIFY(t.View(0).started > t.View(3).started);
        QVERIFY(QFile::exists(app_ + "/out/slowj1.pmp"));
        QVERIFY(!QFile::exists(app_ + "/out/w3.pmp"));
        // Every block left: done ones and the removed one.
        QCOMPARE(ReadBytes(queue), QByteArray("@echo off\r\n"));

        // A whole-file run reads the queue's lines itself: nothing of it changes one job at a time.
        w.jobsAtOnce = [] { return 1; };
        QCOMPARE(w.Start(WriteQueue({"slowk1", "k2"}).toStdString()), std::string());
        QTRY_COMPARE_WITH_TIMEOUT(Cell(w, 0, RunJobModel::StateColumn), QString("running"), 10000);
        for (int row : {0, 1}) {
            pick(row);
            QCOMPARE(offered(), QString("00000"));
        }
        w.StopNow();
        QVERIFY(WaitForEnd(w, 10000));
    }

    // Pause stops the running tool and the clock; Resume goes on. "After this job" is not offered
    // while the last job runs. Stop now while paused ends the tools at once.
    void pauseResumeAndStopWhilePaused() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        w.killGraceMs = 3000;
        QCOMPARE(w.RunPause->text(), QString("Pause"));
        QCOMPARE(w.Start(WriteQueue({"slowp", "slowq"}).toStdString()), std::string());
        QTRY_VERIFY_WITH_TIMEOUT(w.Tracker()->View(0).toolPid > 0, 10000);
        const int tool = w.Tracker()->View(0).toolPid;
        QTest::mouseClick(w.RunPause, Qt::LeftButton);
        QCOMPARE(Cell(w, 0, RunJobModel::StateColumn), QString("paused"));
        QCOMPARE(w.RunPause->text(), QString("Resume"));
        QTRY_COMPARE(ProcessState(tool), QByteArray("T"));
        const QString elapsed = Cell(w, 0, RunJobModel::ElapsedColumn);
        QTest::qWait(2200);
        QCOMPARE(Cell(w, 0, RunJobModel::ElapsedColumn), elapsed);
        QCOMPARE(Cell(w, 1, RunJobModel::StateColumn), QString("waiting"));
        QTest::mouseClick(w.RunPause, Qt::LeftButton);
        QCOMPARE(Cell(w, 0, RunJobModel::StateColumn), QString("running"));
        QCOMPARE(w.RunPause->text(), QString("Pause"));
        QTRY_VERIFY(ProcessState(tool) != "T");

        QTRY_COMPARE_WITH_TIMEOUT(Cell(w, 1, RunJobModel::StateColumn), QString("running"), 30000);
        QTest::mouseClick(w.RunCancel, Qt::LeftButton);
        auto* box = w.findChild<QMessageBox*>("RunStopQuestion");
        QVERIFY(box);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "After this job") QVERIFY(!b->isEnabled());
        box->close();

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app_ + "/out/slowq_tmp.avi"), 20000);
        QTest::mouseClick(w.RunPause, Qt::LeftButton);
        QCOMPARE(Cell(w, 1, RunJobModel::StateColumn), QString("paused"));
        w.StopNow();
        QVERIFY(WaitForEnd(w, 5000));
        QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"done", "cancelled"}));
        QVERIFY(!QFile::exists(app_ + "/out/slowq_tmp.avi"));
        QVERIFY(QFile::exists(app_ + "/out/slowp.pmp"));
        // The paused seconds are not the job's.
        QVERIFY(w.Tracker()->View(0).ended - w.Tracker()->View(0).started < 12);
    }

    // Another program's run holds the logs folder: nothing starts, and the message names the lock
    // file and its holder. A lock its dead holder left is taken over, also when its process id now
    // belongs to another live process; the run gives it back when it ends.
    void aQueueOfAnotherProgramHoldsTheLogsFolder() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        const QString lock = app_ + "/logs/.quillmark-run.lock";
        if (QStandardPaths::findExecutable("flock").isEmpty()) QM_QTEST_MISSING_TOOL("flock is not installed");
        const QString queue = WriteQueue({"locked"});
        QProcess other;
        // The holder writes its text once it holds the lock (-o: only the flock process holds it).
        other.start("flock", {"-o", lock, "sh", "-c", "echo $PPID 0 > \"$0\"; exec sleep 5", lock});
        QVERIFY(other.waitForStarted());
        QTRY_VERIFY(ReadBytes(lock).startsWith(QByteArray::number(other.processId()) + " "));
        QCOMPARE(QString::fromStdString(w.Start(queue.toStdString())),
                 QString("A queue is already running. Its lock file %1 is held by process %2.")
                     .arg(lock)
                     .arg(other.processId()));
        QVERIFY(!w.Running());
        QVERIFY(!QFile::exists(app_ + "/out/locked_tmp.avi"));
        other.kill();
        QVERIFY(other.waitForFinished());
        // Its text names a process that lives (this test), but nobody holds the lock.
        WriteBytes(lock, QByteArray::number(QCoreApplication::applicationPid()) + " 1\n");
        QCOMPARE(w.Start(queue.toStdString()), std::string());
        QVERIFY(ReadBytes(lock).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + " "));
        QVERIFY(ReadBytes(lock) != QByteArray::number(QCoreApplication::applicationPid()) + " 1\n");
        QVERIFY(WaitForEnd(w));
        QCOMPARE(Cell(w, 0, RunJobModel::StateColumn), QString("done"));
        QVERIFY(!QFile::exists(lock));
    }

    // A job that ends done is in the record beside the queue file before its row says so (and before
    // its block leaves the file, which waits for other jobs ending close by): a program killed then
    // leaves the queue file and the record as they were at that moment. The next run takes the done
    // job out and runs only the other; it also removes what the killed run left.
    void aFinishedJobIsRecordedAtOnceAndNeverRunsAgain() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        const QString queue = WriteQueue({"kill1", "slowkill2"});
        const QString record = app_ + "/logs/.encode.bat.done";
        QByteArray queueAtKill, recordAtKill;
        QMetaObject::Connection c = connect(w.model, &QAbstractItemModel::dataChanged, this, [&] {
            if (queueAtKill.isEmpty() && Cell(w, 0, RunJobModel::StateColumn) == "done") {
                queueAtKill = ReadBytes(queue);
                recordAtKill = ReadBytes(record);
            }
        });
        QCOMPARE(w.Start(queue.toStdString()), std::string());
        QVERIFY(QFile::exists(record));  // made at the start, with room for every job
        QTRY_VERIFY_WITH_TIMEOUT(!queueAtKill.isEmpty(), 30000);
        disconnect(c);
        // The block was still in the file; the record names it.
        const std::vector<std::string> lines = qm::cmd::SplitBatchText(queueAtKill.toStdString());
        const auto jobs = qm::SplitQueueJobs(lines, qm::BatchConventions::Posix());
        QCOMPARE(int(jobs.size()), 2);
        QCOMPARE(qm::DoneKeys(recordAtKill.toStdString()), std::vector<std::string>{qm::JobBlockKey(lines, jobs[0])});
        QVERIFY(WaitForEnd(w));
        QVERIFY(!QFile::exists(record));  // every finished job is out of the file: the record goes

        // As the kill left it, with a rewrite's new file and a job's own file of the dead run.
        WriteBytes(queue, queueAtKill);
        WriteBytes(record, recordAtKill);
        WriteBytes(queue + ".~1a2b3c", "half");
        WriteBytes(app_ + "/logs/.encode-running-99999-1.bat", "rem");
        QFile::remove(app_ + "/out/kill1.pmp");
        QCOMPARE(w.Start(queue.toStdString()), std::string());
        QCOMPARE(Column(w, RunJobModel::JobColumn), QStringList{"slowkill2.avi → slowkill2.pmp"});
        QVERIFY(!QFile::exists(queue + ".~1a2b3c"));
        QVERIFY(!QFile::exists(app_ + "/logs/.encode-running-99999-1.bat"));
        QVERIFY(WaitForEnd(w));
        QCOMPARE(Column(w, RunJobModel::StateColumn), QStringList{"done"});
        QVERIFY(!QFile::exists(app_ + "/out/kill1.pmp"));  // it did not run again
        const QString log = w.RunLog->toPlainText();
        QVERIFY2(log.contains("1 job(s) an earlier run finished were taken out of " + queue), qPrintable(log));
        QVERIFY(log.contains("Removed " + queue + ".~1a2b3c, left by a run that did not end"));
        QCOMPARE(ReadBytes(queue), QByteArray("@echo off\r\n"));
        QVERIFY(!QFile::exists(record));
    }

    // The queue's folder fills up during the run: the finished job cannot be taken out of the file,
    // its row says so, and the record keeps it from running again once there is room.
    void aFullLogsFolderKeepsFinishedJobsFromRunningAgain() {
        const QString folder = app_ + "/full";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(app_ + "/logs"));  // the steps' logs stay where they have room
        qmtest::TestMount tmpfs;
        qmtest::TestMount::SmallTmpfs(tmpfs, folder.toStdString(), 256 * 1024);
        if (!tmpfs.why.empty()) QSKIP(tmpfs.why.c_str());
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        const QString queue = WriteQueue({"slowfull"}, "pause", folder);
        QCOMPARE(w.Start(queue.toStdString()), std::string());
        QTRY_COMPARE_WITH_TIMEOUT(Cell(w, 0, RunJobModel::StateColumn), QString("running"), 20000);
        {
            QFile fill(folder + "/fill");
            QVERIFY(fill.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (fill.write(block) == block.size() && fill.flush()) {}
        }
        QVERIFY(WaitForEnd(w));
        QCOMPARE(Cell(w, 0, RunJobModel::StateColumn), QString("done"));
        QCOMPARE(Cell(w, 0, RunJobModel::NoteColumn),
                 QString(
                     "not taken out of encode.bat: No space left on device; recorded as done, it does not run again"));
        QVERIFY(ReadBytes(queue).contains("slowfull"));
        QVERIFY(QFile::exists(folder + "/.encode.bat.done"));

        // Still full: the next run leaves the job out all the same (it does not run again).
        QVERIFY(QFile::remove(app_ + "/out/slowfull.pmp"));
        QCOMPARE(w.Start(queue.toStdString()), std::string());
        QCOMPARE(w.model->rowCount(), 0);
        QVERIFY(WaitForEnd(w));
        QVERIFY(!QFile::exists(app_ + "/out/slowfull.pmp"));
        QVERIFY(!QFile::exists(app_ + "/out/slowfull_tmp.avi"));
        QVERIFY(w.RunLog->toPlainText().contains("could not be taken out of " + queue));
        // With room again, the block and the record go.
        QVERIFY(QFile::remove(folder + "/fill"));
        QCOMPARE(w.Start(queue.toStdString()), std::string());
        QCOMPARE(w.model->rowCount(), 0);
        QVERIFY(WaitForEnd(w));
        QCOMPARE(ReadBytes(queue), QByteArray("@echo off\r\n"));
        QVERIFY(!QFile::exists(folder + "/.encode.bat.done"));
    }

    // Jobs at once: outputs that are one file spelled otherwise, or names that differ only in case
    // (one set of temporary files), run one after the other; other outputs run together.
    void jobsThatWriteOneFileRunOneAfterTheOther() {
        QVERIFY(QDir().mkpath(app_ + "/out/sub"));
        QFile::remove(app_ + "/outlink");
        QVERIFY(QFile::link(app_ + "/out", app_ + "/outlink"));
        const struct {
            const char* name;
            QString otherOutput;
            bool together;
        } cases[] = {
            {"dot", app_ + "/out/./one", false},    {"dotdot", app_ + "/out/sub/../one", false},
            {"link", app_ + "/outlink/one", false}, {"case", app_ + "/out/ONE", false},
            {"other", app_ + "/out/two", true},
        };
        for (const auto& c : cases) {
            RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
            w.jobsAtOnce = [] { return 2; };
            const QString text = "@echo off\r\n" + Block("one") + Block("other", {}, c.otherOutput) + "pause\r\n";
            WriteBytes(app_ + "/logs/encode.bat", text.toLocal8Bit());
            QCOMPARE(w.Start((app_ + "/logs/encode.bat").toStdString()), std::string());
            QVERIFY(WaitForEnd(w));
            QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"done", "done"}));
            const qm::RunTracker& t = *w.Tracker();
            QVERIFY2((t.View(1).started < t.View(0).ended) == c.together, c.name);
        }
    }

    // Stop now while paused: the stopped tools are let go on (SIGCONT), so each ends in its own way
    // at once (the fake tool's handler runs) rather than being killed when the grace runs out.
    void stopWhilePausedLetsTheToolsHandleTheStop() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        w.killGraceMs = 20000;
        const QString marker = Tool(qm::block::kMencoderPath) + ".term";
        QFile::remove(marker);
        QCOMPARE(w.Start(WriteQueue({"slowtrapterm"}).toStdString()), std::string());
        QTRY_VERIFY_WITH_TIMEOUT(w.Tracker()->View(0).toolPid > 0, 10000);
        QTest::qWait(300);
        QTest::mouseClick(w.RunPause, Qt::LeftButton);
        QTRY_COMPARE(ProcessState(w.Tracker()->View(0).toolPid), QByteArray("T"));
        w.StopNow();
        QVERIFY(WaitForEnd(w, 10000));
        // Its handler ran: it was not left stopped until a kill that no handler sees.
        QVERIFY(QFile::exists(marker));
        QCOMPARE(Cell(w, 0, RunJobModel::StateColumn), QString("cancelled"));
        QFile::remove(marker);
    }

    // How jobs end that their tools end badly: a DVD title's encoder that crashes fails the job (not
    // done, not cancelled) with the signal as its reason; a tool whose lines hold the system's reason
    // and an error line of its own has the system's reason as its note, whichever came first.
    void toolsThatEndBadly() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        const QString dvd = "\"" + app_ + "/in/disc\" dvd://1 -chapter 1-2 crash";
        const QString text = "@echo off\r\n" + Block("dvdcrash", dvd) + Block("nospace") + "pause\r\n";
        WriteBytes(app_ + "/logs/encode.bat", text.toLocal8Bit());
        QCOMPARE(w.Start((app_ + "/logs/encode.bat").toStdString()), std::string());
        QVERIFY(WaitForEnd(w));
        QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"failed", "failed"}));
        QCOMPARE(Cell(w, 0, RunJobModel::NoteColumn), QString("ended by signal 11"));
        QVERIFY(w.RunLog->toPlainText().contains("exit status 139, ended by signal 11."));
        QCOMPARE(Cell(w, 1, RunJobModel::NoteColumn), QString("write failed: No space left on device"));
    }

    // Lines outside the jobs that start a program, jump or set something make the file run whole, in
    // one interpreter, even with jobs at once: each line runs, in its place.
    void aFileThatMustRunWholeIsNotSplit() {
        const QString between = app_ + "/out/between.txt";
        const struct {
            QString line;
            bool whole;
        } cases[] = {
            {"\"" + Tool(qm::block::kBeSweetPath) + "\" -output \"" + between + "\"", true},
            {"set NAME=x", true},
            {"goto next2", true},
            {"echo between the jobs", false},
            {"rem a note", false},
        };
        for (const auto& c : cases) {
            QFile::remove(between);
            RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
            w.jobsAtOnce = [] { return 2; };
            QString text = "@echo off\r\n" + Block("wa") + c.line + "\r\n" + Block("wb") + "pause\r\n";
            if (c.line.startsWith("goto")) text += ":next2\r\n";
            WriteBytes(app_ + "/logs/encode.bat", text.toLocal8Bit());
            QCOMPARE(w.Start((app_ + "/logs/encode.bat").toStdString()), std::string());
            QCOMPARE(w.Run().PerJob(), !c.whole);
            QVERIFY(WaitForEnd(w));
            if (c.line.contains("BeSweet")) QVERIFY(QFile::exists(between));
        }
    }

    // A tool that floods its console: the job ends as it would, its log file keeps the first part
    // and the last lines of the output with a line that says how much was left out between, and the
    // pane says it passed lines over.
    void aFloodingToolLeavesABoundedLog() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        QCOMPARE(w.Start(WriteQueue({"flood"}).toStdString()), std::string());
        QVERIFY(WaitForEnd(w));
        QCOMPARE(Cell(w, 0, RunJobModel::StateColumn), QString("done"));
        const QByteArray log = ReadBytes(w.JobLogFile(0));
        QVERIFY2(log.size() > 4 * 1024 * 1024 && log.size() < 5 * 1024 * 1024 + 64 * 1024,
                 QByteArray::number(log.size()).constData());
        const QRegularExpression leftOut("\\[(\\d+) lines \\((\\d+) KiB\\) of its output are left out here\\]");
        const QRegularExpressionMatch m = leftOut.match(QString::fromLatin1(log));
        QVERIFY2(m.hasMatch(), log.right(300).constData());
        // 6 MiB of the fake tool's 89-byte lines: what the file holds and what it left out make up the
        // whole (the last, cut short, has no end).
        const qint64 kept = log.count("over and over again ...");
        QCOMPARE(kept + m.captured(1).toLongLong(), qint64(6291456 / 89));
        QVERIFY(log.lastIndexOf("over and over again ...") > m.capturedStart());  // the last lines after the note
        QVERIFY(log.contains("Job 1 done after"));
        QVERIFY2(w.RunLog->toPlainText().contains(QRegularExpression("\\[\\d+ lines left out here: they came faster")),
                 qPrintable(w.RunLog->toPlainText().left(500)));
    }

    void stopAfterThisJob() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        QCOMPARE(w.Start(WriteQueue({"slowly", "two", "three"}).toStdString()), std::string());
        QTRY_COMPARE_WITH_TIMEOUT(Cell(w, 0, RunJobModel::StateColumn), QString("running"), 20000);
        Answer(w, "After this job");
        QVERIFY(WaitForEnd(w));
        QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"done", "waiting", "waiting"}));
        QCOMPARE(w.RunStatus->text(), QString("3 jobs: 1 done, 2 waiting"));
        QVERIFY(QFile::exists(app_ + "/out/slowly.pmp"));
        QVERIFY(!QFile::exists(app_ + "/out/two_tmp.avi"));
    }

    // "shutdown -s" at the end: a countdown; keeping the computer on answers the interpreter "no".
    void shutdownCountdownCanBeCancelled() {
        RunWindow w(app_.toStdString() + "/", qm::BatchConventions::Posix());
        const QString standIn = app_ + "/poweroff.sh";
        WriteScript(standIn, "echo off >> \"" + (app_ + "/powered.txt").toLocal8Bit() + "\"\n");
        qputenv("QUILLMARK_POWEROFF", standIn.toLocal8Bit());
        w.shutdownCountdownSeconds = 2;
        QCOMPARE(w.Start(WriteQueue({"p"}, "shutdown -s").toStdString()), std::string());
        QTRY_VERIFY_WITH_TIMEOUT(w.findChild<QMessageBox*>("RunShutdownCountdown"), 30000);
        auto* box = w.findChild<QMessageBox*>("RunShutdownCountdown");
        QVERIFY(box->text().contains("powers off in 2 s"));
        QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        QVERIFY(WaitForEnd(w));
        QVERIFY(!QFile::exists(app_ + "/powered.txt"));

        // Left alone, it powers off through the interpreter's own path (here the stand-in).
        QCOMPARE(w.Start(WriteQueue({"q"}, "shutdown -s").toStdString()), std::string());
        QVERIFY(WaitForEnd(w));
        QCOMPARE(ReadBytes(app_ + "/powered.txt"), QByteArray("off\n"));

        // No countdown while paused (here with jobs at once, the closing line after the job): it
        // comes after Resume.
        w.jobsAtOnce = [] { return 2; };
        QTRY_VERIFY(!w.findChild<QMessageBox*>("RunShutdownCountdown"));
        QCOMPARE(w.Start(WriteQueue({"r"}, "shutdown -s").toStdString()), std::string());
        QTRY_VERIFY_WITH_TIMEOUT(w.Tracker()->View(0).toolPid > 0, 10000);
        QTest::mouseClick(w.RunPause, Qt::LeftButton);
        QTest::qWait(2500);
        QVERIFY(!w.findChild<QMessageBox*>("RunShutdownCountdown"));
        QCOMPARE(Cell(w, 0, RunJobModel::StateColumn), QString("paused"));
        QTest::mouseClick(w.RunPause, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.findChild<QMessageBox*>("RunShutdownCountdown"), 20000);
        QTest::mouseClick(w.findChild<QMessageBox*>("RunShutdownCountdown")->buttons().first(), Qt::LeftButton);
        QVERIFY(WaitForEnd(w));
        QCOMPARE(ReadBytes(app_ + "/powered.txt"), QByteArray("off\n"));
        qunsetenv("QUILLMARK_POWEROFF");
    }

    // Preview runs as a run of one job named "Preview"; its last line opens the player as before.
    void previewIsARunOfOneJob() {
        TestApp app(qm::BatchConventions::Posix(), false);
        RunWindow w(app.services.AppDir, app.services.conv);
        app.services.runner = &w;
        QFile::link(kBuild + "/quillmark-cmd", app.path("quillmark-cmd"));
        QFile::link(app_ + "/apps", app.path("apps"));
        const QString player = app.path("player.sh");
        WriteScript(player, "echo \"$1\" > \"" + app.path("played.txt").toLocal8Bit() + "\"\n");
        qputenv("QUILLMARK_OPENER", player.toLocal8Bit());
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;
        f->Edit1->setText(MakeSource(app, "in/clip.avi"));
        f->WidthT->setText("640");
        f->HeightT->setText("480");
        f->Edit2->setText(app.path("out/clip.pmp"));
        QDir().mkpath(app.path("out"));
        WriteBytes(app.path("logs/preview.bat"), "@echo off\r\n");  // as the Preview button starts it
        f->WriteJobCommands(ToStd(f->Edit1->text()), ToStd(f->Edit2->text()), qm::JobMode::Preview, true, "00:00:10",
                            "00:00:05");
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join("|")));
        QVERIFY(app.shell.opened.empty());
        QCOMPARE(w.model->rowCount(), 1);
        QCOMPARE(Cell(w, 0, RunJobModel::JobColumn), QString("Preview"));
        QVERIFY(WaitForEnd(w));
        qunsetenv("QUILLMARK_OPENER");
        QCOMPARE(Cell(w, 0, RunJobModel::StateColumn), QString("done"));
        QCOMPARE(w.RunStatus->text(), QString("1 job: 1 done"));
        QCOMPARE(ReadBytes(app.path("played.txt")), app.path("logs/preview.avi").toLocal8Bit() + "\n");
        QVERIFY(!QFile::exists(app.path("logs/preview.avi")));

        // A player that cannot start: the preview fails in its "play" step and the user is told.
        WriteScript(player, "echo \"no player could be started\"\nexit 1\n");
        qputenv("QUILLMARK_OPENER", player.toLocal8Bit());
        WriteBytes(app.path("logs/preview.bat"), "@echo off\r\n");
        f->WriteJobCommands(ToStd(f->Edit1->text()), ToStd(f->Edit2->text()), qm::JobMode::Preview, true, "00:00:10",
                            "00:00:05");
        QVERIFY(WaitForEnd(w));
        qunsetenv("QUILLMARK_OPENER");
        QCOMPARE(Cell(w, 0, RunJobModel::StateColumn), QString("failed"));
        QCOMPARE(Cell(w, 0, RunJobModel::StepColumn), QString("play"));
        QTRY_VERIFY(w.findChild<QMessageBox*>("RunPlayFailed"));
        auto* box = w.findChild<QMessageBox*>("RunPlayFailed");
        QVERIFY2(box->text().startsWith("Install mplayer, or choose a program for .avi files"),
                 qPrintable(box->text()));
        QVERIFY2(box->text().contains(app.path("logs/preview.avi")), qPrintable(box->text()));
        // The opener's own lines are in the log only; the file stays for the user.
        QVERIFY(box->informativeText().isEmpty());
        QVERIFY(w.RunLog->toPlainText().contains("no player could be started"));
        QVERIFY(QFile::exists(app.path("logs/preview.avi")));
        box->close();
    }

    // The main window runs its queue in the run window; while it runs, Run Encoding and Preview only
    // show it, and closing asks.
    void mainWindowWhileAQueueRuns() {
        TestApp app(qm::BatchConventions::Posix(), false);
        RunWindow w(app.services.AppDir, app.services.conv);
        app.services.runner = &w;
        QFile::link(kBuild + "/quillmark-cmd", app.path("quillmark-cmd"));
        QFile::link(app_ + "/apps", app.path("apps"));
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;
        const QString title = f->windowTitle();
        ShowRunOn(f, f->GroupBox5, QRect(56, 0, 289, 14), w);
        f->show();
        f->Edit1->setText(MakeSource(app, "in/slow.avi"));
        f->WidthT->setText("640");
        f->HeightT->setText("480");
        f->Edit2->setText(app.path("out/slow.pmp"));
        QDir().mkpath(app.path("out"));
        QTest::mouseClick(f->Button3, Qt::LeftButton);
        QCOMPARE(f->ListBox1->count(), 1);
        QTest::mouseClick(f->PDJXPSpeedButton3, Qt::LeftButton);
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join("|")));
        QVERIFY(w.Running());
        QVERIFY(app.shell.opened.empty());
        QCOMPARE(Cell(w, 0, RunJobModel::JobColumn), QString("slow.avi → slow.pmp"));
        const QByteArray queue = ReadBytes(app.path("logs/encode.bat"));

        // With the run window closed the main window shows the run; its link brings the window back.
        w.hide();
        auto* indicator = f->findChild<QPushButton*>("RunIndicator");
        QVERIFY(indicator);
        QTRY_VERIFY2_WITH_TIMEOUT(indicator->isVisible() && indicator->text().startsWith("Encoding: job 1 of 1, "),
                                  qPrintable(indicator->text()), 20000);
        QCOMPARE(f->windowTitle(), title + " - " + indicator->text());
        QTest::mouseClick(indicator, Qt::LeftButton);
        QVERIFY(w.isVisible());
        w.hide();
        QTest::mouseClick(f->PDJXPSpeedButton3, Qt::LeftButton);
        QCOMPARE(app.messages.shown, QStringList{"A queue is already running."});
        QVERIFY(w.isVisible());
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), queue);  // no second closing line

        f->WriteJobCommands(ToStd(f->Edit1->text()), ToStd(f->Edit2->text()), qm::JobMode::Preview, false, "00:00:00",
                            "00:00:00");
        QCOMPARE(app.messages.shown.size(), 2);
        QCOMPARE(ReadBytes(app.path("logs/preview.bat")), QByteArray("<missing>"));

        // A whole-file run has read its lines: a job added now waits for the next run, and the list's
        // jobs change once it has ended.
        f->Edit1->setText(MakeSource(app, "in/later.avi"));
        f->Edit2->setText(app.path("out/later.pmp"));
        QTest::mouseClick(f->Button3, Qt::LeftButton);
        QCOMPARE(app.messages.shown.size(), 3);
        QCOMPARE(app.messages.shown.last(),
                 QString("Job queued after the running jobs; it runs in the next run: this run takes no more jobs."));
        QCOMPARE(f->ListBox1->count(), 2);
        QCOMPARE(w.model->rowCount(), 1);
        const QByteArray withLater = ReadBytes(app.path("logs/encode.bat"));
        f->ListBox1->setCurrentRow(1);
        f->findChild<QAction*>("QueueRemove")->trigger();
        QCOMPARE(app.messages.shown.last(), QString("A queue is running: its jobs can be changed once it has ended."));
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), withLater);

        // Closing asks; "No" keeps the program and the run.
        QTimer::singleShot(200, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
        QVERIFY(!f->MayClose());
        QVERIFY(w.Running());
        // Stopped where the job has written its video file: the stop removes it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app.path("out/slow_tmp.avi")), 20000);
        QTimer::singleShot(200, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        QVERIFY(f->MayClose());
        QVERIFY(!w.Running());
        QCOMPARE(Cell(w, 0, RunJobModel::StateColumn), QString("cancelled"));
        QVERIFY(indicator->isHidden());
        QCOMPARE(f->windowTitle(), title);
        QVERIFY(!QFile::exists(app.path("out/slow_tmp.avi")));
        QVERIFY2(w.RunLog->toPlainText().contains("Removed " + app.path("out/slow_tmp.avi")),
                 qPrintable(w.RunLog->toPlainText()));
        // The job added during the run stays for the next one.
        QVERIFY(ReadBytes(app.path("logs/encode.bat")).contains("later.avi"));
    }

    // With one interpreter per job the main window's list changes the run's waiting jobs, never a
    // running one, and a job added meanwhile runs as this run's last.
    void mainWindowChangesTheJobsOfARunningQueue() {
        TestApp app(qm::BatchConventions::Posix(), false);
        RunWindow w(app.services.AppDir, app.services.conv);
        w.jobsAtOnce = [] { return 2; };
        app.services.runner = &w;
        QFile::link(kBuild + "/quillmark-cmd", app.path("quillmark-cmd"));
        QFile::link(app_ + "/apps", app.path("apps"));
        CreateForms(app.forms, app.services);
        MainWindow* f = app.forms.main;
        f->WidthT->setText("640");
        f->HeightT->setText("480");
        QDir().mkpath(app.path("out"));
        auto add = [&](const QString& name) {
            f->Edit1->setText(MakeSource(app, "in/" + name + ".avi"));
            f->Edit2->setText(app.path("out/" + name + ".pmp"));
            QTest::mouseClick(f->Button3, Qt::LeftButton);
        };
        for (const char* name : {"slowa", "slowb", "c"}) add(name);
        QCOMPARE(f->ListBox1->count(), 3);
        QTest::mouseClick(f->PDJXPSpeedButton3, Qt::LeftButton);
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join("|")));
        QTRY_COMPARE_WITH_TIMEOUT(Column(w, RunJobModel::StateColumn), (QStringList{"running", "running", "waiting"}),
                                  10000);
        const QString queue = app.path("logs/encode.bat");
        auto action = [&](const char* name) { return f->findChild<QAction*>(name); };

        const QByteArray before = ReadBytes(queue);
        f->ListBox1->setCurrentRow(0);
        action("QueueRemove")->trigger();
        QCOMPARE(app.messages.shown,
                 QStringList{"Only a waiting, failed or cancelled job can be removed while the queue runs."});
        f->ListBox1->setCurrentRow(1);
        action("QueueMoveDown")->trigger();
        QCOMPARE(app.messages.shown.last(), QString("Only waiting jobs change places while the queue runs."));
        QCOMPARE(ReadBytes(queue), before);

        add("d");
        QCOMPARE(app.messages.shown.last(), QString("Job queued after the running jobs; it runs in this run."));
        QCOMPARE(Column(w, RunJobModel::JobColumn),
                 (QStringList{"slowa.avi → slowa.pmp", "slowb.avi → slowb.pmp", "c.avi → c.pmp", "d.avi → d.pmp"}));
        QCOMPARE(Cell(w, 3, RunJobModel::StateColumn), QString("waiting"));
        QCOMPARE(f->ListBox1->count(), 4);

        f->ListBox1->setCurrentRow(3);
        action("QueueMoveUp")->trigger();
        QCOMPARE(Cell(w, 2, RunJobModel::JobColumn), QString("d.avi → d.pmp"));
        QCOMPARE(f->ListBox1->currentRow(), 2);
        QByteArray text = ReadBytes(queue);
        QVERIFY(text.indexOf("/in/d.avi") < text.indexOf("/in/c.avi"));
        f->ListBox1->clearSelection();
        f->ListBox1->setCurrentRow(3);
        action("QueueRemove")->trigger();
        QCOMPARE(Cell(w, 3, RunJobModel::NoteColumn), QString("removed from the queue"));
        QVERIFY(!ReadBytes(queue).contains("/in/c.avi"));
        QCOMPARE(f->ListBox1->count(), 3);
        QCOMPARE(app.messages.shown.size(), 3);

        QVERIFY(WaitForEnd(w));
        QCOMPARE(Column(w, RunJobModel::StateColumn), (QStringList{"done", "done", "done", "cancelled"}));
        QVERIFY(QFile::exists(app.path("out/d.pmp")));
        QVERIFY(!QFile::exists(app.path("out/c.pmp")));
        // Every block left, and the closing line after them.
        text = ReadBytes(queue);
        QVERIFY2(!text.contains("rem Encoding starts here") && !text.contains("pause"), text.constData());
        QTRY_COMPARE_WITH_TIMEOUT(f->ListBox1->count(), 0, 5000);
    }
};

}  // namespace

QTEST_MAIN(RunWindowTest)
#include "test_run_window.moc"
