// Switching the real main window between file and DVD sources.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "fakes.h"
#include "helpers.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"

namespace {

// The window is shown so that mouse events reach the radio buttons as they would on screen.
MainWindow* Shown(TestApp& app) {
    MainWindow* w = app.forms.main;
    w->show();
    if (!QTest::qWaitForWindowExposed(w)) qFatal("main window not exposed");
    return w;
}

}  // namespace

class DvdModeTest : public QObject {
    Q_OBJECT

private slots:
    void enteringDvdMode() {
        TestApp app;
        app.drives.list.drives = {"/dev/sr0", "/dev/sr1"};
        MainWindow* w = Shown(app);
        QVERIFY(w->RadioButton6->isChecked());  // first start: BeSweet
        QVERIFY(w->delayT->isEnabled());
        w->cropY->setText("33");

        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        QVERIFY(w->Mode_DVD->isChecked());
        QVERIFY(!w->CheckBox1->isEnabled());
        QVERIFY(!w->RadioButton6->isEnabled());
        QVERIFY(w->RadioButton7->isChecked());
        QVERIFY(!w->delayT->isEnabled());  // the Mencoder rule ran
        QVERIFY(w->RadioButton2->isChecked());
        QCOMPARE(w->NewWidthT->text(), QString("480"));  // the Wide Screen rule ran
        QCOMPARE(w->NewHeightT->text(), QString("272"));
        QCOMPARE(w->cropY->text(), QString("0"));

        DvdSettingsWindow* dvd = app.forms.dvdSettings;
        QCOMPARE(Entries(dvd->dvd_drive), (QStringList{"select", "/dev/sr0", "/dev/sr1"}));
        QCOMPARE(dvd->dvd_drive->currentIndex(), 0);
        QVERIFY(dvd->isVisible());
        QVERIFY(app.shell.batchesRun.empty());  // choosing "select" started no scan
        QCOMPARE(app.drives.calls, 1);
        QVERIFY(app.messages.all().isEmpty());
    }

    void enumerationFailure() {
        TestApp app;
        app.drives.list.failed = true;
        app.drives.list.error = "The device is not ready.";
        MainWindow* w = Shown(app);
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        QCOMPARE(app.messages.infos, QStringList{"The device is not ready."});
        QCOMPARE(Entries(app.forms.dvdSettings->dvd_drive), QStringList{"select"});
        QVERIFY(app.forms.dvdSettings->isVisible());
    }

    void anyMouseButtonPreparesButOnlyThePrimarySelects() {
        TestApp app;
        MainWindow* w = Shown(app);
        QTest::mouseClick(w->Mode_DVD, Qt::RightButton);
        QVERIFY(w->Mode_file->isChecked());
        QVERIFY(!w->Mode_DVD->isChecked());
        QVERIFY(!w->CheckBox1->isEnabled());
        QVERIFY(app.forms.dvdSettings->isVisible());
    }

    void keyboardSelectionSkipsThePreparation() {
        TestApp app;
        MainWindow* w = Shown(app);
        w->Mode_DVD->setFocus();
        QTest::keyClick(w->Mode_DVD, Qt::Key_Space);
        QVERIFY(w->Mode_DVD->isChecked());
        QVERIFY(w->CheckBox1->isEnabled());
        QVERIFY(!app.forms.dvdSettings->isVisible());
        QCOMPARE(app.drives.calls, 0);
    }

    void selectedRulesDoNotRunAgain() {
        TestApp app;
        MainWindow* w = Shown(app);
        w->RadioButton7->click();
        w->RadioButton2->click();
        // Changes the rules would undo if they ran again.
        w->delayT->setEnabled(true);
        w->NewWidthT->setText("123");
        w->cropX->setText("9");
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        QVERIFY(w->delayT->isEnabled());
        QCOMPARE(w->NewWidthT->text(), QString("123"));
        QCOMPARE(w->cropX->text(), QString("9"));
    }

    void releasingAgainRebuildsTheDriveList() {
        TestApp app;
        app.drives.list.drives = {"/dev/sr0"};
        MainWindow* w = Shown(app);
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        DvdSettingsWindow* dvd = app.forms.dvdSettings;
        dvd->dvd_drive->addItem("/media/copy");
        dvd->dvd_drive->setCurrentIndex(2);
        dvd->dvd_title->addItems({"1", "2"});
        dvd->hide();
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        QCOMPARE(Entries(dvd->dvd_drive), (QStringList{"select", "/dev/sr0"}));
        QCOMPARE(dvd->dvd_drive->currentText(), QString("select"));
        QCOMPARE(dvd->dvd_title->count(), 2);
        QVERIFY(dvd->isVisible());
        QCOMPARE(app.drives.calls, 2);
    }

    // DVD mode forces Wide Screen and the mencoder audio line; File Mode gives back the user's own
    // choices, with their rules, and an aspect the user picked while in DVD mode is the user's too.
    void fileModeGivesBackTheUsersChoices_data() {
        QTest::addColumn<int>("aspect");  // 1 ... 3: RadioButton1 ... 3 before DVD mode
        QTest::addColumn<bool>("besweet");
        QTest::addColumn<int>("pickedInDvd");  // 0: none
        QTest::addColumn<int>("aspectAfter");
        QTest::newRow("save aspect, BeSweet") << 1 << true << 0 << 1;
        QTest::newRow("crop and wide, mencoder") << 3 << false << 0 << 3;
        QTest::newRow("wide screen already") << 2 << true << 0 << 2;
        QTest::newRow("picked in DVD mode") << 1 << true << 3 << 3;
    }
    void fileModeGivesBackTheUsersChoices() {
        QFETCH(int, aspect);
        QFETCH(bool, besweet);
        QFETCH(int, pickedInDvd);
        QFETCH(int, aspectAfter);
        TestApp app;
        MainWindow* w = Shown(app);
        QRadioButton* aspects[] = {w->RadioButton1, w->RadioButton2, w->RadioButton3};
        aspects[aspect - 1]->click();
        (besweet ? w->RadioButton6 : w->RadioButton7)->click();
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        QVERIFY(w->RadioButton2->isChecked() && w->RadioButton7->isChecked());
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);  // released again while on: nothing is taken as the user's
        if (pickedInDvd) aspects[pickedInDvd - 1]->click();

        QTest::mouseClick(w->Mode_file, Qt::LeftButton);
        QVERIFY(aspects[aspectAfter - 1]->isChecked());
        QCOMPARE(w->RadioButton6->isChecked(), besweet);
        QCOMPARE(w->delayT->isEnabled(), besweet);  // the audio rule ran
        // Once given back, a second File Mode changes nothing.
        w->RadioButton2->click();
        QTest::mouseClick(w->Mode_file, Qt::LeftButton);
        QVERIFY(w->RadioButton2->isChecked());
    }

    // "Save Settings" in DVD mode keeps the user's choices, not the ones DVD mode forced.
    void settingsSavedInDvdModeAreTheUsers() {
        TestApp app;
        MainWindow* w = Shown(app);
        w->RadioButton3->click();
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        w->PDJXPSpeedButton2->click();
        const QByteArray ini = ReadBytes(app.path("quillmark.ini"));
        QVERIFY2(ini.contains("[Video]\r\nAspect=3\r\n"), ini.constData());
        QVERIFY2(ini.contains("[Audio]\r\nmode=1\r\n"), ini.constData());
    }

    // The last file's output name is not offered for a DVD title; a name typed in DVD mode stays.
    void dvdTitleIsNotOfferedTheFilesOutputName() {
        TestApp app;
        MainWindow* w = Shown(app);
        w->Edit2->setText("/out/holiday.pmp");
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        QVERIFY(w->Edit2->text().isEmpty());
        w->Edit2->setText("/out/disc.pmp");
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        QCOMPARE(w->Edit2->text(), QString("/out/disc.pmp"));
    }

    void fileModeClearsTheFields() {
        TestApp app;
        MainWindow* w = Shown(app);
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        const int presets = w->fpsT->count();
        QVERIFY(presets > 0);
        w->Edit1->setText("-dvd-device \"/dev/sr0\" dvd://1 -chapter 1-2");
        w->Edit2->setText("/out/dvd.pmp");
        w->WidthT->setText("720");
        w->HeightT->setText("576");
        w->fpsT->setCurrentText("25");
        const uint16_t srcWidth = w->geometry.SrcWidth;

        QTest::mouseClick(w->Mode_file, Qt::LeftButton);
        QVERIFY(w->Mode_file->isChecked());
        QVERIFY(w->CheckBox1->isEnabled());
        QVERIFY(w->RadioButton6->isEnabled());
        for (QLineEdit* f : {w->Edit1, w->Edit2, w->WidthT, w->HeightT, w->NewWidthT, w->NewHeightT}) {
            QVERIFY2(f->text().isEmpty(), qPrintable(f->objectName()));
        }
        QCOMPARE(w->fpsT->currentText(), QString());
        QCOMPARE(w->fpsT->count(), presets);       // the preset rates survive
        QCOMPARE(w->geometry.SrcWidth, srcWidth);  // nothing recomputed
        // DVD mode's forced choices go back to the first start's own.
        QVERIFY(w->RadioButton6->isChecked());
        QVERIFY(w->RadioButton1->isChecked());
        QVERIFY(app.forms.dvdSettings->isVisible());

        // Clicking File Mode again runs the same reset.
        w->Edit2->setText("/out/again.pmp");
        QTest::mouseClick(w->Mode_file, Qt::LeftButton);
        QVERIFY(w->Edit2->text().isEmpty());
    }
};

QTEST_MAIN(DvdModeTest)
#include "test_dvd_mode.moc"
