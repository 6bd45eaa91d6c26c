/*
 * Builds a fixed-size window with nine rows, a code page caption and a chart button in each, and
 * an OK button below. The constructor walks a table that ties a row's label, button and click
 * handler together, filling the window's pointer members as it goes. A click runs that row's
 * handler, which passes its code page number to one shared function that builds the chart's
 * address and gives it to the shell. OK only hides the window, so its controls stay in place for
 * the next showing.
 */
#include "gui/code_page_window.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "gui/window_style.h"
#include "platform/shell.h"

namespace {
constexpr int kClientWidth = 281;
constexpr int kClientHeight = 358;
constexpr int kFirstRowTop = 16;
constexpr int kRowStep = 32;
constexpr int kButtonLeft = 175;
}  // namespace

CodePageWindow::CodePageWindow(Forms& f, Services& s, QWidget* parent)
    : QWidget(parent, qm_gui::kToolWindowFlags), forms(f), services(s) {
    setObjectName("Form5");
    setWindowTitle("CodePage Info");
    setFont(qm_gui::DesignFont());
    qm_gui::SetBackground(this, qm_gui::kFormBackground);
    // The controls are placed by fixed coordinates with no layout, so a resized window would not
    // move or stretch them.
    setFixedSize(kClientWidth, kClientHeight);
    qm_gui::CentreOnScreen(this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(8, 8, 265, 313);
    // A lowered outer and a raised inner bevel: an etched edge.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);

    // Where the face is missing, a serif face of about its width keeps the captions within their rows.
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif Condensed")});
    // Sized in pixels like the rows: 16 pixel text stands in labels 20 pixels high, whatever the
    // screen's dots per inch.
    QFont labelFont(QStringLiteral("Times New Roman"));
    labelFont.setPixelSize(16);
    labelFont.setBold(true);

    // The label and button are references to the pointer members, so assigning through a row sets
    // the window's own member; plain pointers here would leave the members null.
    struct Row {
        QLabel*& label;
        const char* labelName;
        const char* caption;
        QPushButton*& button;
        const char* buttonName;
        void (CodePageWindow::*click)();
    };
    // The order matters: the loop numbers the buttons by position, while the handlers carry their
    // own numbers. A row moved or inserted out of sequence would show one chart's name and open
    // another.
    Row rows[] = {
        {Label1, "Label1", "cp1250 - Latin 2 (1250)", PDJXPButton2, "PDJXPButton2", &CodePageWindow::PDJXPButton2Click},
        {Label2, "Label2", "cp1251 -Cyrillic (1251)", PDJXPButton5, "PDJXPButton5", &CodePageWindow::PDJXPButton5Click},
        {Label3, "Label3", "cp1252 - Latin 1 (1252)", PDJXPButton4, "PDJXPButton4", &CodePageWindow::PDJXPButton4Click},
        {Label4, "Label4", "cp1253 - Greek (1253)", PDJXPButton3, "PDJXPButton3", &CodePageWindow::PDJXPButton3Click},
        {Label5, "Label5", "cp1254 - Latin 5 (1254)", PDJXPButton6, "PDJXPButton6", &CodePageWindow::PDJXPButton6Click},
        {Label6, "Label6", "cp1255 - Hebrew (1255)", PDJXPButton7, "PDJXPButton7", &CodePageWindow::PDJXPButton7Click},
        {Label7, "Label7", "cp1256 - Arabic (1256)", PDJXPButton8, "PDJXPButton8", &CodePageWindow::PDJXPButton8Click},
        {Label8, "Label8", "cp1257 - Baltic (1257)", PDJXPButton9, "PDJXPButton9", &CodePageWindow::PDJXPButton9Click},
        {Label9, "Label9", "cp1258 - Viet Nam", PDJXPButton10, "PDJXPButton10", &CodePageWindow::PDJXPButton10Click},
    };
    // The ninth row starts at 16 + 8 * 32 = 272 and its label ends at 292, inside the panel's
    // height of 313.
    int top = kFirstRowTop;
    int codePage = 1250;
    for (Row& r : rows) {
        r.label = new QLabel(r.caption, Panel1);
        r.label->setObjectName(r.labelName);
        r.label->setFont(labelFont);
        r.label->setGeometry(8, top, kButtonLeft - 12, 20);
        r.label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        r.button = new QPushButton(QString("%1.gif").arg(codePage), Panel1);
        r.button->setObjectName(r.buttonName);
        r.button->setGeometry(kButtonLeft, top, 81, 17);
        r.button->setFocusPolicy(Qt::ClickFocus);  // Tab passes the chart buttons by
        connect(r.button, &QPushButton::clicked, this, r.click);
        top += kRowStep;
        ++codePage;
    }

    PDJXPButton1 = new QPushButton("OK", this);
    PDJXPButton1->setObjectName("PDJXPButton1");
    PDJXPButton1->setGeometry(8, 328, 265, 25);
    qm_gui::SetButtonScheme(PDJXPButton1, qm_gui::kGreenScheme);
    connect(PDJXPButton1, &QPushButton::clicked, this, [this] { PDJXPButton1Click(); });
}

void CodePageWindow::PDJXPButton1Click() { hide(); }

// The base address needs no slash at its end, as the path brings its own: 1250 adds
// "/typography/unicode/1250.gif".
void CodePageWindow::OpenChart(int codePage) {
    services.shell->OpenUrl(services.chartBaseUrl + "/typography/unicode/" + std::to_string(codePage) + ".gif");
}

void CodePageWindow::PDJXPButton2Click() { OpenChart(1250); }
void CodePageWindow::PDJXPButton5Click() { OpenChart(1251); }
void CodePageWindow::PDJXPButton4Click() { OpenChart(1252); }
void CodePageWindow::PDJXPButton3Click() { OpenChart(1253); }
void CodePageWindow::PDJXPButton6Click() { OpenChart(1254); }
void CodePageWindow::PDJXPButton7Click() { OpenChart(1255); }
void CodePageWindow::PDJXPButton8Click() { OpenChart(1256); }
void CodePageWindow::PDJXPButton9Click() { OpenChart(1257); }
void CodePageWindow::PDJXPButton10Click() { OpenChart(1258); }
