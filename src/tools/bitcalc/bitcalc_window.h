#pragma once
// The calculator's one window: the clip (duration, frame rate, audio bitrate), then the video bitrate
// for a target size and the file size for a video bitrate, both kept up to date as the user types.
#include <QByteArray>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the main window hands over on the command line; empty texts keep the window's own.
struct BitCalcStart {
    QString playTimeMs, fps, audioKbps, codec;
    bool answer = false;  // "Use this bitrate" is offered: it prints the figure and ends the program
};
// Reads "--playtime MS --fps F --audio KBPS --codec TEXT --answer"; an unknown word is passed over.
BitCalcStart ReadBitCalcArguments(const QStringList& arguments);

class BitCalcWindow : public QWidget {
public:
    explicit BitCalcWindow(QWidget* parent = nullptr);
    // The job's values in the fields, and the answer button when asked for.
    void Start(const BitCalcStart& start);

    QLineEdit* durationEdit;
    QPushButton* fromFileButton;
    QLineEdit* fpsEdit;
    QComboBox* audioBox;
    QComboBox* mediumBox;
    QLineEdit* sizeEdit;
    QLineEdit* videoResult;
    QLineEdit* videoEdit;
    QLineEdit* sizeResult;
    QLabel* containerLabel;
    QLabel* messageLabel;
    QComboBox* codecBox;
    QPushButton* useButton;  // "Use this bitrate": shown only when started by the main window
    // What "Use this bitrate" writes on the standard output: "video-bitrate=N\n".
    QByteArray Answer() const;

private:
    void Recalculate();
    void MediumChosen(int index);
    void ReadFromFile();
};
