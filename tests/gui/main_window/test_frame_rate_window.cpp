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
#include "gui/dvd_settings_window.h"
#include "gui/preview_window.h"

namespace {

const QStringList kButtons{"Change the frame rate", "Keep it", "Cancel"};
// The first three are positions in kButtons, so the two lines must keep the same order. kClosed is
// no button at all: the box went away without a choice, which the rows below expect to act like
// Cancel.
constexpr int kChange = 0, kKeep = 1, kCancel = 2, kClosed = -1;

// Opens a 640 x 480 source that the library says runs at `rate`.
void OpenSource(TestApp& app, const QString& rate) {
    // The path is both the key of the library's answer and what the file dialog returns, so both
    // are set before the click that opens the source.
    const QString src = MakeSource(app, "fast.mp4");
    app.mediaInfo.answers[src.toStdString()] = {{"Width", "640"}, {"Height", "480"}, {"Framerate", rate.toStdString()}};
    app.dialogs.files.push_back(src);
    app.forms.main->Button1->click();
}

// The video lines of the queue file.
QList<QByteArray> VideoLines(TestApp& app, const QString& file) {
    // One job gives two such lines, so a second job's lines are at 2 and 3. ReadBytes gives
    // "<missing>" for a file that was never written, and as that holds no " -nosound " the list is
    // then empty, which is how a cancelled job is recognised.
    QList<QByteArray> lines;
    for (const QByteArray& line : ReadBytes(app.path("logs/" + file)).split('\n'))
        if (line.contains(" -nosound ")) lines << line;
    return lines;
}

}  // namespace

// Qt Test runs each slot that has a matching _data slot once per row. Every run builds its own
// TestApp, so no tick, queue or answer carries over from one row to the next.
class FrameRateWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The changed rates expected here are the source's rate divided by the smallest whole number
    // that brings it under the limit: 50 / 2 = 25 and 59.94 / 2 = 29.97, but 120 / 2 = 60 and 120
    // / 3 = 40 are still too high, so 120 / 4 = 30.
    void addToQueueAsksAboveTheLimit_data() {
        QTest::addColumn<QString>("rate");       // the library's answer
        QTest::addColumn<QString>("changeFps");  // ticked "Change FPS:" with this rate, or empty
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("ofps");  // the job's " -ofps " rate, empty for none
        QTest::newRow("50 changed") << "50.000"
                                    << "" << kChange << true << true << "25";
        QTest::newRow("59.94 changed") << "59.940"
                                       << "" << kChange << true << true << "29.970";
        QTest::newRow("120 changed") << "120.000"
                                     << "" << kChange << true << true << "30";
        QTest::newRow("50 kept") << "50.000"
                                 << "" << kKeep << true << true << "";
        QTest::newRow("50 cancelled") << "50.000"
                                      << "" << kCancel << true << false << "";
        QTest::newRow("50 box closed") << "50.000"
                                       << "" << kClosed << true << false << "";
        // The rate that counts is the one the job will run at, not the source's. kCancel is
        // deliberate in the rows that expect no question: if one did appear, the job would be
        // dropped and the row would fail.
        QTest::newRow("59.94 already changed") << "59.940"
                                               << "29.970" << kCancel << false << true << "29.970";
        // The opposite case: a slow source becomes too fast through the ticked rate, and the
        // change brings it back to 25.
        QTest::newRow("25 ticked up to 50") << "25.000"
                                            << "50" << kChange << true << true << "25";
        QTest::newRow("25") << "25.000"
                            << "" << kCancel << false << true << "";
        QTest::newRow("38.28 at the limit") << "38.281"
                                            << "" << kCancel << false << true << "";
        QTest::newRow("no rate") << ""
                                 << "" << kCancel << false << true << "";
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
        // This has to follow OpenSource, because opening a source writes its own rate into fpsT
        // and would replace the typed one.
        if (!changeFps.isEmpty()) {
            w->CheckBox8->click();
            w->fpsT->setCurrentText(changeFps);
        }
        // Queued in every row, also where no question is expected; there it stays unused.
        app.messages.answers.push_back(answer);
        w->Button3->click();

        QCOMPARE(app.messages.questions.size(), asked ? 1 : 0);
        if (asked) {
            const QString shownRate = changeFps.isEmpty() ? rate : changeFps;
            QVERIFY2(app.messages.questions[0].contains(shownRate + " frames a second"),
                     qPrintable(app.messages.questions[0]));
            QVERIFY(app.messages.questions[0].contains("38.28"));
            QCOMPARE(app.messages.questionButtons[0], kButtons);
        }
        QCOMPARE(w->ListBox1->count(), written ? 1 : 0);
        const QList<QByteArray> video = VideoLines(app, "encode.bat");
        QCOMPARE(video.isEmpty(), !written);
        for (const QByteArray& line : video) {
            // A kept rate is written without " -ofps ", even above the limit. The space after the
            // rate in the other check makes it exact: "25" does not match "25.000".
            if (ofps.isEmpty()) QVERIFY2(!line.contains(" -ofps "), line.constData());
            else QVERIFY2(line.contains(" -ofps " + ofps.toUtf8() + " "), line.constData());
        }
        // The change is not made in the job alone: it also shows in the window, as a ticked box
        // and the new rate.
        if (answer == kChange && asked) {
            QVERIFY(w->CheckBox8->isChecked());
            QVERIFY(w->fpsT->isEnabled());
            QCOMPARE(w->fpsT->currentText(), ofps);
            // The list's own item where one matches: no second "29.970" or "25" is added.
            QCOMPARE(w->fpsT->findText(ofps), Entries(w->fpsT).indexOf(ofps));
        }
        QVERIFY(app.messages.shown.isEmpty() && app.messages.errors.isEmpty());
    }

    // The first answer leaves the box ticked at 25, so the second job is already within the limit.
    // Only one answer is queued for the two clicks.
    void changedRateAnswersTheNextJobWithoutAsking() {
        TestApp app;
        MainWindow* w = app.forms.main;
        OpenSource(app, "50.000");
        app.messages.answers.push_back(kChange);
        w->Button3->click();
        w->Edit2->setText(w->Edit2->text().replace(".pmp", " again.pmp"));  // a second output: nothing to replace
        w->Button3->click();
        QCOMPARE(app.messages.questions.size(), 1);
        QCOMPARE(w->ListBox1->count(), 2);
    }

    // A "Change FPS:" the program ticked (the question's change, the ".wmv" rule) is for its source
    // only; one the user ticked stays, each later source's own rate in the field.
    void programChoiceHoldsForItsSourceOnly_data() {
        QTest::addColumn<bool>("userTicked");
        QTest::addColumn<QString>("first");  // the first source: a 50 fps file changed by the question, or a .wmv
        QTest::newRow("question") << false << "fast.mp4";
        QTest::newRow("wmv") << false << "movie.wmv";
        QTest::newRow("question, user's tick") << true << "fast.mp4";
        QTest::newRow("wmv, user's tick") << true << "movie.wmv";
    }
    void programChoiceHoldsForItsSourceOnly() {
        QFETCH(bool, userTicked);
        QFETCH(QString, first);
        TestApp app;
        MainWindow* w = app.forms.main;
        // Ticked before the source is opened, so the program finds the box already on and must not
        // take the tick for its own.
        if (userTicked) w->CheckBox8->click();
        const QString src = MakeSource(app, first);
        app.mediaInfo.answers[src.toStdString()] = {{"Width", "640"}, {"Height", "480"}, {"Framerate", "50.000"}};
        app.dialogs.files.push_back(src);
        w->Button1->click();
        app.messages.answers.push_back(kChange);
        w->Button3->click();
        QCOMPARE(VideoLines(app, "encode.bat").size(), 2);
        QVERIFY(VideoLines(app, "encode.bat")[0].contains(" -ofps 25 "));

        const QString next = MakeSource(app, "film.avi");
        app.mediaInfo.answers[next.toStdString()] = {{"Width", "640"}, {"Height", "480"}, {"Framerate", "23.976"}};
        app.dialogs.files.push_back(next);
        w->Button1->click();
        // The field takes the new source's rate in all four rows; only the tick, and with it the
        // field being enabled, depends on who set it.
        QCOMPARE(w->CheckBox8->isChecked(), userTicked);
        QCOMPARE(w->fpsT->isEnabled(), userTicked);
        QCOMPARE(w->fpsT->currentText(), QString("23.976"));
        w->Button3->click();
        const QList<QByteArray> video = VideoLines(app, "encode.bat");
        // Two lines from each job, so video[3] is the last line of the second one.
        QCOMPARE(video.size(), 4);
        QCOMPARE(video[3].contains(" -ofps 23.976 "), userTicked);
        QVERIFY(!video[3].contains(" -ofps 25 "));
    }

    // The user's own tick after the program's holds from then on.
    void usersTickAfterTheProgramsStays() {
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString wmv = MakeSource(app, "movie.wmv");
        app.mediaInfo.answers[wmv.toStdString()] = {{"Width", "640"}, {"Height", "480"}, {"Framerate", "30.000"}};
        app.dialogs.files.push_back(wmv);
        w->Button1->click();
        QVERIFY(w->CheckBox8->isChecked());
        // Two clicks leave the box looking as it did before, so only the next source can show
        // whose tick it is: the program's would be cleared, the user's stays.
        w->CheckBox8->click();  // off
        w->CheckBox8->click();  // on again: the user's
        OpenSource(app, "25.000");
        QVERIFY(w->CheckBox8->isChecked());
        QVERIFY(w->fpsT->isEnabled());
    }

    // A DVD title is encoded at its own rate: neither the last file's rate nor the program's change for it.
    void dvdTitleTakesItsRateFromTheScan() {
        TestApp app;
        MainWindow* w = app.forms.main;
        app.drives.list.drives = {"/dev/sr0"};
        // Takes the place of the scan: the batch is not run, and the text the window reads
        // afterwards is written directly.
        app.shell.onRunBatch = [&app](const std::string&) {
            WriteBytes(app.path("logs/dvdinfo.txt"),
                       "There are 1 titles on this DVD.\n"
                       "There are 2 chapters in this DVD title.\n"
                       "VIDEO: MPEG2 720x576 25.000 fps\n");
        };
        OpenSource(app, "50.000");
        app.messages.answers.push_back(kChange);
        w->Button3->click();
        QVERIFY(w->CheckBox8->isChecked());

        w->Mode_DVDMouseUp();
        DvdSettingsWindow* dvd = app.forms.dvdSettings;
        dvd->dvd_drive->setCurrentIndex(1);
        dvd->dvd_driveChange();
        QVERIFY(!w->CheckBox8->isChecked());
        // The text tells the two sources of the rate apart: the question's change left "25" in the
        // field, the scan gives "25.000".
        QCOMPARE(w->fpsT->currentText(), QString("25.000"));
        QVERIFY2(app.messages.errors.isEmpty(), qPrintable(app.messages.errors.join(";")));
    }

    // MediaInfo gives no rate for an MPEG-TS without a fixed-rate flag: the stream's own average fills
    // the field, and the question is asked as for any fast source.
    void rateFromTheStreamWhereTheLibraryHasNone_data() {
        QTest::addColumn<QString>("libraryRate");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("shown");  // fpsT afterwards
        QTest::addColumn<bool>("streamAsked");
        QTest::addColumn<bool>("asked");  // the frame-rate question at Add to Queue
        QTest::newRow("no rate, 50 in the stream") << ""
                                                   << "1280"
                                                   << "50.000" << true << true;
        QTest::newRow("the library's rate") << "25.000"
                                            << "1280"
                                            << "25.000" << false << false;
        QTest::newRow("no video") << ""
                                  << ""
                                  << "" << false << false;
    }
    void rateFromTheStreamWhereTheLibraryHasNone() {
        QFETCH(QString, libraryRate);
        QFETCH(QString, width);
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString src = MakeSource(app, "screen.ts");
        app.mediaInfo.answers[src.toStdString()] = {{"Width", width.toStdString()},
                                                    {"Height", "720"},
                                                    {"Framerate", libraryRate.toStdString()}};
        // Set in every row, so a row without a library rate and one with it differ only in whether
        // the stream is asked at all.
        app.streamRate.rates[src.toStdString()] = "50.000";
        app.dialogs.files.push_back(src);
        w->Button1->click();
        QTEST(w->fpsT->currentText(), "shown");
        QFETCH(bool, streamAsked);
        QCOMPARE(app.streamRate.asked,
                 streamAsked ? std::vector<std::string>{src.toStdString()} : std::vector<std::string>{});
        // Without a width there is no video to encode, so the row ends before Add to Queue.
        if (width.isEmpty()) return;
        app.messages.clear();
        app.messages.answers.push_back(kChange);
        w->Button3->click();
        QFETCH(bool, asked);
        QCOMPARE(app.messages.questions.size(), asked ? 1 : 0);
        if (asked) QVERIFY(VideoLines(app, "encode.bat")[0].contains(" -ofps 25 "));
    }

    // With not_rescale ticked the 50 fps source is queued as it is; no answer is prepared, since
    // none may be needed.
    void streamCopyIsNotAsked() {
        TestApp app;
        MainWindow* w = app.forms.main;
        OpenSource(app, "50.000");
        w->not_rescale->click();
        w->Button3->click();
        QVERIFY(app.messages.questions.isEmpty());
        QCOMPARE(w->ListBox1->count(), 1);
    }

    void previewAsksToo_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("changed") << kChange << true;
        QTest::newRow("cancelled") << kCancel << false;
    }
    // The preview writes its own batch file, preview.bat, but goes through the same question.
    // Cancel must leave that file without video lines and open nothing. The rate check in the loop
    // therefore counts only for the changed row, where 59.94 / 2 gives 29.970.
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
        for (const QByteArray& line : video) QVERIFY2(line.contains(" -ofps 29.970 "), line.constData());
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(app.shell.opened.size(), size_t(written ? 1 : 0));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the .moc include below must stay: it brings in
// the generated code that the slots and the link depend on.
QTEST_MAIN(FrameRateWindowTest)
#include "test_frame_rate_window.moc"
