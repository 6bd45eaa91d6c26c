#pragma once
// The values kept in the settings file. Their keys, and the controls that show them, are listed in one
// table per window (MainSettingsKeys, AdvancedSettingsKeys).
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "core/job/job_options.h"
#include "core/settings/profile_file.h"

namespace qm {

// The cores the program may use and the machine's memory, told once at start by the platform layer
// (platform/processors.h); until then one core of unknown memory.
void SetUsableMachine(int cores, uint64_t memoryBytes);
// The cores (at least 1): the most "Jobs at once" may be.
int ProcessorCount();
// Memory one job may take at its peak (the decoder's, the scaler's and the encoder's frames of a 4K
// source, with room to spare): jobs at once are no more than the memory holds.
inline constexpr uint64_t kJobMemoryBytes = uint64_t(1) << 30;
// One job per core, no more than the memory holds (unknown memory: no bound), at least one.
int JobsAtOnceFor(int cores, uint64_t memoryBytes);
int DefaultJobsAtOnce();
// The encoder's and decoder's threads of each of `running` jobs at once on `cores`: the cores shared
// out so that neither the jobs nor a job's own threads starve (at least 1).
int ThreadsPerJob(int cores, int running);

// Rows read when the main window is created. A value a job is written from starts as the job's default,
// so a first start and a job written without the windows agree.
struct MainSettings {
    int Top = 100;  // restored but the window opens centred
    int Left = 100;
    bool mediainfo = true;
    int Aspect = 1;  // 1, 2, 3; others select nothing
    std::string codec = DefaultJobOptions().codec;
    bool constBitrate = DefaultJobOptions().rateMode == RateMode::ConstantBitrate;  // no = constant quality
    bool AR = true;  // a file that says AR=0 keeps it off
    std::string bitrate = DefaultJobOptions().bitrate;
    std::string quantizer = DefaultJobOptions().quantizer;
    std::string crf = DefaultJobOptions().rateFactor;
    bool sharp = DefaultJobOptions().sharpen;
    bool pass1 = DefaultJobOptions().onePass;
    bool vhq = DefaultJobOptions().vhq;
    std::string vhq_value = DefaultJobOptions().vhqLevel;
    bool turbo = DefaultJobOptions().turbo;
    bool b_frames_off = DefaultJobOptions().noBFrames;
    bool chroma_me = DefaultJobOptions().chromaMotion;
    bool chroma_opt = DefaultJobOptions().chromaOptimizer;
    int audioMode = DefaultJobOptions().audioEncoder == AudioEncoder::BeSweet
                        ? 1
                        : 2;  // 1 = BeSweet, 2 = mencoder; others select nothing
    std::string audioBitrate = DefaultJobOptions().audioBitrate;
    bool hybridgain = DefaultJobOptions().hybridGain;
    bool VBR = DefaultJobOptions().abr;
    std::string gain = DefaultJobOptions().gain;
    std::string delay = DefaultJobOptions().delay;
    std::string subtitleSize = DefaultJobOptions().subtitleScale;

    bool operator==(const MainSettings&) const = default;
};

// Rows read when the Advanced Options window is created.
struct AdvancedSettings {
    std::string defOutput;
    std::string general = DefaultJobOptions().generalOptions;
    std::string VideoEncoder = DefaultJobOptions().videoEncoderOptions;
    std::string VideoFilter = DefaultJobOptions().videoFilterOptions;
    std::string AudioEncoder = DefaultJobOptions().audioEncoderOptions;
    std::string AudioFilter = DefaultJobOptions().audioFilterOptions;
    std::string SharpFilter = DefaultJobOptions().sharpenFilter;
    std::string CodePage = DefaultJobOptions().codePage;
    std::string SubBGalpha = DefaultJobOptions().subtitleBgAlphaValue;
    std::string SubBGcolor = DefaultJobOptions().subtitleBgColorValue;
    std::string subPos = DefaultJobOptions().subtitlePositionValue;
    std::string subFontBlur = DefaultJobOptions().subtitleBlur;
    std::string subFontOutline = DefaultJobOptions().subtitleOutline;
    bool subposON = DefaultJobOptions().subtitlePosition;
    bool subbgalphaON = DefaultJobOptions().subtitleBgAlpha;
    bool subbgcolorON = DefaultJobOptions().subtitleBgColor;
    int JobsAtOnce = DefaultJobsAtOnce();                       // how many jobs of a queue run at the same time
    bool AutoCrop = false;                                      // find the black borders when a file is opened
    std::string Deinterlace = DefaultJobOptions().deinterlace;  // auto, always, never

    bool operator==(const AdvancedSettings&) const = default;
};

// How a key's controls show its value.
enum class SettingControl {
    WindowPlace,  // the window itself ("Form1"): its top or left edge
    TickBox,      // a yes/no key
    Field,        // a line edit's text
    TypedList,    // an editable list's text, set as typed; the chosen entry stays
    ChosenList,   // an editable list's text; a text that is an entry also chooses it
    Radios,       // radio buttons, selected by the values 1, 2, 3 or yes / no
    Number,       // a spin box's value
};

// The option of a job a key's value fills: the same text or yes/no, the rate mode (yes = constant
// bitrate) or the audio encoder (1 = BeSweet, anything else mencoder). Empty for a key no job reads.
using JobOptionField = std::variant<std::monostate, std::string JobOptions::*, bool JobOptions::*,
                                    RateMode JobOptions::*, AudioEncoder JobOptions::*>;

// One key of the settings file: where it is, the value it holds (written as a decimal, as 1 / 0, or as
// typed), the objectNames of the controls that show it and how they show it, and the job option it
// fills. Several controls, separated by " / ", are radio buttons selected by the values 1, 2, 3 (Aspect,
// Audio mode) or yes / no (Video mode); "Form1" is the main window itself, whose position is kept.
template <class Settings>
struct SettingsKey {
    const char* section;
    const char* key;
    std::variant<int Settings::*, bool Settings::*, std::string Settings::*> value;
    const char* controls;
    SettingControl shownBy;
    JobOptionField job = {};
};

// The keys in the order they are written: the main window's, then the Advanced window's.
std::span<const SettingsKey<MainSettings>> MainSettingsKeys();
std::span<const SettingsKey<AdvancedSettings>> AdvancedSettingsKeys();

MainSettings LoadMainSettings(const ProfileFile& file);
AdvancedSettings LoadAdvancedSettings(const ProfileFile& file);

// Puts every value a job reads into the job's options; the options no key holds stay as they are.
void FillJobOptions(const MainSettings& main, JobOptions& options);
void FillJobOptions(const AdvancedSettings& advanced, JobOptions& options);

// Writes the 44 keys in order. Stops at the first key that cannot be written and returns
// "Unable to write to <path>"; returns the empty text on success.
std::string SaveSettings(ProfileFile& file, const MainSettings& main, const AdvancedSettings& advanced);

}  // namespace qm
