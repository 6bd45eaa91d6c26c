#pragma once
// The values kept in the settings file. Their keys, and the controls that show them, are listed in one
// table per window (MainSettingsKeys, AdvancedSettingsKeys).
#include <span>
#include <string>
#include <variant>

#include "core/profile_file.h"

namespace qm {

// The processors of this machine (at least 1), the most "Jobs at once" may be, and its default: two
// on a machine with two or more (the video encoders use one core each), else one.
int ProcessorCount();
int DefaultJobsAtOnce();

// Rows read when the main window is created.
struct MainSettings {
    int Top = 100;                  // restored but the window opens centred
    int Left = 100;
    bool mediainfo = true;
    int Aspect = 1;                 // 1, 2, 3; others select nothing
    std::string codec = "DivX";
    bool constBitrate = true;       // no = constant quality
    bool AR = true;                 // a file that says AR=0 keeps it off
    std::string bitrate = "768";
    std::string quantizer = "4";
    std::string crf = "24";
    bool sharp = false;
    bool pass1 = false;
    bool vhq = true;
    std::string vhq_value = "1";
    bool turbo = true;
    bool b_frames_off = true;
    bool chroma_me = false;
    bool chroma_opt = false;
    int audioMode = 1;              // 1 = BeSweet, 2 = mencoder; others select nothing
    std::string audioBitrate = "112";
    bool hybridgain = true;
    bool VBR = true;
    std::string gain = "0";
    std::string delay = "0";
    std::string subtitleSize = "4";

    bool operator==(const MainSettings&) const = default;
};

// Rows read when the Advanced Options window is created.
struct AdvancedSettings {
    std::string defOutput;
    std::string general;
    std::string VideoEncoder;
    std::string VideoFilter = "harddup";
    std::string AudioEncoder;
    std::string AudioFilter;
    std::string SharpFilter = "unsharp=l3x3:1:c3x3:1";
    std::string CodePage = "cp1252";
    std::string SubBGalpha = "255";
    std::string SubBGcolor = "255";
    std::string subPos = "30";
    std::string subFontBlur = "1";
    std::string subFontOutline = "1";
    bool subposON = false;
    bool subbgalphaON = false;
    bool subbgcolorON = false;
    int JobsAtOnce = DefaultJobsAtOnce();  // how many jobs of a queue run at the same time
    bool AutoCrop = false;  // find the black borders when a file is opened

    bool operator==(const AdvancedSettings&) const = default;
};

// One key of the settings file: where it is, the value it holds (written as a decimal, as 1 / 0, or as
// typed) and the objectNames of the controls that show it. Several controls, separated by " / ", are
// radio buttons selected by the values 1, 2, 3 (Aspect, Audio mode) or yes / no (Video mode); "Form1" is
// the main window itself, whose position is kept.
template <class Settings>
struct SettingsKey {
    const char* section;
    const char* key;
    std::variant<int Settings::*, bool Settings::*, std::string Settings::*> value;
    const char* controls;
};

// The keys in the order they are written: the main window's, then the Advanced window's.
std::span<const SettingsKey<MainSettings>> MainSettingsKeys();
std::span<const SettingsKey<AdvancedSettings>> AdvancedSettingsKeys();

MainSettings LoadMainSettings(const ProfileFile& file);
AdvancedSettings LoadAdvancedSettings(const ProfileFile& file);

// Writes the 42 keys in order. Stops at the first key that cannot be written and returns
// "Unable to write to <path>"; returns the empty text on success.
std::string SaveSettings(ProfileFile& file, const MainSettings& main, const AdvancedSettings& advanced);

}  // namespace qm
