// BitCalc: the bitrate calculator beside the program's other tools.
#include <QApplication>

#include "tools/bitcalc/bitcalc_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BitCalcWindow window;
    // Started by the main window: the job's duration, frame rate, audio bitrate and codec, and the
    // answer it waits for on the standard output.
    window.Start(ReadBitCalcArguments(QApplication::arguments()));
    window.show();
    return app.exec();
}
