// A copy whose folder the user cannot write keeps the settings file and the work files in the user's
// folders (Services::LogsDir, SettingsStem, decided at start): every window reads and writes there, the
// batch lines name that folder, and nothing is written beside the program.
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "fakes.h"
#include "helpers.h"
#include "gui/advanced_options_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"
#include "gui/preview_window.h"
#include "gui/queue_editor.h"

namespace {

// The program's folder and, apart from it, a user's home with the two XDG folders not made yet.
struct UserApp {
    QTemporaryDir home;
    std::unique_ptr<TestApp> app;
    QString logs() const { return home.path() + "/data/quillmark/logs/"; }
    QString settings() const { return home.path() + "/config/quillmark/quillmark.ini"; }

    UserApp() { Start(); }
    void Start() {
        app.reset();
        app = std::make_unique<TestApp>(qm::BatchConventions::Posix(), false);
        app->services.LogsDir = logs().toStdString();
        app->services.SettingsStem = (home.path() + "/config/quillmark/quillmark").toStdString();
        CreateForms(app->forms, app->services);
    }
    // Every file below the program's folder: it must stay empty.
    QStringList ProgramFolderFiles() const {
        QStringList files;
        for (QDirIterator it(app->dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();)
            files << it.next();
        return files;
    }
};

}  // namespace

class UserFoldersTest : public QObject {
    Q_OBJECT
private slots:
    void settingsAreSavedAndLoadedInTheConfigFolder() {
        UserApp u;
        u.app->forms.main->bitrateT->setCurrentText("520");
        u.app->forms.advanced->VF->setText("harddup,eq2");
        u.app->forms.main->PDJXPSpeedButton2Click();  // Save Settings: makes the folder first
        QVERIFY(u.app->messages.all().isEmpty());
        const QByteArray saved = ReadBytes(u.settings());
        QVERIFY(saved.contains("[Video]\r\n") || saved.contains("[Video]\n"));
        QVERIFY(saved.contains("bitrate=520"));
        QCOMPARE(u.ProgramFolderFiles(), QStringList());

        u.Start();  // a restart reads it back
        QCOMPARE(u.app->forms.main->bitrateT->currentText(), QString("520"));
        QCOMPARE(u.app->forms.advanced->VF->text(), QString("harddup,eq2"));
    }

    void queuePreviewAndScanUseTheLogsFolder() {
        UserApp u;
        TestApp& app = *u.app;
        MainWindow* w = app.forms.main;
        w->Edit1->setText("/in/clip.avi");
        w->Edit2->setText(app.path("clip.pmp"));
        w->WidthT->setText("720");
        w->HeightT->setText("576");
        w->Button3->click();  // Add to Queue makes the logs folder with its parents
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join('|')));
        const QByteArray queue = ReadBytes(u.logs() + "encode.bat");
        QVERIFY(queue.startsWith("@echo off\r\n"));
        QVERIFY(queue.contains("\"" + u.logs().toLocal8Bit() + "video.log\""));
        QVERIFY(queue.contains("\"" + u.logs().toLocal8Bit() + "divx2pass.log\""));
        // The tools are still called where the program lies.
        QVERIFY(queue.contains("\"" + QByteArray::fromStdString(app.services.AppDir) + "apps/mencoder/mencoder.exe\""));

        // The queue editor shows that file; Run Encoding hands that file to the shell.
        app.forms.queueEditor->OpenQueue();
        QVERIFY(app.forms.queueEditor->Memo1->toPlainText().startsWith("@echo off\n"));
        w->PDJXPSpeedButton3Click();
        QCOMPARE(app.shell.opened.back(), (u.logs() + "encode.bat").toStdString());

        w->NewWidthT->setText("480");
        w->NewHeightT->setText("272");
        w->PreviewClick();
        app.forms.preview->PDJXPButton1Click();
        QVERIFY(ReadBytes(u.logs() + "preview.bat").contains("\"" + u.logs().toLocal8Bit() + "preview.avi\""));

        app.shell.onRunBatch = [&u](const std::string&) {
            WriteBytes(u.logs() + "dvdinfo.txt", "There are 2 titles on this DVD.\n");
        };
        app.dialogs.folders.push_back("/media/dvd");
        app.forms.dvdSettings->PDJXPButton2Click();  // "Open From Hard": a disc scan of that folder
        QCOMPARE(app.shell.batchesRun.back(), (u.logs() + "dvdinfo.bat").toStdString());
        QVERIFY(ReadBytes(u.logs() + "dvdinfo.bat").contains("1> \"" + u.logs().toLocal8Bit() + "dvdinfo.txt\""));
        QCOMPARE(app.forms.dvdSettings->dvd_title->count(), 2);

        QCOMPARE(u.ProgramFolderFiles(), QStringList());
    }
};

QTEST_MAIN(UserFoldersTest)
#include "test_user_folders.moc"
