#pragma once
// The File Information window: the information library's report on the last source opened.
// It only shows the text; nothing reads it back.
#include <QWidget>

#include "gui/forms_and_services.h"

class QPlainTextEdit;

class FileInfoWindow : public QWidget {
    Q_OBJECT
public:
    FileInfoWindow(Forms& forms, Services& services, QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;

    Forms& forms;
    Services& services;
};
