// The File Information window: its columns line up, and Escape closes it.
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QtTest>

#include "fakes.h"
#include "gui/file_info_window.h"

class FileInfoWindowTest : public QObject {
    Q_OBJECT
private slots:
    void reportColumnsLineUp() {
        TestApp app;
        FileInfoWindow* f = app.forms.fileInfo;
        // The library pads its names with blanks to one width: only a fixed-width face keeps the values
        // of lines with narrow and wide names in one column.
        const QFontMetrics m(f->Memo1->font());
        QCOMPARE(m.horizontalAdvance("Width                : "), m.horizontalAdvance("WWWWWWWWWWWWWWWWWWWWW: "));
    }

    void escapeCloses() {
        TestApp app;
        FileInfoWindow* f = app.forms.fileInfo;
        f->Memo1->setPlainText("General\nFormat : AVI");
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        f->Memo1->setFocus();
        QTest::keyClick(f->Memo1, Qt::Key_Escape);
        QVERIFY(!f->isVisible());
        QCOMPARE(f->Memo1->toPlainText(), QString("General\nFormat : AVI"));  // shown again as it was
    }
};

QTEST_MAIN(FileInfoWindowTest)
#include "test_file_info_window.moc"
