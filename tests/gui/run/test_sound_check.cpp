// The comparison tool as the run starts it: its answer, its time limit, and what it is given.
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/run/sound_check.h"

namespace {

// Drives SoundChecks against small shell scripts that stand in for the comparison tool, so that
// each case fixes the output, exit code and running time it has to react to. Start launches the
// script and returns while the check is pending; the outcome comes later through the answered
// signal, so the cases wait on a spy. The signal's arguments are read by position: job number,
// findings from standard output, remarks from standard error, and the trouble text. The scripts
// share one temporary folder and one file name, so a case starts its script before the next one is
// written.
class SoundCheckTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Each call overwrites the same path. The file is closed before it is returned because Linux
    // refuses to run a file that is still open for writing, and a newly created file lacks the
    // execute bit.
    QString Tool(const QByteArray& body) {
        const QString path = dir_.path() + "/sync_check.exe";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path;
    }
    static qm::QueueJob Job(const char* source, const char* start = "", const char* length = "") {
        qm::QueueJob j;
        j.sourcePath = source;
        j.fragmentStart = start;
        j.fragmentLength = length;
        return j;
    }

private slots:
    void theToolIsGivenTheSourceTheFileAndTheFragment() {
        // Exit code 1 is the one with which standard output counts as findings; the next test
        // covers other endings.
        SoundChecks checks(Tool("echo \"$@\"; echo 'measured' >&2; exit 1\n"));
        QSignalSpy answered(&checks, &SoundChecks::answered);
        QVERIFY(checks.Start(3, Job("/in/a b.avi", "00:01:00", "20"), "/out/a.pmp", dir_.path(), nullptr));
        QVERIFY(checks.Pending());
        QVERIFY(answered.wait(10000));
        QCOMPARE(answered.at(0).at(0).toInt(), 3);
        // The script's echo joins its arguments with blanks, so this one line shows their order:
        // options, source, then the finished file.
        QCOMPARE(answered.at(0).at(1).toStringList(), QStringList{"-ss 00:01:00 -endpos 20 /in/a b.avi /out/a.pmp"});
        QCOMPARE(answered.at(0).at(2).toStringList(), QStringList{"measured"});
        QCOMPARE(answered.at(0).at(3).toString(), QString());
        QVERIFY(!checks.Pending());
        // The job's chosen audio track goes with it.
        qm::QueueJob chosen = Job("/in/two.mkv");
        chosen.audioTrack = 1;
        // The same object takes a new job once it has answered. The spy keeps counting, so this
        // answer is at index 1.
        QVERIFY(checks.Start(4, chosen, "/out/two.pmp", dir_.path(), nullptr));
        QVERIFY(answered.wait(10000));
        QCOMPARE(answered.at(1).at(1).toStringList(), QStringList{"-track 1 /in/two.mkv /out/two.pmp"});
    }

    // Findings count only from a tool that compared; one that could not says why, and no finding.
    void anAnswerThatIsNoComparisonHasNoFindings() {
        struct Case {
            QByteArray body;
            QString trouble;
        };
        // Each script prints a finding first, so an empty list shows that the way the tool ended
        // decides, not what it printed.
        const Case cases[] = {
            {"echo 'sound 1.00 s early at 0:05'; echo 'cannot open /in/x.avi' >&2; exit 2\n", "cannot open /in/x.avi"},
            {"echo 'sound 1.00 s early at 0:05'; kill -9 $$\n", "it ended abnormally"},
            {"echo 'sound 1.00 s early at 0:05'; exit 0\n", ""},
        };
        for (const Case& c : cases) {
            SoundChecks checks(Tool(c.body));
            QSignalSpy answered(&checks, &SoundChecks::answered);
            QVERIFY(checks.Start(0, Job("/in/x.avi"), "/out/x.pmp", dir_.path(), nullptr));
            QVERIFY(answered.wait(10000));
            QCOMPARE(answered.at(0).at(1).toStringList(), QStringList());
            QCOMPARE(answered.at(0).at(3).toString(), c.trouble);
        }
    }

    // A check that hangs is ended at its time limit, and Cancel ends one at once.
    void aCheckThatHangsIsEnded() {
        SoundChecks checks(Tool("sleep 30\n"));
        checks.limitMs = 300;
        QSignalSpy answered(&checks, &SoundChecks::answered);
        QElapsedTimer t;
        t.start();
        QVERIFY(checks.Start(0, Job("/in/x.avi"), "/out/x.pmp", dir_.path(), nullptr));
        QVERIFY(answered.wait(10000));
        // The bound lies between the limit of 0.3 s and the script's own 30 s, so the script
        // cannot have ended by itself.
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(answered.at(0).at(3).toString(), QString("no answer within 0.3 s"));

        // With the limit at 60 s, only Cancel can end the second check early.
        checks.limitMs = 60000;
        QVERIFY(checks.Start(1, Job("/in/y.avi"), "/out/y.pmp", dir_.path(), nullptr));
        checks.Cancel();
        QVERIFY(!checks.Pending());
        // No event loop runs after Cancel, so the answer must have been signalled before Cancel
        // returned.
        QCOMPARE(answered.size(), 2);
        QCOMPARE(answered.at(1).at(3).toString(), QString("it ended abnormally"));
    }

    // A missing tool gives a reason in why; a job without a source or an output file is refused
    // with why left empty, so a caller can tell the two apart.
    void nothingToCompareWithStartsNothing() {
        SoundChecks missing(dir_.path() + "/none/sync_check.exe");
        QString why;
        QVERIFY(!missing.Start(0, Job("/in/x.avi"), "/out/x.pmp", dir_.path(), &why));
        QCOMPARE(why, dir_.path() + "/none/sync_check.exe is missing");
        SoundChecks checks(Tool("exit 0\n"));
        why.clear();
        QVERIFY(!checks.Start(0, Job(""), "/out/t.pmp", dir_.path(), &why));  // a DVD title
        QVERIFY(!checks.Start(0, Job("/in/x.avi"), "", dir_.path(), &why));   // no muxer line
        QVERIFY(why.isEmpty());
        QVERIFY(!checks.Pending());
    }
};

}  // namespace

QTEST_MAIN(SoundCheckTest)
#include "test_sound_check.moc"
