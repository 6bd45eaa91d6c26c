#pragma once
// The CodePage Info window: the code pages a subtitle may use, each with a button opening its chart.
#include <QWidget>

#include "gui/forms_and_services.h"

class QFrame;
class QLabel;
class QPushButton;

class CodePageWindow : public QWidget {
    Q_OBJECT
public:
    CodePageWindow(Forms& forms, Services& services, QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    // One label per code page, 1250 ... 1258 from the top.
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QPushButton* PDJXPButton1 = nullptr;  // "OK"
    // Chart buttons; from the top row (1250) down: 2, 5, 4, 3, 6, 7, 8, 9, 10.
    QPushButton* PDJXPButton2 = nullptr;   // 1250
    QPushButton* PDJXPButton3 = nullptr;   // 1253
    QPushButton* PDJXPButton4 = nullptr;   // 1252
    QPushButton* PDJXPButton5 = nullptr;   // 1251
    QPushButton* PDJXPButton6 = nullptr;   // 1254
    QPushButton* PDJXPButton7 = nullptr;   // 1255
    QPushButton* PDJXPButton8 = nullptr;   // 1256
    QPushButton* PDJXPButton9 = nullptr;   // 1257
    QPushButton* PDJXPButton10 = nullptr;  // 1258

    void PDJXPButton1Click();  // OK: hide
    void PDJXPButton2Click();
    void PDJXPButton3Click();
    void PDJXPButton4Click();
    void PDJXPButton5Click();
    void PDJXPButton6Click();
    void PDJXPButton7Click();
    void PDJXPButton8Click();
    void PDJXPButton9Click();
    void PDJXPButton10Click();
    void OpenChart(int codePage);  // 1250 ... 1258: its chart in the browser

    Forms& forms;
    Services& services;
};
