// "Calculator" on the main window: the calculator gets the job's values on its command line, and the
// bitrate it answers with becomes the main window's video bitrate. A stand-in script plays the
// calculator for the main window; the calculator's own window is tried in this process.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "fakes.h"
#include "gui/main_window/main_window.h"
#include "helpers.h"
#include "tools/bitcalc/bitcalc_window.h"

namespace {

QString CalculatorPath(TestApp& app) { return app.path("apps/Calculator/BitCalc.exe"); }

// A calculator that notes its arguments and prints `output`, ending with `status`.
void StandIn(TestApp& app, const QByteArray& output, int status = 0) {
    const QString path = CalculatorPath(app);
    WriteBytes(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nprintf '" + output + "'\nexit " +
                         QByteArray::number(status) + "\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// Clicks "Calculator" and waits until the calculator has ended and its answer was read.
void RunCalculator(MainWindow& w) {
    w.Calculator->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.findChildren<QProcess*>(QStringLiteral("calculatorProcess")).isEmpty(), 10000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class CalculatorLinkTest : public QObject {
    Q_OBJECT
private slots:
    void jobValuesGoToTheCalculatorAndItsAnswerComesBack();
    void answersThatAreNoBitrate_data();
    void answersThatAreNoBitrate();
    void missingCalculatorIsSaid();
    void calculatorWindowTakesTheJob();
};

void CalculatorLinkTest::jobValuesGoToTheCalculatorAndItsAnswerComesBack() {
    TestApp app;
    MainWindow& w = *app.forms.main;
    StandIn(app, "a warning of the toolkit\\nvideo-bitrate=612\\n");
    w.SourcePlayTime = "5400000";
    w.fpsT->setCurrentText(QStringLiteral("23.976"));
    w.a_bitrateT->setCurrentText(QStringLiteral("128"));
    w.ComboBox1->setCurrentText(QStringLiteral("x264 (AVC)"));
    w.SelectRadio(w.RadioButton5);  // the answer is a bitrate: constant bitrate comes back with it

    RunCalculator(w);
    QCOMPARE(ReadBytes(CalculatorPath(app) + ".args"),
             QByteArray("--answer\n--playtime\n5400000\n--fps\n23.976\n--audio\n128\n--codec\nx264 (AVC)\n"));
    QCOMPARE(w.bitrateT->currentText(), QStringLiteral("612"));
    QVERIFY(w.RadioButton4->isChecked());
    QVERIFY(w.bitrateT->isVisibleTo(&w));
    QCOMPARE(w.StatusLine->text(), QStringLiteral("Video bitrate 612 kbit/s from the calculator."));

    // Nothing known of the source: only what the calculator can use is passed.
    TestApp fresh;
    StandIn(fresh, "");
    fresh.forms.main->fpsT->setCurrentText(QStringLiteral("0"));
    RunCalculator(*fresh.forms.main);
    QCOMPARE(ReadBytes(CalculatorPath(fresh) + ".args"), QByteArray("--answer\n--audio\n112\n--codec\nDivX\n"));
    QCOMPARE(fresh.forms.main->bitrateT->currentText(), QStringLiteral("768"));
}

void CalculatorLinkTest::answersThatAreNoBitrate_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("status");
    QTest::newRow("closed without an answer") << QByteArray("") << 0;
    QTest::newRow("not a number") << QByteArray("video-bitrate=fast\\n") << 0;
    QTest::newRow("inside a longer line") << QByteArray("the video-bitrate=500 is fine\\n") << 0;
    QTest::newRow("a failed calculator") << QByteArray("video-bitrate=500\\n") << 1;
}

void CalculatorLinkTest::answersThatAreNoBitrate() {
    QFETCH(QByteArray, output);
    QFETCH(int, status);
    TestApp app;
    MainWindow& w = *app.forms.main;
    StandIn(app, output, status);
    RunCalculator(w);
    QCOMPARE(w.bitrateT->currentText(), QStringLiteral("768"));
    QVERIFY(w.StatusLine->text().isEmpty());
    QVERIFY(app.messages.all().isEmpty());
}

void CalculatorLinkTest::missingCalculatorIsSaid() {
    TestApp app;
    app.forms.main->Calculator->click();
    QTRY_COMPARE(app.messages.shown,
                 QStringList{QStringLiteral("The bitrate calculator could not be started:\n") + CalculatorPath(app)});
}

// The calculator's window as the main window starts it: the job's values in its fields, the answer
// button shown, and the decoders' limit named once the figure passes it.
void CalculatorLinkTest::calculatorWindowTakesTheJob() {
    BitCalcWindow c;
    c.Start(ReadBitCalcArguments({"BitCalc.exe", "--answer", "--playtime", "600000", "--fps", "25", "--audio", "96",
                                  "--codec", "XviD", "--unknown"}));
    QCOMPARE(c.durationEdit->text(), QStringLiteral("00:10:00"));
    QCOMPARE(c.fpsEdit->text(), QStringLiteral("25"));
    QCOMPARE(c.audioBox->currentText(), QStringLiteral("96"));
    QCOMPARE(c.codecBox->currentText(), QStringLiteral("XviD"));
    QVERIFY(c.useButton->isVisibleTo(&c));
    QVERIFY(!c.videoResult->text().isEmpty());
    QVERIFY(c.useButton->isEnabled());
    QCOMPARE(c.Answer(), "video-bitrate=" + c.videoResult->text().toLatin1() + "\n");

    // Ten minutes on a large medium: far above what MPEG-4 at 480 x 272 is made for.
    c.sizeEdit->setText(QStringLiteral("2000"));
    QVERIFY2(c.messageLabel->text().contains(QStringLiteral("above the 3000 kbit/s of MPEG-4 Advanced Simple Profile "
                                                            "level 4 (ISO/IEC 14496-2, Annex N)")),
             qPrintable(c.messageLabel->text()));
    // A size that leaves no room for video: no figure to hand back.
    c.sizeEdit->setText(QStringLiteral("1"));
    QVERIFY(c.videoResult->text().isEmpty());
    QVERIFY(!c.useButton->isEnabled());
    QVERIFY(c.Answer().isEmpty());

    // Started by hand: no answer button, the window's own values.
    BitCalcWindow alone;
    alone.Start(ReadBitCalcArguments({"BitCalc.exe"}));
    QVERIFY(!alone.useButton->isVisibleTo(&alone));
    QCOMPARE(alone.durationEdit->text(), QStringLiteral("01:30:00"));
}

QTEST_MAIN(CalculatorLinkTest)
#include "test_calculator_link.moc"
