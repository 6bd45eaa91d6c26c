#pragma once
// Small helpers shared by the windows: their look, their hints and lists, and where they appear.
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace qm_gui {

inline const QColor kFormBackground(225, 225, 240);
inline const QColor kOrangeScheme(255, 190, 110);
inline const QColor kGreenScheme(150, 215, 140);
inline const QColor kSilverScheme(215, 215, 222);

inline void SetBackground(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

inline void SetButtonScheme(QPushButton* b, const QColor& colour) {
    QPalette pal = b->palette();
    pal.setColor(QPalette::Button, colour);
    b->setPalette(pal);
}

// A hint stays up long enough to read its longer texts.
inline void SetHint(QWidget* w, const QString& hint) {
    w->setToolTip(hint);
    w->setToolTipDuration(10000);
}

// An editable list whose items are only suggestions: the text stays exactly as typed, with no
// completion from the items and no item added by Enter.
inline void KeepTypedText(QComboBox* list) {
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setCompleter(nullptr);
}

// Brings a window up in front of the others and gives it the keyboard.
inline void ShowInFront(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

// The windows were laid out in pixels for this face at 8 points (11 pixels); where it is missing, a
// face of about its width stands in so captions fit their places.
inline QFont DesignFont(int pointSize = 8) {
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
        return true;
    }();
    (void)substituted;
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize((pointSize * 96 + 36) / 72);  // at 96 dots per inch, as designed
    return f;
}

// Windows keep the place the user gives them after they were first shown, so centring once at
// creation is centring the first time they appear.
inline void CentreOnScreen(QWidget* w) {
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        w->move(area.center().x() - w->width() / 2, area.center().y() - w->height() / 2);
    }
}

// A small title bar with only the close box.
inline constexpr Qt::WindowFlags kToolWindowFlags =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
inline constexpr Qt::WindowFlags kFixedDialogFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

}  // namespace qm_gui
