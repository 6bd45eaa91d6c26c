// Every window reads under a light and under a dark desktop theme: each label, caption, button and
// text area has a text colour that stands out from the face it is drawn on, by the contrast ratio of
// the web's accessibility guidelines (4.5 for text; 3 for disabled text on the faces the program
// colours, which the guidelines exempt but which should still be made out). Pictures of the windows
// in both go to <build>/artifacts.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>
#include <cmath>

#include "fakes.h"
#include "gui/advanced_options_window.h"
#include "gui/code_page_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/file_info_window.h"
#include "gui/main_window/main_window.h"
#include "gui/preview_window.h"
#include "gui/queue_editor.h"
#include "gui/run/run_window.h"

namespace {

double Luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark theme as the desktop gives it: light text on dark faces.
QPalette DarkPalette() {
    QPalette p;
    const QColor face(53, 53, 53), base(35, 35, 35), text(230, 230, 230), off(127, 127, 127);
    p.setColor(QPalette::Window, face);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, face);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, face);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, face);
    p.setColor(QPalette::ToolTipText, text);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, off);
    return p;
}

// The face a control's text is drawn on: the nearest widget that fills its background, up to the window.
QColor FaceUnder(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->autoFillBackground() || p->isWindow()) return p->palette().color(QPalette::Window);
    return w->palette().color(QPalette::Window);
}

struct Reading {
    QColor text, face;
};

// What a control's text is drawn in and on, in the style's own roles; nothing for a control without text.
std::optional<Reading> ReadingOf(const QWidget* w) {
    const QPalette::ColorGroup g = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QPalette& p = w->palette();
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        if (b->text().isEmpty() || b->isFlat()) return std::nullopt;
        return Reading{p.color(g, QPalette::ButtonText), p.color(g, QPalette::Button)};
    }
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
        qobject_cast<const QComboBox*>(w))
        return Reading{p.color(g, QPalette::Text), p.color(g, QPalette::Base)};
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QGroupBox*>(w))
        return Reading{p.color(g, w->foregroundRole()), FaceUnder(w)};
    return std::nullopt;
}

QStringList Unreadable(QWidget* window) {
    QStringList problems;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window)) continue;
        // A list's own field is the list's business.
        if (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractScrollArea*>(w->parentWidget()))
            continue;
        const auto r = ReadingOf(w);
        if (!r) continue;
        // Disabled text on the theme's own faces is the theme's choice; on the faces the program colours
        // it is the program's.
        const QPalette& theme = QApplication::palette();
        if (!w->isEnabled() && (r->face == theme.color(QPalette::Disabled, QPalette::Window) ||
                                r->face == theme.color(QPalette::Disabled, QPalette::Button) ||
                                r->face == theme.color(QPalette::Disabled, QPalette::Base)))
            continue;
        const double need = w->isEnabled() ? 4.5 : 3.0;
        const double ratio = Contrast(r->text, r->face);
        if (ratio < need)
            problems << QStringLiteral("%1/%2: %3 on %4 is %5:1")
                            .arg(window->objectName(), w->objectName(), r->text.name(), r->face.name())
                            .arg(ratio, 0, 'f', 2);
    }
    return problems;
}

}  // namespace

class ThemeContrastTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    void everyWindowReads_data();
    void everyWindowReads();
    void measureTellsAFaceWithoutItsText();
    void tickBoxesShowTheirState();
};

void ThemeContrastTest::everyWindowReads_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void ThemeContrastTest::everyWindowReads() {
    QFETCH(bool, dark);
    QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
    TestApp app;
    MainWindow& main = *app.forms.main;
    RunWindow run(app.services.AppDir, app.services.conv);
    const QList<QWidget*> windows = {&main,
                                     app.forms.queueEditor.get(),
                                     app.forms.advanced.get(),
                                     app.forms.preview.get(),
                                     app.forms.codePage.get(),
                                     app.forms.fileInfo.get(),
                                     app.forms.dvdSettings.get(),
                                     &run};
    QStringList problems;
    for (QWidget* w : windows) problems << Unreadable(w);
    // The other states of the main window: the constant quality fields, and a job in the queue.
    main.SelectRadio(main.RadioButton5);
    main.CheckBox3->click();
    problems << Unreadable(&main);
    problems.removeDuplicates();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    QDir().mkpath(QStringLiteral(QM_BUILD_DIR "/artifacts"));
    for (QWidget* w : windows) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->grab().save(
            QStringLiteral(QM_BUILD_DIR "/artifacts/%1_%2.png").arg(w->objectName(), dark ? "dark" : "light"));
        w->hide();
    }
}

// The measure itself: the design's lavender face with a dark theme's light text fails, with its own
// dark text it passes.
void ThemeContrastTest::measureTellsAFaceWithoutItsText() {
    const QColor lavender(225, 225, 240);
    QVERIFY(Contrast(QColor(230, 230, 230), lavender) < 1.5);
    QVERIFY(Contrast(QColor(20, 20, 30), lavender) > 12);
    QCOMPARE(std::round(Contrast(Qt::black, Qt::white) * 10) / 10, 21.0);
}

// A tick box or round button that is not set looks not set under a dark theme too: its indicator is
// drawn light on the light face, not filled with the theme's dark field colour, which reads as set.
void ThemeContrastTest::tickBoxesShowTheirState() {
    QApplication::setPalette(DarkPalette());
    TestApp app;
    MainWindow& main = *app.forms.main;
    QStringList problems;
    for (QWidget* window :
         std::initializer_list<QWidget*>{&main, app.forms.advanced.get(), app.forms.dvdSettings.get()}) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            const bool tick = qobject_cast<QCheckBox*>(b), round = qobject_cast<QRadioButton*>(b);
            if ((!tick && !round) || b->isChecked() || !b->isEnabled() || !b->isVisibleTo(window)) continue;
            QStyleOptionButton option;
            option.initFrom(b);
            const QRect box =
                b->style()->subElementRect(tick ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator,
                                           &option, b);
            const QImage picture = b->grab().toImage();
            const QColor middle = picture.pixelColor(box.center());
            if (Luminance(middle) < 0.5)
                problems << QStringLiteral("%1/%2: not set, its indicator is %3")
                                .arg(window->objectName(), b->objectName(), middle.name());
        }
        window->hide();
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(ThemeContrastTest)
#include "test_theme_contrast.moc"
