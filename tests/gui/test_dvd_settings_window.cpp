// The DVD window: the scans started by the user's choices, what they fill, their failures, and "OK".
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "fakes.h"
#include "helpers.h"
#include "gui/start/create_forms.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"
#include "../private_mount.h"

namespace {

const std::string kAudio0 = "[open] audio stream: 0 format: ac3 (5.1) language: en aid: 128.";
const std::string kAudio1 = "[open] audio stream: 1 format: ac3 (stereo) language: fr aid: 129.";

// A disc of three titles; title 1 has twelve chapters and two audio streams.
const std::string kDiscReport =
    "MPlayer dev (C) 2000-2009\r\n"
    "There are 3 titles on this DVD.\r\n"
    "There are 12 chapters in this DVD.\r\n" +
    kAudio0 + "\r\n" + kAudio1 + "\r\n" +
    "VIDEO:  MPEG2  720x576  (aspect 3)  25.000 fps  9800.0 kbps (1225.0 kbyte/s)\r\n";

// Title 2: five chapters, one stream, another frame size; its title count is not read.
const std::string kTitle2Report =
    "There are 9 titles on this DVD.\n"
    "There are 5 chapters in this DVD.\n" +
    kAudio1 + "\n" + "VIDEO:  MPEG2  704x480  (aspect 2)  29.970 fps\n";

QStringList Numbers(int n) {
    QStringList items;
    for (int i = 1; i <= n; ++i) items << QString::number(i);
    return items;
}

struct DvdApp : TestApp {
    std::string report;       // what the tool prints on the next runs
    bool writeReport = true;  // false: the tool leaves no report

    explicit DvdApp(qm::BatchConventions conv = qm::BatchConventions::Posix()) : TestApp(conv) {
        drives.list.drives = {"D:"};
        shell.onRunBatch = [this](const std::string&) {
            if (!writeReport) return;
            QFile f(QString::fromStdString(File("logs\\dvdinfo.txt")));
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(report.data(), qint64(report.size()));
        };
    }
    std::string File(const char* windowsRelative) const { return services.AppDir + services.conv.Rel(windowsRelative); }
    DvdSettingsWindow* dvd() const { return forms.dvdSettings; }

    // "DVD Mode" lists the drives with "select" chosen; the user then moves to the drive.
    void ChooseDrive() {
        forms.main->Mode_DVDMouseUp();
        dvd()->hide();
        QCOMPARE(dvd()->dvd_drive->currentText(), QString("select"));
        QTest::keyClick(dvd()->dvd_drive, Qt::Key_Down);
    }
};

// Drives the program's real folder picker: opens at dir, types a name, presses the accept button, and
// answers a question about making the folder with `answer`. A dialog still open afterwards is cancelled.
struct PickerRun {
    QString result;
    bool asked = false;  // the picker asked before making a folder
    bool chooseEnabled = false;
};

PickerRun RunRealPicker(const QString& dir, const QString& typed, QMessageBox::StandardButton answer) {
    PickerRun run;
    std::unique_ptr<Dialogs> dialogs = MakeModalDialogs();
    QTimer::singleShot(0, [&run, dir, typed, answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->setDirectory(dir);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        if (!name || !buttons) {
            dialog->reject();
            return;
        }
        QTest::keyClicks(name, typed);
        QPushButton* choose = buttons->button(QDialogButtonBox::Open);
        run.chooseEnabled = choose->isEnabled();
        // Tied to the dialog, so it never fires after the dialog is gone.
        QTimer::singleShot(0, dialog, [&run, answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                run.asked = true;
                box->button(answer)->click();
            }
        });
        choose->click();
        if (dialog->isVisible()) dialog->reject();
    });
    run.result = dialogs->PickFolder(nullptr);
    return run;
}

}  // namespace

class TestDvdWindow : public QObject {
    Q_OBJECT

private slots:
    void designState() {
        DvdApp app;
        DvdSettingsWindow* d = app.dvd();
        QCOMPARE(d->windowTitle(), QString("DVD Settings"));
        QCOMPARE(Entries(d->dvd_drive), QStringList{"select"});
        QCOMPARE(d->dvd_drive->currentIndex(), -1);
        QVERIFY(!d->dvd_drive->isEditable());
        for (QComboBox* c : {d->dvd_title, d->dvd_chapter_start, d->dvd_chapter_end, d->dvd_a_stream, d->dvd_subs}) {
            QVERIFY(c->isEditable());
            QCOMPARE(c->count(), 0);
            QCOMPARE(c->currentText(), QString());
        }
        QCOMPARE(d->size(), QSize(320, 214));
    }

    void discScanFillsListsAndSizes() {
        DvdApp app;
        app.report = kDiscReport;
        app.ChooseDrive();
        DvdSettingsWindow* d = app.dvd();

        QCOMPARE(app.shell.batchesRun, std::vector<std::string>{app.File("logs\\dvdinfo.bat")});
        // Waited for the tool to end, at most 8 s, instead of sleeping the whole time.
        QCOMPARE(app.shell.batchTimeouts, std::vector<int>{8000});
        QVERIFY(app.messages.all().isEmpty());
        QCOMPARE(Entries(d->dvd_title), Numbers(3));
        QCOMPARE(d->dvd_title->currentText(), QString("1"));
        QCOMPARE(Entries(d->dvd_chapter_start), Numbers(12));
        QCOMPARE(Entries(d->dvd_chapter_end), Numbers(12));
        QCOMPARE(d->dvd_chapter_start->currentText(), QString("1"));
        QCOMPARE(d->dvd_chapter_end->currentText(), QString("12"));  // the whole title
        QCOMPARE(Entries(d->dvd_a_stream), (QStringList{"default", QString::fromStdString(kAudio0.substr(37)),
                                                        QString::fromStdString(kAudio1.substr(37))}));
        QCOMPARE(d->dvd_a_stream->currentText(), QString("default"));
        QCOMPARE(Entries(d->dvd_subs), QStringList{"none"});
        QCOMPARE(d->dvd_subs->currentText(), QString("none"));
        QCOMPARE(app.forms.main->WidthT->text(), QString("720"));
        QCOMPARE(app.forms.main->HeightT->text(), QString("576"));
        QVERIFY(d->isVisible());  // hidden and shown again at the end
    }

    void selectStartsNothing() {
        DvdApp app;
        app.report = kDiscReport;
        app.ChooseDrive();
        app.shell.batchesRun.clear();
        DvdSettingsWindow* d = app.dvd();
        d->dvd_a_stream->setEditText("mine");
        QTest::keyClick(d->dvd_drive, Qt::Key_Up);  // back to "select"
        QCOMPARE(d->dvd_drive->currentText(), QString("select"));
        QVERIFY(app.shell.batchesRun.empty());
        QCOMPARE(d->dvd_a_stream->currentText(), QString("mine"));
        QCOMPARE(d->dvd_title->count(), 3);
        // A title change while "select" is the device does nothing either.
        d->dvd_title->lineEdit()->selectAll();
        QTest::keyClicks(d->dvd_title->lineEdit(), "2");
        QVERIFY(app.shell.batchesRun.empty());
        QCOMPARE(d->dvd_a_stream->currentText(), QString("mine"));
    }

    // One scan per change the user makes; the title list of the disc scan stays.
    void titleScanKeepsTitleList() {
        DvdApp app;
        app.report = kDiscReport;
        app.ChooseDrive();
        DvdSettingsWindow* d = app.dvd();
        app.report = kTitle2Report;

        d->dvd_title->lineEdit()->selectAll();
        QTest::keyClicks(d->dvd_title->lineEdit(), "2");
        QCOMPARE(app.shell.batchesRun.size(), size_t(2));
        QVERIFY(ReadBytes(app.File("logs\\dvdinfo.bat")).contains(" -v dvd://2 -o NUL: "));
        QCOMPARE(Entries(d->dvd_title), Numbers(3));
        QCOMPARE(d->dvd_title->currentText(), QString("2"));
        QCOMPARE(Entries(d->dvd_chapter_start), Numbers(5));
        // The chosen title whole: from its first chapter to its last.
        QCOMPARE(d->dvd_chapter_start->currentText(), QString("1"));
        QCOMPARE(d->dvd_chapter_end->currentText(), QString("5"));
        QCOMPARE(Entries(d->dvd_a_stream), (QStringList{"default", QString::fromStdString(kAudio1.substr(37))}));
        QCOMPARE(app.forms.main->WidthT->text(), QString("704"));
        QCOMPARE(app.forms.main->HeightT->text(), QString("480"));

        // Enter on the typed text: no change, no further scan, and no entry added.
        QTest::keyClick(d->dvd_title->lineEdit(), Qt::Key_Return);
        QCOMPARE(app.shell.batchesRun.size(), size_t(2));
        QCOMPARE(d->dvd_title->count(), 3);

        // Choosing another entry is one scan.
        QTest::keyClick(d->dvd_title, Qt::Key_Down);
        QCOMPARE(d->dvd_title->currentText(), QString("3"));
        QCOMPARE(app.shell.batchesRun.size(), size_t(3));
        QVERIFY(ReadBytes(app.File("logs\\dvdinfo.bat")).contains(" dvd://3 "));

        // Choosing the entry whose text was just typed changes nothing.
        d->dvd_title->lineEdit()->selectAll();
        QTest::keyClicks(d->dvd_title->lineEdit(), "2");
        QCOMPARE(app.shell.batchesRun.size(), size_t(4));
        QTest::keyClick(d->dvd_title, Qt::Key_Up);
        QCOMPARE(d->dvd_title->currentText(), QString("2"));
        QCOMPARE(app.shell.batchesRun.size(), size_t(4));

        // Typing a two-digit number: one scan per keystroke.
        d->dvd_title->lineEdit()->selectAll();
        QTest::keyClicks(d->dvd_title->lineEdit(), "12");
        QCOMPARE(app.shell.batchesRun.size(), size_t(6));
        QVERIFY(ReadBytes(app.File("logs\\dvdinfo.bat")).contains(" dvd://12 "));
    }

    void programTextsStartNoScan() {
        DvdApp app;
        app.report = kDiscReport;
        app.ChooseDrive();
        DvdSettingsWindow* d = app.dvd();
        const size_t runs = app.shell.batchesRun.size();
        d->dvd_title->setEditText("3");
        d->dvd_title->setCurrentIndex(1);
        d->dvd_drive->setCurrentIndex(0);
        d->dvd_drive->setCurrentIndex(1);
        app.forms.main->Mode_DVDMouseUp();  // rebuilds the drive list
        QCOMPARE(app.shell.batchesRun.size(), runs);
        QCOMPARE(Entries(d->dvd_title), Numbers(3));
    }

    // A count that is no integer stops the parse: audio entries found before it stay, no counts are listed.
    void countError() {
        DvdApp app;
        app.report = kAudio0 + "\nThere are x3 titles on this DVD.\nThere are 4 chapters in this DVD.\n";
        app.ChooseDrive();
        DvdSettingsWindow* d = app.dvd();
        QCOMPARE(app.messages.errors, QStringList{"'x3' is not a valid integer value"});
        QCOMPARE(Entries(d->dvd_a_stream), (QStringList{"default", QString::fromStdString(kAudio0.substr(37))}));
        QCOMPARE(d->dvd_title->count(), 0);
        QCOMPARE(d->dvd_chapter_start->count(), 0);
        QCOMPARE(d->dvd_chapter_end->count(), 0);
        QCOMPARE(d->dvd_title->currentText(), QString("1"));
        QVERIFY(!d->isVisible());  // the scan ended at the error
    }

    void missingReport() {
        DvdApp app;
        app.report = kDiscReport;
        app.ChooseDrive();
        DvdSettingsWindow* d = app.dvd();
        d->hide();
        QVERIFY(QFile::remove(QString::fromStdString(app.File("logs\\dvdinfo.txt"))));
        app.writeReport = false;
        d->dvd_title->lineEdit()->selectAll();
        QTest::keyClicks(d->dvd_title->lineEdit(), "2");
        QCOMPARE(app.messages.errors.size(), 1);
        QVERIFY(!app.messages.errors.first().isEmpty());
        QCOMPARE(Entries(d->dvd_title), Numbers(3));  // a title scan keeps the title list
        QCOMPARE(d->dvd_chapter_start->count(), 0);
        QCOMPARE(d->dvd_chapter_start->currentText(), QString("1"));
        QCOMPARE(Entries(d->dvd_a_stream), QStringList{"default"});
        QVERIFY(!d->isVisible());

        app.messages.clear();
        QTest::keyClick(d->dvd_drive, Qt::Key_Up);
        QTest::keyClick(d->dvd_drive, Qt::Key_Down);  // a disc scan
        QCOMPARE(app.messages.errors.size(), 1);
        QCOMPARE(d->dvd_title->count(), 0);
        QCOMPARE(d->dvd_title->currentText(), QString("1"));
    }

    // A tool still running after the wait: what it wrote so far is not read, the lists are emptied.
    void toolPastTheWaitFailsTheScan() {
        DvdApp app;
        app.report = kDiscReport;
        app.ChooseDrive();
        DvdSettingsWindow* d = app.dvd();
        d->hide();
        app.shell.batchEndsInTime = false;
        app.report = kTitle2Report;  // written, but by a tool that did not end in time
        d->dvd_title->lineEdit()->selectAll();
        QTest::keyClicks(d->dvd_title->lineEdit(), "2");
        const QString stopped = "The DVD scan did not finish within 8 seconds and was stopped.";
        QCOMPARE(app.messages.errors, QStringList{stopped});
        QCOMPARE(Entries(d->dvd_title), Numbers(3));  // a title scan keeps the title list
        QCOMPARE(d->dvd_chapter_start->count(), 0);
        QCOMPARE(d->dvd_chapter_end->count(), 0);
        QCOMPARE(Entries(d->dvd_a_stream), QStringList{"default"});
        QCOMPARE(app.forms.main->WidthT->text(), QString("720"));  // not the late report's 704
        QVERIFY(!d->isVisible());

        app.messages.clear();
        QTest::keyClick(d->dvd_drive, Qt::Key_Up);
        QTest::keyClick(d->dvd_drive, Qt::Key_Down);  // a disc scan
        QCOMPARE(app.messages.errors, QStringList{stopped});
        QCOMPARE(d->dvd_title->count(), 0);
        QCOMPARE(d->dvd_title->currentText(), QString("1"));
    }

    // Each scan starts without the report of the one before, so a batch that writes nothing cannot
    // show the previous disc.
    void oldReportIsRemovedBeforeTheScan() {
        DvdApp app;
        app.report = kDiscReport;
        app.ChooseDrive();
        DvdSettingsWindow* d = app.dvd();
        QCOMPARE(Entries(d->dvd_title), Numbers(3));
        const QString reportPath = QString::fromStdString(app.File("logs\\dvdinfo.txt"));
        QVERIFY(QFile::exists(reportPath));

        bool reportThereWhenRun = true;
        app.shell.onRunBatch = [&](const std::string&) { reportThereWhenRun = QFile::exists(reportPath); };
        QTest::keyClick(d->dvd_drive, Qt::Key_Up);
        QTest::keyClick(d->dvd_drive, Qt::Key_Down);
        QVERIFY(!reportThereWhenRun);
        QCOMPARE(app.messages.errors.size(), 1);
        QCOMPARE(d->dvd_title->count(), 0);
        QCOMPARE(d->dvd_chapter_start->count(), 0);
        QCOMPARE(Entries(d->dvd_a_stream), QStringList{"default"});
    }

    // A count no DVD can hold is an error, not a list of two billion entries.
    void hugeCountIsAnError() {
        DvdApp app;
        app.report = "There are 2147483647 titles on this DVD.\nThere are 2147483647 chapters in this DVD.\n";
        app.ChooseDrive();
        DvdSettingsWindow* d = app.dvd();
        QCOMPARE(app.messages.errors, QStringList{"The scan reports 2147483647 titles; a DVD holds at most 99."});
        QCOMPARE(d->dvd_title->count(), 0);
        QCOMPARE(d->dvd_chapter_start->count(), 0);
    }

    // The tool's word for a disc it could not read (mencoder's own form): nothing of the report is
    // taken, whatever else it holds, and the window says why.
    void unreadableDiscSaysWhyWithListsEmpty() {
        DvdApp app;
        app.report = "There are 3 titles on this DVD.\r\n" + kAudio0 +
                     "\r\nVIDEO:  MPEG2  720x576  (aspect 3)  25.000 fps\r\n"
                     "Couldn't open DVD device: D: (its IFO files are damaged: reading them failed)\r\n";
        app.forms.main->WidthT->setText("640");
        app.ChooseDrive();
        DvdSettingsWindow* d = app.dvd();
        QCOMPARE(app.messages.errors,
                 QStringList{"The disc could not be read: D: (its IFO files are damaged: reading them failed)"});
        QCOMPARE(d->dvd_title->count(), 0);
        QCOMPARE(d->dvd_chapter_start->count(), 0);
        QCOMPARE(d->dvd_chapter_end->count(), 0);
        QCOMPARE(Entries(d->dvd_a_stream), QStringList{"default"});
        QCOMPARE(app.forms.main->WidthT->text(), QString("640"));
    }

    void emptyReportGivesOneOfEach() {
        DvdApp app;
        app.report = "";
        app.forms.main->WidthT->setText("640");
        app.ChooseDrive();
        DvdSettingsWindow* d = app.dvd();
        QVERIFY(app.messages.all().isEmpty());
        QCOMPARE(Entries(d->dvd_title), Numbers(1));
        QCOMPARE(Entries(d->dvd_chapter_end), Numbers(1));
        QCOMPARE(Entries(d->dvd_a_stream), QStringList{"default"});
        QCOMPARE(app.forms.main->WidthT->text(), QString("640"));
    }

    // The batch line, byte for byte, in both forms; "%" in a path is doubled for the interpreter.
    void batchLineWritten_data() {
        QTest::addColumn<bool>("windows");
        QTest::newRow("POSIX form") << false;
        QTest::newRow("Windows form") << true;
    }
    void batchLineWritten() {
        QFETCH(bool, windows);
        DvdApp app(windows ? qm::BatchConventions::Windows() : qm::BatchConventions::Posix());
        app.report = kDiscReport;
        app.dialogs.folders = {"/media/My Disc 100%"};
        QTest::mouseClick(app.dvd()->PDJXPButton2, Qt::LeftButton);
        const std::string& dir = app.services.AppDir;
        const std::string sep = windows ? "\\" : "/";
        const std::string expected = "\"" + dir + "apps" + sep + "mencoder" + sep + "mencoder.exe\" -dvd-device \"" +
                                     QDir::toNativeSeparators("/media/My Disc 100%%").toStdString() +
                                     "\" -ovc frameno -chapter 1-1 -frames 0 -nosound -v dvd://1 -o NUL: 1> \"" + dir +
                                     "logs" + sep + "dvdinfo.txt\" 2> nul\r\n";
        QCOMPARE(ReadBytes(app.File("logs\\dvdinfo.bat")).toStdString(), expected);
        QCOMPARE(app.shell.batchesRun, std::vector<std::string>{app.File("logs\\dvdinfo.bat")});
        QCOMPARE(Entries(app.dvd()->dvd_title), Numbers(3));
    }

    void openFromHardWithFolderAndWithCancel() {
        DvdApp app;
        app.report = kDiscReport;
        DvdSettingsWindow* d = app.dvd();
        const QString folder = app.path("VIDEO DISC");
        app.dialogs.folders = {folder};
        QTest::mouseClick(d->PDJXPButton2, Qt::LeftButton);
        QCOMPARE(d->dvd_drive->currentText(), QDir::toNativeSeparators(folder));
        QVERIFY(ReadBytes(app.File("logs\\dvdinfo.bat")).contains("-dvd-device \"" + folder.toUtf8() + "\""));
        QCOMPARE(Entries(d->dvd_chapter_start), Numbers(12));
        QVERIFY(d->isVisible());

        // Cancelled: the scan runs again on the device text shown.
        d->dvd_a_stream->setEditText("mine");
        app.dialogs.folders = {""};
        QTest::mouseClick(d->PDJXPButton2, Qt::LeftButton);
        QCOMPARE(app.shell.batchesRun.size(), size_t(2));
        QCOMPARE(d->dvd_drive->currentText(), QDir::toNativeSeparators(folder));
        QCOMPARE(d->dvd_a_stream->currentText(), QString("default"));
        QCOMPARE(Entries(d->dvd_drive).count(QDir::toNativeSeparators(folder)), 1);

        // Cancelled while "select" is shown: scanned all the same, on "select".
        app.forms.main->Mode_DVDMouseUp();
        QTest::mouseClick(d->PDJXPButton2, Qt::LeftButton);
        QCOMPARE(app.shell.batchesRun.size(), size_t(3));
        QVERIFY(ReadBytes(app.File("logs\\dvdinfo.bat")).contains("-dvd-device \"select\""));
    }

    // The real picker: an existing folder is taken as it is; a typed folder that does not exist yet is
    // made only when the user says yes, and a no keeps the picker open with nothing made.
    void realFolderPicker() {
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkdir("old disc"));

        PickerRun existing = RunRealPicker(tmp.path(), "old disc", QMessageBox::No);
        QCOMPARE(existing.result, tmp.filePath("old disc"));
        QVERIFY(!existing.asked);

        PickerRun made = RunRealPicker(tmp.path(), "new disc", QMessageBox::Yes);
        QVERIFY(made.chooseEnabled);
        QVERIFY(made.asked);
        QCOMPARE(made.result, tmp.filePath("new disc"));
        QVERIFY(QFileInfo(tmp.filePath("new disc")).isDir());

        PickerRun refused = RunRealPicker(tmp.path(), "not made", QMessageBox::No);
        QVERIFY(refused.asked);
        QCOMPARE(refused.result, QString());
        QVERIFY(!QFileInfo::exists(tmp.filePath("not made")));
    }

    // The scan's batch file cannot be written on a full disk: the error is shown, the old batch file
    // stays whole and nothing is run.
    void fullDiskScanBatchIsNotRun() {
        DvdApp app;
        app.report = kDiscReport;
        QVERIFY(QDir().mkpath(app.path("logs")));
        qmtest::TestMount tmpfs;
        qmtest::TestMount::SmallTmpfs(tmpfs, app.path("logs").toStdString(), 64 * 1024);
        if (!tmpfs.why.empty()) QSKIP(tmpfs.why.c_str());
        const QByteArray old = "rem an earlier scan\r\n";
        WriteBytes(QString::fromStdString(app.File("logs\\dvdinfo.bat")), old);
        QVERIFY(qmtest::FillUp(app.path("logs").toStdString()));
        app.dialogs.folders = {"/media/disc"};
        QTest::mouseClick(app.dvd()->PDJXPButton2, Qt::LeftButton);
        QCOMPARE(app.messages.errors, QStringList{"No space left on device"});
        QVERIFY(app.shell.batchesRun.empty());
        QCOMPARE(ReadBytes(app.File("logs\\dvdinfo.bat")), old);
    }

    // A device text with a double quote would break out of its quotes on the batch line.
    void unsafeFolderIsRefused() {
        DvdApp app;
        app.report = kDiscReport;
        app.dialogs.folders = {app.path("a\" & del x & \"b")};
        QTest::mouseClick(app.dvd()->PDJXPButton2, Qt::LeftButton);
        QCOMPARE(app.messages.errors.size(), 1);
        QVERIFY(app.shell.batchesRun.empty());
        QVERIFY(!QFile::exists(QString::fromStdString(app.File("logs\\dvdinfo.bat"))));
    }

    // The scan tells the title's rate and whether its pictures are interlaced; a DVD job takes both.
    void scanTellsTheTitlesRateAndInterlacing() {
        DvdApp app;
        MainWindow* w = app.forms.main;
        w->SourceInterlaced = true;  // of a file opened before: no title's
        app.report =
            "There are 2 titles on this DVD.\nThere are 4 chapters in this DVD title.\n"
            "VIDEO: MPEG2 720x576 25.000 fps interlaced\n";
        app.ChooseDrive();
        QCOMPARE(w->fpsT->currentText(), QString("25.000"));
        QVERIFY(w->DvdTitleInterlaced);
        w->Mode_DVD->setChecked(true);
        QVERIFY(w->ReadJobOptions().sourceInterlaced);

        app.report = "There are 2 chapters in this DVD title.\nVIDEO: MPEG2 720x480 29.970 fps\n";
        app.dvd()->dvd_title->setEditText("2");
        app.dvd()->dvd_titleChange();
        QCOMPARE(w->fpsT->currentText(), QString("29.970"));
        QVERIFY(!w->DvdTitleInterlaced);
        QVERIFY(!w->ReadJobOptions().sourceInterlaced);
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join(";")));
    }

    void okWritesTheDvdSource() {
        DvdApp app;
        app.report = kDiscReport;
        DvdSettingsWindow* d = app.dvd();
        QLineEdit* source = app.forms.main->Edit1;
        source->setText("kept");

        app.forms.main->Mode_DVDMouseUp();  // "select"
        QTest::mouseClick(d->PDJXPButton1, Qt::LeftButton);
        QCOMPARE(source->text(), QString("kept"));
        QVERIFY(!d->isVisible());

        app.ChooseDrive();
        d->dvd_title->setEditText("2");
        d->dvd_chapter_start->setEditText("3");
        d->dvd_chapter_end->setEditText("7");
        QTest::mouseClick(d->PDJXPButton1, Qt::LeftButton);
        QCOMPARE(source->text(), QString("-dvd-device \"D:\" dvd://2 -chapter 3-7"));
        QVERIFY(!d->isVisible());

        d->dvd_chapter_start->setEditText("");
        d->dvd_chapter_end->setEditText("");
        QTest::mouseClick(d->PDJXPButton1, Qt::LeftButton);
        QCOMPARE(source->text(), QString("-dvd-device \"D:\" dvd://2 -chapter -"));
    }
};

QTEST_MAIN(TestDvdWindow)
#include "test_dvd_settings_window.moc"
