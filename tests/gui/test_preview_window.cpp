// The Preview window's "Preview!": the preview body goes into logs/preview.bat, which is run (here
// without a run window, so by the shell), and the window hides.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "fakes.h"
#include "helpers.h"
#include "gui/main_window/main_window.h"
#include "gui/preview_window.h"

namespace {

// A file source with its sizes, as "Open File" leaves it, and the preview batch prepared.
void PrepareSource(TestApp& app) {
    // The fields are filled in directly, so no file dialog or media library answer is needed.
    // PreviewClick comes last: it starts logs/preview.bat with its header and shows the Preview
    // window, which the tests then take over.
    MainWindow* m = app.forms.main;
    m->Edit1->setText(app.path("in/film.avi"));
    m->Edit2->setText(app.path("out/film.pmp"));
    m->WidthT->setText("640");
    m->HeightT->setText("480");
    m->NewWidthT->setText("480");
    m->NewHeightT->setText("272");
    m->PreviewClick();
}

}  // namespace

// The batch is made in two steps, and the tests check the seam between them: the main window's
// PreviewClick leaves only the header, then PDJXPButton1 adds the body, passes the file to the
// shell and hides the window.
class TestPreviewWindow : public QObject {
    Q_OBJECT

private slots:
    void designState() {
        TestApp app;
        PreviewWindow* p = app.forms.preview;
        QCOMPARE(p->windowTitle(), QString("Preview"));
        QCOMPARE(p->Label1->text(), QString("Info: In preview mode audio will be encoded by Mencoder!"));
        QVERIFY(p->Label1->wordWrap());
        QCOMPARE(p->Label2->text(), QString("Start At [hh:mm:ss]"));
        QCOMPARE(p->Label3->text(), QString("Duration [hh:mm:ss]"));
        QCOMPARE(p->PrStartAt->text(), QString("00:00:00"));
        QCOMPARE(p->PrDuration->text(), QString("00:00:00"));
        QCOMPARE(p->PDJXPButton1->text(), QString("Preview!"));
    }

    // Duration text -> whether the video line carries the fragment options.
    void previewWritesBodyAndRunsIt_data() {
        QTest::addColumn<QString>("duration");
        QTest::addColumn<bool>("fragment");
        QTest::newRow("ten seconds") << "00:00:10" << true;
        // Only this exact upper-case text turns the fragment off. The same words in lower case
        // count as a length and go into the line as typed: " -ss 00:00:05 -endpos no split".
        QTest::newRow("NO SPLIT") << "NO SPLIT" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("lower case is a length") << "no split" << true;
    }
    void previewWritesBodyAndRunsIt() {
        QFETCH(QString, duration);
        QFETCH(bool, fragment);
        TestApp app;
        PrepareSource(app);
        PreviewWindow* p = app.forms.preview;
        QVERIFY(p->isVisible());
        QVERIFY(app.messages.all().isEmpty());
        const QString batch = app.path("logs/preview.bat");
        // Just the header is there before the button is pressed. The body checked further down
        // begins after it, so the button has to add to the file rather than start it again.
        QCOMPARE(ReadBytes(batch), QByteArray("@echo off\r\n"));

        p->PrStartAt->setText("00:00:05");
        p->PrDuration->setText(duration);
        QTest::mouseClick(p->PDJXPButton1, Qt::LeftButton);

        QVERIFY(app.messages.all().isEmpty());
        QVERIFY(!p->isVisible());
        const QByteArray body = ReadBytes(batch);
        QVERIFY(body.startsWith("@echo off\r\n\r\nrem Encoding starts here...\r\n"));
        QVERIFY(body.contains("film.avi"));
        // With an empty duration the text searched for ends at " -endpos ", and it must be absent.
        QCOMPARE(body.contains(" -ss 00:00:05 -endpos " + duration.toLocal8Bit()), fragment);
        // Checked separately so that a start time written without a duration is caught too: the
        // two options appear together or not at all.
        QCOMPARE(body.contains(" -ss "), fragment);
        QCOMPARE(app.shell.opened.size(), size_t(1));
        QCOMPARE(QString::fromStdString(app.shell.opened.front()), batch);
    }

    void missingBatchFileIsReported() {
        TestApp app;
        PrepareSource(app);
        // The file is removed after PreviewClick made it. The button expects it to exist and
        // reports its absence instead of creating a new one, which would lack the header.
        QVERIFY(QFile::remove(app.path("logs/preview.bat")));
        QTest::mouseClick(app.forms.preview->PDJXPButton1, Qt::LeftButton);
        QCOMPARE(app.messages.all(), QStringList{"Error in Opening BatFile"});
        QVERIFY(app.shell.opened.empty());
        // The window hides even though the preview failed, unlike the queue editor, which stays
        // open when a save fails.
        QVERIFY(!app.forms.preview->isVisible());
    }
};

QTEST_MAIN(TestPreviewWindow)
#include "test_preview_window.moc"
