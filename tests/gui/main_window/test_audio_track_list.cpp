// The main window's audio track list: filled by the probe (faked), the default track chosen first, and
// the choice carried into the job's audio line for either encoder.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "fakes.h"
#include "helpers.h"
#include "gui/main_window/main_window.h"

namespace {

// A film with a commentary first: two tracks, the second marked default.
const std::map<std::string, std::string> kTwoTracks = {{"Width", "720"},
                                                       {"Height", "576"},
                                                       {"AudioCount", "2"},
                                                       {"Audio0:Language/String", "English"},
                                                       {"Audio0:Format", "AC-3"},
                                                       {"Audio0:Channel(s)", "6"},
                                                       {"Audio0:Title", "Commentary"},
                                                       {"Audio0:Default", "No"},
                                                       {"Audio1:Language/String", "French"},
                                                       {"Audio1:Format", "AAC"},
                                                       {"Audio1:Channel(s)", "2"},
                                                       {"Audio1:Default", "Yes"}};

QString Open(TestApp& app, const QString& name, std::map<std::string, std::string> answers) {
    const QString src = MakeSource(app, name);
    app.mediaInfo.answers[src.toStdString()] = std::move(answers);
    app.dialogs.files.push_back(src);
    app.forms.main->Button1->click();
    return src;
}

// The audio line of the last job in the queue file.
QString LastAudioLine(TestApp& app) {
    const QStringList lines = QString::fromUtf8(ReadBytes(app.path("logs/encode.bat"))).split("\r\n");
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].contains("BeSweet.exe") || lines[i].contains("-of rawaudio")) return lines[i];
    }
    return {};
}

bool AddJob(TestApp& app, const QString& output) {
    QDir().mkpath(app.path("out"));
    app.forms.main->Edit2->setText(app.path("out/" + output));
    const int before = app.forms.main->ListBox1->count();
    app.forms.main->Button3->click();
    return app.forms.main->ListBox1->count() == before + 1;
}

}  // namespace

class AudioTrackListTest : public QObject {
    Q_OBJECT

private slots:
    void designState() {
        TestApp app;
        const MainWindow& f = *app.forms.main;
        QCOMPARE(f.AudioTrack->objectName(), QString("AudioTrack"));
        QVERIFY(!f.AudioTrack->isEditable());
        QVERIFY(!f.AudioTrack->isEnabled());
        QCOMPARE(f.AudioTrack->count(), 0);
        QCOMPARE(f.AudioTrackLabel->text(), QString("Audio trac&k:"));
        QCOMPARE(f.AudioTrackLabel->buddy(), static_cast<QWidget*>(f.AudioTrack));
        QVERIFY(!f.AudioTrack->toolTip().isEmpty());
        QCOMPARE(f.AudioTrack->parentWidget(), static_cast<QWidget*>(f.GroupBox1));
    }

    // The probe lists every track with what the file tells of it; the default one is chosen, and
    // the job's line names it for BeSweet and for mencoder alike; the user's pick replaces it.
    void defaultTrackFirstThenTheUsersChoice() {
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString src = Open(app, "film.mkv", kTwoTracks);
        QCOMPARE(Entries(w->AudioTrack),
                 (QStringList{"1: English, AC-3, 6 ch, Commentary", "2: French, AAC, 2 ch (default)"}));
        QCOMPARE(w->AudioTrack->currentIndex(), 1);
        QVERIFY(w->AudioTrack->isEnabled());

        struct Case {
            int pick;  // -1: as the probe chose
            QRadioButton* encoder;
            const char* option;
            const char* listLine;
        } cases[] = {
            {-1, w->RadioButton6, " -track 1 )", "(track 2)"},
            {-1, w->RadioButton7, " -demuxer lavf -aid 1 ", "(track 2)"},
            {0, w->RadioButton6, " -track 0 )", "(track 1)"},
            {0, w->RadioButton7, " -demuxer lavf -aid 0 ", "(track 1)"},
        };
        int n = 0;
        for (const Case& c : cases) {
            if (c.pick >= 0) w->AudioTrack->setCurrentIndex(c.pick);
            c.encoder->click();
            QVERIFY2(AddJob(app, QString("job%1.pmp").arg(++n)), qPrintable(app.messages.all().join(" | ")));
            const QString line = LastAudioLine(app);
            QVERIFY2(line.contains(c.option), qPrintable(line));
            QCOMPARE(line.count("-aid") + line.count("-track"), 1);
            QVERIFY2(w->ListBox1->item(w->ListBox1->count() - 1)->text().endsWith(c.listLine),
                     qPrintable(w->ListBox1->item(w->ListBox1->count() - 1)->text()));
        }
        // A queued job keeps its track: the list read back from the file tells each job's.
        w->AudioTrack->setCurrentIndex(1);
        w->QueueSaved();
        QStringList lines;
        for (int i = 0; i < w->ListBox1->count(); ++i) lines << w->ListBox1->item(i)->text().section(" - ", -1);
        QCOMPARE(lines,
                 (QStringList{"vbr:112 (track 2)", "vbr:112 (track 2)", "vbr:112 (track 1)", "vbr:112 (track 1)"}));
        QCOMPARE(w->Edit1->text(), src);
    }

    // Where there is nothing to choose, or the list describes another file, the line names no track and
    // the tools take the file's default.
    void noTrackWhereNothingIsChosen() {
        TestApp app;
        MainWindow* w = app.forms.main;
        Open(app, "one.avi",
             {{"Width", "640"}, {"Height", "480"}, {"AudioCount", "1"}, {"Audio0:Format", "MPEG Audio"}});
        QCOMPARE(Entries(w->AudioTrack), QStringList{"1: MPEG Audio"});
        QVERIFY(!w->AudioTrack->isEnabled());
        QVERIFY(AddJob(app, "one.pmp"));
        QVERIFY2(!LastAudioLine(app).contains("-track") && !LastAudioLine(app).contains("-aid"),
                 qPrintable(LastAudioLine(app)));

        // The list of a two-track file does not follow a source set otherwise.
        Open(app, "film.mkv", kTwoTracks);
        w->Edit1->setText(app.path("other.mkv"));
        QVERIFY(AddJob(app, "other.pmp"));
        QVERIFY2(!LastAudioLine(app).contains("-track"), qPrintable(LastAudioLine(app)));

        // Without the probe no list is read; a file opened then has none.
        Open(app, "film.mkv", kTwoTracks);
        QCOMPARE(w->AudioTrack->count(), 2);
        w->CheckBox1->setChecked(false);
        Open(app, "film2.mkv", kTwoTracks);
        QCOMPARE(w->AudioTrack->count(), 0);
        QVERIFY(!w->AudioTrack->isEnabled());
    }

    // DVD mode chooses a title's stream in its own window: the file's list goes.
    void dvdModeClearsTheList() {
        TestApp app;
        MainWindow* w = app.forms.main;
        Open(app, "film.mkv", kTwoTracks);
        QVERIFY(w->AudioTrack->isEnabled());
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        QCOMPARE(w->AudioTrack->count(), 0);
        QVERIFY(!w->AudioTrack->isEnabled());
        QCOMPARE(w->ReadJobOptions().audioTrack, -1);
        w->Mode_file->click();
        Open(app, "film.mkv", kTwoTracks);
        QCOMPARE(w->ReadJobOptions().audioTrack, 1);
    }
};

QTEST_MAIN(AudioTrackListTest)
#include "test_audio_track_list.moc"
