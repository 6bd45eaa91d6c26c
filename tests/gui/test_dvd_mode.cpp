// Switching the real main window between file and DVD sources.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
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
    // QVERIFY can't be used here: on failure it does a plain return, which a function returning a
    // pointer can't compile. qFatal ends the whole run instead, so no slot goes on clicking in a
    // window that never appeared.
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
        // Anything but 0 will do: the "0" expected after the click then proves that the rule wrote
        // the field, not that it started that way.
        w->cropY->setText("33");

        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        QVERIFY(w->Mode_DVD->isChecked());
        QVERIFY(!w->CheckBox1->isEnabled());
        QVERIFY(!w->RadioButton6->isEnabled());
        // RadioButton6 was the choice until now and has just been disabled, so the selection has
        // to move to a button that still works in DVD mode.
        QVERIFY(w->RadioButton7->isChecked());
        QVERIFY(!w->delayT->isEnabled());  // the Mencoder rule ran
        QVERIFY(w->RadioButton2->isChecked());
        QCOMPARE(w->NewWidthT->text(), QString("480"));  // the Wide Screen rule ran
        QCOMPARE(w->NewHeightT->text(), QString("272"));
        QCOMPARE(w->cropY->text(), QString("0"));

        DvdSettingsWindow* dvd = app.forms.dvdSettings;
        // "select" comes before the drives, which keep the order of the enumeration. With index 0
        // current, no device is chosen until the user picks one.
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
        // The failure is shown as an information message, not as an error, and it does not stop
        // the preparation: the list still gets its "select" entry and the window still opens.
        QCOMPARE(app.messages.infos, QStringList{"The device is not ready."});
        QCOMPARE(Entries(app.forms.dvdSettings->dvd_drive), QStringList{"select"});
        QVERIFY(app.forms.dvdSettings->isVisible());
    }

    void anyMouseButtonPreparesButOnlyThePrimarySelects() {
        TestApp app;
        MainWindow* w = Shown(app);
        // Qt checks a radio button on the left button only, while the preparation runs for the
        // right one too. The result is a mix: File Mode stays checked, yet CheckBox1 is disabled
        // and the DVD window is open.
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
        // Space checks the button without a mouse event, so the drives are not listed, the window
        // stays hidden and CheckBox1 stays enabled.
        QTest::keyClick(w->Mode_DVD, Qt::Key_Space);
        QVERIFY(w->Mode_DVD->isChecked());
        QVERIFY(w->CheckBox1->isEnabled());
        QVERIFY(!app.forms.dvdSettings->isVisible());
        QCOMPARE(app.drives.calls, 0);
    }

    void selectedRulesDoNotRunAgain() {
        TestApp app;
        MainWindow* w = Shown(app);
        // Both buttons are chosen before the DVD click, so their rules have already run once and
        // the click finds nothing left to switch.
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
        // The list is now "select", "/dev/sr0", "/media/copy", so index 2 is the added folder.
        // After the second click that entry must be gone and the choice back on "select", while
        // the two titles stay.
        dvd->dvd_drive->setCurrentIndex(2);
        dvd->dvd_title->addItems({"1", "2"});
        dvd->hide();
        QTest::mouseClick(w->Mode_DVD, Qt::LeftButton);
        QCOMPARE(Entries(dvd->dvd_drive), (QStringList{"select", "/dev/sr0"}));
        QCOMPARE(dvd->dvd_drive->currentText(), QString("select"));
        QCOMPARE(dvd->dvd_title->count(), 2);
        QVERIFY(dvd->isVisible());
        // Two clicks, two enumerations: the drives are asked for again each time, not remembered.
        QCOMPARE(app.drives.calls, 2);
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
        // Read after 720 went into WidthT, so the comparison below shows whether emptying that
        // field reaches the geometry.
        const uint16_t srcWidth = w->geometry.SrcWidth;

        QTest::mouseClick(w->Mode_file, Qt::LeftButton);
        QVERIFY(w->Mode_file->isChecked());
        QVERIFY(w->CheckBox1->isEnabled());
        QVERIFY(w->RadioButton6->isEnabled());
        for (QLineEdit* f : {w->Edit1, w->Edit2, w->WidthT, w->HeightT, w->NewWidthT, w->NewHeightT}) {
            // The loop checks six fields from one line, so the object name is what tells which of
            // them failed.
            QVERIFY2(f->text().isEmpty(), qPrintable(f->objectName()));
        }
        QCOMPARE(w->fpsT->currentText(), QString());
        QCOMPARE(w->fpsT->count(), presets);  // the preset rates survive
        QCOMPARE(w->geometry.SrcWidth, srcWidth);  // nothing recomputed
        // DVD mode's forced choices go back to the first start's own.
        QVERIFY(w->RadioButton6->isChecked());
        QVERIFY(w->RadioButton1->isChecked());
        // Going back to File Mode leaves the DVD window open.
        QVERIFY(app.forms.dvdSettings->isVisible());

        // Clicking File Mode again runs the same reset.
        w->Edit2->setText("/out/again.pmp");
        // File Mode is already checked here, so the reset must follow the click and not a change
        // of the checked state.
        QTest::mouseClick(w->Mode_file, Qt::LeftButton);
        QVERIFY(w->Edit2->text().isEmpty());
    }
};

QTEST_MAIN(DvdModeTest)
#include "test_dvd_mode.moc"
