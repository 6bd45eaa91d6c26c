// The Advanced Options window: loaded values, its resets, the fragment switch and its buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>
#include <algorithm>
#include <utility>

#include "fakes.h"
#include "gui/advanced_options_window.h"
#include "gui/code_page_window.h"
#include "gui/main_window/main_window.h"

// Builds the whole program's windows in a TestApp and checks the Advanced Options window as a user
// meets it: what it shows at a start, what its buttons change and how it acts on the main window.
// Each test makes its own TestApp, so tests share no state. A test that needs a settings file
// passes false to TestApp, writes quillmark.ini into the app's folder and only then calls
// CreateForms, because the windows take their values from the file as they are made. Slots ending
// in _data supply the rows for the test of the same name.
class TestAdvanced : public QObject {
    Q_OBJECT

private slots:
    void withoutSettingsFileTheDefaultsShow() {
        TestApp app;
        AdvancedOptionsWindow* a = app.forms.advanced;
        QCOMPARE(a->windowTitle(), QString("Advanced Options"));
        QCOMPARE(a->objectName(), QString("Form3"));
        QCOMPARE(a->VF->text(), QString("harddup"));
        QCOMPARE(a->VE->text(), QString());
        QCOMPARE(a->SharpF->text(), QString("unsharp=l3x3:1:c3x3:1"));
        QCOMPARE(a->CodePage->currentText(), QString("cp1252"));
        // The count together with the first and last item catches an item added or lost anywhere
        // in the list; two middle items changing places would pass.
        QCOMPARE(a->CodePage->count(), 11);
        QCOMPARE(a->CodePage->itemText(0), QString("latin2"));
        QCOMPARE(a->CodePage->itemText(10), QString("utf-8"));
        QCOMPARE(a->SubPosValue->text(), QString("30"));
        QCOMPARE(a->StartAt->text(), QString("00:00:00"));
        // StartAt and Duration are closed because FileSplit starts unticked;
        // fragmentSelectsMencoderAndClearingKeepsIt covers the way they open.
        QVERIFY(!a->StartAt->isEnabled());
        QVERIFY(!a->Duration->isEnabled());
        QVERIFY(!a->FileSplit->isChecked());
        // The space at the end belongs to the label, and QCOMPARE takes it into account.
        QCOMPARE(a->ShutDown->text(), QString("Shutdown computer after conversion "));
        QCOMPARE(a->DefOutput->toolTip(), QString("Example: C:\\Films\\"));
        QCOMPARE(a->AE->toolTip(), QString("Only with mencoder!"));
        QCOMPARE(a->size(), QSize(433, 442));  // a row for the border search above OK
        // Jobs at once: 1 up to the cores this process may use, all of them by default (this machine's
        // memory holds a job per core).
        const int cores = qm::UsableMachineNow().cores;
        // The lookup by object name must give the very widget the member points to, which pins
        // both its name and its type.
        QCOMPARE(a->findChild<QSpinBox*>("JobsAtOnce"), a->JobsAtOnce);
        QCOMPARE(a->JobsAtOnceLabel->text(), QString("Jobs at once:"));
        QCOMPARE(a->JobsAtOnce->minimum(), 1);
        QCOMPARE(a->JobsAtOnce->maximum(), cores);
        // The expected value is worked out from this machine's cores and memory, so the test
        // carries no number that fits only one computer.
        QCOMPARE(a->JobsAtOnce->value(), qm::JobsAtOnceFor(cores, qm::UsableMachineNow().memoryBytes));
    }

    void settingsFileValuesAreLoaded() {
        TestApp app(qm::BatchConventions::Posix(), false);
        QFile ini(app.path("quillmark.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // VideoFilter is present but empty, which must give an empty field and not the default
        // "harddup" used when the key is absent. JobsAtOnce=1 is the spin box's minimum, so it is
        // in range however many cores the machine has.
        ini.write("[Advanced]\r\nCodePage=koi8-r\r\nVideoFilter=\r\nsubposON=1\r\nSubBGalpha=128\r\nJobsAtOnce=1\r\n");
        // Closing writes out the buffered text; CreateForms below would otherwise read an
        // incomplete file.
        ini.close();
        CreateForms(app.forms, app.services);
        AdvancedOptionsWindow* a = app.forms.advanced;
        QCOMPARE(a->CodePage->currentText(), QString("koi8-r"));
        QCOMPARE(a->VF->text(), QString());
        QVERIFY(a->SubPos->isChecked());
        QCOMPARE(a->SubBGalphaValue->text(), QString("128"));
        QCOMPARE(a->JobsAtOnce->value(), 1);
    }

    // "Deinterlace" offers three choices, "auto" at a first start; the settings file keeps the choice, and
    // a value that is none of them leaves "auto".
    void deinterlaceChoice_data() {
        // The column holds the complete text of the settings file; an empty one means that no file
        // is written at all.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first start") << QByteArray() << "auto";
        QTest::newRow("never") << QByteArray("[Advanced]\r\nDeinterlace=never\r\n") << "never";
        QTest::newRow("always") << QByteArray("[Advanced]\r\nDeinterlace=always\r\n") << "always";
        QTest::newRow("unknown") << QByteArray("[Advanced]\r\nDeinterlace=sideways\r\n") << "auto";
    }
    void deinterlaceChoice() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, shown);
        TestApp app(qm::BatchConventions::Posix(), false);
        if (!ini.isEmpty()) {
            QFile f(app.path("quillmark.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The QFile closes at the end of this block, so the text is on disk before CreateForms
            // reads it.
            f.write(ini);
        }
        CreateForms(app.forms, app.services);
        AdvancedOptionsWindow* a = app.forms.advanced;
        QCOMPARE(a->Deinterlace->objectName(), QString("Deinterlace"));
        QVERIFY(!a->Deinterlace->isEditable());
        QStringList items;
        for (int i = 0; i < a->Deinterlace->count(); ++i) items << a->Deinterlace->itemText(i);
        QCOMPARE(items, (QStringList{"auto", "always", "never"}));
        QCOMPARE(a->Deinterlace->currentText(), shown);
        // The buddy is what makes the label's &D shortcut move the focus to the list; the letter
        // alone would do nothing.
        QCOMPARE(a->DeinterlaceLabel->buddy(), static_cast<QWidget*>(a->Deinterlace));
        QVERIFY(a->DeinterlaceLabel->text().contains("&D"));
        QVERIFY(!a->Deinterlace->toolTip().isEmpty());
        // The main window must pass the same word on in its job options, so for "sideways" the job
        // gets "auto" as well and never the unknown text.
        QCOMPARE(QString::fromStdString(app.forms.main->ReadJobOptions().deinterlace), shown);

        // Index 2 is "never" in the item order checked above. The main window's save button then
        // has to write a choice made in this window.
        a->Deinterlace->setCurrentIndex(2);
        app.forms.main->PDJXPSpeedButton2->click();
        QFile saved(app.path("quillmark.ini"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The file is opened without text mode, so the bytes are compared as stored, with the CR
        // LF line end.
        QVERIFY(saved.readAll().contains("Deinterlace=never\r\n"));
    }

    // Every value goes back to its default, from any text; the four tick boxes keep their states.
    void resetSubsToDefault_data() {
        // The two rows pair a listed code page with ticked boxes and an unlisted text with clear
        // ones, so the reset is tried from both kinds of text and both tick states.
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("listed code page, ticks set") << "cp1251" << true;
        QTest::newRow("typed code page, ticks clear") << "my own" << false;
    }
    void resetSubsToDefault() {
        QFETCH(QString, codePage);
        QFETCH(bool, ticked);
        TestApp app;
        AdvancedOptionsWindow* a = app.forms.advanced;
        // setEditText changes the text on the line without selecting an item, so the reset has to
        // replace whatever text is shown.
        a->CodePage->setEditText(codePage);
        // 7 is none of the defaults (255, 30, 255, 1, 1), so a field the reset forgets is noticed.
        for (QLineEdit* e : {a->SubBGalphaValue, a->SubPosValue, a->SubBGcolorValue, a->SubFontBlur, a->SubFontOutline})
            e->setText("7");
        for (QCheckBox* c : {a->SubBGalpha, a->SubPos, a->SubBGcolor, a->font_desc}) c->setChecked(ticked);
        QTest::mouseClick(a->PDJXPButton1, Qt::LeftButton);
        QCOMPARE(a->CodePage->currentText(), QString("cp1252"));
        QCOMPARE(a->SubBGalphaValue->text(), QString("255"));
        QCOMPARE(a->SubPosValue->text(), QString("30"));
        QCOMPARE(a->SubBGcolorValue->text(), QString("255"));
        QCOMPARE(a->SubFontBlur->text(), QString("1"));
        QCOMPARE(a->SubFontOutline->text(), QString("1"));
        for (QCheckBox* c : {a->SubBGalpha, a->SubPos, a->SubBGcolor, a->font_desc}) QCOMPARE(c->isChecked(), ticked);
    }

    void defaultSharpFilterAfterClearing() {
        TestApp app;
        AdvancedOptionsWindow* a = app.forms.advanced;
        // The field already holds the default at a start; without clearing it, a button that does
        // nothing would pass.
        a->SharpF->clear();
        QTest::mouseClick(a->PDJXPButton3, Qt::LeftButton);
        QCOMPARE(a->SharpF->text(), QString("unsharp=l3x3:1:c3x3:1"));
    }

    void fragmentSelectsMencoderAndClearingKeepsIt() {
        TestApp app;
        MainWindow* m = app.forms.main;
        AdvancedOptionsWindow* a = app.forms.advanced;
        a->show();
        // Start from the other choice, with delayT open, so that the switch made by the tick below
        // can be seen.
        m->SelectRadio(m->RadioButton6);
        QVERIFY(m->RadioButton6->isChecked());
        QVERIFY(m->delayT->isEnabled());

        QTest::mouseClick(a->FileSplit, Qt::LeftButton);
        QVERIFY(a->FileSplit->isChecked());
        QVERIFY(a->StartAt->isEnabled());
        QVERIFY(a->Duration->isEnabled());
        // The tick in this window moves the main window's choice from RadioButton6 to
        // RadioButton7, and delayT closes with it.
        QVERIFY(m->RadioButton7->isChecked());
        QVERIFY(!m->RadioButton6->isChecked());
        QVERIFY(!m->delayT->isEnabled());

        a->StartAt->setText("00:01:00");
        a->Duration->setText("00:00:30");
        // Unticking undoes only the enabling: the two times stay for the next use, and the main
        // window is not switched back to RadioButton6.
        QTest::mouseClick(a->FileSplit, Qt::LeftButton);
        QVERIFY(!a->FileSplit->isChecked());
        QVERIFY(!a->StartAt->isEnabled());
        QVERIFY(!a->Duration->isEnabled());
        QVERIFY(m->RadioButton7->isChecked());
        QCOMPARE(a->StartAt->text(), QString("00:01:00"));
        QCOMPARE(a->Duration->text(), QString("00:00:30"));

        // The program's tick runs no rule.
        m->SelectRadio(m->RadioButton6);
        // setChecked emits toggled but not clicked, unlike the mouse clicks above. The box
        // therefore ends up ticked while RadioButton6 stays chosen and StartAt stays closed.
        a->FileSplit->setChecked(true);
        QVERIFY(m->RadioButton6->isChecked());
        QVERIFY(!a->StartAt->isEnabled());
    }

    void okHidesAndValuesStay() {
        TestApp app;
        AdvancedOptionsWindow* a = app.forms.advanced;
        a->show();
        a->General->setText("-v");
        a->ShutDown->setChecked(true);
        QTest::mouseClick(a->PDJXPButton2, Qt::LeftButton);
        QVERIFY(!a->isVisible());
        a->show();
        QCOMPARE(a->General->text(), QString("-v"));
        QVERIFY(a->ShutDown->isChecked());
        // Closing by the window's own means must act like OK: the window hides, and its object and
        // values live on.
        QVERIFY(a->close());
        QVERIFY(!a->isVisible());
        QCOMPARE(a->General->text(), QString("-v"));
    }

    // A typed code page is used exactly as typed: the list must not complete it to one of its items.
    void typedCodePageIsNotCompleted() {
        TestApp app;
        AdvancedOptionsWindow* a = app.forms.advanced;
        a->show();
        // The window must be on screen before the list can take the focus and the typed keys.
        QVERIFY(QTest::qWaitForWindowExposed(a));
        a->CodePage->lineEdit()->clear();
        a->CodePage->setFocus();
        // "cp125" is the beginning of listed names such as cp1252, the case in which a completing
        // list would add the rest by itself.
        QTest::keyClicks(a->CodePage, "cp125");
        QCOMPARE(a->CodePage->currentText(), QString("cp125"));
        QTest::keyClicks(a->CodePage, "1");
        QCOMPARE(a->CodePage->currentText(), QString("cp1251"));
        // Backspace must remove one typed character; with a completed, selected ending it would
        // remove that ending instead.
        QTest::keyClick(a->CodePage, Qt::Key_Backspace);
        QCOMPARE(a->CodePage->currentText(), QString("cp125"));
    }

    // The subtitle group reads left to right, top to bottom, in three rows of three: code page,
    // background alpha, blur; position, background colour, outline; font.desc and the two buttons.
    void subtitleGroupInReadingOrder() {
        TestApp app;
        AdvancedOptionsWindow* a = app.forms.advanced;
        const QList<QWidget*> expected = {a->CodePage,       a->SubBGalpha,  a->SubBGalphaValue, a->SubFontBlur,
                                          a->SubPos,         a->SubPosValue, a->SubBGcolor,      a->SubBGcolorValue,
                                          a->SubFontOutline, a->font_desc,   a->PDJXPButton1,    a->PDJXPButton4};
        // Rows by height (controls of one row may sit a few pixels lower than their neighbours), then
        // left to right within a row.
        QList<QWidget*> byTop = expected;
        // Sorting by height alone would mix up a row whose controls differ by a few pixels, so
        // this only brings the rows together; the loop below orders each one from left to right.
        std::stable_sort(byTop.begin(), byTop.end(),
                         [](const QWidget* x, const QWidget* y) { return x->y() < y->y(); });
        QList<QWidget*> placed;
        for (int i = 0; i < byTop.size();) {
            // Heights are measured from the row's first control, not from the previous one, so
            // small steps cannot add up. With tops of 100, 103, 107 and 108, the first three form
            // a row and 108 starts the next.
            int j = i + 1;
            while (j < byTop.size() && byTop[j]->y() - byTop[i]->y() < 8) ++j;
            QList<QWidget*> row = byTop.mid(i, j - i);
            std::stable_sort(row.begin(), row.end(),
                             [](const QWidget* x, const QWidget* y) { return x->x() < y->x(); });
            placed << row;
            i = j;
        }
        QStringList want, got;
        for (QWidget* w : expected) want << w->objectName();
        for (QWidget* w : placed) got << w->objectName();
        // Names are compared instead of pointers, so a failure tells which control is out of
        // place.
        QCOMPARE(got, want);
        // Each tick box has its value field right beside it.
        for (auto [tick, value] : {std::pair<QWidget*, QWidget*>{a->SubBGalpha, a->SubBGalphaValue},
                                   {a->SubPos, a->SubPosValue},
                                   {a->SubBGcolor, a->SubBGcolorValue}}) {
            QVERIFY(qAbs(tick->y() - value->y()) < 5);
            QVERIFY(value->x() > tick->x());
        }
        // The keyboard follows the same order.
        for (int i = 0; i + 1 < expected.size(); ++i) {
            // The focus chain also holds widgets that take no focus, such as labels; they are
            // passed over to reach the next control the Tab key could stop at.
            QWidget* next = expected[i]->nextInFocusChain();
            while (next && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
            if (expected[i] == a->CodePage) continue;  // the list's own line edit comes first
            QVERIFY2(next == expected[i + 1], qPrintable(expected[i]->objectName()));
        }
    }

    void codepageInformationShowsChartWindow() {
        TestApp app;
        QVERIFY(!app.forms.codePage->isVisible());
        QTest::mouseClick(app.forms.advanced->PDJXPButton4, Qt::LeftButton);
        QVERIFY(app.forms.codePage->isVisible());
    }
};

QTEST_MAIN(TestAdvanced)
#include "test_advanced_options_window.moc"
