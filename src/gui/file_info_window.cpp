/*
 * Builds a fixed-size tool window filled edge to edge by one unwrapped text box; the constructor
 * does all the work and leaves the box empty.
 */
#include "gui/file_info_window.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QShortcut>

#include "gui/window_style.h"

namespace {
constexpr int kClientWidth = 465;
constexpr int kClientHeight = 344;
constexpr int kFirstLeft = 370;
constexpr int kFirstTop = 143;
}  // namespace

FileInfoWindow::FileInfoWindow(Forms& f, Services& s, QWidget* parent)
    : QWidget(parent, qm_gui::kToolWindowFlags), forms(f), services(s) {
    setObjectName("Form6");
    setWindowTitle("File Information");
    setFont(qm_gui::DesignFont());
    setFixedSize(kClientWidth, kClientHeight);
    move(kFirstLeft, kFirstTop);  // kept afterwards wherever the user puts it

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(0, 0, kClientWidth, kClientHeight);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The report is laid out in columns of blanks: they line up only in a fixed-width face.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // DesignFont must be sized in pixels: for a font sized in points pixelSize() is -1, and the
    // sum would be 0, which setPixelSize refuses.
    fixed.setPixelSize(qm_gui::DesignFont().pixelSize() + 1);
    Memo1->setFont(fixed);

    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WidgetWithChildrenShortcut);
    // Closing only hides the window, as WA_DeleteOnClose is not set here, so Memo1 keeps its text
    // for the next showing.
    connect(close, &QShortcut::activated, this, &QWidget::close);
}
