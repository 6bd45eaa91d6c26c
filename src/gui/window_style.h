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

// The text drawn on one of these light faces: a dark ink of its own, so that a window reads the same
// under a dark desktop theme, whose light text would vanish on them. Disabled text is a lighter ink
// that still stands apart from the face.
inline const QColor kInk(20, 20, 30);
inline const QColor kDisabledInk(95, 95, 110);

// The face and its text roles together: the window's own (labels, boxes, captions) or a button's.
inline void SetFace(QPalette& pal, QPalette::ColorRole face, QPalette::ColorRole text, const QColor& colour) {
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, face, colour);
        pal.setColor(g, text, g == QPalette::Disabled ? kDisabledInk : kInk);
    }
}

// The fields, lists and tick boxes drawn on a light face: white, with the same dark ink. A dark theme's
// own field colour would fill an unset tick box, which then reads as set. Plain buttons and lists get a
// light face of their own too, so that a window is one light surface under any theme.
inline const QColor kFieldFace(255, 255, 255);
inline const QColor kPlainButtonFace(238, 238, 243);

inline void SetBackground(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    SetFace(pal, QPalette::Window, QPalette::WindowText, colour);
    SetFace(pal, QPalette::Base, QPalette::Text, kFieldFace);
    SetFace(pal, QPalette::Button, QPalette::ButtonText, kPlainButtonFace);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::AlternateBase, colour);
        pal.setColor(g, QPalette::PlaceholderText, kDisabledInk);
    }
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

inline void SetButtonScheme(QPushButton* b, const QColor& colour) {
    QPalette pal = b->palette();
    SetFace(pal, QPalette::Button, QPalette::ButtonText, colour);
    b->setPalette(pal);
}

// A text area on a face of its own (the queue editor's light memo).
inline void SetTextFace(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    SetFace(pal, QPalette::Base, QPalette::Text, colour);
    w->setPalette(pal);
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

// The program's default font set to a window's own while its controls are made, the old one back after.
// The old one comes back as a font set by the program: a desktop theme's font change while the program
// runs no longer reaches the default (the windows set their own fonts; only dialogs and hints use it).
class DefaultFontWhileBuilding {
public:
    explicit DefaultFontWhileBuilding(const QFont& font) : old_(QGuiApplication::font()) {
        QGuiApplication::setFont(font);
    }
    ~DefaultFontWhileBuilding() { QGuiApplication::setFont(old_); }
    DefaultFontWhileBuilding(const DefaultFontWhileBuilding&) = delete;
    DefaultFontWhileBuilding& operator=(const DefaultFontWhileBuilding&) = delete;

private:
    QFont old_;
};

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
