/*
 * Builds a small fixed-size window with a start time and a duration, and on the button's click
 * hands both, as typed, to the main window, which writes the preview job from its own Edit1 and
 * Edit2.
 */
#include "gui/preview_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/main_window/main_window.h"
#include "gui/window_style.h"

namespace {
// The 169-wide controls plus a margin of 8 on each side: 8 + 169 + 8 = 185.
constexpr int kClientWidth = 185;
constexpr int kClientHeight = 178;
// Compared with the duration field's text: exactly this text turns the split flag off, while any
// other, the initial "00:00:00" included, leaves it on.
constexpr const char* kWholeSource = "NO SPLIT";
}  // namespace

PreviewWindow::PreviewWindow(Forms& f, Services& s, QWidget* parent)
    : QWidget(parent, qm_gui::kToolWindowFlags), forms(f), services(s) {
    setObjectName("Form4");
    setWindowTitle("Preview");
    setFont(qm_gui::DesignFont());
    qm_gui::SetBackground(this, qm_gui::kFormBackground);
    setFixedSize(kClientWidth, kClientHeight);
    qm_gui::CentreOnScreen(this);

    Label1 = new QLabel("Info: In preview mode audio will be encoded by Mencoder!", this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setGeometry(8, 6, 169, 30);

    Label2 = new QLabel("Start At [hh:mm:ss]", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(8, 42, 169, 16);
    PrStartAt = new QLineEdit("00:00:00", this);
    PrStartAt->setObjectName("PrStartAt");
    PrStartAt->setGeometry(8, 59, 169, 21);

    Label3 = new QLabel("Duration [hh:mm:ss]", this);
    Label3->setObjectName("Label3");
    Label3->setGeometry(8, 88, 169, 16);
    PrDuration = new QLineEdit("00:00:00", this);
    PrDuration->setObjectName("PrDuration");
    PrDuration->setGeometry(8, 105, 169, 21);

    PDJXPButton1 = new QPushButton("Preview!", this);
    PDJXPButton1->setObjectName("PDJXPButton1");
    PDJXPButton1->setGeometry(8, 138, 169, 32);
    qm_gui::SetButtonScheme(PDJXPButton1, qm_gui::kGreenScheme);
    connect(PDJXPButton1, &QPushButton::clicked, this, [this] { PDJXPButton1Click(); });
}

void PreviewWindow::PDJXPButton1Click() {
    MainWindow* main = forms.main;
    // A false answer ends the click here: nothing is written and the window stays open with its
    // times.
    if (main && !main->AskFrameRate(false)) return;
    if (main) {
        const QString length = PrDuration->text();
        main->WriteJobCommands(ToStd(main->Edit1->text()), ToStd(main->Edit2->text()), qm::JobMode::Preview,
                               length != kWholeSource, ToStd(PrStartAt->text()), ToStd(length));
    }
    // Also reached without a main window, when nothing was written.
    hide();
}
