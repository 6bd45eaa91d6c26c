#include "gui/screen_fit.h"

#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace qm_gui {

namespace {

// The frame the desktop puts around a window: known once it is shown; before that, borders and a
// title bar of a usual size are assumed.
QMargins FrameOf(const QWidget* window) {
    if (window->isVisible()) {
        const QRect outer = window->frameGeometry(), inner = window->geometry();
        const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        if (known.top() > 0) return known;
    }
    return QMargins(4, 32, 4, 4);
}

// The window's controls moved onto a page of the design size inside a scroll area that fills the window.
void ScrollControls(QWidget* window, const QSize& design) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ScreenFitPage"));
    page->setPalette(window->palette());
    page->setAutoFillBackground(window->autoFillBackground());
    page->setFont(window->font());
    // In their stacking order, so that what was in front stays in front.
    const QObjectList children = window->children();
    for (QObject* child : children) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow()) continue;
        const bool hidden = w->isHidden();
        w->setParent(page);  // hides it
        w->setHidden(hidden);
    }
    page->setFixedSize(design);
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("ScreenFit"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    scroll->show();
}

}  // namespace

void FitInArea(QWidget* window, const QRect& area) {
    const QMargins frame = FrameOf(window);
    const QSize room(std::max(1, area.width() - frame.left() - frame.right()),
                     std::max(1, area.height() - frame.top() - frame.bottom()));
    QSize size = window->size();
    if (size.width() > room.width() || size.height() > room.height()) {
        const bool fixed = window->minimumSize() == window->maximumSize();
        const QSize least = window->minimumSize();
        if (!fixed && least.width() <= room.width() && least.height() <= room.height()) {
            size = size.boundedTo(room);
            window->resize(size);
        } else {
            // The scroll bars take room of their own: a bar is needed where the page does not fit.
            const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
            const QSize design = size;
            const bool across = design.width() > room.width();
            const bool down = design.height() > room.height() || (across && design.height() + bar > room.height());
            const bool across2 = across || (down && design.width() + bar > room.width());
            size = QSize(std::min(design.width() + (down ? bar : 0), room.width()),
                         std::min(design.height() + (across2 ? bar : 0), room.height()));
            ScrollControls(window, design);
            window->setMinimumSize(0, 0);
            window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            window->setFixedSize(size);
            if (auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("ScreenFit"), Qt::FindDirectChildrenOnly))
                scroll->setGeometry(0, 0, size.width(), size.height());
        }
    }
    // Inside the area, title bar included; a window that lies inside stays where it is. move() and
    // pos() are the frame's corner.
    const QSize outer(size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom());
    QPoint corner = window->pos();
    if (!area.contains(QRect(corner, outer))) {
        corner.setX(std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
        corner.setY(std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
        window->move(corner);
    }
}

void FitOnScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) FitInArea(window, screen->availableGeometry());
}

}  // namespace qm_gui
