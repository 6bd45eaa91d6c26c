#pragma once
// The Preview window: asks for a fragment and writes the preview batch for the current source.
#include <QWidget>

#include "gui/forms_and_services.h"

class QLabel;
class QLineEdit;
class QPushButton;

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    PreviewWindow(Forms& forms, Services& services, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;  // the note on audio
    QLabel* Label2 = nullptr;  // "Start At [hh:mm:ss]"
    QLineEdit* PrStartAt = nullptr;
    QLabel* Label3 = nullptr;  // "Duration [hh:mm:ss]"
    QLineEdit* PrDuration = nullptr;
    QPushButton* PDJXPButton1 = nullptr;  // "Preview!"

    void PDJXPButton1Click();

    Forms& forms;
    Services& services;
};
