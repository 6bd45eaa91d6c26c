#include "fakes.h"

#include "gui/FileInfo.h"
#include "gui/MainWindow.h"
#include "gui/Editor.h"
#include "gui/advanced.h"
#include "gui/codepage.h"
#include "gui/dvd.h"
#include "gui/preview.h"

TestApp::~TestApp() {
    delete forms.Form7;
    delete forms.Form6;
    delete forms.Form5;
    delete forms.Form4;
    delete forms.Form3;
    delete forms.Form2;
    delete forms.Form1;
}
