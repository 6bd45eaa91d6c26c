// "Open File" on the real main window, with the information library faked (and once real).
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QtTest>

#include "fakes.h"
#include "helpers.h"
#include "../../require_tools.h"
#include "gui/advanced_options_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/file_info_window.h"
#include "gui/main_window/main_window.h"

namespace {

// Keyed by the path in the same form the program asks for, so this has to run before OpenFile. A
// second call for a path replaces its whole answer map, while an empty report leaves the reports
// untouched. A path with no entry here probes as a file without video, which
// unreadableFileKeepsTarget relies on.
void Answer(TestApp& app, const QString& path, std::map<std::string, std::string> answers,
            const std::string& report = {}) {
    app.mediaInfo.answers[path.toStdString()] = std::move(answers);
    if (!report.empty()) app.mediaInfo.reports[path.toStdString()] = report;
}

// The answer is queued first because the click runs the whole open step, dialog and probe
// included, before it returns. An empty answer stands for a cancelled dialog.
void OpenFile(TestApp& app, const QString& answer) {
    app.dialogs.files.push_back(answer);
    app.forms.main->Button1->click();
}

// The texts as shown, not numbers, so an emptied field stays distinct from a zero. The first pair
// is the source size, the second the target size and the third the crop.
struct Fields {
    QString w, h, nw, nh, cx, cy;
};

// Aggregate initialisation fills Fields by position, so this order has to follow the order in
// which the struct declares its members.
Fields Read(const MainWindow* f) {
    return {f->WidthT->text(),     f->HeightT->text(), f->NewWidthT->text(),
            f->NewHeightT->text(), f->cropX->text(),   f->cropY->text()};
}

// Gives back ffmpeg's exit code, or a negative number when it could not start or crashed, so
// callers compare with 0. With -nostdin ffmpeg does not wait for keys from the terminal the tests
// run in.
int Ffmpeg(const QStringList& args) {
    return QProcess::execute("ffmpeg", QStringList{"-nostdin", "-v", "error"} + args);
}

// The first picture of a file as grey levels, one byte a pixel.
QByteArray GreyPicture(const QStringList& input) {
    // The trailing "-" sends the raw picture to standard output. With one byte a pixel and no
    // header, pixel (x, y) stands at y * width + x, and the array's size tells the callers whether
    // a whole picture arrived.
    QProcess decode;
    decode.start("ffmpeg", QStringList{"-nostdin", "-v", "error"} + input +
                               QStringList{"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    // A failed or timed-out decode is not reported here; it comes back as too few bytes. Callers
    // therefore compare the size before they index into the picture.
    decode.waitForFinished(60000);
    return decode.readAllStandardOutput();
}

// The program with the real information library, the built interpreter and tools in its AppDir.
// `ready` is false (after the skip) when a tool is missing.
struct RealTools {
    // The second argument holds back the making of the windows, so that the folder can be filled
    // and the library chosen first. CreateForms then runs in the constructor below.
    TestApp app{qm::BatchConventions::Posix(), false};
    std::unique_ptr<qm::MediaInfoLibrary> library = qm::MakeMediaInfoLibrary();
    // A skip raised in the constructor leaves just the constructor, not the test that declared the
    // object. Tests therefore look at this flag right after the declaration and return when it is
    // still false.
    bool ready = false;

    RealTools() {
        // ffmpeg makes the clips and decodes the results, and mencoder is wanted for the encoding,
        // so both have to be on the PATH before a job can be tried.
        for (const char* tool : {"ffmpeg", "mencoder"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                QM_QTEST_MISSING_TOOL(std::string(tool) + " is not installed");
            }
        }
        const QString build = QStringLiteral(QM_BUILD_DIR);
        if (!QFile::exists(build + "/quillmark-cmd") || !QFile::exists(build + "/apps/pmp_muxer/pmp_muxer.exe")) {
            QM_QTEST_MISSING_TOOL("the interpreter and the tools are not built");
        }
        // Links instead of copies: the program and the queue find the interpreter and the tools at
        // their usual places under the test's own folder, while what they write there, such as
        // logs, stays out of the build folder.
        QFile::link(build + "/quillmark-cmd", app.path("quillmark-cmd"));
        QFile::link(build + "/apps", app.path("apps"));
        // Has to come before CreateForms, since the start-up already opens the library once to
        // warm it up.
        app.services.mediaInfo = library.get();
        CreateForms(app.forms, app.services);
        ready = true;
    }

    // Runs the queue file as Run Encoding hands it over; true when every job ended done.
    bool RunQueue() {
        // The click is expected to leave logs/encode.bat ready and show no message. A message of
        // whatever kind means that the queue was not accepted as it stands, so it is printed and
        // the run is given up.
        app.forms.main->PDJXPSpeedButton3->click();
        if (!app.messages.all().isEmpty()) {
            qWarning("%s", qPrintable(app.messages.all().join(" | ")));
            return false;
        }
        QProcess run;
        // setProcessEnvironment replaces the child's environment as a whole, so it starts from a
        // copy of this one. Without that the interpreter would have no PATH on which to find
        // mencoder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUILLMARK_TEST_GUARD", "1");
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(app.dir.path());
        // Both output channels land in one log in the order they were written, so an error text
        // from a tool is seen by the search below as well.
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(app.path("quillmark-cmd"), {app.path("logs/encode.bat")});
        // Four minutes for the whole queue. When they run out, the QProcess destructor ends the
        // child as the function returns.
        if (!run.waitForFinished(240000)) return false;
        const QByteArray log = run.readAll();
        // The verdict comes from the interpreter's text, not from its exit code. Both conditions
        // are needed: a run that broke off halfway may hold no failure text, but it lacks the
        // closing "All done". The last 3000 bytes are printed, as the cause mostly stands near the
        // end.
        if (log.contains("Something went wrong") || !log.contains("All done")) {
            qWarning("%s", log.right(3000).constData());
            return false;
        }
        return true;
    }
};

}  // namespace

// Opens sources through the main window and checks what the probe leaves in the fields, the report
// window and the queue file. Most slots give canned answers for a path, open it and read the
// fields back; some go on to write the queue and look for the filter chain. The slots built on
// RealTools run that queue and measure the decoded picture. Slots build their own TestApp, so
// windows, settings and counters do not carry over from one test or data row to the next. Slots
// ending in _data supply the rows for the slot of the same name.
class ProbeWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Making the windows opens one small file through the library and closes its handle again.
    // Later tests count on this: a program that has probed no source yet stands at one opened
    // file, not at zero.
    void startUpWarmsUpTheLibraryOnce() {
        TestApp app;
        QCOMPARE(app.mediaInfo.opened, std::vector<std::string>{"apps/MediaInfo/init.qrt"});
        QCOMPARE(app.mediaInfo.handlesAlive, 0);
    }

    // The path of one ordinary probe from the dialog to the fields, the stored source data and the
    // report. The target is fitted into 480 x 272: 272 * 720 / 576 = 340 columns, and the next
    // multiple of 16 is 352.
    void probeFillsFieldsReportAndTarget() {
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString src = MakeSource(app, "clip.avi");
        Answer(app, src,
               {{"Width", "720"},
                {"Height", "576"},
                {"PlayTime", "5400000"},
                {"Framerate", "23.976"},
                {"AspectRatio/String", "5/4"}},
               "General\nFormat : AVI\n");
        OpenFile(app, src);

        QCOMPARE(w->Edit1->text(), src);
        QCOMPARE(w->ProbePath, src.toStdString());
        QCOMPARE(w->Edit2->text(), app.path("clip.pmp"));
        QCOMPARE(w->WidthT->text(), QString("720"));
        QCOMPARE(w->HeightT->text(), QString("576"));
        // The probe's step 16 result, not the change rule's step 8 (344).
        QCOMPARE(w->NewWidthT->text(), QString("352"));
        QCOMPARE(w->NewHeightT->text(), QString("272"));
        // The geometry holds the size as 16-bit numbers, and QCOMPARE wants the same type on both
        // sides, hence the casts.
        QCOMPARE(w->geometry.SrcWidth, uint16_t(720));
        QCOMPARE(w->geometry.SrcHeight, uint16_t(576));
        QCOMPARE(w->SourcePlayTime, std::string("5400000"));
        QCOMPARE(w->SourceAspectRatio, std::string("5/4"));
        QCOMPARE(w->fpsT->currentText(), QString("23.976"));
        // The library's rate is taken over as it is; the box that forces a rate is ticked for
        // names ending in .wmv, see wmvRuleIsCaseSensitive.
        QVERIFY(!w->CheckBox8->isChecked());
        QCOMPARE(app.forms.fileInfo->Memo1->toPlainText(), QString("General\nFormat : AVI\n"));
        // The report is put into the window's memo without bringing the window up.
        QVERIFY(!app.forms.fileInfo->isVisible());
        QCOMPARE(app.mediaInfo.options, (std::vector<std::pair<std::string, std::string>>{{"Complete", ""}}));
        // A handle left open would show here as a count above zero, so the probe has to close what
        // it opens.
        QCOMPARE(app.mediaInfo.handlesAlive, 0);
        QVERIFY(app.messages.all().isEmpty());
    }

    // The aspect ratio information is on from the first start: no tick is set here.
    void aspectRatioHeight_data() {
        // The expected height is the stored width divided by the ratio, in whole lines: 720 * 9 /
        // 16 = 405. The target is then fitted into 480 x 272 and rounded up to a multiple of 16.
        // Mode 1 keeps the picture whole; mode 3 fills the full 480 x 272 and crops what does not
        // fit.
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("newWidth");
        QTest::addColumn<QString>("newHeight");
        QTest::addColumn<QString>("cropX");
        QTest::addColumn<QString>("cropY");
        QTest::newRow("16/9 save aspect") << "720x576"
                                          << "16/9" << 1 << "405"
                                          << "480"
                                          << "272"
                                          << "0"
                                          << "0";
        // The shown 720 x 405 is slightly wider than 480 x 272. At 405 lines the target shape
        // takes 405 * 480 / 272 = 714.7 columns, so 6 of the 720 go and 714 stay.
        QTest::newRow("16/9 crop") << "720x576"
                                   << "16/9" << 3 << "405"
                                   << "480"
                                   << "272"
                                   << "6"
                                   << "0";
        // The same ratio with a colon instead of a slash has to give the same numbers, as both
        // spellings are read.
        QTest::newRow("16:9 save aspect") << "720x576"
                                          << "16:9" << 1 << "405"
                                          << "480"
                                          << "272"
                                          << "0"
                                          << "0";
        // 720 * 3 / 4 = 540 lines. The height is the limit here: 272 * 720 / 540 = 362.7 columns,
        // rounded up to 368.
        QTest::newRow("4/3 save aspect") << "720x576"
                                         << "4/3" << 1 << "540"
                                         << "368"
                                         << "272"
                                         << "0"
                                         << "0";
        // Here the picture is too tall for the target shape. 720 columns need 720 * 272 / 480 =
        // 408 lines, so 540 - 408 = 132 lines are cropped and no columns.
        QTest::newRow("4/3 crop") << "720x576"
                                  << "4/3" << 3 << "540"
                                  << "480"
                                  << "272"
                                  << "0"
                                  << "132";
        // The ratio may have a decimal part: 720 / 2.35 = 306.4 gives 306 lines. The width is the
        // limit this time, and 480 * 306 / 720 = 204 lines round up to 208.
        QTest::newRow("2.35:1 NTSC") << "720x480"
                                     << "2.35:1" << 1 << "306"
                                     << "480"
                                     << "208"
                                     << "0"
                                     << "0";
        // 720 / 1.85 = 389.2 gives 389 lines. In the target that is 480 * 389 / 720 = 259.3, and
        // the next multiple of 16 is 272.
        QTest::newRow("1.85:1 PAL") << "720x576"
                                    << "1.85:1" << 1 << "389"
                                    << "480"
                                    << "272"
                                    << "0"
                                    << "0";
        // Square pixels keep the stored size, also where the library's ratio is rounded.
        QTest::newRow("1.222 CIF") << "352x288"
                                   << "1.222" << 1 << "288"
                                   << "336"
                                   << "272"
                                   << "0"
                                   << "0";
        // 1920 / 2.350 = 817.02, one line more than is stored. The row holds the probe to 816, so
        // a ratio this close to the stored size counts as square pixels and is not worked out
        // again.
        QTest::newRow("2.350 of 1920x816") << "1920x816"
                                           << "2.350" << 1 << "816"
                                           << "480"
                                           << "208"
                                           << "0"
                                           << "0";
        // 5/4 is exactly 720 / 576, so the stored height stays, and the target is the 352 x 272 of
        // a source with no ratio at all.
        QTest::newRow("5/4 PAL square") << "720x576"
                                        << "5/4" << 1 << "576"
                                        << "352"
                                        << "272"
                                        << "0"
                                        << "0";
    }
    void aspectRatioHeight() {
        QFETCH(QString, size);
        QFETCH(QString, ratio);
        QFETCH(int, mode);
        TestApp app;
        MainWindow* w = app.forms.main;
        // The mode is chosen before the file is opened, because the probe works out target and
        // crop for the mode in force at that moment. Mode 1 clicks nothing and so runs with the
        // mode the program starts in.
        if (mode == 3) w->RadioButton3->click();
        const QString src = MakeSource(app, "wide.mpg");
        Answer(app, src,
               {{"Width", size.section('x', 0, 0).toStdString()},
                {"Height", size.section('x', 1, 1).toStdString()},
                {"AspectRatio/String", ratio.toStdString()}});
        OpenFile(app, src);
        const Fields f = Read(w);
        // QTEST compares with the named column of the current row, so the names here have to match
        // those in the _data slot.
        QTEST(f.h, "height");
        QTEST(f.nw, "newWidth");
        QTEST(f.nh, "newHeight");
        QTEST(f.cx, "cropX");
        QTEST(f.cy, "cropY");
        QVERIFY(app.messages.all().isEmpty());
    }

    // The exact display ratio, where the library gives it, wins over the rounded name: a 640 x 352 DivX
    // (1.818) called "16:9" keeps its square pixels; a true 16:9 of stored 720 x 576 still widens.
    void exactRatioBeforeItsRoundedName_data() {
        // 640 / 352 = 1.818, so the exact ratio says square pixels and 352 lines stay, where the
        // name 16/9 would give 640 * 9 / 16 = 360. For the second row 720 / 1.778 = 404.9, which
        // is rounded to 405, the same as by the name.
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("exact");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("height");
        QTest::newRow("640x352 DivX") << "640x352"
                                      << "1.818"
                                      << "16/9"
                                      << "352";
        QTest::newRow("anamorphic PAL") << "720x576"
                                        << "1.778"
                                        << "16/9"
                                        << "405";
        // With no exact ratio to go by, the name decides again, and the same 640 x 352 is shown
        // with 360 lines.
        QTest::newRow("no exact ratio") << "640x352"
                                        << ""
                                        << "16/9"
                                        << "360";
    }
    void exactRatioBeforeItsRoundedName() {
        QFETCH(QString, size);
        QFETCH(QString, exact);
        QFETCH(QString, name);
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString src = MakeSource(app, "clip.avi");
        std::map<std::string, std::string> answers = {{"Width", size.section('x', 0, 0).toStdString()},
                                                      {"Height", size.section('x', 1, 1).toStdString()},
                                                      {"AspectRatio/String", name.toStdString()}};
        // The key is left out of the map for the row without an exact ratio, as the library would
        // have no such value to give.
        if (!exact.isEmpty()) answers["DisplayAspectRatio"] = exact.toStdString();
        Answer(app, src, answers);
        OpenFile(app, src);
        QTEST(w->HeightT->text(), "height");
        QCOMPARE(w->WidthT->text(), size.section('x', 0, 0));
    }

    // "AR=0" in the settings file keeps the stored height.
    void aspectRatioTurnedOffInTheSettings() {
        // The settings file is read while the windows are made, so they are held back until it is
        // in place.
        TestApp app(qm::BatchConventions::Posix(), false);
        WriteBytes(app.path("quillmark.ini"), "[Video]\r\nAR=0\r\n");
        CreateForms(app.forms, app.services);
        MainWindow* w = app.forms.main;
        QVERIFY(!w->CheckBox7->isChecked());
        const QString src = MakeSource(app, "wide.mpg");
        Answer(app, src, {{"Width", "720"}, {"Height", "576"}, {"AspectRatio/String", "16/9"}});
        OpenFile(app, src);
        QCOMPARE(w->HeightT->text(), QString("576"));
        QCOMPARE(w->NewWidthT->text(), QString("352"));
    }

    // A ratio in no form the probe reads leaves the library's size, quietly, and the probe goes on.
    void unreadableAspectRatioKeepsTheStoredSize_data() {
        // Each row is a shape that a loose reader could take for a number: a missing or zero part
        // would lead to a zero height or a division by zero, a minus sign to a negative height,
        // and a second sign to a ratio read from half of the text.
        QTest::addColumn<QString>("ratio");
        QTest::newRow("word") << "wide";
        QTest::newRow("no numerator") << "/9";
        QTest::newRow("zero numerator") << "0/9";
        QTest::newRow("zero denominator") << "16:0";
        QTest::newRow("negative") << "-16:9";
        QTest::newRow("two signs") << "16:9:1";
    }
    void unreadableAspectRatioKeepsTheStoredSize() {
        QFETCH(QString, ratio);
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString src = MakeSource(app, "odd.avi");
        Answer(app, src, {{"Width", "720"}, {"Height", "576"}, {"AspectRatio/String", ratio.toStdString()}}, "R");
        OpenFile(app, src);
        QVERIFY(app.messages.all().isEmpty());
        QCOMPARE(w->HeightT->text(), QString("576"));
        QCOMPARE(w->NewWidthT->text(), QString("352"));  // the probe's own step-16 target
        QCOMPARE(w->geometry.SrcHeight, uint16_t(576));
        // The report is the proof that the probe ran on to its end after it had passed over the
        // ratio.
        QCOMPARE(app.forms.fileInfo->Memo1->toPlainText(), QString("R"));
        QCOMPARE(app.mediaInfo.handlesAlive, 0);
    }

    // A phone clip stored lying down: the fields show it upright and the target follows.
    void rotatedSourceIsShownUpright_data() {
        // A quarter turn swaps the sides, and the target is worked out from the turned picture:
        // 272 * 720 / 1280 = 153 columns, rounded up to 160. A half turn leaves the sides alone,
        // 480 * 720 / 1280 = 270 lines rounding up to 272, yet it still has to be remembered for
        // the job.
        QTest::addColumn<QString>("rotation");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("newWidth");
        QTest::addColumn<QString>("newHeight");
        QTest::addColumn<int>("turn");
        QTest::newRow("90") << "90.000"
                            << "720"
                            << "1280"
                            << "160"
                            << "272" << 90;
        QTest::newRow("270") << "270.000"
                             << "720"
                             << "1280"
                             << "160"
                             << "272" << 270;
        QTest::newRow("180") << "180.000"
                             << "1280"
                             << "720"
                             << "480"
                             << "272" << 180;
        QTest::newRow("none") << "0.000"
                              << "1280"
                              << "720"
                              << "480"
                              << "272" << 0;
        QTest::newRow("absent") << ""
                                << "1280"
                                << "720"
                                << "480"
                                << "272" << 0;
    }
    void rotatedSourceIsShownUpright() {
        QFETCH(QString, rotation);
        QFETCH(int, turn);
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString src = MakeSource(app, "phone.mp4");
        // The library gives size and ratio for the picture as stored, lying down. A ratio applied
        // to the turned 720 columns would squash the height to 405 instead of the 1280 expected.
        Answer(app, src,
               {{"Width", "1280"},
                {"Height", "720"},
                {"Rotation", rotation.toStdString()},
                {"AspectRatio/String", "16/9"}});
        OpenFile(app, src);
        const Fields f = Read(w);
        QTEST(f.w, "width");
        QTEST(f.h, "height");
        QTEST(f.nw, "newWidth");
        QTEST(f.nh, "newHeight");
        QCOMPARE(w->geometry.frame.Rotation, turn);
        QVERIFY(app.messages.all().isEmpty());

        // The next source without a turn is not turned.
        const QString flat = MakeSource(app, "flat.mp4");
        Answer(app, flat, {{"Width", "1280"}, {"Height", "720"}});
        OpenFile(app, flat);
        QCOMPARE(w->geometry.frame.Rotation, 0);
        // A turn of 90 left over from the first clip would show the width as 720 here.
        QCOMPARE(w->WidthT->text(), QString("1280"));
    }

    // The probe's frame reaches the job: the turn first, and a crop of the shown part in stored pixels.
    void probedFrameReachesTheJobLine_data() {
        // The filter text starts at " -vf " and ends with a comma, so a match also proves that no
        // other filter stands before the first one or between those listed.
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("rotation");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("filters");
        // The user sees 720 x 405 with 6 columns cropped. Columns are the same in the stored
        // picture, so 714 stay, and the height is the full 576 stored lines, not the 405 shown.
        QTest::newRow("anamorphic 16:9 crop") << "720x576"
                                              << "16:9"
                                              << "" << 3 << " -vf crop=714:576,scale=480:272,";
        QTest::newRow("anamorphic 4:3 crop") << "720x576"
                                             << "4/3"
                                             << "" << 3 << " -vf crop=720:435,scale=480:272,";
        // With square pixels shown and stored lines are the same: 640 * 272 / 480 = 362.7, and the
        // job keeps 362.
        QTest::newRow("square crop") << "640x480"
                                     << "4/3"
                                     << "" << 3 << " -vf crop=640:362,scale=480:272,";
        QTest::newRow("upright 90") << "1280x720"
                                    << "16/9"
                                    << "90" << 1 << " -vf rotate=1,scale=160:272,";
        // The crop counts in the upright picture because the turn runs before it: 720 columns need
        // 720 * 272 / 480 = 408 lines. With the filters the other way round the same numbers would
        // cut the picture lying down.
        QTest::newRow("upright 270 crop") << "1280x720"
                                          << "16/9"
                                          << "270" << 3 << " -vf rotate=2,crop=720:408,scale=480:272,";
    }
    void probedFrameReachesTheJobLine() {
        QFETCH(QString, size);
        QFETCH(QString, ratio);
        QFETCH(QString, rotation);
        QFETCH(int, mode);
        QFETCH(QString, filters);
        TestApp app;
        MainWindow* w = app.forms.main;
        if (mode == 3) w->RadioButton3->click();
        const QString src = MakeSource(app, "source.mpg");
        Answer(app, src,
               {{"Width", size.section('x', 0, 0).toStdString()},
                {"Height", size.section('x', 1, 1).toStdString()},
                {"Rotation", rotation.toStdString()},
                {"AspectRatio/String", ratio.toStdString()}});
        OpenFile(app, src);
        // This click writes the job into logs/encode.bat, which is read back below; no encoding is
        // started.
        w->Button3->click();
        const QByteArray queue = ReadBytes(app.path("logs/encode.bat"));
        QVERIFY2(queue.contains(filters.toUtf8()), queue.constData());
        QVERIFY(app.messages.all().isEmpty());
    }

    // Ticking CheckBox1 again asks the library anew about the file already open. It puts the sizes
    // back but leaves the report alone. The box is ticked from the start, so the first click
    // clears it and the second one sets it.
    void reprobeRestoresLibrarySizesWithTypedStep() {
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString src = MakeSource(app, "clip.avi");
        Answer(app, src, {{"Width", "720"}, {"Height", "576"}, {"PlayTime", "1000"}}, "first report");
        OpenFile(app, src);
        QCOMPARE(w->NewWidthT->text(), QString("352"));

        w->WidthT->setText("640");
        app.forms.fileInfo->Memo1->setPlainText("edited");
        // The answer is changed between the two probes, so that the new play time can come from
        // nothing but a second question to the library.
        app.mediaInfo.answers[src.toStdString()]["PlayTime"] = "2000";
        w->CheckBox1->click();  // cleared: nothing
        QCOMPARE(w->WidthT->text(), QString("640"));
        const size_t opens = app.mediaInfo.opened.size();
        w->CheckBox1->click();  // ticked again: the library's sizes come back
        QCOMPARE(app.mediaInfo.opened.size(), opens + 1);
        QCOMPARE(w->WidthT->text(), QString("720"));
        QCOMPARE(w->NewWidthT->text(), QString("344"));  // through the change rule: step 8
        QCOMPARE(w->SourcePlayTime, std::string("2000"));
        QCOMPARE(w->geometry.SrcWidth, uint16_t(720));
        QCOMPARE(app.forms.fileInfo->Memo1->toPlainText(), QString("edited"));  // no report
        QCOMPARE(app.mediaInfo.handlesAlive, 0);
    }

    // The same two clicks with no source open: the tick comes back, but there is no path to ask
    // about, so the library is not opened again.
    void reprobeBeforeAnyFileDoesNothing() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->CheckBox1->click();
        w->CheckBox1->click();
        QVERIFY(w->CheckBox1->isChecked());
        QCOMPARE(app.mediaInfo.opened.size(), size_t(1));  // only the warm-up
    }

    // The rule compares the ending of the name letter by letter. For movie.wmv the rate is forced
    // to 25 in place of the library's 29.970, and the rate field opens for editing; MOVIE.WMV goes
    // through as an ordinary source.
    void wmvRuleIsCaseSensitive_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("forced");
        QTest::newRow("movie.wmv") << "movie.wmv" << true;
        QTest::newRow("MOVIE.WMV") << "MOVIE.WMV" << false;
    }
    void wmvRuleIsCaseSensitive() {
        QFETCH(QString, name);
        QFETCH(bool, forced);
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString src = MakeSource(app, name);
        Answer(app, src, {{"Width", "320"}, {"Height", "240"}, {"Framerate", "29.970"}});
        OpenFile(app, src);
        QCOMPARE(w->CheckBox8->isChecked(), forced);
        QCOMPARE(w->fpsT->isEnabled(), forced);
        QCOMPARE(w->fpsT->currentText(), forced ? QString("25") : QString("29.970"));
    }

    // Only what follows the last dot is replaced, so a.b.avi becomes a.b.pmp, and a name without a
    // dot has the ending added. A folder set in the Advanced window takes the place of the
    // source's own.
    void outputNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("defOutput");
        QTest::addColumn<QString>("expected");  // "@" stands for the source folder
        QTest::newRow("beside source") << "a.b.avi"
                                       << ""
                                       << "@a.b.pmp";
        QTest::newRow("default folder") << "a.b.avi"
                                        << "/Out/"
                                        << "/Out/a.b.pmp";
        QTest::newRow("default folder without slash") << "a.b.avi"
                                                      << "/Out"
                                                      << "/Outa.b.pmp";
        QTest::newRow("no dot") << "noext"
                                << ""
                                << "@noext.pmp";
    }
    void outputNames() {
        QFETCH(QString, name);
        QFETCH(QString, defOutput);
        QFETCH(QString, expected);
        TestApp app;
        app.forms.advanced->DefOutput->setText(defOutput);
        // No answers are given for this file, so it probes as one without video. The output name
        // is filled in all the same, and it is all this test looks at.
        OpenFile(app, MakeSource(app, name));
        QCOMPARE(app.forms.main->Edit2->text(), expected.replace("@", app.path("")));
    }

    // A cancelled dialog changes nothing: neither the first time nor after a file was opened, whose
    // fields the user has edited since.
    void cancelledDialogChangesNothing() {
        TestApp app;
        MainWindow* w = app.forms.main;

        w->Edit1->setText("stale");
        w->Edit2->setText("out.pmp");
        OpenFile(app, QString());
        QCOMPARE(w->Edit1->text(), QString("stale"));
        QCOMPARE(w->Edit2->text(), QString("out.pmp"));
        // Counted after a cancelled dialog, so that one real probe later on has to bring the
        // number up by exactly one.
        const size_t probes = app.mediaInfo.opened.size();  // the warm-up's

        const QString src = MakeSource(app, "clip.avi");
        Answer(app, src, {{"Width", "720"}, {"Height", "576"}}, "report");
        OpenFile(app, src);
        // These edits differ from what the probe wrote, so a cancelled dialog that still ran part
        // of the open step would overwrite them and be noticed.
        w->Edit2->setText("mine.pmp");
        w->WidthT->setText("100");
        app.forms.fileInfo->Memo1->clear();

        OpenFile(app, QString());
        QCOMPARE(w->Edit1->text(), src);
        QCOMPARE(w->Edit2->text(), QString("mine.pmp"));
        QCOMPARE(w->WidthT->text(), QString("100"));
        QCOMPARE(app.forms.fileInfo->Memo1->toPlainText(), QString());
        QCOMPARE(app.mediaInfo.opened.size(), probes + 1);
        QVERIFY(app.messages.all().isEmpty());
        // All three dialogs did run, two of them cancelled, which shows that the unchanged fields
        // are not due to a click that did nothing.
        QCOMPARE(app.dialogs.dialogsRun, (QStringList{"OpenDialog1", "OpenDialog1", "OpenDialog1"}));
    }

    // With CheckBox1 cleared the open step sets source and output names and leaves the library
    // alone. Sizes, rate, play time and report stay as they were, although answers for the file
    // lie ready.
    void withoutMediainfoOnlyPathsChange() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->CheckBox1->setChecked(false);
        w->WidthT->setText("100");
        w->HeightT->setText("50");
        // Taken after both sizes are typed, since a change of the source size also works out the
        // target anew. A snapshot from before would differ for that reason alone.
        const Fields before = Read(w);
        w->fpsT->setCurrentText("24");
        app.forms.fileInfo->Memo1->setPlainText("old");
        const QString src = MakeSource(app, "clip.avi");
        Answer(app, src, {{"Width", "720"}, {"Height", "576"}, {"PlayTime", "9"}}, "new");
        OpenFile(app, src);
        QCOMPARE(w->Edit1->text(), src);
        QCOMPARE(w->Edit2->text(), app.path("clip.pmp"));
        const Fields after = Read(w);
        QCOMPARE(after.w, before.w);
        QCOMPARE(after.h, before.h);
        QCOMPARE(after.nw, before.nw);
        QCOMPARE(after.nh, before.nh);
        QCOMPARE(w->fpsT->currentText(), QString("24"));
        QCOMPARE(w->SourcePlayTime, std::string());
        QCOMPARE(app.forms.fileInfo->Memo1->toPlainText(), QString("old"));
        QCOMPARE(app.mediaInfo.opened.size(), size_t(1));
    }

    // A file without video empties the source fields and says so in one message, but the target of
    // the file before it remains. That target is 272 * 640 / 480 = 362.7, rounded up to 368.
    void unreadableFileKeepsTarget() {
        TestApp app;
        MainWindow* w = app.forms.main;
        const QString good = MakeSource(app, "good.avi");
        Answer(app, good, {{"Width", "640"}, {"Height", "480"}});
        OpenFile(app, good);
        QCOMPARE(w->NewWidthT->text(), QString("368"));
        OpenFile(app, MakeSource(app, "broken.avi"));
        QCOMPARE(w->WidthT->text(), QString());
        QCOMPARE(w->HeightT->text(), QString());
        QCOMPARE(w->NewWidthT->text(), QString("368"));
        QCOMPARE(w->NewHeightT->text(), QString("272"));
        QCOMPARE(app.messages.shown,
                 QStringList{"No video was found in " + app.path("broken.avi") +
                             ".\n\nThe file may be damaged, or hold only sound. Choose a video file."});
        QCOMPARE(app.mediaInfo.handlesAlive, 0);
    }

    // In DVD mode the same button brings up the DVD window instead of the file dialog. The answer
    // is queued all the same, so that a dialog run by mistake would fill Edit1 and be caught.
    void dvdModeOpenFileShowsTheDvdWindow() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->Mode_DVD->setChecked(true);
        app.dialogs.files.push_back(MakeSource(app, "clip.avi"));
        w->Button1->click();
        QVERIFY(app.forms.dvdSettings->isVisible());
        QVERIFY(app.dialogs.dialogsRun.isEmpty());
        QCOMPARE(w->Edit1->text(), QString());
    }

    // An anamorphic 16:9 MPEG-2 source in "Crop and Wide Screen", encoded for real: the job keeps the
    // whole height of the picture the user was shown. The source has white bands along its top and
    // bottom edges; a crop in shown lines of the stored picture would cut both away.
    void anamorphicCropIsEncodedAsShown() {
        RealTools tools;
        if (!tools.ready) return;
        TestApp& app = tools.app;
        MainWindow* w = app.forms.main;
        const QString src = app.path("wide.mpg");
        // The white bands are 40 of the 576 stored lines at each edge. A crop to 405 lines of the
        // stored picture would take about 85 lines from each side and both bands with them, while
        // the right crop leaves them in full.
        QCOMPARE(Ffmpeg({"-f", "lavfi", "-i",
                         "color=gray:size=720x576:rate=25:duration=2,"
                         "drawbox=x=0:y=0:w=720:h=40:color=white:t=fill,"
                         "drawbox=x=0:y=536:w=720:h=40:color=white:t=fill",
                         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "mpeg2video",
                         "-q:v", "3", "-aspect", "16:9", "-c:a", "mp2", "-y", src}),
                 0);
        w->RadioButton3->click();
        OpenFile(app, src);
        QCOMPARE(w->HeightT->text(), QString("405"));
        QCOMPARE(w->cropX->text(), QString("6"));
        w->Button3->click();
        QVERIFY(ReadBytes(app.path("logs/encode.bat")).contains(" -vf crop=714:576,scale=480:272,"));
        QVERIFY(tools.RunQueue());

        // White bands at both edges of the first picture, grey between them.
        const QByteArray picture = GreyPicture({"-i", app.path("wide.pmp")});
        // The size is checked before the rows are read, as rowMean goes up to row 268 of 272
        // without a check of its own.
        QCOMPARE(picture.size(), qsizetype(480 * 272));
        // The bytes go through unsigned char because char may be signed, and white would then
        // count as a negative number.
        auto rowMean = [&picture](int row) {
            long sum = 0;
            for (int x = 0; x < 480; ++x) sum += static_cast<unsigned char>(picture[row * 480 + x]);
            return sum / 480;
        };
        // After scaling a band is 40 * 272 / 576 = 19 rows high, so rows 3 and 12 lie in the upper
        // one and 259 and 268 in the lower one. The rows of the next check keep well away from the
        // edges, where scaling mixes white and grey.
        for (int row : {3, 12, 259, 268}) QVERIFY2(rowMean(row) > 200, qPrintable(QString::number(row)));
        for (int row : {40, 136, 230}) QVERIFY2(rowMean(row) < 160, qPrintable(QString::number(row)));
    }

    // A phone-like clip stored lying down with a turn in its header, encoded for real: the PMP's picture
    // is the one a player that honours the turn shows (ffmpeg's own rendering of the clip).
    void rotatedClipIsEncodedUpright_data() {
        QTest::addColumn<QString>("tag");  // ffmpeg's rotate tag; the library answers the other way round
        QTest::addColumn<QString>("rotation");
        QTest::newRow("90") << "270"
                            << "rotate=1,";
        QTest::newRow("270") << "90"
                             << "rotate=2,";
    }
    void rotatedClipIsEncodedUpright() {
        QFETCH(QString, tag);
        QFETCH(QString, rotation);
        RealTools tools;
        if (!tools.ready) return;
        TestApp& app = tools.app;
        MainWindow* w = app.forms.main;
        const QString flat = app.path("flat.mp4");
        const QString src = app.path("phone.mp4");
        QCOMPARE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=2", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                         "-c:a", "aac", "-y", flat}),
                 0);
        // The turn is added in a second run that copies the streams. The pixels stay lying down as
        // encoded, and just the header asks for a turn.
        QCOMPARE(Ffmpeg({"-i", flat, "-c", "copy", "-metadata:s:v:0", "rotate=" + tag, "-y", src}), 0);
        OpenFile(app, src);
        QCOMPARE(w->WidthT->text(), QString("720"));
        QCOMPARE(w->HeightT->text(), QString("1280"));
        QCOMPARE(w->NewWidthT->text(), QString("160"));
        QCOMPARE(w->NewHeightT->text(), QString("272"));
        w->Button3->click();
        QVERIFY(ReadBytes(app.path("logs/encode.bat")).contains(" -vf " + rotation.toUtf8() + "scale=160:272,"));
        QVERIFY(tools.RunQueue());

        const QByteArray ours = GreyPicture({"-i", app.path("phone.pmp")});
        // ffmpeg applies the turn by itself while decoding, so this is the upright picture, scaled
        // to the target size to be compared pixel by pixel.
        const QByteArray shown = GreyPicture({"-i", src, "-vf", "scale=160:272"});
        QCOMPARE(ours.size(), qsizetype(160 * 272));
        QCOMPARE(shown.size(), ours.size());
        // The sum of the differences over 160 * 272 = 43520 pixels, divided by their number below.
        // Lossy encoding and another scaler cost a few grey levels, which the limit of 20 leaves
        // room for.
        long difference = 0;
        for (qsizetype i = 0; i < ours.size(); ++i)
            difference += qAbs(int(static_cast<unsigned char>(ours[i])) - int(static_cast<unsigned char>(shown[i])));
        // A picture turned the wrong way differs by well over 100 grey levels on average.
        QVERIFY2(difference / ours.size() < 20, qPrintable(QString::number(difference / ours.size())));
    }

    // The library's scan type decides whether the job deinterlaces, unless the Advanced window says
    // always or never.
    void scanTypeDecidesTheDeinterlacing_data() {
        // The choice is the index in the Advanced window's list. With auto the scan type decides;
        // the last two rows set a choice against what the scan type says, and the choice wins.
        QTest::addColumn<QString>("scanType");
        QTest::addColumn<int>("choice");  // 0 auto, 1 always, 2 never
        QTest::addColumn<bool>("yadif");
        QTest::newRow("Interlaced") << "Interlaced" << 0 << true;
        QTest::newRow("MBAFF") << "MBAFF" << 0 << true;
        QTest::newRow("PAFF") << "PAFF" << 0 << true;
        QTest::newRow("Progressive") << "Progressive" << 0 << false;
        QTest::newRow("none said") << "" << 0 << false;
        QTest::newRow("always") << "Progressive" << 1 << true;
        QTest::newRow("never") << "MBAFF" << 2 << false;
    }
    void scanTypeDecidesTheDeinterlacing() {
        QFETCH(QString, scanType);
        QFETCH(int, choice);
        QFETCH(bool, yadif);
        TestApp app;
        MainWindow* w = app.forms.main;
        app.forms.advanced->Deinterlace->setCurrentIndex(choice);
        const QString src = MakeSource(app, "camcorder.mts");
        Answer(app, src,
               {{"Width", "1920"}, {"Height", "1080"}, {"Framerate", "25.000"}, {"ScanType", scanType.toStdString()}});
        OpenFile(app, src);
        w->Button3->click();
        const QByteArray queue = ReadBytes(app.path("logs/encode.bat"));
        // The video filters stand twice in the queue, and both places have to agree. Counting both
        // forms catches a queue in which one line deinterlaces and the other does not. 1920 x 1080
        // gives 480 * 1080 / 1920 = 270 lines, rounded up to 272.
        QCOMPARE(queue.count(" -vf yadif,scale=480:272,harddup "), yadif ? 2 : 0);
        QCOMPARE(queue.count(" -vf scale=480:272,harddup "), yadif ? 0 : 2);

        // The next source is judged by itself.
        const QString next = MakeSource(app, "film.mp4");
        Answer(app, next, {{"Width", "1920"}, {"Height", "1080"}, {"Framerate", "25.000"}});
        OpenFile(app, next);
        // This file has no scan type, so a flag still set would be left over from the source
        // before it.
        QVERIFY(!w->SourceInterlaced);
    }

    // Interlaced sources as cameras and recorders write them, encoded for real: a white bar moving a
    // long way between the two fields of each frame comes out as one bar, not as two half-bright
    // ones side by side (the doubled edge of both fields scaled together). The share of the bar's
    // pixels that are neither black nor white tells the two apart (1.0 woven; 0.0 to 0.25 deinterlaced).
    void interlacedSourcesComeOutWithoutDoubledEdges_data() {
        // Speed and rate are chosen so that the bar moves further between two fields than it is
        // wide, and its two places do not overlap: 2400 / 50 = 48 pixels for a bar of 40, 900 / 50
        // = 18 and 1080 / 59.94 = 18 for bars of 16.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("make");  // ffmpeg's arguments after the picture
        QTest::addColumn<QString>("picture");   // the moving bar: width:height:rate:bar:speed:fields
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("doubled");
        // Shared by the first and the last row, so that the two differ in the choice alone and the
        // doubled edge can be put down to the missing deinterlacing.
        const QStringList avc{"-c:v",      "libx264", "-flags", "+ildct+ilme", "-top", "1",
                              "-x264opts", "tff=1",   "-b:v",   "8M",          "-c:a", "aac"};
        QTest::newRow("1080i H.264 in TS") << "cam.ts" << avc << "1920:1080:50:40:2400:top" << 0 << false;
        QTest::newRow("576i MPEG-2") << "dvb.mpg" << QStringList{"-c:v", "mpeg2video", "-flags", "+ildct+ilme", "-top",
                                                                 "1",    "-b:v",       "8M",     "-c:a",        "mp2"}
                                     << "720:576:50:16:900:top" << 0 << false;
        QTest::newRow("NTSC DV") << "tape.dv" << QStringList{"-target", "ntsc-dv"}
                                 << "720:480:60000/1001:16:1080:bottom" << 0 << false;
        // The same camera file without deinterlacing: the measure sees the fault.
        QTest::newRow("1080i never") << "cam.ts" << avc << "1920:1080:50:40:2400:top" << 2 << true;
    }
    void interlacedSourcesComeOutWithoutDoubledEdges() {
        QFETCH(QString, name);
        QFETCH(QStringList, make);
        QFETCH(QString, picture);
        QFETCH(int, choice);
        QFETCH(bool, doubled);
        RealTools tools;
        if (!tools.ready) return;
        TestApp& app = tools.app;
        MainWindow* w = app.forms.main;
        const QStringList p = picture.split(':');
        // Two pictures in a row are woven into one frame, which halves the rate: 50 pictures a
        // second become 25 frames with two fields. The mod keeps the bar's left edge below the
        // picture's width less the bar's, so the bar stays whole. %7 is the field order that goes
        // with the field taken first in %6.
        const QString bar = QStringLiteral(
                                "color=black:size=%1x%2:rate=%3:duration=2[bg];color=white:size=%4x%2:rate=%3:"
                                "duration=2[bar];[bg][bar]overlay=x='mod(t*%5,%1-%4)':y=0:eval=frame,"
                                "format=yuv420p,tinterlace=interleave_%6,fieldorder=%7[v]")
                                .arg(p[0], p[1], p[2], p[3], p[4], p[5], p[5] == "top" ? "tff" : "bff");
        const QString src = app.path(name);
        QCOMPARE(Ffmpeg(QStringList{"-filter_complex", bar, "-f", "lavfi", "-i",
                                    "sine=frequency=440:sample_rate=48000:duration=2", "-map", "[v]", "-map", "0:a"} +
                        make + QStringList{"-shortest", "-y", src}),
                 0);
        app.forms.advanced->Deinterlace->setCurrentIndex(choice);
        OpenFile(app, src);
        // Holds for the row with the choice "never" too: the flag records what the library said of
        // the source, and the choice is applied later, when the job is written.
        QVERIFY(w->SourceInterlaced);
        w->Button3->click();
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")).contains(" -vf yadif,"), !doubled);
        QVERIFY(tools.RunQueue());

        QProcess decode;
        // The first ten pictures are passed over and up to ten after them are read. The comma
        // inside gte is escaped, as a bare one would end the filter.
        decode.start("ffmpeg",
                     {"-nostdin", "-v", "error", "-i", app.path(QFileInfo(name).completeBaseName() + ".pmp"), "-vf",
                      "select=gte(n\\,10)", "-frames:v", "10", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
        decode.waitForFinished(60000);
        const QByteArray frames = decode.readAllStandardOutput();
        const int width = w->NewWidthT->text().toInt(), height = w->NewHeightT->text().toInt();
        // At least five whole pictures, so that the share below does not rest on a decode that
        // broke off early.
        QVERIFY(frames.size() >= qsizetype(width) * height * 5);
        long grey = 0, bright = 0;
        // Above 200 is the white bar, 41 to 200 is half-bright, and the rest is black ground,
        // which is not counted. Lines of two fields scaled together mix white with black and land
        // in the middle band.
        for (qsizetype i = 0; i < frames.size(); ++i) {
            const int v = static_cast<unsigned char>(frames[i]);
            if (v > 200) ++bright;
            else if (v > 40) ++grey;
        }
        // The larger of 1 and the count keeps the division defined when no bright pixel was found.
        const double share = double(grey) / double(std::max(1L, grey + bright));
        qInfo("%s: share of half-bright bar pixels %.2f", qPrintable(name), share);
        // The limits lie between the measured values, 1.0 woven and at most 0.25 deinterlaced,
        // with room on both sides for other versions of the tools.
        if (doubled) QVERIFY2(share > 0.6, qPrintable(QString::number(share)));
        else QVERIFY2(share < 0.4, qPrintable(QString::number(share)));
    }

    // The real information library on clips made with ffmpeg.
    void realLibrary() {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) QM_QTEST_MISSING_TOOL("ffmpeg is not installed");
        TestApp app;
        std::unique_ptr<qm::MediaInfoLibrary> library = qm::MakeMediaInfoLibrary();
        // Put in after the windows were made, so the warm-up went to the fake and the probes from
        // here on go to the real library.
        app.services.mediaInfo = library.get();
        MainWindow* w = app.forms.main;
        // A clip that cannot be made ends the whole test program, since the checks after it would
        // have nothing to work on.
        auto make = [&](const QString& name, const QString& size) {
            const QString out = app.path(name);
            const int rc =
                QProcess::execute("bash", {QString(QM_SOURCE_DIR) + "/tests/fixtures/make_clip.sh", out, size, "1"});
            if (rc != 0) qFatal("make_clip.sh failed for %s", qPrintable(size));
            return out;
        };
        OpenFile(app, make("pal.avi", "720x576"));
        QCOMPARE(w->WidthT->text(), QString("720"));
        QCOMPARE(w->HeightT->text(), QString("576"));
        QCOMPARE(w->NewWidthT->text(), QString("352"));
        QCOMPARE(w->NewHeightT->text(), QString("272"));
        QVERIFY(!app.forms.fileInfo->Memo1->toPlainText().isEmpty());
        QVERIFY(!w->not_rescale->isEnabled());  // 576 lines are above the streamcopy limit

        // Kept in a variable because the same file is opened again at the end, after the larger
        // one.
        const QString vga = make("vga.avi", "640x480");
        OpenFile(app, vga);
        QVERIFY(w->not_rescale->isEnabled());
        QCOMPARE(w->NewWidthT->text(), QString("368"));
        // Ticked on purpose, so that the next source, which is above the limit, has a tick to
        // clear.
        w->not_rescale->click();

        OpenFile(app, make("hd.avi", "1280x720"));
        QVERIFY(!w->not_rescale->isChecked());
        QVERIFY(!w->not_rescale->isEnabled());
        QCOMPARE(w->NewWidthT->text(), QString("480"));
        QCOMPARE(w->NewHeightT->text(), QString("272"));

        // Going back to a source within the limit opens the box again but does not bring back the
        // tick that the larger source removed.
        OpenFile(app, vga);
        QVERIFY(w->not_rescale->isEnabled());
        QVERIFY(!w->not_rescale->isChecked());
        QVERIFY(app.messages.all().isEmpty());

        // Files in which the library finds no video are said to be so at once.
        const QString sound = app.path("sound only.avi");
        QCOMPARE(QProcess::execute("ffmpeg",
                                   {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-f", "avi", sound}),
                 0);
        const QString text = app.path("notes.avi");
        WriteBytes(text, "not a film\n");
        // Both names end in .avi, so the verdict has to come from what the library finds in the
        // file and not from its name. The messages are cleared before each file so that one
        // message can be counted for each.
        for (const QString& file : {sound, text}) {
            app.messages.clear();
            OpenFile(app, file);
            QCOMPARE(app.messages.shown.size(), 1);
            QVERIFY2(app.messages.shown.first().startsWith("No video was found in " + file + "."),
                     qPrintable(app.messages.shown.first()));
        }
        // The real library is declared after app and is destroyed before it, so the pointer goes
        // back to the fake, which lives as long as app does.
        app.services.mediaInfo = &app.mediaInfo;
    }
};

// Supplies main with a QApplication, which the windows need. The moc file is included below it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(ProbeWindowTest)
#include "test_probe_window.moc"
