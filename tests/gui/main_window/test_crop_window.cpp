// "Detect" on the real main window (offscreen), on sources made with ffmpeg, read by the built picture
// reader (apps/borders/borders.exe): when it can be pressed, what it writes into the crop and target
// fields, cancelling, the Advanced window's AutoCrop, and a reader that crashes, hangs or talks nonsense
// (damaged discs, with and without a queue run going on): a message, and the program lives.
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

#include "../../require_tools.h"
#include "fakes.h"
#include "gui/advanced_options_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"
#include "gui/run/run_window.h"
#include "helpers.h"

namespace {

constexpr int kWaitMs = 20000;  // a generous bound for a search that takes a fraction of a second
const QString kReader = QStringLiteral(QM_BUILD_DIR "/apps/borders/borders.exe");

// The program with the built picture reader in its apps folder.
struct CropApp : TestApp {
    CropApp() {
        QDir().mkpath(path("apps"));
        QFile::link(QStringLiteral(QM_BUILD_DIR "/apps/borders"), path("apps/borders"));
    }
};

// The program with a stand-in for the picture reader: a shell script.
struct FakeReaderApp : TestApp {
    explicit FakeReaderApp(const QByteArray& body) {
        const QString tool = path("apps/borders/borders.exe");
        WriteBytes(tool, "#!/bin/sh\n" + body);
        QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner);
    }
};

// Sets the byte at `offset` of a file, or cuts the file to `cutTo` bytes.
bool Damage(const QString& path, qint64 offset, char value, qint64 cutTo) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    if (cutTo >= 0) return f.resize(cutTo);
    return f.seek(offset) && f.write(&value, 1) == 1;
}

// Chooses title `title` of the DVD at `disc` as the DVD window's "OK" does, and presses Detect.
void DetectOnDvdTitle(TestApp& app, const QString& disc, const QString& title) {
    MainWindow* w = app.forms.main;
    QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
    DvdSettingsWindow* dvd = app.forms.dvdSettings;
    dvd->dvd_drive->addItem(disc);
    dvd->dvd_drive->setCurrentIndex(dvd->dvd_drive->count() - 1);
    dvd->dvd_title->setEditText(title);
    QTest::mouseClick(dvd->PDJXPButton1, Qt::LeftButton);
    w->WidthT->setText(QStringLiteral("720"));  // as the title's scan sets them
    w->HeightT->setText(QStringLiteral("576"));
    QTest::mouseClick(w->DetectCrop, Qt::LeftButton);
}

// tests/fixtures/make_bordered.sh OUTPUT ARGUMENTS...; the output's path, empty on failure.
QString MakeBordered(TestApp& app, const QString& name, const QStringList& arguments) {
    const QString out = app.path(name);
    QProcess p;
    p.start(QStringLiteral("bash"),
            QStringList{QStringLiteral(QM_SOURCE_DIR "/tests/fixtures/make_bordered.sh"), out} + arguments);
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
        if (!QFileInfo::exists(kReader)) QM_QTEST_MISSING_TOOL(std::string("the picture reader is not built"));
    }

    void buttonFollowsTheSource() {
        CropApp app;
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
        QTest::newRow("Save Aspect Ratio") << "576" << 1 << 270 << "0"
                                           << "480x208";
        QTest::newRow("Wide Screen") << "576" << 2 << 270 << "0"
                                     << "480x272";
        QTest::newRow("Crop and Wide Screen") << "576" << 3 << 270 << "180"
                                              << "480x272";
        QTest::newRow("shown height of 16:9") << "405" << 1 << 188 << "0"
                                              << "480x144";
    }
    void detectFillsCropAndTarget() {
        QFETCH(QString, height);
        QFETCH(int, mode);
        QFETCH(int, cropY);
        QFETCH(QString, cropX);
        QFETCH(QString, target);
        CropApp app;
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
        CropApp app;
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
        CropApp app;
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

    // Files the reader cannot take a picture from: each ends as a message naming the file and why.
    void unreadableFileIsAMessage_data() {
        QTest::addColumn<QString>("make");     // how the file is made from a letterboxed Matroska film
        QTest::addColumn<QString>("because");  // what the message says after the file's name
        QTest::newRow("missing") << ""
                                 << "(it cannot be opened: No such file or directory)";
        QTest::newRow("not a film") << "text"
                                    << "(it cannot be opened: Invalid data found when processing input)";
        QTest::newRow("cut after its header") << "cut"
                                              << "(no picture could be decoded from it)";
        QTest::newRow("header overwritten") << "garble"
                                            << "(it has no video that can be decoded)";
    }
    void unreadableFileIsAMessage() {
        QFETCH(QString, make);
        QFETCH(QString, because);
        CropApp app;
        MainWindow* w = app.forms.main;
        const QString file = app.path("broken.mkv");
        if (make == "text") {
            WriteBytes(file, "not a film\n");
        } else if (!make.isEmpty()) {
            QVERIFY(QFile::rename(MakeBordered(app, QStringLiteral("film.mkv"),
                                               {"720x576", "25", "25", "4,720x306,c,c,bright"}),
                                  file));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (make == "cut") QVERIFY(f.resize(3000));
            else QVERIFY(f.seek(200) && f.write(QByteArray(2000, '\x5a')) == 2000);
        }
        w->OpenSourceFile(file);
        QTest::mouseClick(w->DetectCrop, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(app.messages.errors.size(), 1, kWaitMs);
        QCOMPARE(app.messages.errors.first(), "The file could not be read: " + file + " " + because);
        QCOMPARE(w->DetectCrop->text(), QStringLiteral("Detect"));
        QCOMPARE(w->cropY->text(), QStringLiteral("0"));
    }

    // A reader that crashes, hangs or prints what is no whole report (as the decoding libraries may
    // make it on a crafted source) is a message; the window goes on and the next search works.
    void aReaderThatFailsIsAMessage_data() {
        QTest::addColumn<QByteArray>("reader");
        QTest::addColumn<bool>("disc");
        QTest::addColumn<QString>("because");
        QTest::newRow("crash while decoding a file")
            << QByteArray("echo 'stage video'; echo 'size 720 576'; kill -SEGV $$") << false
            << "(it is damaged: decoding it crashed with Segmentation fault)";
        QTest::newRow("abort in a disc's IFO files")
            << QByteArray("echo 'stage disc'; kill -ABRT $$") << true
            << "(its IFO files are damaged: reading them crashed with Aborted)";
        QTest::newRow("crash in a title's video")
            << QByteArray("echo 'stage disc'; echo 'stage video'; kill -SEGV $$") << true
            << "(its video is damaged: decoding it crashed with Segmentation fault)";
        QTest::newRow("no answer") << QByteArray("echo 'stage video'; exec sleep 60") << false
                                   << "(the reading gave no answer for 1 s and was stopped)";
        QTest::newRow("nonsense") << QByteArray("echo 'stage video'; echo 'size 720 576 1'; echo end") << false
                                  << "(the picture reader ended without a whole report, exit status 0)";
        QTest::newRow("no end") << QByteArray("echo 'stage video'; echo 'size 720 576'; echo 'point 1 10 0 0 0 0 1'")
                                << false << "(the picture reader ended without a whole report, exit status 0)";
        QTest::newRow("endless output") << QByteArray("exec yes 'point 1 10 0 0 0 0 1'") << false
                                        << "(the picture reader ended without a whole report, exit status 9)";
    }
    void aReaderThatFailsIsAMessage() {
        QFETCH(QByteArray, reader);
        QFETCH(bool, disc);
        QFETCH(QString, because);
        FakeReaderApp app(reader);
        MainWindow* w = app.forms.main;
        w->cropReadSilenceMs = 500;
        const QString where = disc ? app.path("disc") : MakeSource(app, QStringLiteral("film.avi"));
        if (disc) DetectOnDvdTitle(app, where, QStringLiteral("1"));
        else {
            w->OpenSourceFile(where);
            QTest::mouseClick(w->DetectCrop, Qt::LeftButton);
        }
        QTRY_COMPARE_WITH_TIMEOUT(app.messages.errors.size(), 1, kWaitMs);
        QCOMPARE(app.messages.errors.first(),
                 (disc ? "The disc could not be read: " : "The file could not be read: ") + where + " " + because);
        QCOMPARE(w->DetectCrop->text(), QStringLiteral("Detect"));
        QVERIFY(w->DetectCrop->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!w->findChild<QObject*>(QStringLiteral("cropSearch")), kWaitMs);
    }

    void noReaderIsAMessage() {
        TestApp app;  // no apps folder
        MainWindow* w = app.forms.main;
        const QString file = MakeSource(app, QStringLiteral("film.avi"));
        w->OpenSourceFile(file);
        QTest::mouseClick(w->DetectCrop, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(app.messages.errors.size(), 1, kWaitMs);
        const QString start = "The file could not be read: " + file +
                              " (the picture reader could not be started: " + app.path("apps/borders/borders.exe") +
                              ": ";
        QVERIFY2(app.messages.errors.first().startsWith(start), qPrintable(app.messages.errors.first()));
        QCOMPARE(w->DetectCrop->text(), QStringLiteral("Detect"));
    }

    // Copies of a disc whose IFO files crash libdvdread (the damage the DVD scan's test makes, in the
    // file and its backup copy): Detect on a typed title says the disc cannot be read, and a queue run
    // going on at the same time goes on to its end and gives its lock back.
    void damagedDiscIsAMessage_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("value");
        QTest::addColumn<qint64>("cutTo");
        QTest::addColumn<bool>("duringRun");
        for (const bool run : {false, true}) {
            const char* when = run ? ", during a run" : "";
            QTest::addRow("title table byte%s", when) << "VIDEO_TS" << qint64(0x807) << 0x01 << qint64(-1) << run;
            QTest::addRow("title set byte%s", when) << "VTS_01_0" << qint64(0x1001) << 0xff << qint64(-1) << run;
            QTest::addRow("title table cut short%s", when) << "VIDEO_TS" << qint64(0) << 0 << qint64(2100) << run;
        }
    }
    void damagedDiscIsAMessage() {
        QFETCH(QString, file);
        QFETCH(qint64, offset);
        QFETCH(int, value);
        QFETCH(qint64, cutTo);
        QFETCH(bool, duringRun);
        if (QStandardPaths::findExecutable(QStringLiteral("dvdauthor")).isEmpty())
            QM_QTEST_MISSING_TOOL(std::string("dvdauthor is not installed"));
        CropApp app;
        const QString disc = app.path("Damaged DVD");
        QCOMPARE(QProcess::execute(QStringLiteral("bash"), {QStringLiteral(QM_SOURCE_DIR "/tests/fixtures/make_dvd.sh"),
                                                            disc, QStringLiteral("2"), QStringLiteral("2")}),
                 0);
        for (const char* kind : {".IFO", ".BUP"})
            QVERIFY(Damage(disc + "/VIDEO_TS/" + file + kind, offset, char(value), cutTo));

        // The run: one job whose step takes a while and writes its file.
        std::unique_ptr<RunWindow> run;
        const QString lock = app.path("logs/.quillmark-run.lock");
        const QString out = app.path("out.avi");
        if (duringRun) {
            qputenv("QUILLMARK_TEST_GUARD", "1");
            QVERIFY(QFile::link(QStringLiteral(QM_BUILD_DIR "/quillmark-cmd"), app.path("quillmark-cmd")));
            const QString step = app.path("apps/slow.sh");
            WriteBytes(step, "#!/bin/sh\nsleep 2\necho film > \"$1\"\n");
            QFile::setPermissions(step, QFile::permissions(step) | QFile::ExeOwner);
            const QString queue = app.path("logs/encode.bat");
            WriteBytes(queue,
                       QStringList{"@echo off", "", "rem Encoding starts here...", "\"" + step + "\" \"" + out + "\"",
                                   "if NOT %ERRORLEVEL% == 0 goto err", "echo All done", "goto next", ":err",
                                   "echo Something went wrong during encoding...", ":next", "pause", ""}
                           .join("\r\n")
                           .toLocal8Bit());
            run = std::make_unique<RunWindow>(app.services.AppDir, qm::BatchConventions::Posix());
            QCOMPARE(run->Start(queue.toStdString()), std::string());
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), kWaitMs);
        }

        DetectOnDvdTitle(app, disc, QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(app.messages.errors.size(), 1, kWaitMs);
        const QString message = app.messages.errors.first();
        QVERIFY2(message.startsWith("The disc could not be read: " + disc + " (its IFO files are damaged"),
                 qPrintable(message));
        MainWindow* w = app.forms.main;
        QCOMPARE(w->DetectCrop->text(), QStringLiteral("Detect"));
        QCOMPARE(w->cropY->text(), QStringLiteral("0"));

        if (duringRun) {
            QVERIFY(run->Running());  // the search ended well before the step
            QTRY_VERIFY_WITH_TIMEOUT(!run->Running(), kWaitMs);
            QCOMPARE(run->model->data(run->model->index(0, RunJobModel::StateColumn), Qt::DisplayRole).toString(),
                     QStringLiteral("done"));
            QCOMPARE(ReadBytes(out), QByteArray("film\n"));
            QVERIFY(!QFile::exists(lock));
        }
    }

    void autoCropOnOpeningAFile() {
        CropApp app;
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
        CropApp app;
        MainWindow* w = app.forms.main;
        const QString full =
            MakeBordered(app, QStringLiteral("full.avi"), {"640x480", "25", "25", "4,640x480,0,0,bright"});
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
        CropApp app;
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
        CropApp app;
        MainWindow* w = app.forms.main;
        const QString disc = app.path("disc");
        QCOMPARE(QProcess::execute(QStringLiteral("bash"),
                                   {QStringLiteral(QM_SOURCE_DIR "/tests/fixtures/make_bordered_dvd.sh"), disc}),
                 0);
        DetectOnDvdTitle(app, disc, QStringLiteral("2"));  // the letterboxed title; DVD mode selects Wide Screen
        QTRY_COMPARE_WITH_TIMEOUT(w->DetectCrop->text(), QStringLiteral("Detect"), kWaitMs);
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join(" | ")));
        QVERIFY2(Near(w->cropY->text(), 270, 4), qPrintable(w->cropY->text()));
        QCOMPARE(w->NewWidthT->text() + "x" + w->NewHeightT->text(), QStringLiteral("480x272"));
    }
};

QTEST_MAIN(CropWindowTest)
#include "test_crop_window.moc"
