// The subtitle options: a text subtitle track of the source burned in in place of a file, and the code
// page following the file picked (UTF-8 files are read as UTF-8, and the code page the user had comes
// back for a file that is not).
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "fakes.h"
#include "helpers.h"
#include "gui/advanced_options_window.h"
#include "gui/main_window/main_window.h"

namespace {

const QByteArray kCue = "1\r\n00:00:00,000 --> 00:00:02,000\r\n";

QString Pick(TestApp& app, const QString& name, const QByteArray& text) {
    WriteBytes(app.path(name), text);
    app.dialogs.files.push_back(app.path(name));
    app.forms.main->Button4->click();
    return app.path(name);
}

}  // namespace

class SubtitleOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void codePageFollowsThePickedFile() {
        struct Case {
            const char* what;
            QByteArray text;
            const char* before;
            const char* after;
        } cases[] = {
            {"UTF-8",
             kCue + "\xC3\x87"
                    "a va\r\n",
             "cp1252", "utf-8"},
            {"UTF-8 with its mark", "\xEF\xBB\xBF" + kCue + "Ca va\r\n", "cp1251", "utf-8"},
            {"Windows-1252",
             kCue + "\xC7"
                    "a va\r\n",
             "cp1252", "cp1252"},
            {"plain ASCII keeps the user's", kCue + "Ca va\r\n", "cp1251", "cp1251"},
            {"a broken sequence is not UTF-8", kCue + "\xC3(a va\r\n", "cp1250", "cp1250"},
        };
        for (const Case& c : cases) {
            TestApp app;
            QComboBox* codePage = app.forms.advanced->CodePage;
            codePage->setCurrentText(c.before);
            Pick(app, "film.srt", c.text);
            QVERIFY2(codePage->currentText() == c.after, c.what);
        }
    }

    // The job's line reads the file as UTF-8; a later file of another code page gets the user's back,
    // and a code page the user chose after the switch stays.
    void utf8ReachesTheLineAndTheOldCodePageComesBack() {
        TestApp app;
        MainWindow* w = app.forms.main;
        QComboBox* codePage = app.forms.advanced->CodePage;
        codePage->setCurrentText("cp1250");
        const QString srt = Pick(app, "film.srt",
                                 kCue +
                                     "\xC3\x87"
                                     "a va\r\n");
        QCOMPARE(codePage->currentText(), QString("utf-8"));
        QVERIFY(w->CheckBox3->isChecked());
        QDir().mkpath(app.path("out"));
        w->Edit1->setText("/in/film.avi");
        w->Edit2->setText(app.path("out/film.pmp"));
        w->WidthT->setText("720");
        w->HeightT->setText("576");
        w->Button3->click();
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join(" | ")));
        const QByteArray queue = ReadBytes(app.path("logs/encode.bat"));
        QVERIFY2(queue.contains("-unicode -subcp utf-8 ") && queue.contains("-sub \"" + srt.toUtf8() + "\""),
                 queue.constData());

        Pick(app, "old.srt",
             kCue +
                 "\xC7"
                 "a va\r\n");
        QCOMPARE(codePage->currentText(), QString("cp1250"));

        Pick(app, "new.srt",
             kCue +
                 "\xC3\x87"
                 "a va\r\n");
        codePage->setCurrentText("cp1251");  // the user's own choice after the switch
        Pick(app, "old.srt",
             kCue +
                 "\xC7"
                 "a va\r\n");
        QCOMPARE(codePage->currentText(), QString("cp1251"));

        // A typed path counts once its editing is finished.
        WriteBytes(app.path("typed.srt"), kCue +
                                              "\xC3\x87"
                                              "a va\r\n");
        w->Edit4->setFocus();
        w->Edit4->selectAll();
        QTest::keyClicks(w->Edit4, app.path("typed.srt"));
        QTest::keyClick(w->Edit4, Qt::Key_Return);
        QCOMPARE(codePage->currentText(), QString("utf-8"));
    }

    // Open offers the source's text tracks (pictures are not rendered, so not offered) before a file;
    // the one chosen is burned in on the video lines, and the choice holds for that source only.
    void sourceSubtitleTrackInPlaceOfAFile() {
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString src = MakeSource(app, "film.mkv");
        app.mediaInfo.answers[src.toStdString()] = {{"Width", "720"},
                                                    {"Height", "576"},
                                                    {"TextCount", "3"},
                                                    {"Text0:Format", "PGS"},
                                                    {"Text0:Language/String", "English"},
                                                    {"Text1:Format", "UTF-8"},
                                                    {"Text1:Language/String", "French"},
                                                    {"Text2:Format", "ASS"},
                                                    {"Text2:Title", "Signs"}};
        app.dialogs.files.push_back(src);
        w->Button1->click();

        app.messages.answers = {0};
        w->Button4->click();
        QCOMPARE(app.messages.questionButtons.value(0),
                 (QStringList{"2: French, UTF-8", "3: ASS, Signs", "Open a file...", "Cancel"}));
        QCOMPARE(w->Edit4->text(), QString("Source track 2: French, UTF-8"));
        QVERIFY(w->CheckBox3->isChecked());
        QCOMPARE(w->ReadJobOptions().subtitleTrack, 1);
        QDir().mkpath(app.path("out"));
        w->Edit2->setText(app.path("out/film.pmp"));
        w->Button3->click();
        QVERIFY2(app.messages.shown.isEmpty() && app.messages.errors.isEmpty(),
                 qPrintable(app.messages.all().join(" | ")));
        const QByteArray queue = ReadBytes(app.path("logs/encode.bat"));
        QCOMPARE(queue.count(" -sid 1 "), 2);  // both passes
        QVERIFY2(!queue.contains("-sub \""), queue.constData());
        QVERIFY2(w->ListBox1->item(0)->text().endsWith("; subs (track 2)"), qPrintable(w->ListBox1->item(0)->text()));

        // "Open a file..." goes on to the dialog; Cancel changes nothing.
        app.messages.answers = {3};
        w->Button4->click();
        QCOMPARE(w->Edit4->text(), QString("Source track 2: French, UTF-8"));
        const QString srt = app.path("film.srt");
        WriteBytes(srt, kCue + "Ca va\r\n");
        app.messages.answers = {2};
        app.dialogs.files.push_back(srt);
        w->Button4->click();
        QCOMPARE(w->Edit4->text(), srt);
        QCOMPARE(w->ReadJobOptions().subtitleTrack, -1);
        QCOMPARE(w->ReadJobOptions().subtitleFile, srt.toStdString());

        // Another source set by hand: the track's name is no track of it.
        app.messages.answers = {1};
        w->Button4->click();
        QCOMPARE(w->ReadJobOptions().subtitleTrack, 2);
        w->Edit1->setText(app.path("other.mkv"));
        QCOMPARE(w->ReadJobOptions().subtitleTrack, -1);
    }

    // A track chosen for one source is not burned into the next one opened (its track 0 would be some
    // other film's subtitles, or none), and its name does not stay behind as a subtitle file either;
    // opening the same file again keeps the choice.
    void sourceSubtitleTrackGoesWithTheNextSource() {
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString film = MakeSource(app, "film.mkv");
        const QString next = MakeSource(app, "next.ts");
        app.mediaInfo.answers[film.toStdString()] = {{"Width", "720"},
                                                     {"Height", "576"},
                                                     {"TextCount", "1"},
                                                     {"Text0:Format", "UTF-8"}};
        app.mediaInfo.answers[next.toStdString()] = {{"Width", "720"}, {"Height", "576"}};
        app.dialogs.files.push_back(film);
        w->Button1->click();
        app.messages.answers = {0};
        w->Button4->click();
        QCOMPARE(w->ReadJobOptions().subtitleTrack, 0);

        app.dialogs.files.push_back(film);
        w->Button1->click();
        QCOMPARE(w->ReadJobOptions().subtitleTrack, 0);

        app.dialogs.files.push_back(next);
        w->Button1->click();
        QCOMPARE(w->ReadJobOptions().subtitleTrack, -1);
        QCOMPARE(w->Edit4->text(), QString());
        QDir().mkpath(app.path("out"));
        w->Edit2->setText(app.path("out/next.pmp"));
        w->Button3->click();
        QVERIFY2(app.messages.shown.isEmpty() && app.messages.errors.isEmpty(),
                 qPrintable(app.messages.all().join(" | ")));
        const QByteArray queue = ReadBytes(app.path("logs/encode.bat"));
        QVERIFY2(!queue.contains(" -sid ") && !queue.contains("-sub "), queue.constData());

        // Nor does a DVD title take the track's name for a subtitle file.
        app.dialogs.files.push_back(film);
        w->Button1->click();
        app.messages.answers = {0};
        w->Button4->click();
        QCOMPARE(w->ReadJobOptions().subtitleTrack, 0);
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        QVERIFY(w->Mode_DVD->isChecked());
        QCOMPARE(w->Edit4->text(), QString());
        QCOMPARE(w->ReadJobOptions().subtitleFile, std::string());
    }
};

QTEST_MAIN(SubtitleOptionsTest)
#include "test_subtitle_options.moc"
