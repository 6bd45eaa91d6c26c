// A job whose frame rate is above what a PMP file holds is put to the user before anything is written.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "fakes.h"
#include "helpers.h"
#include "gui/main_window/main_window.h"
#include "gui/preview_window.h"

namespace {

// The order is part of the check: the whole list is compared with the buttons the question offers,
// and the constants below are positions in it.
const QStringList kButtons{"Change the frame rate", "Keep it", "Cancel"};
// kClosed lies outside the list on purpose: it stands for a box shut without pressing a button,
// and the table expects the same outcome for it as for kCancel.
constexpr int kChange = 0, kKeep = 1, kCancel = 2, kClosed = -1;

// Opens a 640 x 480 source that the library says runs at `rate`.
void OpenSource(TestApp& app, const QString& rate) {
    const QString src = MakeSource(app, "fast.mp4");
    // The answer is keyed by the source path and, like the dialog's file, has to be in place
    // before Button1 is clicked, since the click does the opening. An empty rate gives an empty
    // "Framerate" value.
    app.mediaInfo.answers[src.toStdString()] = {{"Width", "640"}, {"Height", "480"}, {"Framerate", rate.toStdString()}};
    app.dialogs.files.push_back(src);
    app.forms.main->Button1->click();
}

// The video lines of the queue file.
QList<QByteArray> VideoLines(TestApp& app, const QString& file) {
    QList<QByteArray> lines;
    // Splitting at LF leaves the CR of a CR LF ending on the line, which is harmless to checks
    // that search inside the line.
    for (const QByteArray& line : ReadBytes(app.path("logs/" + file)).split('\n'))
        if (line.contains(" -nosound ")) lines << line;
    return lines;
}

}  // namespace

// Every test builds its own TestApp, so answers, questions and batch files never carry over from
// one to the next. The tests open a source, queue the user's reply, click, and then compare three
// things: what was asked, what the window shows and which video lines reached the batch file.
class FrameRateWindowTest : public QObject {
    Q_OBJECT

private slots:
    void addToQueueAsksAboveTheLimit_data() {
        QTest::addColumn<QString>("rate");       // the library's answer
        QTest::addColumn<QString>("changeFps");  // ticked "Change FPS:" with this rate, or empty
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("ofps");       // the job's " -ofps " rate, empty for none
        // The expected rates are whole fractions of the source that fall under the limit: 50 / 2 =
        // 25 and 59.94 / 2 = 29.97. For 120 half is not enough, as 60 is still above 38.28, so the
        // row expects 120 / 4 = 30.
        QTest::newRow("50 changed") << "50.000" << "" << kChange << true << true << "25";
        QTest::newRow("59.94 changed") << "59.940" << "" << kChange << true << true << "29.970";
        QTest::newRow("120 changed") << "120.000" << "" << kChange << true << true << "30";
        QTest::newRow("50 kept") << "50.000" << "" << kKeep << true << true << "";
        QTest::newRow("50 cancelled") << "50.000" << "" << kCancel << true << false << "";
        QTest::newRow("50 box closed") << "50.000" << "" << kClosed << true << false << "";
        // Rows that expect no question still queue kCancel. Should a question come up after all,
        // the cancel would leave the job unwritten, and the row would fail on that as well as on
        // the question count.
        QTest::newRow("59.94 already changed") << "59.940" << "29.970" << kCancel << false << true << "29.970";
        // The limit applies to the rate the job will have, not to the source: 25 is fine by
        // itself, but "Change FPS:" at 50 brings the question up, and the change leads back to 25.
        QTest::newRow("25 ticked up to 50") << "25.000" << "50" << kChange << true << true << "25";
        QTest::newRow("25") << "25.000" << "" << kCancel << false << true << "";
        // 38.281 is above the "38.28" printed in the question, yet must pass unasked, so a
        // comparison with the rounded figure would break this row.
        QTest::newRow("38.28 at the limit") << "38.281" << "" << kCancel << false << true << "";
        QTest::newRow("no rate") << "" << "" << kCancel << false << true << "";
    }
    void addToQueueAsksAboveTheLimit() {
        QFETCH(QString, rate);
        QFETCH(QString, changeFps);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, written);
        QFETCH(QString, ofps);
        TestApp app;
        MainWindow* w = app.forms.main;
        OpenSource(app, rate);
        if (!changeFps.isEmpty()) {
            w->CheckBox8->click();
            w->fpsT->setCurrentText(changeFps);
        }
        // The reply is queued before the click because the question is asked and answered inside
        // it; the test gets control back only afterwards.
        app.messages.answers.push_back(answer);
        w->Button3->click();

        QCOMPARE(app.messages.questions.size(), asked ? 1 : 0);
        if (asked) {
            // The question quotes the rate in effect: "59.940 frames a second" for an untouched
            // source, but "50 frames a second" for the 25 source ticked up to 50.
            const QString shownRate = changeFps.isEmpty() ? rate : changeFps;
            QVERIFY2(app.messages.questions[0].contains(shownRate + " frames a second"),
                     qPrintable(app.messages.questions[0]));
            QVERIFY(app.messages.questions[0].contains("38.28"));
            QCOMPARE(app.messages.questionButtons[0], kButtons);
        }
        // The list in the window and the batch file must agree: a refused job appears in neither.
        QCOMPARE(w->ListBox1->count(), written ? 1 : 0);
        const QList<QByteArray> video = VideoLines(app, "encode.bat");
        QCOMPARE(video.isEmpty(), !written);
        for (const QByteArray& line : video) {
            // A rate the user keeps goes through with no " -ofps " at all, the same as a source
            // that was never asked about.
            if (ofps.isEmpty()) QVERIFY2(!line.contains(" -ofps "), line.constData());
            else QVERIFY2(line.contains(" -ofps " + ofps.toUtf8() + " "), line.constData());
        }
        // Choosing the change must also set the window's own controls, not just this one job; the
        // next job relies on that to go through without a question.
        if (answer == kChange && asked) {
            QVERIFY(w->CheckBox8->isChecked());
            QVERIFY(w->fpsT->isEnabled());
            QCOMPARE(w->fpsT->currentText(), ofps);
            // The list's own item where one matches: no second "29.970" or "25" is added.
            QCOMPARE(w->fpsT->findText(ofps), Entries(w->fpsT).indexOf(ofps));
        }
        QVERIFY(app.messages.shown.isEmpty() && app.messages.errors.isEmpty());
    }

    void changedRateAnswersTheNextJobWithoutAsking() {
        TestApp app;
        MainWindow* w = app.forms.main;
        OpenSource(app, "50.000");
        app.messages.answers.push_back(kChange);
        w->Button3->click();
        // Without a new name the second job would have the first one's output, and a question
        // about replacing it would upset the count below.
        w->Edit2->setText(w->Edit2->text().replace(".pmp", " again.pmp"));  // a second output: nothing to replace
        w->Button3->click();
        // One question for two jobs: the first answer left "Change FPS:" at 25, which is under the
        // limit when the second click looks at it.
        QCOMPARE(app.messages.questions.size(), 1);
        QCOMPARE(w->ListBox1->count(), 2);
    }

    void streamCopyIsNotAsked() {
        TestApp app;
        MainWindow* w = app.forms.main;
        OpenSource(app, "50.000");
        w->not_rescale->click();
        w->Button3->click();
        // The 50 source would be asked about otherwise; with not_rescale clicked the job is queued
        // straight away, so no reply is prepared.
        QVERIFY(app.messages.questions.isEmpty());
        QCOMPARE(w->ListBox1->count(), 1);
    }

    void previewAsksToo_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("changed") << kChange << true;
        QTest::newRow("cancelled") << kCancel << false;
    }
    void previewAsksToo() {
        QFETCH(int, answer);
        QFETCH(bool, written);
        TestApp app;
        MainWindow* w = app.forms.main;
        OpenSource(app, "59.940");
        w->Preview->click();
        PreviewWindow* preview = app.forms.preview;
        preview->PrDuration->setText("00:00:05");
        app.messages.answers.push_back(answer);
        preview->PDJXPButton1->click();
        QCOMPARE(app.messages.questions.size(), 1);
        const QList<QByteArray> video = VideoLines(app, "preview.bat");
        QCOMPARE(video.isEmpty(), !written);
        // After a cancel this loop has nothing to go through; the emptiness check above is what
        // covers that row.
        for (const QByteArray& line : video) QVERIFY2(line.contains(" -ofps 29.970 "), line.constData());
        // A cancelled preview must not run either: the shell is handed a file only when a body was
        // written.
        QCOMPARE(app.shell.opened.size(), size_t(written ? 1 : 0));
    }
};

// QTEST_MAIN supplies main(). The .moc include after it is needed because the Q_OBJECT class is
// defined in a .cpp file, and it has to come after the class.
QTEST_MAIN(FrameRateWindowTest)
#include "test_frame_rate_window.moc"
