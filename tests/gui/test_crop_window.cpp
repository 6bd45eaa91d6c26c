// "Detect" on the real main window (offscreen), on sources made with ffmpeg: when it can be pressed,
// what it writes into the crop and target fields, cancelling, and the Advanced window's AutoCrop.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QtTest>

#include "../require_tools.h"
#include "fakes.h"
#include "gui/advanced_options_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"

namespace {

constexpr int kWaitMs = 20000;  // a generous bound for a search that takes a fraction of a second

// tests/fixtures/make_bordered.sh OUTPUT ARGUMENTS...; the output's path, empty on failure.
QString MakeBordered(TestApp& app, const QString& name, const QStringList& arguments) {
    const QString out = app.path(name);
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{QStringLiteral(QM_SOURCE_DIR "/tests/fixtures/make_bordered.sh"), out} + arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return out;
}

// A letterboxed 2.35:1 film in 720x576 (bars of 135 rows); `top` places the picture, -1 centres it.
QString Letterbox(TestApp& app, const QString& name, int top = -1) {
    const QString y = top < 0 ? QStringLiteral("c") : QString::number(top);
    return MakeBordered(app, name, {"720x576", "25", "25", "20,720x306,0," + y + ",bright"});
}

void Answer(TestApp& app, const QString& path, const char* width, const char* height) {
    app.mediaInfo.answers[path.toStdString()] = {{"Width", width}, {"Height", height}};
}

bool Near(const QString& text, int expected, int slack) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= expected - slack && value <= expected + slack;
}

}  // namespace

class CropWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QM_QTEST_MISSING_TOOL(std::string("ffmpeg is not installed"));
    }

    void buttonFollowsTheSource() {
        TestApp app;
        MainWindow* w = app.forms.main;
        QCOMPARE(w->DetectCrop->objectName(), QStringLiteral("DetectCrop"));
        QCOMPARE(w->DetectCrop->text(), QStringLiteral("Detect"));
        QVERIFY(!w->DetectCrop->isEnabled());  // no source yet
        w->OpenSourceFile(app.path("film.avi"));
        QVERIFY(w->DetectCrop->isEnabled());
        QTest::mouseClick(w->not_rescale, Qt::LeftButton);  // streamcopy crops nothing
        QVERIFY(!w->DetectCrop->isEnabled());
        QTest::mouseClick(w->not_rescale, Qt::LeftButton);
        QVERIFY(w->DetectCrop->isEnabled());

        // DVD mode: disabled until a title is chosen with the DVD window's OK.
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        QVERIFY(!w->DetectCrop->isEnabled());
        DvdSettingsWindow* dvd = app.forms.dvdSettings;
        dvd->dvd_drive->addItem(app.path("disc"));
        dvd->dvd_drive->setCurrentIndex(dvd->dvd_drive->count() - 1);
        QTest::mouseClick(dvd->PDJXPButton1, Qt::LeftButton);
        QVERIFY(w->DetectCrop->isEnabled());
        QTest::mouseClick(w->Mode_file, Qt::LeftButton);  // empties the source
        QVERIFY(!w->DetectCrop->isEnabled());
    }

    // The cut in the lines of the size fields and the target of the picture left, by aspect mode; the
    // second size is the shown height of an anamorphic 16:9 source (270 stored rows are 189.8 shown).
    void detectFillsCropAndTarget_data() {
        QTest::addColumn<QString>("height");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("cropY");
        QTest::addColumn<QString>("cropX");
        QTest::addColumn<QString>("target");
        QTest::newRow("Save Aspect Ratio") << "576" << 1 << 270 << "0" << "480x208";
        QTest::newRow("Wide Screen") << "576" << 2 << 270 << "0" << "480x272";
        QTest::newRow("Crop and Wide Screen") << "576" << 3 << 270 << "180" << "480x272";
        QTest::newRow("shown height of 16:9") << "405" << 1 << 188 << "0" << "480x144";
    }
    void detectFillsCropAndTarget() {
        QFETCH(QString, height);
        QFETCH(int, mode);
        QFETCH(int, cropY);
        QFETCH(QString, cropX);
        QFETCH(QString, target);
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString film = Letterbox(app, QStringLiteral("film.avi"));
        QVERIFY(!film.isEmpty());
        Answer(app, film, "720", height.toLatin1().constData());
        QRadioButton* modes[] = {w->RadioButton1, w->RadioButton2, w->RadioButton3};
        QTest::mouseClick(modes[mode - 1], Qt::LeftButton);
        w->OpenSourceFile(film);

        QTest::mouseClick(w->DetectCrop, Qt::LeftButton);
        QCOMPARE(w->DetectCrop->text(), QStringLiteral("Cancel"));  // working, and the window answers
        QTRY_COMPARE_WITH_TIMEOUT(w->DetectCrop->text(), QStringLiteral("Detect"), kWaitMs);
        QVERIFY2(Near(w->cropY->text(), cropY, 4), qPrintable(w->cropY->text()));
        const int extra = mode == 3 ? 8 : 0;  // the screen's shape takes more columns of a few rows more
        QVERIFY2(Near(w->cropX->text(), cropX.toInt(), extra), qPrintable(w->cropX->text()));
        QCOMPARE(w->NewWidthT->text() + "x" + w->NewHeightT->text(), target);
        QVERIFY(app.messages.all().isEmpty());

        // Opened again, the file gets the probe's target of the whole frame, so the cut found goes too
        // (in "Crop and Wide Screen" the probe writes its own).
        w->OpenSourceFile(film);
        if (mode != 3) QCOMPARE(w->cropY->text(), QStringLiteral("0"));
        QTest::qWait(50);
        QCOMPARE(w->DetectCrop->text(), QStringLiteral("Detect"));  // AutoCrop is off
    }

    void barsNotCentredKeepThePictureAndSaySo() {
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString film = Letterbox(app, QStringLiteral("high.avi"), 40);  // bars of 40 and 230 rows
        QVERIFY(!film.isEmpty());
        Answer(app, film, "720", "576");
        w->OpenSourceFile(film);
        QTest::mouseClick(w->DetectCrop, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->DetectCrop->text(), QStringLiteral("Detect"), kWaitMs);
        QVERIFY2(Near(w->cropY->text(), 80, 4), qPrintable(w->cropY->text()));
        QCOMPARE(app.messages.shown.size(), 1);
        QVERIFY2(app.messages.shown.first().startsWith(QStringLiteral("The black borders are not centred: top ")),
                 qPrintable(app.messages.shown.first()));
    }

    void cancelLeavesTheFields() {
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString film = Letterbox(app, QStringLiteral("film.avi"));
        QVERIFY(!film.isEmpty());
        Answer(app, film, "720", "576");
        w->OpenSourceFile(film);
        QTest::mouseClick(w->DetectCrop, Qt::LeftButton);
        QTest::mouseClick(w->DetectCrop, Qt::LeftButton);
        QCOMPARE(w->DetectCrop->text(), QStringLiteral("Detect"));
        // The search's thread has ended and its result has been dropped.
        QTRY_VERIFY_WITH_TIMEOUT(!w->findChild<QObject*>(QStringLiteral("cropSearch")), kWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(w->cropY->text(), QStringLiteral("0"));
        QCOMPARE(w->NewWidthT->text() + "x" + w->NewHeightT->text(), QStringLiteral("352x272"));
    }

    void aSourceThatCannotBeReadIsAnError() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->OpenSourceFile(app.path("missing.avi"));
        QTest::mouseClick(w->DetectCrop, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(app.messages.errors.size(), 1, kWaitMs);
        QCOMPARE(w->DetectCrop->text(), QStringLiteral("Detect"));
        QCOMPARE(w->cropY->text(), QStringLiteral("0"));
    }

    void autoCropOnOpeningAFile() {
        TestApp app;
        MainWindow* w = app.forms.main;
        AdvancedOptionsWindow* a = app.forms.advanced;
        QCOMPARE(a->AutoCrop->text(), QStringLiteral("Detect black borders when a file is opened"));
        QVERIFY(!a->AutoCrop->isChecked());
        const QString film = Letterbox(app, QStringLiteral("film.avi"));
        QVERIFY(!film.isEmpty());
        Answer(app, film, "720", "576");

        w->OpenSourceFile(film);
        QCoreApplication::processEvents();
        QCOMPARE(w->DetectCrop->text(), QStringLiteral("Detect"));  // off: nothing starts

        a->AutoCrop->setChecked(true);
        w->OpenSourceFile(film);
        QTRY_VERIFY_WITH_TIMEOUT(Near(w->cropY->text(), 270, 4), kWaitMs);
        QCOMPARE(w->NewWidthT->text() + "x" + w->NewHeightT->text(), QStringLiteral("480x208"));
    }

    // A picture that fills its frame: said on the status line, and nothing is cut. A film's bars are
    // not "no borders".
    void noBordersIsSaid() {
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString full = MakeBordered(app, QStringLiteral("full.avi"), {"640x480", "25", "25", "4,640x480,0,0,bright"});
        QVERIFY(!full.isEmpty());
        Answer(app, full, "640", "480");
        w->OpenSourceFile(full);
        QTest::mouseClick(w->DetectCrop, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->DetectCrop->text(), QStringLiteral("Detect"), kWaitMs);
        QCOMPARE(w->StatusLine->text(), QStringLiteral("No black borders found."));
        QCOMPARE(w->cropX->text() + "," + w->cropY->text(), QStringLiteral("0,0"));
        QVERIFY(app.messages.all().isEmpty());

        const QString film = Letterbox(app, QStringLiteral("film.avi"));
        Answer(app, film, "720", "576");
        w->OpenSourceFile(film);
        w->StatusLine->clear();
        QTest::mouseClick(w->DetectCrop, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->DetectCrop->text(), QStringLiteral("Detect"), kWaitMs);
        QVERIFY(Near(w->cropY->text(), 270, 4));
        QCOMPARE(w->StatusLine->text(), QString());
    }

    // A file that is not a video, with the search on opening: one message says so, and a cancelled
    // dialog afterwards opens nothing again.
    void notAVideoGivesOneMessage_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sizesKnown");  // the information library still reads a picture size
        QTest::newRow("only sound") << "sound" << false;
        QTest::newRow("cut short") << "cut" << true;
    }
    void notAVideoGivesOneMessage() {
        QFETCH(QString, kind);
        QFETCH(bool, sizesKnown);
        TestApp app;
        MainWindow* w = app.forms.main;
        app.forms.advanced->AutoCrop->setChecked(true);
        QString file;
        if (kind == "sound") {
            file = app.path("talk.mp4");
            QProcess p;
            p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", file});
            QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
        } else {
            file = Letterbox(app, QStringLiteral("cut.avi"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.resize(4096));  // the header and no frame
        }
        if (sizesKnown) Answer(app, file, "720", "576");

        app.dialogs.files = {file, QString()};
        w->Button1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!app.messages.all().isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!w->findChild<QObject*>(QStringLiteral("cropSearch")), kWaitMs);
        QTest::qWait(100);
        QCOMPARE(app.messages.all().size(), qsizetype(1));
        if (!sizesKnown) QVERIFY(app.messages.shown.first().startsWith(QStringLiteral("No video was found in ")));

        w->Button1->click();  // cancelled
        QTest::qWait(100);
        QCOMPARE(app.messages.all().size(), qsizetype(1));
        QVERIFY(!w->findChild<QObject*>(QStringLiteral("cropSearch")));
    }

    void dvdTitle() {
        if (QStandardPaths::findExecutable(QStringLiteral("dvdauthor")).isEmpty())
            QM_QTEST_MISSING_TOOL(std::string("dvdauthor is not installed"));
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString disc = app.path("disc");
        QCOMPARE(QProcess::execute(QStringLiteral("bash"),
                                   {QStringLiteral(QM_SOURCE_DIR "/tests/fixtures/make_bordered_dvd.sh"), disc}),
                 0);
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);  // selects Wide Screen
        DvdSettingsWindow* dvd = app.forms.dvdSettings;
        dvd->dvd_drive->addItem(disc);
        dvd->dvd_drive->setCurrentIndex(dvd->dvd_drive->count() - 1);
        dvd->dvd_title->setEditText(QStringLiteral("2"));  // the letterboxed title
        QTest::mouseClick(dvd->PDJXPButton1, Qt::LeftButton);
        w->WidthT->setText(QStringLiteral("720"));  // as the title's scan sets them
        w->HeightT->setText(QStringLiteral("576"));

        QTest::mouseClick(w->DetectCrop, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->DetectCrop->text(), QStringLiteral("Detect"), kWaitMs);
        QVERIFY2(Near(w->cropY->text(), 270, 4), qPrintable(w->cropY->text()));
        QCOMPARE(w->NewWidthT->text() + "x" + w->NewHeightT->text(), QStringLiteral("480x272"));
    }
};

QTEST_MAIN(CropWindowTest)
#include "test_crop_window.moc"
