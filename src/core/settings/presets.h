#pragma once
// Named sets of options for the handheld: a few that come with the program and the user's own, each
// kept as an INI file of the settings file's own sections and keys (one file per preset, in a
// "presets" folder beside the settings file), with a version line. A preset holds some keys only;
// choosing it sets those and nothing else.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/settings/settings.h"

namespace qm {

struct PresetValue {
    std::string section, key;
    std::string value;  // as the settings file writes it: a decimal, 1 / 0, or the text
};

struct Preset {
    std::string name;
    std::vector<PresetValue> values;
    bool builtIn = false;
};

inline constexpr const char* kPresetSection = "Preset";
inline constexpr int kPresetFileVersion = 1;
inline constexpr const char* kPresetFolderName = "presets";

// The program's own presets, in the order the list shows them.
std::span<const Preset> BuiltInPresets();

// Whether a saved preset holds a key: the job's video and audio choices; not the window's place, the
// information library switch or the subtitle size, which belong to a machine or a source.
bool PresetHoldsKey(const char* section, const char* key);

// The key's row of a table, matched without regard to case as the settings file matches; null when
// the table has none.
template <class Settings>
const SettingsKey<Settings>* FindSettingsKey(std::span<const SettingsKey<Settings>> keys, const std::string& section,
                                             const std::string& key);
// Puts a value written as the settings file writes it into the settings; false when it is not of the
// key's kind (an integer key given no integer).
template <class Settings>
bool SetSettingText(const SettingsKey<Settings>& key, Settings& s, const std::string& text);
// The value as the settings file writes it.
template <class Settings>
std::string SettingText(const SettingsKey<Settings>& key, const Settings& s);

// The values a saved preset holds, taken from the settings as they stand.
std::vector<PresetValue> PresetValuesOf(const MainSettings& main, const AdvancedSettings& advanced);

// A file name for a preset's name: its letters, digits, blanks and "-_.()" kept, others turned into
// "_", ".ini" added; "preset.ini" for a name of none of them.
std::string PresetFileName(const std::string& name);

// Reads a preset file; nothing (with the reason in `error`) when it is no preset file or of a later
// version. Only keys of the settings tables that a preset may hold are read.
std::optional<Preset> LoadPresetFile(const std::string& path, std::string& error);
// Writes the preset whole (a new file renamed over the old one); the error's text, or empty.
std::string SavePresetFile(const std::string& path, const Preset& preset);

}  // namespace qm
