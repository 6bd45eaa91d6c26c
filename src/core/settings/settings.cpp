/*
 * Moves settings between the INI file, the two settings structs and a job's options by walking two
 * tables of rows. Each row ties a section and key to a struct member and, where a job uses the
 * value, to a job option. Load and Save visit the member pointer to pick the matching ProfileFile
 * call, while Fill visits both pointers to copy or convert the value. Apart from the tables, the
 * cores and memory given to SetUsableMachine decide the default number of jobs at once, so that
 * call has to come before an AdvancedSettings is created.
 */
#include "core/settings/settings.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace qm {

namespace {

using C = SettingControl;
using J = JobOptions;

// Every key of the settings file in the order of writing, with the value it holds, the controls that
// show it and the job option it fills. Loading, saving, the layout of the file and the options a job is
// written from all come from these two tables: a new key is one more row.

const SettingsKey<MainSettings> kMainKeys[] = {
    {"Form", "Top", &MainSettings::Top, "Form1", C::WindowPlace},
    {"Form", "Left", &MainSettings::Left, "Form1", C::WindowPlace},
    {"FileOpen", "mediainfo", &MainSettings::mediainfo, "CheckBox1", C::TickBox},
    {"Video", "Aspect", &MainSettings::Aspect, "RadioButton1 / RadioButton2 / RadioButton3", C::Radios},
    {"Video", "codec", &MainSettings::codec, "ComboBox1", C::TypedList, &J::codec},
    {"Video", "mode", &MainSettings::constBitrate, "RadioButton4 / RadioButton5", C::Radios, &J::rateMode},
    {"Video", "AR", &MainSettings::AR, "CheckBox7", C::TickBox},
    {"Video", "bitrate", &MainSettings::bitrate, "bitrateT", C::TypedList, &J::bitrate},
    {"Video", "quantizer", &MainSettings::quantizer, "quantizerT", C::TypedList, &J::quantizer},
    {"Video", "crf", &MainSettings::crf, "crfT", C::TypedList, &J::rateFactor},
    {"Video", "sharp", &MainSettings::sharp, "CheckBox2", C::TickBox, &J::sharpen},
    {"Video", "pass1", &MainSettings::pass1, "pass1", C::TickBox, &J::onePass},
    {"Video", "vhq", &MainSettings::vhq, "CheckBox4", C::TickBox, &J::vhq},
    {"Video", "vhq_value", &MainSettings::vhq_value, "ComboBox2", C::TypedList, &J::vhqLevel},
    {"Video", "turbo", &MainSettings::turbo, "CheckBox5", C::TickBox, &J::turbo},
    {"Video", "b_frames_off", &MainSettings::b_frames_off, "CheckBox6", C::TickBox, &J::noBFrames},
    {"Video", "chroma_me", &MainSettings::chroma_me, "chroma_me", C::TickBox, &J::chromaMotion},
    {"Video", "chroma_opt", &MainSettings::chroma_opt, "chroma_opt", C::TickBox, &J::chromaOptimizer},
    {"Audio", "mode", &MainSettings::audioMode, "RadioButton6 / RadioButton7", C::Radios, &J::audioEncoder},
    {"Audio", "bitrate", &MainSettings::audioBitrate, "a_bitrateT", C::TypedList, &J::audioBitrate},
    {"Audio", "hybridgain", &MainSettings::hybridgain, "HybridGain", C::TickBox, &J::hybridGain},
    {"Audio", "VBR", &MainSettings::VBR, "VBR", C::TickBox, &J::abr},
    {"Audio", "gain", &MainSettings::gain, "gainT", C::TypedList, &J::gain},
    {"Audio", "delay", &MainSettings::delay, "delayT", C::Field, &J::delay},
    {"Subtitles", "size", &MainSettings::subtitleSize, "Edit5", C::Field, &J::subtitleScale},
};

// Keys of one section must differ by more than letter case, since the file ignores case: subPos
// holds the position's text, subposON its yes or no. Rows that end after the control kind, such as
// JobsAtOnce, leave the job option empty, so Fill passes over them.
const SettingsKey<AdvancedSettings> kAdvancedKeys[] = {
    {"Advanced", "defOutput", &AdvancedSettings::defOutput, "DefOutput", C::Field},
    {"Advanced", "general", &AdvancedSettings::general, "General", C::Field, &J::generalOptions},
    {"Advanced", "VideoEncoder", &AdvancedSettings::VideoEncoder, "VE", C::Field, &J::videoEncoderOptions},
    {"Advanced", "VideoFilter", &AdvancedSettings::VideoFilter, "VF", C::Field, &J::videoFilterOptions},
    {"Advanced", "AudioEncoder", &AdvancedSettings::AudioEncoder, "AE", C::Field, &J::audioEncoderOptions},
    {"Advanced", "AudioFilter", &AdvancedSettings::AudioFilter, "AF", C::Field, &J::audioFilterOptions},
    {"Advanced", "SharpFilter", &AdvancedSettings::SharpFilter, "SharpF", C::Field, &J::sharpenFilter},
    {"Advanced", "CodePage", &AdvancedSettings::CodePage, "CodePage", C::ChosenList, &J::codePage},
    {"Advanced", "SubBGalpha", &AdvancedSettings::SubBGalpha, "SubBGalphaValue", C::Field, &J::subtitleBgAlphaValue},
    {"Advanced", "SubBGcolor", &AdvancedSettings::SubBGcolor, "SubBGcolorValue", C::Field, &J::subtitleBgColorValue},
    {"Advanced", "subPos", &AdvancedSettings::subPos, "SubPosValue", C::Field, &J::subtitlePositionValue},
    {"Advanced", "subFontBlur", &AdvancedSettings::subFontBlur, "SubFontBlur", C::Field, &J::subtitleBlur},
    {"Advanced", "subFontOutline", &AdvancedSettings::subFontOutline, "SubFontOutline", C::Field, &J::subtitleOutline},
    {"Advanced", "subposON", &AdvancedSettings::subposON, "SubPos", C::TickBox, &J::subtitlePosition},
    {"Advanced", "subbgalphaON", &AdvancedSettings::subbgalphaON, "SubBGalpha", C::TickBox, &J::subtitleBgAlpha},
    {"Advanced", "subbgcolorON", &AdvancedSettings::subbgcolorON, "SubBGcolor", C::TickBox, &J::subtitleBgColor},
    {"Advanced", "JobsAtOnce", &AdvancedSettings::JobsAtOnce, "JobsAtOnce", C::Number},
    {"Advanced", "AutoCrop", &AdvancedSettings::AutoCrop, "AutoCrop", C::TickBox},
    {"Advanced", "Deinterlace", &AdvancedSettings::Deinterlace, "Deinterlace", C::ChosenList, &J::deinterlace},
};

// The key's value from the file, or the default where the key is missing or unreadable.
template <class Settings>
void Load(const ProfileFile& file, const SettingsKey<Settings>& k, const Settings& defaults, Settings& s) {
    // Which member type a row holds is known only at run time, so std::visit compiles the lambda
    // for each of the three and calls the fitting one. For the Aspect row Value is int, and a file
    // without that key gives defaults.Aspect, which is 1.
    std::visit(
        [&](auto member) {
            using Value = std::remove_reference_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<Value, int>) {
                s.*member = file.ReadInteger(k.section, k.key, defaults.*member);
            } else if constexpr (std::is_same_v<Value, bool>) {
                s.*member = file.ReadBool(k.section, k.key, defaults.*member);
            } else {
                s.*member = file.ReadString(k.section, k.key, defaults.*member);
            }
        },
        k.value);
}

// Returns whether the file took the key. The settings are const here, so Value must lose const as
// well as the reference; otherwise an int member would give const int, miss both tests and land in
// the WriteString branch.
template <class Settings>
bool Save(ProfileFile& file, const SettingsKey<Settings>& k, const Settings& s) {
    return std::visit(
        [&](auto member) {
            using Value = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<Value, int>) {
                return file.WriteInteger(k.section, k.key, s.*member);
            } else if constexpr (std::is_same_v<Value, bool>) {
                return file.WriteBool(k.section, k.key, s.*member);
            } else {
                return file.WriteString(k.section, k.key, s.*member);
            }
        },
        k.value);
}

// The job option a key fills, from the key's value; a key no job reads fills nothing.
template <class Settings>
void Fill(const SettingsKey<Settings>& k, const Settings& s, JobOptions& o) {
    // Visiting two variants compiles the lambda for all 15 pairs of three member types and five
    // job field types, though the rows use only some of them.
    std::visit(
        [&](auto member, auto field) {
            using Value = std::remove_cvref_t<decltype(s.*member)>;
            // std::monostate is no member pointer, so o.*field must not be compiled for it; that
            // is why the rest stands in the else branch and not after the return.
            if constexpr (std::is_same_v<decltype(field), std::monostate>) {
                return;
            } else {
                using Field = std::remove_cvref_t<decltype(o.*field)>;
                // Covers text to text and yes/no to yes/no. A row pairing, say, an int with a bool
                // option would compile but fill nothing, so a new kind of pair needs a branch of
                // its own.
                if constexpr (std::is_same_v<Field, Value>) {
                    o.*field = s.*member;
                } else if constexpr (std::is_same_v<Field, RateMode> && std::is_same_v<Value, bool>) {
                    o.*field = s.*member ? RateMode::ConstantBitrate : RateMode::ConstantQuality;
                } else if constexpr (std::is_same_v<Field, AudioEncoder> && std::is_same_v<Value, int>) {
                    // Only 1 gives BeSweet; 2 and a stray number such as 7 both give mencoder.
                    o.*field = s.*member == 1 ? AudioEncoder::BeSweet : AudioEncoder::Mencoder;
                }
                // Other pairs stand in no row: the visit only has to compile them.
            }
        },
        k.value, k.job);
}

}  // namespace

namespace {
int usableCores = 1;
uint64_t usableMemory = 0;
}  // namespace

void SetUsableMachine(int cores, uint64_t memoryBytes) {
    usableCores = std::max(1, cores);
    usableMemory = memoryBytes;
}

int ProcessorCount() { return usableCores; }

int JobsAtOnceFor(int cores, uint64_t memoryBytes) {
    int jobs = std::max(1, cores);
    // The division rounds down to whole jobs: 8 cores with 3.5 GiB give min(8, 3) = 3, with 16 GiB
    // they give 8. The comparison is made in uint64_t so that a huge quotient is not cut to int;
    // the minimum is at most jobs, so the cast back fits.
    if (memoryBytes > 0) jobs = static_cast<int>(std::min<uint64_t>(jobs, memoryBytes / kJobMemoryBytes));
    // Below 1 GiB the quotient is 0, so the lower bound is applied once more.
    return std::max(1, jobs);
}

int DefaultJobsAtOnce() { return JobsAtOnceFor(usableCores, usableMemory); }

// Rounds down: 8 cores and 3 jobs give 2 threads each, while 2 cores and 5 jobs give 0, raised to
// 1. The max on running keeps a count of 0 from dividing by zero.
int ThreadsPerJob(int cores, int running) { return std::max(1, std::max(1, cores) / std::max(1, running)); }

std::span<const SettingsKey<MainSettings>> MainSettingsKeys() { return kMainKeys; }
std::span<const SettingsKey<AdvancedSettings>> AdvancedSettingsKeys() { return kAdvancedKeys; }

// Without a settings file each key falls back on its default, so the result equals a newly made
// MainSettings.
MainSettings LoadMainSettings(const ProfileFile& file) {
    const MainSettings defaults;
    MainSettings s;
    for (const auto& k : kMainKeys) Load(file, k, defaults, s);
    return s;
}

AdvancedSettings LoadAdvancedSettings(const ProfileFile& file) {
    const AdvancedSettings defaults;
    AdvancedSettings s;
    for (const auto& k : kAdvancedKeys) Load(file, k, defaults, s);
    return s;
}

// The two overloads fill different options, so they can run in either order on the same
// JobOptions.
void FillJobOptions(const MainSettings& m, JobOptions& o) {
    for (const auto& k : kMainKeys) Fill(k, m, o);
}

void FillJobOptions(const AdvancedSettings& a, JobOptions& o) {
    for (const auto& k : kAdvancedKeys) Fill(k, a, o);
}

std::string SaveSettings(ProfileFile& file, const MainSettings& m, const AdvancedSettings& a) {
    // Every write is tried in order; the first failure ends the save, the keys before it stay written.
    bool ok = true;
    // Once ok is false the remaining rounds of both loops do nothing. Each Save reads and rewrites
    // the whole file, so a complete save is 44 rewrites, 25 here and 19 below.
    for (const auto& k : kMainKeys) {
        if (ok) ok = Save(file, k, m);
    }
    for (const auto& k : kAdvancedKeys) {
        if (ok) ok = Save(file, k, a);
    }
    return ok ? std::string() : "Unable to write to " + file.Path();
}

}  // namespace qm
