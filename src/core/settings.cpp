/*
 * Moves the program's options between an INI file and two plain structs. Each table row carries a
 * pointer to a member, and that member's type picks the integer, boolean or text call of
 * ProfileFile, so the loops need no knowledge of single keys. Loading fills a new struct row by
 * row, with a default-built one as the fallback. Saving runs through the main table, then the
 * advanced one, under one success flag.
 */
#include "core/settings.h"

#include <algorithm>
#include <iterator>
#include <thread>
#include <type_traits>

namespace qm {

namespace {

// Every key of the settings file in the order of writing, with the value it holds and the controls that
// show it. Loading, saving and the layout of the file all come from these two tables.
const SettingsKey<MainSettings> kMainKeys[] = {
    {"Form", "Top", &MainSettings::Top, "Form1"},
    {"Form", "Left", &MainSettings::Left, "Form1"},
    {"FileOpen", "mediainfo", &MainSettings::mediainfo, "CheckBox1"},
    {"Video", "Aspect", &MainSettings::Aspect, "RadioButton1 / RadioButton2 / RadioButton3"},
    {"Video", "codec", &MainSettings::codec, "ComboBox1"},
    {"Video", "mode", &MainSettings::constBitrate, "RadioButton4 / RadioButton5"},
    {"Video", "AR", &MainSettings::AR, "CheckBox7"},
    {"Video", "bitrate", &MainSettings::bitrate, "bitrateT"},
    {"Video", "quantizer", &MainSettings::quantizer, "quantizerT"},
    {"Video", "crf", &MainSettings::crf, "crfT"},
    {"Video", "sharp", &MainSettings::sharp, "CheckBox2"},
    {"Video", "pass1", &MainSettings::pass1, "pass1"},
    {"Video", "vhq", &MainSettings::vhq, "CheckBox4"},
    {"Video", "vhq_value", &MainSettings::vhq_value, "ComboBox2"},
    {"Video", "turbo", &MainSettings::turbo, "CheckBox5"},
    {"Video", "b_frames_off", &MainSettings::b_frames_off, "CheckBox6"},
    {"Video", "chroma_me", &MainSettings::chroma_me, "chroma_me"},
    {"Video", "chroma_opt", &MainSettings::chroma_opt, "chroma_opt"},
    {"Audio", "mode", &MainSettings::audioMode, "RadioButton6 / RadioButton7"},
    {"Audio", "bitrate", &MainSettings::audioBitrate, "a_bitrateT"},
    {"Audio", "hybridgain", &MainSettings::hybridgain, "HybridGain"},
    {"Audio", "VBR", &MainSettings::VBR, "VBR"},
    {"Audio", "gain", &MainSettings::gain, "gainT"},
    {"Audio", "delay", &MainSettings::delay, "delayT"},
    {"Subtitles", "size", &MainSettings::subtitleSize, "Edit5"},
};

// A section and key pair may stand in one row only, over both tables: two rows with the same pair
// would share one line of the file. A key name alone may repeat, as "mode" and "bitrate" do under
// Video and Audio.
const SettingsKey<AdvancedSettings> kAdvancedKeys[] = {
    {"Advanced", "defOutput", &AdvancedSettings::defOutput, "DefOutput"},
    {"Advanced", "general", &AdvancedSettings::general, "General"},
    {"Advanced", "VideoEncoder", &AdvancedSettings::VideoEncoder, "VE"},
    {"Advanced", "VideoFilter", &AdvancedSettings::VideoFilter, "VF"},
    {"Advanced", "AudioEncoder", &AdvancedSettings::AudioEncoder, "AE"},
    {"Advanced", "AudioFilter", &AdvancedSettings::AudioFilter, "AF"},
    {"Advanced", "SharpFilter", &AdvancedSettings::SharpFilter, "SharpF"},
    {"Advanced", "CodePage", &AdvancedSettings::CodePage, "CodePage"},
    {"Advanced", "SubBGalpha", &AdvancedSettings::SubBGalpha, "SubBGalphaValue"},
    {"Advanced", "SubBGcolor", &AdvancedSettings::SubBGcolor, "SubBGcolorValue"},
    {"Advanced", "subPos", &AdvancedSettings::subPos, "SubPosValue"},
    {"Advanced", "subFontBlur", &AdvancedSettings::subFontBlur, "SubFontBlur"},
    {"Advanced", "subFontOutline", &AdvancedSettings::subFontOutline, "SubFontOutline"},
    {"Advanced", "subposON", &AdvancedSettings::subposON, "SubPos"},
    {"Advanced", "subbgalphaON", &AdvancedSettings::subbgalphaON, "SubBGalpha"},
    {"Advanced", "subbgcolorON", &AdvancedSettings::subbgcolorON, "SubBGcolor"},
    {"Advanced", "JobsAtOnce", &AdvancedSettings::JobsAtOnce, "JobsAtOnce"},
    {"Advanced", "AutoCrop", &AdvancedSettings::AutoCrop, "AutoCrop"},
};

// The key's value from the file, or the default where the key is missing or unreadable.
template <class Settings>
void Load(const ProfileFile& file, const SettingsKey<Settings>& k, const Settings& defaults, Settings& s) {
    // The lambda is compiled once for each of the three member types, and visit runs the one the
    // row holds. s.*member is a reference, which has to come off before the type can equal plain
    // int or bool.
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

template <class Settings>
bool Save(ProfileFile& file, const SettingsKey<Settings>& k, const Settings& s) {
    // Here s is const, so const must be stripped as well: a const int would match neither int nor
    // bool and fall into the text branch. All three calls give bool, as visit needs one result
    // type; false means the write failed.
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

}  // namespace

// hardware_concurrency may return 0 when the count is unknown; max turns that into 1.
int ProcessorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

// Runs for each default-built AdvancedSettings too, through the initializer of JobsAtOnce. Eight
// processors still give 2.
int DefaultJobsAtOnce() { return ProcessorCount() >= 2 ? 2 : 1; }

std::span<const SettingsKey<MainSettings>> MainSettingsKeys() { return kMainKeys; }
std::span<const SettingsKey<AdvancedSettings>> AdvancedSettingsKeys() { return kAdvancedKeys; }

MainSettings LoadMainSettings(const ProfileFile& file) {
    const MainSettings defaults;
    MainSettings s;
    // A member without a row in the table would keep its initializer. Values arrive as read, with
    // no range check here.
    for (const auto& k : kMainKeys) Load(file, k, defaults, s);
    return s;
}

AdvancedSettings LoadAdvancedSettings(const ProfileFile& file) {
    const AdvancedSettings defaults;
    AdvancedSettings s;
    for (const auto& k : kAdvancedKeys) Load(file, k, defaults, s);
    return s;
}

std::string SaveSettings(ProfileFile& file, const MainSettings& m, const AdvancedSettings& a) {
    // Every write is tried in order; the first failure ends the save, the keys before it stay written.
    bool ok = true;
    for (const auto& k : kMainKeys) {
        if (ok) ok = Save(file, k, m);
    }
    // ok carries over from the first loop, so a failure there leaves this table unwritten. If
    // "codec" fails, for example, Top, Left, mediainfo and Aspect are already stored with their
    // new values and the keys after them are not tried.
    for (const auto& k : kAdvancedKeys) {
        if (ok) ok = Save(file, k, a);
    }
    return ok ? std::string() : "Unable to write to " + file.Path();
}

}  // namespace qm
