#pragma once
// The Advanced Options window: rarely changed options read by the job writer and the settings file.
#include <QWidget>

#include "gui/forms_and_services.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class AdvancedOptionsWindow : public QWidget {
    Q_OBJECT
public:
    AdvancedOptionsWindow(Forms& forms, Services& services, QWidget* parent = nullptr);

    QCheckBox* ShutDown = nullptr;
    QLabel* JobsAtOnceLabel = nullptr;  // "Jobs at once:"
    QSpinBox* JobsAtOnce = nullptr;     // 1 up to the number of cores
    QLabel* Label1 = nullptr;           // "Default Output Dir:"
    QLineEdit* DefOutput = nullptr;
    QCheckBox* FileSplit = nullptr;
    QLabel* Label2 = nullptr;  // "Start at [hh:mm:ss]:"
    QLineEdit* StartAt = nullptr;
    QLabel* Label3 = nullptr;  // "Duration:"
    QLineEdit* Duration = nullptr;

    QGroupBox* GroupBox3 = nullptr;  // "Video"
    QLabel* Label4 = nullptr;        // "General"
    QLineEdit* General = nullptr;
    QLabel* Label5 = nullptr;  // "Video Encoder [:]"
    QLineEdit* VE = nullptr;
    QLabel* Label6 = nullptr;  // "Video Filter [,]"
    QLineEdit* VF = nullptr;
    QLabel* Label7 = nullptr;  // "Audio Encoder [:]"
    QLineEdit* AE = nullptr;
    QLabel* Label8 = nullptr;  // "Audio Filter [,]"
    QLineEdit* AF = nullptr;
    QLabel* Label9 = nullptr;  // "Sharp Filter:"
    QLineEdit* SharpF = nullptr;
    QPushButton* PDJXPButton3 = nullptr;  // "Default Sharp Filter"

    QGroupBox* GroupBox1 = nullptr;  // "Subtitles"
    QLabel* Label10 = nullptr;       // "Code Page:"
    QComboBox* CodePage = nullptr;
    QCheckBox* SubBGalpha = nullptr;
    QLineEdit* SubBGalphaValue = nullptr;
    QLabel* Label11 = nullptr;  // "subfont-blur:"
    QLineEdit* SubFontBlur = nullptr;
    QCheckBox* SubPos = nullptr;
    QLineEdit* SubPosValue = nullptr;
    QCheckBox* SubBGcolor = nullptr;
    QLineEdit* SubBGcolorValue = nullptr;
    QLabel* Label12 = nullptr;  // "subfont-outline:"
    QLineEdit* SubFontOutline = nullptr;
    QCheckBox* font_desc = nullptr;
    QPushButton* PDJXPButton1 = nullptr;  // "Reset Subs to default"
    QPushButton* PDJXPButton4 = nullptr;  // "Codepage Information"
    QCheckBox* AutoCrop = nullptr;        // "Detect black borders when a file is opened"
    QLabel* DeinterlaceLabel = nullptr;   // "Deinterlace:"
    QComboBox* Deinterlace = nullptr;     // "auto", "always", "never"
    QPushButton* PDJXPButton2 = nullptr;  // "OK"

    void FormCreate();  // LoadAdvancedSettings
    void LoadAdvancedSettings();
    void FileSplitClick();
    void PDJXPButton1Click();  // Reset Subs to default
    void PDJXPButton2Click();  // OK
    void PDJXPButton3Click();  // Default Sharp Filter
    void PDJXPButton4Click();  // Codepage Information

    Forms& forms;
    Services& services;

private:
    void BuildControls();
    void BuildTopRows();
    void BuildVideoBox();
    void BuildSubtitlesBox();
    void BuildBottomRows();
    void ConnectHandlers();
};
