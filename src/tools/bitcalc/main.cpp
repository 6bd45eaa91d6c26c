// BitCalc: the bitrate calculator beside the program's other tools.
#include <QApplication>

#include "tools/bitcalc/bitcalc_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BitCalcWindow window;
    window.show();
    return app.exec();
}
