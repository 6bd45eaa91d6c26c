// The target frame on the real main window: typed sizes, the aspect modes, the streamcopy switch
// and its limit, and how the fields are read back for a job.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include "fakes.h"
#include "helpers.h"
#include "gui/dvd_settings_window.h"
#include "gui/main_window/main_window.h"

namespace {

void Probe(TestApp& app, const QString& name, int width, int height) {
    const QString src = MakeSource(app, name);
    app.mediaInfo.answers[src.toStdString()] = {{"Width", std::to_string(width)}, {"Height", std::to_string(height)}};
    app.dialogs.files.push_back(src);
    app.forms.main->Button1->click();
}

QStringList Target(const MainWindow* w) {
    return {w->NewWidthT->text(), w->NewHeightT->text(), w->cropX->text(), w->cropY->text()};
}

}  // namespace

class GeometryWindowTest : public QObject {
    Q_OBJECT

private slots:
    void typedSizesUseStepEight() {
        TestApp app;
        MainWindow* w = app.forms.main;
        QTest::keyClicks(w->WidthT, "720");
        QTest::keyClicks(w->HeightT, "576");
        QCOMPARE(Target(w), (QStringList{"344", "272", "0", "0"}));
        QCOMPARE(w->geometry.SrcWidth, uint16_t(720));
        QCOMPARE(w->geometry.SrcHeight, uint16_t(576));
        QCOMPARE(w->geometry.OutWidth, uint16_t(344));
    }

    void everyKeystrokeRunsTheRuleWhenTheOtherSizeIsThere() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->HeightT->setText("576");
        QSignalSpy spy(w->NewWidthT, &QLineEdit::textChanged);
        QTest::keyClicks(w->WidthT, "720");
        // 7, 72 and 720 wide: three runs, three different targets.
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0).at(0).toString(), QString("8"));
        QCOMPARE(spy.at(1).at(0).toString(), QString("40"));
        QCOMPARE(spy.at(2).at(0).toString(), QString("344"));
    }

    void nothingHappensWhileTheOtherSizeIsEmpty() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->NewWidthT->setText("111");
        QSignalSpy spy(w->NewWidthT, &QLineEdit::textChanged);
        QTest::keyClicks(w->WidthT, "720");
        QCOMPARE(spy.count(), 0);
        QCOMPARE(w->geometry.SrcWidth, uint16_t(0));
        QVERIFY(app.messages.all().isEmpty());
    }

    void widthTakesFourTypedCharacters() {
        TestApp app;
        MainWindow* w = app.forms.main;
        QTest::keyClicks(w->WidthT, "12345");
        QCOMPARE(w->WidthT->text(), QString("1234"));
        QTest::keyClicks(w->HeightT, "123456");
        QCOMPARE(w->HeightT->text(), QString("123456"));
    }

    void invalidIntegerIsShownAtOnce() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->HeightT->setText("576");
        QTest::keyClicks(w->WidthT, "7x");
        QCOMPARE(app.messages.errors, QStringList{"'7x' is not a valid integer value"});
        QCOMPARE(w->geometry.SrcWidth, uint16_t(7));

        // A width read before a bad height keeps its new value.
        w->WidthT->setText("720");
        app.messages.clear();
        w->HeightT->setText("abc");
        QCOMPARE(app.messages.errors, QStringList{"'abc' is not a valid integer value"});
        app.messages.clear();
        w->WidthT->setText("640");
        QCOMPARE(app.messages.errors, QStringList{"'abc' is not a valid integer value"});
        QCOMPARE(w->geometry.SrcWidth, uint16_t(640));
    }

    void switchingModes() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->WidthT->setText("720");
        w->HeightT->setText("576");
        QCOMPARE(Target(w), (QStringList{"344", "272", "0", "0"}));

        w->RadioButton3->click();
        QCOMPARE(Target(w), (QStringList{"480", "272", "0", "168"}));
        QCOMPARE(w->geometry.CropCutY, uint16_t(168));

        // Leaving crop mode zeroes both crop fields; "Save Aspect Ratio" fits with step 16.
        w->RadioButton1->click();
        QCOMPARE(Target(w), (QStringList{"352", "272", "0", "0"}));

        w->RadioButton3->click();
        w->RadioButton2->click();
        QCOMPARE(Target(w), (QStringList{"480", "272", "0", "0"}));

        // A typed size in Wide Screen keeps the full screen and leaves the crop fields alone.
        w->cropX->setText("12");
        QTest::keyClick(w->WidthT, Qt::Key_Backspace);
        QCOMPARE(Target(w), (QStringList{"480", "272", "12", "0"}));

        // Clicking the selected button again runs its rule again.
        w->RadioButton1->click();
        w->cropY->setText("5");
        w->RadioButton1->click();
        QCOMPARE(w->cropY->text(), QString("0"));
        QVERIFY(app.messages.all().isEmpty());
    }

    void modesWithoutASource() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->cropX->setText("7");
        w->RadioButton3->click();
        QCOMPARE(Target(w), (QStringList{"480", "272", "7", "0"}));
        w->RadioButton2->click();
        QCOMPARE(Target(w), (QStringList{"480", "272", "0", "0"}));
        w->RadioButton1->click();
        QCOMPARE(Target(w), (QStringList{"", "", "0", "0"}));
    }

    void streamcopySwitch() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->show();
        w->WidthT->setText("720");
        w->HeightT->setText("576");
        const QStringList target = Target(w);
        const bool fpsEnabled = w->fpsT->isEnabled();
        QVERIFY(!w->ComboBox2->isEnabled());  // DivX: the VHQ level is off

        w->not_rescale->click();
        QVERIFY(w->not_rescale->isChecked());
        QCOMPARE(w->GroupBox8->title(), QString("Codec (disabled)"));
        QVERIFY(!w->GroupBox8->isEnabled());
        QVERIFY(!w->Preview->isEnabled());
        QVERIFY(!w->ComboBox1->isEnabled());
        for (QWidget* c :
             std::initializer_list<QWidget*>{w->RadioButton1, w->RadioButton2, w->RadioButton3, w->CheckBox8,
                                             w->NewWidthT, w->NewHeightT, w->cropY, w->cropX}) {
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        }
        QCOMPARE(Target(w), target);
        QCOMPARE(w->fpsT->isEnabled(), fpsEnabled);

        w->not_rescale->click();
        QCOMPARE(w->GroupBox8->title(), QString("Codec"));
        QVERIFY(w->GroupBox8->isEnabled());
        QVERIFY(w->Preview->isEnabled());
        for (QWidget* c :
             std::initializer_list<QWidget*>{w->RadioButton1, w->RadioButton2, w->RadioButton3, w->CheckBox8,
                                             w->NewWidthT, w->NewHeightT, w->cropY, w->cropX}) {
            QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
        }
        QVERIFY(!w->ComboBox2->isEnabled());  // the codec rule's own state is kept
        QCOMPARE(Target(w), target);
    }

    void streamcopyLimit_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("720x512") << 720 << 512 << true;
        QTest::newRow("721x512") << 721 << 512 << false;
        QTest::newRow("720x513") << 720 << 513 << false;
    }
    void streamcopyLimit() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, allowed);
        TestApp app;
        MainWindow* w = app.forms.main;
        w->not_rescale->click();
        Probe(app, "src.avi", width, height);
        QCOMPARE(w->not_rescale->isEnabled(), allowed);
        QCOMPARE(w->not_rescale->isChecked(), allowed);  // a source within the limit keeps the tick
    }

    void limitClearsWithoutTheSwitchRule() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->not_rescale->click();
        Probe(app, "hd.avi", 1280, 720);
        QVERIFY(!w->not_rescale->isChecked());
        QVERIFY(!w->not_rescale->isEnabled());
        // The switch rule did not run: the codec group stays off until the user toggles again.
        QCOMPARE(w->GroupBox8->title(), QString("Codec (disabled)"));
        QVERIFY(!w->GroupBox8->isEnabled());

        Probe(app, "vga.avi", 640, 480);
        QVERIFY(w->not_rescale->isEnabled());
        QVERIFY(!w->not_rescale->isChecked());
        w->not_rescale->click();
        w->not_rescale->click();
        QCOMPARE(w->GroupBox8->title(), QString("Codec"));
        QVERIFY(w->GroupBox8->isEnabled());
    }

    // Add to Queue reads the fields back as 16-bit values: 70000 -> 4464, -5 -> 65531; the job line
    // writes the crop differences as signed numbers.
    void queueReadsFieldsModulo65536() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->Edit1->setText("/in/clip.avi");
        w->Edit2->setText(app.path("clip.pmp"));
        w->WidthT->setText("720");
        w->HeightT->setText("70000");
        w->NewWidthT->setText("480");
        w->NewHeightT->setText("272");
        w->cropX->setText("-5");
        w->cropY->setText("0");
        w->Button3->click();
        QVERIFY(app.messages.all().isEmpty());
        QCOMPARE(w->geometry.SrcHeight, uint16_t(4464));
        QCOMPARE(w->geometry.CropCutX, uint16_t(65531));
        const QByteArray queue = ReadBytes(app.path("logs/encode.bat"));
        QVERIFY2(queue.contains(" -vf crop=-64811:4464,scale=480:272"), queue.constData());
    }

    // A second real click on the selected button of a group keeps it selected (and runs its rule
    // again); each group excludes only its own buttons. The aspect buttons share their box with the
    // codec box, whose selected rate button once let the click untick them.
    void secondClickKeepsTheSelectedRadioButton() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QList<QList<QRadioButton*>> groups = {{w->RadioButton1, w->RadioButton2, w->RadioButton3},
                                                    {w->RadioButton4, w->RadioButton5},
                                                    {w->RadioButton6, w->RadioButton7},
                                                    {w->Mode_DVD, w->Mode_file}};
        for (const QList<QRadioButton*>& group : groups) {
            for (QRadioButton* button : group) {
                QTest::mouseClick(button, Qt::LeftButton);
                QTest::mouseClick(button, Qt::LeftButton);
                for (QRadioButton* other : group)
                    QVERIFY2(other->isChecked() == (other == button),
                             qPrintable(button->objectName() + " clicked twice: " + other->objectName()));
            }
        }
        app.forms.dvdSettings->hide();  // opened by DVD Mode
        app.messages.clear();

        // The job of a 640 x 480 source after "Crop and Wide Screen" was clicked twice and the source
        // opened again: crop and scale of that mode, not the crop with the frame of "Save Aspect Ratio".
        Probe(app, "clip.avi", 640, 480);
        QTest::mouseClick(w->RadioButton3, Qt::LeftButton);
        QTest::mouseClick(w->RadioButton3, Qt::LeftButton);
        QVERIFY(w->RadioButton3->isChecked());
        Probe(app, "clip.avi", 640, 480);
        QCOMPARE(Target(w), (QStringList{"480", "272", "0", "118"}));
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        QVERIFY2(app.messages.all().isEmpty(), qPrintable(app.messages.all().join(" | ")));
        const QByteArray queue = ReadBytes(app.path("logs/encode.bat"));
        QVERIFY2(queue.contains("crop=640:362,scale=480:272"), queue.constData());
        QVERIFY(!queue.contains("scale=368:272"));
    }

    void queueRefusesABadInteger() {
        TestApp app;
        MainWindow* w = app.forms.main;
        w->Edit1->setText("/in/clip.avi");
        w->Edit2->setText(app.path("clip.pmp"));
        w->NewWidthT->setText("480");
        w->NewHeightT->setText("272");
        w->cropY->setText("1O");
        w->Button3->click();
        QCOMPARE(app.messages.errors, QStringList{"Crop Y: '1O' is not a whole number"});
        QCOMPARE(w->ListBox1->count(), 0);  // no block written, so not listed
        QCOMPARE(ReadBytes(app.path("logs/encode.bat")), QByteArray("<missing>"));
    }
};

QTEST_MAIN(GeometryWindowTest)
#include "test_geometry_window.moc"
