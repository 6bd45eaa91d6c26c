#pragma once
// The values kept in the settings file, their keys, kinds and defaults.
#include <string>

#include "core/profile_file.h"

namespace qm {

// Rows read when the main window is created.
struct MainSettings {
    int Top = 100;                  // "Form" "Top"
    int Left = 100;                 // "Form" "Left"
    bool mediainfo = true;          // "FileOpen" "mediainfo" -> CheckBox1
    int Aspect = 1;                 // "Video" "Aspect": 1, 2, 3; others select nothing
    std::string codec = "DivX";     // "Video" "codec" -> ComboBox1
    bool constBitrate = true;       // "Video" "mode": yes = RadioButton4, no = RadioButton5
    bool AR = false;                // "Video" "AR" -> CheckBox7
    std::string bitrate = "768";    // -> bitrateT
    std::string quantizer = "4";    // -> quantizerT
    std::string crf = "24";         // -> crfT
    bool sharp = false;             // -> CheckBox2
    bool pass1 = false;             // -> pass1
    bool vhq = true;                // -> CheckBox4
    std::string vhq_value = "1";    // -> ComboBox2
    bool turbo = true;              // -> CheckBox5
    bool b_frames_off = true;       // -> CheckBox6
    bool chroma_me = false;
    bool chroma_opt = false;
    int audioMode = 1;              // "Audio" "mode": 1 = RadioButton6, 2 = RadioButton7; others select nothing
    std::string audioBitrate = "112";  // -> a_bitrateT
    bool hybridgain = true;         // -> HybridGain
    bool VBR = true;                // -> VBR
    std::string gain = "0";         // -> gainT
    std::string delay = "0";        // -> delayT
    std::string subtitleSize = "4"; // "Subtitles" "size" -> Edit5

    bool operator==(const MainSettings&) const = default;
};

// Rows read when the Advanced Options window is created.
struct AdvancedSettings {
    std::string defOutput;                             // -> DefOutput
    std::string general;                               // -> General
    std::string VideoEncoder;                          // -> VE
    std::string VideoFilter = "harddup";               // -> VF
    std::string AudioEncoder;                          // -> AE
    std::string AudioFilter;                           // -> AF
    std::string SharpFilter = "unsharp=l3x3:1:c3x3:1"; // -> SharpF
    std::string CodePage = "cp1252";                   // -> CodePage
    std::string SubBGalpha = "255";                    // -> SubBGalphaValue
    std::string SubBGcolor = "255";                    // -> SubBGcolorValue
    std::string subPos = "30";                         // -> SubPosValue
    std::string subFontBlur = "1";                     // -> SubFontBlur
    std::string subFontOutline = "1";                  // -> SubFontOutline
    bool subposON = false;                             // -> SubPos
    bool subbgalphaON = false;                         // -> SubBGalpha
    bool subbgcolorON = false;                         // -> SubBGcolor

    bool operator==(const AdvancedSettings&) const = default;
};

MainSettings LoadMainSettings(const ProfileFile& file);
AdvancedSettings LoadAdvancedSettings(const ProfileFile& file);

// Writes the 41 keys in order. Stops at the first key that cannot be written and returns
// "Unable to write to <path>"; returns the empty text on success.
std::string SaveSettings(ProfileFile& file, const MainSettings& main, const AdvancedSettings& advanced);

}  // namespace qm
