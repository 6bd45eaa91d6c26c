// The windows on a small screen: 1280 x 800 at 150 % leaves 853 x 533 of room. Every window lies on
// the screen with its title bar, and the controls of one larger than the room are reached by scrolling.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QtTest>

#include "fakes.h"
#include "gui/advanced_options_window.h"
#include "gui/code_page_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/file_info_window.h"
#include "gui/main_window/main_window.h"
#include "gui/preview_window.h"
#include "gui/queue_editor.h"
#include "gui/run/run_window.h"
#include "gui/screen_fit.h"

namespace {

// The window's title bar and frame as the program assumes them before the desktop shows them.
constexpr int kTitle = 32, kBorder = 4;

QRect AssumedFrame(const QWidget* w) {
    return QRect(w->pos(), QSize(w->width() + 2 * kBorder, w->height() + kTitle + kBorder));
}

}  // namespace

class SmallScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(area.size(), QSize(853, 533));
    }

    void everyWindowFitsTheScreen() {
        TestApp app;
        PlaceMainWindow(app.forms);
        RunWindow run(app.services.AppDir, app.services.conv);
        const QList<QWidget*> windows{app.forms.main,       app.forms.queueEditor, app.forms.advanced,
                                      app.forms.preview,    app.forms.codePage,    app.forms.fileInfo,
                                      app.forms.dvdSettings};
        run.ShowWindow();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        for (QWidget* w : windows + QList<QWidget*>{&run}) {
            QVERIFY2(area.contains(AssumedFrame(w)),
                     qPrintable(w->objectName() +
                                QString(" at %1,%2 %3x%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())));
        }
        // Only the windows larger than the room scroll; the others keep their design.
        QVERIFY(app.forms.main->findChild<QScrollArea*>("ScreenFit"));
        QVERIFY(!app.forms.dvdSettings->findChild<QScrollArea*>("ScreenFit"));
        QCOMPARE(app.forms.dvdSettings->size(), QSize(320, 214));
        QVERIFY(!app.forms.queueEditor->findChild<QScrollArea*>("ScreenFit"));  // it shrinks instead
    }

    // The buttons at the bottom of the main window can be reached and work.
    void mainWindowScrollsToItsLowerButtons() {
        TestApp app;
        PlaceMainWindow(app.forms);
        MainWindow* w = app.forms.main;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* scroll = w->findChild<QScrollArea*>("ScreenFit");
        QVERIFY(scroll);
        QCOMPARE(scroll->size(), w->size());
        for (QPushButton* b : {w->Advanced, w->PDJXPSpeedButton2, w->PDJXPSpeedButton3}) {
            scroll->ensureWidgetVisible(b);
            const QRect shown(b->mapTo(w, QPoint(0, 0)), b->size());
            QVERIFY2(w->rect().contains(shown), qPrintable(b->objectName()));
            QVERIFY(b->isVisible());
        }
        // For a human look: the window scrolled to its foot.
        QDir().mkpath(QStringLiteral(QM_BUILD_DIR "/artifacts"));
        w->grab().save(QStringLiteral(QM_BUILD_DIR "/artifacts/main_window_small_screen.png"));
        // Run Encoding still does its work from there.
        QTest::mouseClick(w->PDJXPSpeedButton3, Qt::LeftButton);
        QCOMPARE(app.messages.shown, QStringList{"Your Queue is empty! Please, press \"Add to Queue\" button..."});
        // The controls kept their names, places and order on the scrolled page.
        QCOMPARE(w->Button3->parentWidget(), w->PDJXPSpeedButton3->parentWidget());
        QCOMPARE(w->Button3->geometry(), QRect(16, 541, 97, 25));
        QVERIFY(w->CheckBox7->isHidden());
    }

    // A window that fits but was put off the screen is moved onto it; one that lies on it stays.
    void placesInsideTheArea() {
        QWidget w;
        w.resize(300, 200);
        const QRect area(0, 0, 853, 533);
        w.move(-50, -40);
        qm_gui::FitInArea(&w, area);
        QCOMPARE(w.pos(), QPoint(0, 0));
        w.move(700, 400);
        qm_gui::FitInArea(&w, area);
        QCOMPARE(w.pos(), QPoint(853 - 308, 533 - 236));
        w.move(100, 100);
        qm_gui::FitInArea(&w, area);
        QCOMPARE(w.pos(), QPoint(100, 100));
        QCOMPARE(w.size(), QSize(300, 200));
    }
};

int main(int argc, char* argv[]) {
    // A screen of 1280 x 800 pixels at 150 %.
    QTemporaryFile config(QDir::tempPath() + "/small-screen-XXXXXX.json");
    if (!config.open()) return 1;
    config.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280, "height": 800,
                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    SmallScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_small_screen.moc"
