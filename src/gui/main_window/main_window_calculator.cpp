// "Calculator": the bitrate calculator, started with what the main window knows of the job (the
// source's play time, its frame rate, the audio bitrate and the codec). Its "Use this bitrate" ends it
// with one line on its standard output, "video-bitrate=N", which becomes the video bitrate here.
#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>

#include "gui/main_window/main_window.h"

namespace {

constexpr char kAnswerPrefix[] = "video-bitrate=";

bool IsPositiveNumber(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value > 0;
}

}  // namespace

void MainWindow::CalculatorClick() {
    QStringList arguments{QStringLiteral("--answer")};
    // Each is passed only when it is a number the calculator can use; it fills the rest with its own.
    if (IsPositiveNumber(FromStd(SourcePlayTime))) arguments << QStringLiteral("--playtime") << FromStd(SourcePlayTime);
    if (IsPositiveNumber(fpsT->currentText())) arguments << QStringLiteral("--fps") << fpsT->currentText();
    if (IsPositiveNumber(a_bitrateT->currentText()))
        arguments << QStringLiteral("--audio") << a_bitrateT->currentText();
    arguments << QStringLiteral("--codec") << ComboBox1->currentText();

    // One process per click, each answering for itself; closing the program closes them.
    auto* calculator = new QProcess(this);
    calculator->setObjectName(QStringLiteral("calculatorProcess"));
    calculator->setProcessChannelMode(QProcess::SeparateChannels);
    calculator->setStandardInputFile(QProcess::nullDevice());
    const QString program = FromStd(AppPath("apps\\Calculator\\BitCalc.exe"));
    connect(calculator, &QProcess::finished, this, [this, calculator](int code, QProcess::ExitStatus status) {
        const QByteArray output = calculator->readAllStandardOutput();
        calculator->deleteLater();
        if (status == QProcess::NormalExit && code == 0) CalculatorAnswered(output);
    });
    connect(calculator, &QProcess::errorOccurred, this, [this, calculator, program](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        calculator->deleteLater();
        services.messages->Show(this, QStringLiteral("The bitrate calculator could not be started:\n%1").arg(program));
    });
    calculator->start(program, arguments);
}

void MainWindow::CalculatorAnswered(const QByteArray& output) {
    // The last answer line counts; anything else the program printed is no answer.
    static const QRegularExpression answer(QStringLiteral("^%1([0-9]{1,6})\\r?$").arg(QLatin1String(kAnswerPrefix)),
                                           QRegularExpression::MultilineOption);
    QString kbps;
    for (auto it = answer.globalMatch(QString::fromLatin1(output)); it.hasNext();) kbps = it.next().captured(1);
    if (kbps.isEmpty()) return;
    // The figure is a bitrate: the rate mode that uses it is chosen with it.
    SelectRadio(RadioButton4);
    bitrateT->setCurrentText(kbps);
    ShowStatus(QStringLiteral("Video bitrate %1 kbit/s from the calculator.").arg(kbps));
}
