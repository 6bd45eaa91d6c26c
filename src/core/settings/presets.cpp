/*
 * Holds option values as section, key and text, and converts them to and from the typed settings
 * structs and preset files. Going out, PresetValuesOf walks the settings tables, keeps the rows
 * PresetHoldsKey admits and turns members into text; SavePresetFile writes such a list as one INI
 * file. Coming in, LoadPresetFile checks version and name, then reads rows through the same
 * filter. A single value gets back into a struct by way of FindSettingsKey, which finds the row,
 * and SetSettingText, which parses the text.
 */
#include "core/settings/presets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <type_traits>
#include <variant>

#include "core/settings/profile_file.h"
#include "core/files/whole_file.h"

namespace qm {

namespace {

// The casts matter: tolower is undefined for a negative char, which a non-ASCII byte can be.
// Comparing the lengths first keeps both indexes in range.
bool SameName(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The sets for the handheld's 480 x 272 screen. Bitrates stay within what its players decode at that
// size; the aspect mode 1 ("Save Aspect Ratio") keeps a wide film whole, with bars above and below.
const std::vector<Preset>& BuiltIns() {
    // Built on the first call and kept until the program ends, so references and spans to it stay
    // valid. A set lists only what it changes: "Small file" gives an audio bitrate but no audio
    // mode, so the user's mode stands.
    static const std::vector<Preset> presets = {
        {"Best quality (x264, 2 passes)",
         {{"Video", "codec", "x264 (AVC)"},
          {"Video", "mode", "1"},
          {"Video", "bitrate", "768"},
          {"Video", "pass1", "0"},
          {"Audio", "mode", "1"},
          {"Audio", "bitrate", "128"}},
         true},
        {"Fast (XviD, 1 pass)",
         {{"Video", "codec", "XviD"},
          {"Video", "mode", "1"},
          {"Video", "bitrate", "768"},
          {"Video", "pass1", "1"},
          {"Video", "turbo", "1"},
          {"Video", "vhq", "0"},
          {"Video", "sharp", "0"},
          {"Audio", "mode", "2"},
          {"Audio", "bitrate", "112"}},
         true},
        {"Small file",
         {{"Video", "codec", "x264 (AVC)"},
          {"Video", "mode", "1"},
          {"Video", "bitrate", "320"},
          {"Video", "pass1", "0"},
          {"Audio", "bitrate", "64"}},
         true},
        {"Film (2.35:1)",
         {{"Video", "Aspect", "1"},
          {"Video", "mode", "1"},
          {"Video", "bitrate", "600"},  // the bars take a quarter of the picture, which costs nothing
          {"Video", "pass1", "0"}},
         true},
        {"TV recording (interlaced)",
         {{"Video", "Aspect", "1"},
          {"Video", "codec", "XviD"},
          {"Video", "mode", "1"},
          {"Video", "bitrate", "768"},
          {"Video", "pass1", "0"},
          // A recording is interlaced even where its stream does not say so.
          {"Advanced", "Deinterlace", "always"}},
         true},
    };
    return presets;
}

// A saved preset holds these keys of the main window and of the Advanced window.
constexpr const char* kHeldMainSections[] = {"Video", "Audio"};
constexpr const char* kSkippedMainKeys[] = {"AR"};  // hidden, read by the probe
// Advanced keys are held by name, the main window's by section. A new Video or Audio row therefore
// enters presets by itself, while a new Advanced row stays out until it is listed here.
constexpr const char* kHeldAdvancedKeys[] = {"Deinterlace"};

template <class Settings>
void AddValues(std::span<const SettingsKey<Settings>> keys, const Settings& s, std::vector<PresetValue>& out) {
    for (const auto& k : keys)
        if (PresetHoldsKey(k.section, k.key)) out.push_back({k.section, k.key, SettingText(k, s)});
}

template <class Settings>
void ReadValues(std::span<const SettingsKey<Settings>> keys, const ProfileFile& file, std::vector<PresetValue>& out) {
    // A text no value can be tells a missing key from an empty one.
    static const std::string kMissing("\x01missing");
    // The table is walked, not the file, so unknown keys in the file are ignored. A missing key
    // adds nothing, while a line "crf=" adds an empty text. Whether a text suits its key is tested
    // only in SetSettingText.
    for (const auto& k : keys) {
        if (!PresetHoldsKey(k.section, k.key)) continue;
        const std::string value = file.ReadString(k.section, k.key, kMissing);
        if (value != kMissing) out.push_back({k.section, k.key, value});
    }
}

// As the settings file stores a value that must read back unchanged.
std::string StoredValue(const std::string& v) {
    // ProfileFile trims blanks and then takes off one pair of quotes, so one extra pair protects
    // both cases: "x" with its quotes is stored as ""x"" and reads back as "x". A lone quote
    // character needs none.
    const bool blankEnds = !v.empty() && (v.front() == ' ' || v.back() == ' ' || v.front() == '\t' || v.back() == '\t');
    const bool quoted = v.size() >= 2 && v.front() == '"' && v.back() == '"';
    return blankEnds || quoted ? '"' + v + '"' : v;
}

bool OneLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

}  // namespace

std::span<const Preset> BuiltInPresets() { return BuiltIns(); }

bool PresetHoldsKey(const char* section, const char* key) {
    const std::string s(section), k(key);
    if (SameName(s, "Advanced"))
        return std::any_of(std::begin(kHeldAdvancedKeys), std::end(kHeldAdvancedKeys),
                           [&](const char* held) { return SameName(k, held); });
    // Both tests must hold: Video/codec passes, Video/AR fails on the key, and Form/Top fails on
    // the section.
    return std::any_of(std::begin(kHeldMainSections), std::end(kHeldMainSections),
                       [&](const char* held) { return SameName(s, held); }) &&
           std::none_of(std::begin(kSkippedMainKeys), std::end(kSkippedMainKeys),
                        [&](const char* skipped) { return SameName(k, skipped); });
}

template <class Settings>
const SettingsKey<Settings>* FindSettingsKey(std::span<const SettingsKey<Settings>> keys, const std::string& section,
                                             const std::string& key) {
    // The section has to match too, because "mode" and "bitrate" occur under both Video and Audio.
    // The result points into the caller's table and lives as long as that does.
    for (const auto& k : keys)
        if (SameName(section, k.section) && SameName(key, k.key)) return &k;
    return nullptr;
}

template <class Settings>
bool SetSettingText(const SettingsKey<Settings>& k, Settings& s, const std::string& text) {
    return std::visit(
        [&](auto member) {
            using Value = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                s.*member = text;
                return true;
            } else {
                int n = 0;
                const char* end = text.data() + text.size();
                const auto [p, ec] = std::from_chars(text.data(), end, n);
                // The whole text must be a decimal int. Empty text, "12a", "0x10", " 5" and
                // 3000000000 are all refused, and the member keeps its old value. For a bool, any
                // number but 0 counts as true.
                if (ec != std::errc() || p != end) return false;
                if constexpr (std::is_same_v<Value, bool>) s.*member = n != 0;
                else s.*member = n;
                return true;
            }
        },
        k.value);
}

template <class Settings>
std::string SettingText(const SettingsKey<Settings>& k, const Settings& s) {
    // The result type is spelled out because the branches yield a string and a character pointer,
    // and visit needs the same type from each.
    return std::visit(
        [&](auto member) -> std::string {
            using Value = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<Value, std::string>) return s.*member;
            else if constexpr (std::is_same_v<Value, bool>) return s.*member ? "1" : "0";
            else return std::to_string(s.*member);
        },
        k.value);
}

// The template bodies are in this source file, so other files can link only to the forms
// instantiated here. A further settings struct would need its own three lines.
template const SettingsKey<MainSettings>* FindSettingsKey(std::span<const SettingsKey<MainSettings>>,
                                                          const std::string&, const std::string&);
template const SettingsKey<AdvancedSettings>* FindSettingsKey(std::span<const SettingsKey<AdvancedSettings>>,
                                                              const std::string&, const std::string&);
template bool SetSettingText(const SettingsKey<MainSettings>&, MainSettings&, const std::string&);
template bool SetSettingText(const SettingsKey<AdvancedSettings>&, AdvancedSettings&, const std::string&);
template std::string SettingText(const SettingsKey<MainSettings>&, const MainSettings&);
template std::string SettingText(const SettingsKey<AdvancedSettings>&, const AdvancedSettings&);

std::vector<PresetValue> PresetValuesOf(const MainSettings& main, const AdvancedSettings& advanced) {
    std::vector<PresetValue> out;
    // Each held key is taken, even one still at its default, so a saved preset sets them all when
    // chosen.
    AddValues(MainSettingsKeys(), main, out);
    AddValues(AdvancedSettingsKeys(), advanced, out);
    return out;
}

std::string PresetFileName(const std::string& name) {
    std::string file;
    bool any = false;
    for (unsigned char c : name) {
        // strchr also finds the terminating zero, so a zero byte would pass as kept; the next line
        // excludes it. "Film (2.35:1)" becomes "Film (2.35_1).ini".
        const bool kept = std::isalnum(c) || std::strchr(" -_.()", c) != nullptr;
        file += kept && c != 0 ? char(c) : '_';
        // Punctuation and blanks do not count, so "- -" and an empty name take the fallback as
        // well.
        any = any || std::isalnum(c);
    }
    // A name of dots alone would name the folder itself or its parent.
    if (!any) return "preset.ini";
    return file + ".ini";
}

std::optional<Preset> LoadPresetFile(const std::string& path, std::string& error) {
    const ProfileFile file(path);
    // The default 0 stands for a missing file, section or key and for text that is no number, so
    // one test below covers them all.
    const int version = file.ReadInteger(kPresetSection, "version", 0);
    if (version < 1) {
        error = path + " is no preset file: it has no version line.";
        return std::nullopt;
    }
    if (version > kPresetFileVersion) {
        error =
            path + " was written by a later version of the program (preset version " + std::to_string(version) + ").";
        return std::nullopt;
    }
    Preset p;
    p.name = file.ReadString(kPresetSection, "name", "");
    if (p.name.empty()) {
        error = path + " names no preset.";
        return std::nullopt;
    }
    ReadValues(MainSettingsKeys(), file, p.values);
    ReadValues(AdvancedSettingsKeys(), file, p.values);
    return p;
}

std::string SavePresetFile(const std::string& path, const Preset& preset) {
    if (!OneLine(preset.name)) return "A preset's name must be one line.";
    std::string text = "[" + std::string(kPresetSection) + "]\r\nversion=" + std::to_string(kPresetFileVersion) +
                       "\r\nname=" + StoredValue(preset.name) + "\r\n";
    // Grouped by section, in the order the values come.
    std::vector<std::string> sections;
    // ProfileFile reads only the first section of a given name, so a section opened twice would
    // lose its later keys. Collecting the names first gives each one header.
    for (const PresetValue& v : preset.values)
        if (std::find(sections.begin(), sections.end(), v.section) == sections.end()) sections.push_back(v.section);
    for (const std::string& section : sections) {
        text += "[" + section + "]\r\n";
        for (const PresetValue& v : preset.values) {
            if (v.section != section) continue;
            // The text is still only in memory, so a refused value leaves an existing preset file
            // untouched.
            if (!OneLine(v.value)) return "The value of " + v.key + " must be one line.";
            text += v.key + "=" + StoredValue(v.value) + "\r\n";
        }
    }
    return WriteWholeFile(path, text);
}

}  // namespace qm
