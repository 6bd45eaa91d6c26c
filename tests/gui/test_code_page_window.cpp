// The code page chart window: its rows in order, each button's chart address, and "OK".
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "fakes.h"
#include "gui/code_page_window.h"

// Presses the real buttons and reads the addresses from the fake shell's list, so no browser is
// started.
class TestCodepage : public QObject {
    Q_OBJECT

private slots:
    void rowsAndChartsInOrder() {
        TestApp app;
        // The windows already exist when this address is set, so the window has to read it at the
        // press and not keep a copy from its creation.
        app.services.chartBaseUrl = "https://charts.example";
        CodePageWindow* w = app.forms.codePage;
        QCOMPARE(w->windowTitle(), QString("CodePage Info"));
        const QStringList labels{"cp1250 - Latin 2 (1250)", "cp1251 -Cyrillic (1251)", "cp1252 - Latin 1 (1252)",
                                 "cp1253 - Greek (1253)",   "cp1254 - Latin 5 (1254)", "cp1255 - Hebrew (1255)",
                                 "cp1256 - Arabic (1256)",  "cp1257 - Baltic (1257)",  "cp1258 - Viet Nam"};
        QLabel* rowLabels[] = {w->Label1, w->Label2, w->Label3, w->Label4, w->Label5,
                               w->Label6, w->Label7, w->Label8, w->Label9};
        // Button numbers do not follow the rows: the second row has PDJXPButton5 and the fourth
        // PDJXPButton3. This array puts them in row order to match the labels, so a new row must
        // be added at the same place in all three lists.
        QPushButton* rowButtons[] = {w->PDJXPButton2, w->PDJXPButton5, w->PDJXPButton4,
                                     w->PDJXPButton3, w->PDJXPButton6, w->PDJXPButton7,
                                     w->PDJXPButton8, w->PDJXPButton9, w->PDJXPButton10};
        w->show();
        QCOMPARE(w->Panel1->geometry(), QRect(8, 8, 265, 313));
        // For i = 3 the code page is 1253, the top is 16 + 96 = 112, and the press must ask for
        // 1253.gif.
        for (int i = 0; i < 9; ++i) {
            const QString cp = QString::number(1250 + i);
            QCOMPARE(rowLabels[i]->text(), labels[i]);
            QVERIFY(rowLabels[i]->font().bold());
            QCOMPARE(rowLabels[i]->font().pixelSize(), 16);
            // Rows 32 pixels apart from the top 16, each button at 175 beside its label.
            const int top = 16 + 32 * i;
            QCOMPARE(rowLabels[i]->y(), top);
            QCOMPARE(rowButtons[i]->text(), cp + ".gif");
            QCOMPARE(rowButtons[i]->geometry(), QRect(175, top, 81, 17));
            // The Tab key must pass these buttons by; only that bit of the policy is checked.
            QVERIFY(!(rowButtons[i]->focusPolicy() & Qt::TabFocus));
            QTest::mouseClick(rowButtons[i], Qt::LeftButton);
            QCOMPARE(app.shell.urls.back(), "https://charts.example/typography/unicode/" + cp.toStdString() + ".gif");
        }
        // Nine presses, nine addresses: none opened twice or was lost.
        QCOMPARE(app.shell.urls.size(), size_t(9));
        // A second press asks again.
        QTest::mouseClick(w->PDJXPButton5, Qt::LeftButton);
        QCOMPARE(app.shell.urls.back(), std::string("https://charts.example/typography/unicode/1251.gif"));
        QCOMPARE(app.shell.urls.size(), size_t(10));
    }

    void okHides() {
        TestApp app;
        CodePageWindow* w = app.forms.codePage;
        w->show();
        QCOMPARE(w->PDJXPButton1->text(), QString("OK"));
        QTest::mouseClick(w->PDJXPButton1, Qt::LeftButton);
        QVERIFY(!w->isVisible());
        // Closing with OK must not open a chart.
        QVERIFY(app.shell.urls.empty());
    }
};

QTEST_MAIN(TestCodepage)
#include "test_code_page_window.moc"
