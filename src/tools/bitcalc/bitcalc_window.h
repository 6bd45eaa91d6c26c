#pragma once
// The calculator's one window: the clip (duration, frame rate, audio bitrate), then the video bitrate
// for a target size and the file size for a video bitrate, both kept up to date as the user types.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class BitCalcWindow : public QWidget {
public:
    explicit BitCalcWindow(QWidget* parent = nullptr);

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

private:
    void Recalculate();
    void MediumChosen(int index);
    void ReadFromFile();
};
