#pragma once
// The control states a job is written from. Field names are the names of the controls they mirror;
// the windows fill one of these at the moment a job is written.
#include <cstdint>
#include <string>

namespace qm {

struct JobOptions {
    // Main window: source mode
    bool Mode_file = true;
    bool Mode_DVD = false;

    // Main window: video
    std::string ComboBox1 = "DivX";  // codec text
    bool RadioButton4 = true;        // Const. Bitrate
    bool RadioButton5 = false;       // Const. Quality
    std::string bitrateT = "768";
    std::string quantizerT = "4";
    std::string crfT = "24";
    bool pass1 = false;
    bool CheckBox5 = true;           // use turbo
    bool CheckBox4 = true;           // VHQ
    std::string ComboBox2 = "1";     // VHQ level
    bool CheckBox6 = true;           // max b-frames = 0
    bool chroma_me = false;
    bool chroma_opt = false;
    bool CheckBox2 = false;          // use sharp
    bool CheckBox8 = false;          // Change FPS
    std::string fpsT = "0";
    bool not_rescale = false;        // streamcopy
    std::string cropX = "0";
    std::string cropY = "0";

    // Main window: audio
    bool RadioButton6 = false;       // Use BeSweet
    bool RadioButton7 = true;        // Use Mencoder
    std::string a_bitrateT = "112";
    bool VBR = false;                // ABR audio mode
    bool HybridGain = false;
    std::string gainT = "0";
    std::string delayT = "0";

    // Subtitles (main window)
    bool CheckBox3 = false;          // use subtitles
    std::string Edit4;               // subtitle file path
    std::string Edit5 = "4";         // subtitle text scale

    // Subtitles (Advanced window)
    bool font_desc = false;
    std::string CodePage = "cp1251";
    std::string SubFontBlur = "1";
    std::string SubFontOutline = "1";
    bool SubPos = false;
    std::string SubPosValue = "30";
    bool SubBGalpha = false;
    std::string SubBGalphaValue = "255";
    bool SubBGcolor = false;
    std::string SubBGcolorValue = "255";

    // Free-text options (Advanced window)
    std::string General;
    std::string VE = "harddup";
    std::string VF;
    std::string AE;
    std::string AF;
    std::string SharpF = "unsharp=l3x3:1:c3x3:1";

    // DVD window
    std::string dvd_a_stream = "default";
};

// The six pixel counts of the main window, 16-bit as the fields are read.
struct GeometryValues {
    uint16_t SrcWidth = 0;
    uint16_t SrcHeight = 0;
    uint16_t OutWidth = 0;
    uint16_t OutHeight = 0;
    uint16_t CropCutX = 0;
    uint16_t CropCutY = 0;
};

}  // namespace qm
