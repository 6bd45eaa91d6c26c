// How the main window looks at the font this machine substitutes for the design font: every text fits
// its control, no two visible controls overlap, nothing sticks out of its box. Pictures of the main and
// Advanced windows go to <build>/artifacts for a human look.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QListWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtTest>

#include "fakes.h"
#include "gui/advanced_options_window.h"
#include "gui/main_window/main_window.h"
#include "gui/window_style.h"

namespace {

QString Name(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The controls of a window, not those of the file dialogs it keeps.
QList<QWidget*> Controls(QWidget* window) {
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || w->isHidden()) continue;
        // The parts of a compound control (a list's line edit, a scroll bar) are the control's business.
        const QWidget* p = w->parentWidget();
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractScrollArea*>(p) ||
            (p && qobject_cast<const QAbstractScrollArea*>(p->parentWidget())))
            continue;
        out << w;
    }
    return out;
}

// What does not fit in the window, as readable lines.
QStringList LayoutProblems(QWidget* window, const QSet<QString>& boxOnly,
                           const QSet<QPair<QString, QString>>& stacked) {
    QStringList problems;
    const QList<QWidget*> controls = Controls(window);
    for (QWidget* w : controls) {
        const QFontMetrics fm(w->font());
        const QStyle* st = w->style();
        const int width = w->width();
        const QString name = Name(w);
        int need = 0;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            need = fm.horizontalAdvance(l->text());
            if (fm.height() > w->height())
                problems << QStringLiteral("%1: text %2 px high in %3").arg(name).arg(fm.height()).arg(w->height());
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            need = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
            if (!boxOnly.contains(name))
                need += st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w) + fm.horizontalAdvance(c->text());
        } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
            need = st->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                   st->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w) + fm.horizontalAdvance(r->text());
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            need = fm.horizontalAdvance(b->text()) + 8;
            if (fm.height() + 2 > w->height())
                problems << QStringLiteral("%1: text %2 px high in %3").arg(name).arg(fm.height()).arg(w->height());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            need = fm.horizontalAdvance(g->title()) + 16;
        } else if (auto* box = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            opt.editable = box->isEditable();
            const QRect field = st->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
            int widest = fm.horizontalAdvance(box->currentText());
            for (int i = 0; i < box->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(box->itemText(i)));
            need = width - field.width() + widest + 4;
        }
        if (need > width) problems << QStringLiteral("%1: needs %2 px, has %3").arg(name).arg(need).arg(width);

        if (QWidget* p = w->parentWidget(); p && !p->rect().contains(w->geometry()))
            problems << QStringLiteral("%1 sticks out of %2").arg(name, Name(p));
    }
    for (int i = 0; i < controls.size(); ++i) {
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (a->parentWidget() != b->parentWidget()) continue;
            if (stacked.contains({Name(a), Name(b)}) || stacked.contains({Name(b), Name(a)})) continue;
            if (a->geometry().intersects(b->geometry()))
                problems << QStringLiteral("%1 overlaps %2").arg(Name(a), Name(b));
        }
    }
    return problems;
}

void Save(QWidget* window, const QString& file) {
    const QString dir = QStringLiteral(QM_BUILD_DIR "/artifacts");
    QDir().mkpath(dir);
    QVERIFY(window->grab().save(dir + "/" + file));
}

}  // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void rateLabelKeepsItsFace();
    void mainWindowFitsItsFont();
    void defaultFontComesBack();
    void pictures();
};

// The 10-point rate label has a font of its own: once another window registers the stand-in for the
// designed face (at its first use), the label must not turn to the narrow stand-in while the rest of the
// window keeps the face it was drawn with. First in this program, before any window took the designed face.
void WindowLayoutTest::rateLabelKeepsItsFace() {
    TestApp app;
    MainWindow& f = *app.forms.main;
    const QString face = QFontInfo(f.Label5->font()).family();
    QCOMPARE(QFontInfo(f.font()).family(), face);
    (void)qm_gui::DesignFont();  // what the other windows use
    // Whenever the toolkit resolves the label's font anew (a style or font change on the way), it starts
    // from the font's description, as this copy does.
    QFont fresh;
    QVERIFY(fresh.fromString(f.Label5->font().toString()));
    QCOMPARE(QFontInfo(fresh).family(), face);
    QCOMPARE(QFontInfo(fresh).pointSize(), 10);
}

// The main window is made while the program's default font is its own; dialogs and hints made later must
// find the default as it was, and the window's fields must keep the window's font.
void WindowLayoutTest::defaultFontComesBack() {
    const QFont before = QGuiApplication::font();
    TestApp app;
    QCOMPARE(QGuiApplication::font(), before);
    QVERIFY(app.forms.main->font() != before);
    for (QLineEdit* field : app.forms.main->findChildren<QLineEdit*>()) {
        if (field->window() != app.forms.main) continue;
        QVERIFY2(field->font() == app.forms.main->font(), qPrintable(Name(field)));
    }
}

void WindowLayoutTest::mainWindowFitsItsFont() {
    TestApp app;
    MainWindow& f = *app.forms.main;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // "Add to Queue" and "Edit Encode.bat" stand over the lower part of the Queue box by design.
    const QSet<QPair<QString, QString>> stacked = {{"Button3", "GroupBox5"}, {"Button2", "GroupBox5"}};
    const QSet<QString> boxOnly = {QStringLiteral("CheckBox1")};

    QStringList problems = LayoutProblems(&f, boxOnly, stacked);
    // The other states of the codec box show the other rate fields and the longer label.
    f.SelectRadio(f.RadioButton5);
    f.ComboBox1->setCurrentText(QStringLiteral("x264 (AVC)"));
    problems << LayoutProblems(&f, boxOnly, stacked);
    f.ComboBox1->setCurrentText(QStringLiteral("XviD"));
    problems << LayoutProblems(&f, boxOnly, stacked);
    problems.removeDuplicates();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
}

void WindowLayoutTest::pictures() {
    TestApp app;
    MainWindow& f = *app.forms.main;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.ListBox1->addItem(QStringLiteral("movie.avi: video (DivX) - cbr:768; audio (BeSweet) - vbr:112"));
    Save(&f, QStringLiteral("main_window.png"));

    f.SelectRadio(f.RadioButton5);
    f.ComboBox1->setCurrentText(QStringLiteral("x264 (AVC)"));
    QTest::mouseClick(f.not_rescale, Qt::LeftButton);
    QTest::mouseClick(f.CheckBox3, Qt::LeftButton);
    Save(&f, QStringLiteral("main_window_streamcopy.png"));

    AdvancedOptionsWindow& a = *app.forms.advanced;
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    Save(&a, QStringLiteral("advanced_window.png"));
    // That window's layout is looked after elsewhere; what does not fit here is only reported.
    const QStringList problems = LayoutProblems(&a, {}, {});
    for (const QString& p : problems) qInfo("Advanced Options: %s", qPrintable(p));
}

QTEST_MAIN(WindowLayoutTest)
#include "test_window_layout.moc"
