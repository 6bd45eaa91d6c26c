// The queue editor: opening, saving byte for byte, cancelling, and the failures the user is told about.
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QtTest>

#include "core/batch/batch_parse.h"
#include "core/queue/done_jobs.h"
#include "core/queue/queue_jobs.h"
#include "fakes.h"
#include "helpers.h"
#include "gui/main_window/main_window.h"
#include "gui/queue_editor.h"
#include "../private_mount.h"

namespace {

// A job block as the job writer lays it out (enough of it for the queue's reader).
QByteArray EditorBlock(const QByteArray& name) {
    // The block starts with its own blank line and ends with CR LF, so blocks can be joined
    // directly after a header or each other. The name goes into the source, the temporary file and
    // the output; the output, such as "a.pmp", is what the merge test later finds the job by.
    return "\r\nrem Encoding starts here...\r\n"
           "\"/q/apps/mencoder/mencoder.exe\" \"/in/" +
           name + ".avi\" -o \"/out/" + name +
           "_tmp.avi\"\r\n"
           "if NOT %ERRORLEVEL% == 0 goto err\r\n"
           "\"/q/apps/pmp_muxer/pmp_muxer.exe\" -v \"/out/" +
           name + "_tmp.avi\" -o \"/out/" + name +
           ".pmp\"\r\n"
           "if NOT %ERRORLEVEL% == 0 goto err\r\n"
           "del \"/out/" +
           name +
           "_tmp.avi\"\r\n"
           "echo All done\r\ngoto next\r\n:err\r\necho Something went wrong during encoding...\r\n:next\r\n";
}

}  // namespace

// The tests go round one cycle: OpenQueue loads logs/encode.bat into Memo1, BitBtn1 saves it and
// BitBtn2 cancels. Notices such as an empty queue arrive in messages.shown and system failures in
// messages.errors, so many tests check both lists to be sure that a problem is reported the right
// way.
class TestEditor : public QObject {
    Q_OBJECT

private slots:
    void missingQueueFileSaysQueueIsEmpty() {
        TestApp app;
        // A queue file that does not exist is an ordinary state, so it gives a notice rather than
        // an error, and the window is not shown.
        app.forms.queueEditor->OpenQueue();
        QCOMPARE(app.messages.shown, QStringList{"Queue is empty!"});
        QVERIFY(app.messages.errors.isEmpty());
        QVERIFY(!app.forms.queueEditor->isVisible());
    }

    void mainWindowButtonOpensEditor() {
        TestApp app;
        const QString queue = app.path("logs/encode.bat");
        WriteBytes(queue, "@echo off\r\n");
        QTest::mouseClick(app.forms.main->Button2, Qt::LeftButton);
        QVERIFY(app.forms.queueEditor->isVisible());
        // Memo1 holds a bare LF for each break whatever the file uses; the CR LF comes back only
        // on saving.
        QCOMPARE(app.forms.queueEditor->Memo1->toPlainText(), QString("@echo off\n"));
        QCOMPARE(app.forms.queueEditor->windowTitle(), QString("Queue Editor"));
    }

    // What the file holds -> what "Save Encode.bat!" writes back without any edit.
    void saveWritesLinesWithCrLf_data() {
        // The block count shows how the breaks were read. A break at the end opens one more, empty
        // block, so "@echo off\r\nrem a\r\n" makes 3, and an empty text still has 1.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<int>("blocks");
        QTest::newRow("empty file") << QByteArray() << QByteArray() << 1;
        QTest::newRow("CR LF kept") << QByteArray("@echo off\r\nrem a\r\n") << QByteArray("@echo off\r\nrem a\r\n")
                                    << 3;
        // Saving must not add a final break that the file did not have.
        QTest::newRow("no break after last line") << QByteArray("a\r\nb") << QByteArray("a\r\nb") << 2;
        QTest::newRow("lone LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n") << 3;
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n") << 3;
        // CR and LF form one break only in the order CR LF. Here LF ends "a", CR ends an empty
        // line and "b" follows: 3 blocks, saved with two CR LF pairs.
        QTest::newRow("LF then CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb") << 3;
        QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QByteArray("\r\n\r\n") << 3;
    }
    void saveWritesLinesWithCrLf() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, saved);
        QFETCH(int, blocks);
        TestApp app;
        const QString queue = app.path("logs/encode.bat");
        WriteBytes(queue, file);
        QueueEditor* editor = app.forms.queueEditor;
        editor->OpenQueue();
        QVERIFY(app.messages.all().isEmpty());
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->Memo1->blockCount(), blocks);
        // The cursor has to be at the start after loading; other tests type straight after
        // OpenQueue and expect their text in front of the first line.
        QCOMPARE(editor->Memo1->textCursor().position(), 0);
        QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
        QVERIFY(app.messages.all().isEmpty());
        QCOMPARE(ReadBytes(queue), saved);
        QVERIFY(!editor->isVisible());
        // A successful save empties the text area as well as hiding the window; the next OpenQueue
        // fills it from the file again.
        QVERIFY(editor->Memo1->toPlainText().isEmpty());
    }

    // 8-bit text (the OEM bytes the job writer produces, a no-break space A0) and UTF-8 text both come
    // back unchanged, also after an edit elsewhere in the text.
    void eightBitTextSurvivesLoadAndSave_data() {
        QTest::addColumn<QByteArray>("line");
        QByteArray all;
        // The counter is an int because an 8-bit one could never exceed 0xFF, and the loop would
        // not end. The run begins with 0x80, which cannot start a UTF-8 character, so the line has
        // to be handled as 8-bit text.
        for (int b = 0x80; b <= 0xFF; ++b) all.append(char(b));
        QTest::newRow("bytes 80-FF") << all;
        QTest::newRow("CP866 path") << QByteArray("\"C:\\\x8f\xe0\xa8\xa2\xa5\xe2\\film.avi\"");
        // The literal is in two pieces because "b" is a hex digit: written together, "\xa0b" would
        // be read as a single escape. The byte itself is a trap, since
        // QTextDocument::toPlainText() turns a no-break space into a plain blank, and a save built
        // on it would write 20 instead of A0.
        QTest::newRow("no-break space") << QByteArray(
            "a\xa0"
            "b");
        QTest::newRow("UTF-8 Cyrillic") << QByteArray("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
        // The three BOM bytes must come back too; dropping them on loading without restoring them
        // would shorten the file.
        QTest::newRow("UTF-8 with BOM") << QByteArray(
            "\xef\xbb\xbf"
            "x");
    }
    void eightBitTextSurvivesLoadAndSave() {
        QFETCH(QByteArray, line);
        TestApp app;
        const QString queue = app.path("logs/encode.bat");
        const QByteArray file = "@echo off\r\n" + line + "\r\n";
        WriteBytes(queue, file);
        QueueEditor* editor = app.forms.queueEditor;
        editor->OpenQueue();
        QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
        QCOMPARE(ReadBytes(queue), file);

        // Typing at the end keeps the rest intact.
        editor->OpenQueue();
        // The file ends with a break, so End is the empty last block. What is typed there becomes
        // a last line without a break, and the saved file is the old bytes plus "pause".
        editor->Memo1->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor->Memo1, "pause");
        QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
        QCOMPARE(ReadBytes(queue), file + "pause");
    }

    void cancelLeavesFileAlone() {
        TestApp app;
        const QString queue = app.path("logs/encode.bat");
        // The lone LF is deliberate: any save would turn it into CR LF, so the comparison after
        // Cancel would notice a write even if the typed text had been dropped first.
        WriteBytes(queue, "@echo off\n");
        QueueEditor* editor = app.forms.queueEditor;
        editor->OpenQueue();
        QTest::keyClicks(editor->Memo1, "rem changed");
        QTest::mouseClick(editor->BitBtn2, Qt::LeftButton);
        QCOMPARE(ReadBytes(queue), QByteArray("@echo off\n"));
        QVERIFY(!editor->isVisible());
        QVERIFY(editor->Memo1->toPlainText().isEmpty());
    }

    void secondOpeningDropsUnsavedEdits() {
        TestApp app;
        const QString queue = app.path("logs/encode.bat");
        WriteBytes(queue, "@echo off\r\nrem one\r\n");
        QueueEditor* editor = app.forms.queueEditor;
        editor->OpenQueue();
        QTest::keyClicks(editor->Memo1, "typed ");
        QVERIFY(editor->Memo1->toPlainText().startsWith("typed "));
        // Opened again while still showing unsaved text, the editor reads the file anew, and both
        // the edit and the cursor position are lost.
        editor->OpenQueue();
        QCOMPARE(editor->Memo1->toPlainText(), QString("@echo off\nrem one\n"));
        QCOMPARE(editor->Memo1->textCursor().position(), 0);
    }

    void closeBoxHidesAndKeepsText() {
        TestApp app;
        WriteBytes(app.path("logs/encode.bat"), "@echo off\r\n");
        QueueEditor* editor = app.forms.queueEditor;
        editor->OpenQueue();
        QTest::keyClicks(editor->Memo1, "x");
        // Closing the window differs from Cancel: the file is untouched in both cases, but here
        // the typed text remains in Memo1, while BitBtn2 clears it.
        QVERIFY(editor->close());
        QVERIFY(!editor->isVisible());
        QCOMPARE(editor->Memo1->toPlainText(), QString("x@echo off\n"));
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), QByteArray("@echo off\r\n"));
    }

    // A save that cannot write is reported, and the window stays open with the user's text.
    void failedSaveKeepsWindowAndText() {
        TestApp app;
        const QString queue = app.path("logs/encode.bat");
        WriteBytes(queue, "@echo off\r\n");
        QueueEditor* editor = app.forms.queueEditor;
        editor->OpenQueue();
        QTest::keyClicks(editor->Memo1, "rem ");
        // The file is swapped for a folder only after OpenQueue, so that loading works and just
        // the save fails. It must be removed first, as mkpath cannot make a folder where a file
        // stands.
        QVERIFY(QFile::remove(queue));
        QVERIFY(QDir().mkpath(queue));  // a folder where the file should go: nothing can be written there
        QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
        QCOMPARE(app.messages.errors.size(), 1);
        QVERIFY(!app.messages.errors.first().isEmpty());
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->Memo1->toPlainText(), QString("rem @echo off\n"));
    }

    // A full disk: the save is reported as failed with the system's text, the old queue keeps every
    // byte, and the window stays open with the user's text.
    void fullDiskSaveKeepsTheOldQueue() {
        TestApp app;
        // The folder must exist to be mounted on, and the mount must come before the queue is
        // written, because files already in the folder would be hidden beneath it.
        QVERIFY(QDir().mkpath(app.path("logs")));
        qmtest::TestMount tmpfs;
        qmtest::TestMount::SmallTmpfs(tmpfs, app.path("logs").toStdString(), 64 * 1024);
        // A non-empty why means the mount could not be had on this machine; the test is then
        // skipped with that reason rather than failed.
        if (!tmpfs.why.empty()) QSKIP(tmpfs.why.c_str());
        const QString queue = app.path("logs/encode.bat");
        const QByteArray old = "@echo off\r\nrem job one\r\n";
        WriteBytes(queue, old);
        // Filling up comes after the old queue is written, which still needs room, and before the
        // save, which must find none.
        QVERIFY(qmtest::FillUp(app.path("logs").toStdString()));
        QueueEditor* editor = app.forms.queueEditor;
        editor->OpenQueue();
        editor->Memo1->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor->Memo1, "rem job two");
        QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
        QCOMPARE(app.messages.errors, QStringList{"No space left on device"});
        // Emptying the file and then writing into it would already have lost the old jobs by the
        // time the disk proved full. The old bytes must outlast the failed attempt.
        QCOMPARE(ReadBytes(queue), old);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->Memo1->toPlainText(), QString("@echo off\nrem job one\nrem job two"));
    }

    // Characters the file's 8-bit encoding cannot hold are named, nothing is written, and the text
    // stays for mending; once they are gone the save goes through.
    void charactersTheFileCannotHoldAreRefused() {
        TestApp app;
        const QString queue = app.path("logs/encode.bat");
        const QByteArray old = "@echo off\r\nrem \x8f\xe0\r\n";  // OEM bytes: not UTF-8, one character per byte
        WriteBytes(queue, old);
        QueueEditor* editor = app.forms.queueEditor;
        editor->OpenQueue();
        editor->Memo1->moveCursor(QTextCursor::End);
        // The first character, U+00E9, fits in one byte and must not be complained about. The
        // other two do not fit, and one of them comes twice, on either side of the euro sign.
        editor->Memo1->insertPlainText(QString::fromUtf8("rem \xc3\xa9 \xd0\x96\xe2\x82\xac\xd0\x96"));  // é Ж € Ж
        QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
        QCOMPARE(app.messages.shown.size(), 1);
        const QString message = app.messages.shown.first();
        // The message names the characters in the order they first occur, each with its code
        // point, so the user can find them in the text.
        QVERIFY2(message.contains(QString::fromUtf8("\"\xd0\x96\" (U+0416), \"\xe2\x82\xac\" (U+20AC)")),
                 qPrintable(message));
        QVERIFY2(message.contains("cannot be saved"), qPrintable(message));
        QVERIFY2(!message.contains(QString::fromUtf8("\xc3\xa9")), qPrintable(message));  // é fits in one byte
        QVERIFY(app.messages.errors.isEmpty());
        QCOMPARE(ReadBytes(queue), old);
        QVERIFY(editor->isVisible());
        QVERIFY(editor->Memo1->toPlainText().endsWith(QString::fromUtf8("\xd0\x96")));

        editor->Memo1->moveCursor(QTextCursor::End);
        for (int i = 0; i < 3; ++i) QTest::keyClick(editor->Memo1, Qt::Key_Backspace);
        QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
        QCOMPARE(app.messages.shown.size(), 1);
        // Each character goes back to the byte of the same value: the old 8F and E0 are unchanged
        // and U+00E9 becomes E9.
        QCOMPARE(ReadBytes(queue), old + "rem \xe9 ");
        QVERIFY(!editor->isVisible());
    }

    void failedLoadIsReported() {
        TestApp app;
        // A folder at the queue's path passes for an existing file, so this must end as a read
        // error and not as the "Queue is empty!" notice.
        QVERIFY(QDir().mkpath(app.path("logs/encode.bat")));  // exists, but cannot be read as a file
        app.forms.queueEditor->OpenQueue();
        QVERIFY(app.messages.shown.isEmpty());
        QCOMPARE(app.messages.errors.size(), 1);
    }

    void clearQueueEmptiesTheTextArea() {
        TestApp app;
        WriteBytes(app.path("logs/encode.bat"), "@echo off\r\nrem job\r\n");
        QueueEditor* editor = app.forms.queueEditor;
        editor->OpenQueue();
        QVERIFY(!editor->Memo1->toPlainText().isEmpty());
        // Clearing the queue from the main window reaches into the open editor too; text left
        // there would still show the jobs just cleared.
        app.forms.main->PDJXPSpeedButton1Click();
        QVERIFY(editor->Memo1->toPlainText().isEmpty());
    }

    void saveSkippedByTab() {
        TestApp app;
        // focusPolicy() is a set of bits, and Qt::StrongFocus contains TabFocus, so the bit is
        // tested rather than the whole value.
        QVERIFY(!(app.forms.queueEditor->BitBtn1->focusPolicy() & Qt::TabFocus));
        QCOMPARE(app.forms.queueEditor->BitBtn1->text(), QString("Save Encode.bat!"));
        QCOMPARE(app.forms.queueEditor->BitBtn2->text(), QString("Cancel"));
    }

    // The editor stays open while a run takes finished jobs (and at its end the closing line) out of
    // the file: saved without edits, it writes none of them back; a job added meanwhile stays; a job
    // the run recorded as done but could not take out (a full disk) is neither shown nor saved; any
    // other change on disk is asked about, and "Cancel" saves nothing.
    void saveDuringARunMergesWithWhatTheRunTookOut_data() {
        QTest::addColumn<QByteArray>("atOpen");
        QTest::addColumn<QByteArray>("onDisk");    // when "Save" is pressed
        QTest::addColumn<QByteArray>("recorded");  // the record of finished jobs' keys, by job names
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<bool>("asked");
        const QByteArray head = "@echo off\r\n", a = EditorBlock("a"), b = EditorBlock("b"), c = EditorBlock("c");
        QTest::newRow("unchanged") << head + a + b << head + a + b << QByteArray() << head + a + b << false;
        // The editor still holds job a when Save is pressed. As a is gone from the disk and
        // nothing else differs, the save leaves it out instead of queuing it again.
        QTest::newRow("run took a out") << head + a + b + "pause\r\n"
                                        << head + b + "pause\r\n"
                                        << QByteArray() << head + b + "pause\r\n"
                                        << false;
        // Here both jobs and the closing "pause" are gone, so only the header remains to be saved.
        QTest::newRow("run ended") << head + a + b + "pause\r\n" << head << QByteArray() << head << false;
        // The reverse case: job c is on the disk but was never in the editor's text, and the save
        // must carry it over.
        QTest::newRow("job added meanwhile") << head + a << head + a + c << QByteArray() << head + a + c << false;
        // The disk is unchanged, so only the record tells that a is done. The save has to consult
        // it to drop the block.
        QTest::newRow("recorded, not taken out")
            << head + a + b << head + a + b << QByteArray("a") << head + b << false;
        QTest::newRow("recorded before opening")
            << head + a + b << head + a + b << QByteArray("b") << head + a << false;
        // A changed header is neither a job taken out nor one added, so it cannot be merged and
        // the user is asked. The empty "saved" value is not used: the test returns before
        // comparing it.
        QTest::newRow("other change: asked") << head + a << "@echo on\r\n" + a << QByteArray() << QByteArray() << true;
    }
    void saveDuringARunMergesWithWhatTheRunTookOut() {
        QFETCH(QByteArray, atOpen);
        QFETCH(QByteArray, onDisk);
        QFETCH(QByteArray, recorded);
        QFETCH(QByteArray, saved);
        QFETCH(bool, asked);
        TestApp app;
        const QString queue = app.path("logs/encode.bat");
        const QString record = app.path("logs/.encode.bat.done");
        WriteBytes(queue, atOpen);
        // Finds the key the record uses for a job: the text is split into lines and jobs, and the
        // job whose output is name + ".pmp" gives its block's key. An unknown name gives an empty
        // key, so a recorded name must be one of the blocks in the text passed in.
        auto keyOf = [](const QByteArray& text, const QByteArray& name) {
            const std::vector<std::string> lines = qm::cmd::SplitBatchText(text.toStdString());
            for (const qm::QueueJob& job : qm::SplitQueueJobs(lines, qm::BatchConventions::Posix()))
                if (job.output == name.toStdString() + ".pmp") return qm::JobBlockKey(lines, job);
            return std::string();
        };
        // The row's own name decides when the record is written: a name containing "before" has it
        // in place ahead of OpenQueue, the others get it while the editor is open. Renaming a row
        // can therefore change what it tests.
        const bool recordedBeforeOpening = QByteArray(QTest::currentDataTag()).contains("before");
        if (!recorded.isEmpty() && recordedBeforeOpening)
            WriteBytes(record, QByteArray::fromStdString(qm::DoneSlot(keyOf(atOpen, recorded))));
        QueueEditor* editor = app.forms.queueEditor;
        editor->OpenQueue();
        // A job already recorded as done must be missing from the text at once, although its block
        // is still in the file.
        if (recordedBeforeOpening) QVERIFY(!editor->Memo1->toPlainText().contains("/out/" + recorded + ".pmp"));
        // Plays the part of the run: the file changes behind the open editor, which still holds
        // the text from OpenQueue.
        WriteBytes(queue, onDisk);
        if (!recorded.isEmpty() && !recordedBeforeOpening)
            WriteBytes(record, QByteArray::fromStdString(qm::DoneSlot(keyOf(atOpen, recorded))));
        QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
        // Merging is silent in all rows but the last; no reply is queued, so the question there
        // counts as closed.
        QCOMPARE(app.messages.questions.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(app.messages.questions.first(),
                     QString("The queue file changed since the editor opened it.\n\nSave the editor's text over it?"));
            QCOMPARE(ReadBytes(queue), onDisk);  // closed = Cancel: nothing saved
            QVERIFY(editor->isVisible());
            return;
        }
        QCOMPARE(ReadBytes(queue), saved);
    }
};

QTEST_MAIN(TestEditor)
#include "test_queue_editor.moc"
