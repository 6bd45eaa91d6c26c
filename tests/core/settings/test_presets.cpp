// Preset files: what a saved preset holds, that it reads back as written, and the files a preset may
// not be read from.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/settings/presets.h"
#include "core/settings/profile_file.h"
#include "temp_folder.h"

namespace {

using qmtest::GetFile;
using qmtest::PutFile;

// Follows presets from settings in memory to a file and back: PresetValuesOf picks the values out
// of the settings, SavePresetFile writes them and LoadPresetFile reads them or tells why not. The
// key tables tie the stages together, since they name each setting and turn it into text and back,
// and the built-in presets are held to them too. The tests that touch the disk use this fixture,
// whose paths lie in the folder dir_ of its base.
class PresetFileTest : public qmtest::TempFolderTest {
protected:
    std::string Path(const char* name) const { return (dir_ / name).string(); }
};

std::string ValueOf(const qm::Preset& p, const std::string& section, const std::string& key) {
    for (const auto& v : p.values)
        if (v.section == section && v.key == key) return v.value;
    return "<none>";
}

}  // namespace

TEST(Presets, ASavedPresetHoldsTheJobsVideoAndAudioChoicesOnly) {
    qm::MainSettings m;
    m.codec = "XviD";
    m.bitrate = " 700 ";
    m.Aspect = 3;
    m.pass1 = true;
    // Set so that its absence below shows the key is left out whatever its value.
    m.Top = 5;
    const auto values = qm::PresetValuesOf(m, qm::AdvancedSettings());
    const qm::Preset p{"mine", values};
    EXPECT_EQ(ValueOf(p, "Video", "codec"), "XviD");
    EXPECT_EQ(ValueOf(p, "Video", "bitrate"), " 700 ");
    EXPECT_EQ(ValueOf(p, "Video", "Aspect"), "3");
    EXPECT_EQ(ValueOf(p, "Video", "pass1"), "1");
    // Untouched above, so this is the default: defaults are saved too, and the section keeps this
    // bitrate apart from the video's " 700 ".
    EXPECT_EQ(ValueOf(p, "Audio", "bitrate"), "112");
    // The window's place, the probe's switches and the subtitle size belong to the machine or the source.
    for (const auto& [section, key] : {std::pair{"Form", "Top"},
                                       {"FileOpen", "mediainfo"},
                                       {"Video", "AR"},
                                       {"Subtitles", "size"},
                                       {"Advanced", "general"},
                                       {"Advanced", "JobsAtOnce"}})
        EXPECT_EQ(ValueOf(p, section, key), "<none>") << section << "/" << key;
}

TEST(Presets, BuiltInsNameOnlyKeysOfTheTables) {
    const auto presets = qm::BuiltInPresets();
    // Must stop the test on failure, as presets[4] is read next.
    ASSERT_EQ(presets.size(), 5u);
    EXPECT_EQ(presets[0].name, "Best quality (x264, 2 passes)");
    EXPECT_EQ(presets[4].name, "TV recording (interlaced)");
    for (const auto& p : presets) {
        EXPECT_TRUE(p.builtIn);
        for (const auto& v : p.values) {
            EXPECT_TRUE(qm::PresetHoldsKey(v.section.c_str(), v.key.c_str())) << p.name << ": " << v.key;
            const auto* main = qm::FindSettingsKey(qm::MainSettingsKeys(), v.section, v.key);
            const auto* advanced = qm::FindSettingsKey(qm::AdvancedSettingsKeys(), v.section, v.key);
            // A key may stand in either table; the check below uses advanced whenever main is
            // null, so both being null has to end the test here.
            ASSERT_TRUE(main || advanced) << p.name << ": " << v.section << "/" << v.key;
            // Fresh settings for each value, so no value's check depends on those set before it.
            qm::MainSettings m;
            qm::AdvancedSettings a;
            EXPECT_TRUE(main ? qm::SetSettingText(*main, m, v.value) : qm::SetSettingText(*advanced, a, v.value))
                << p.name << ": " << v.key << "=" << v.value;
        }
    }
}

TEST(Presets, SettingTextsReadAsTheSettingsFileReads) {
    const auto* mode = qm::FindSettingsKey(qm::MainSettingsKeys(), "video", "MODE");  // any letter case
    ASSERT_NE(mode, nullptr);
    qm::MainSettings m;
    // The text "0" turns constBitrate off, and reading the setting back gives the same text.
    EXPECT_TRUE(qm::SetSettingText(*mode, m, "0"));
    EXPECT_FALSE(m.constBitrate);
    EXPECT_EQ(qm::SettingText(*mode, m), "0");
    const auto* aspect = qm::FindSettingsKey(qm::MainSettingsKeys(), "Video", "Aspect");
    EXPECT_FALSE(qm::SetSettingText(*aspect, m, "two"));
    // The whole text has to be a number: "2x" is refused, not read as 2.
    EXPECT_FALSE(qm::SetSettingText(*aspect, m, "2x"));
    EXPECT_EQ(qm::FindSettingsKey(qm::MainSettingsKeys(), "Video", "nothing"), nullptr);
}

TEST(Presets, FileNames) {
    // Slashes and the colon each become one underscore, while spaces and brackets stay. The
    // replacement goes by bytes: the last name's é is two bytes in UTF-8, hence two underscores.
    const std::pair<std::string, std::string> cases[] = {
        {"Night (x264)", "Night (x264).ini"},
        {"a/b\\c:d", "a_b_c_d.ini"},
        {"..", "preset.ini"},  // never the folder or its parent
        {"", "preset.ini"},
        {"caf\xc3\xa9", "caf__.ini"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(qm::PresetFileName(name), file) << name;
}

TEST_F(PresetFileTest, WrittenPresetReadsBackWithItsVersionLine) {
    // Quotes, outer spaces and an empty value are what a reader of ini files could easily strip or
    // drop; each must come back unchanged.
    qm::Preset p{"Night \"quiet\"",
                 {{"Video", "codec", "x264 (AVC)"},
                  {"Video", "bitrate", " 500 "},
                  {"Audio", "gain", ""},
                  {"Video", "quantizer", "\"4\""}}};
    const std::string path = Path("night.ini");
    // An empty string means the preset was saved; otherwise the text is the error.
    ASSERT_EQ(qm::SavePresetFile(path, p), "");
    const std::string text = GetFile(path);
    // 21 bytes are the first two lines with their CR LF: 10 for the section and 11 for the
    // version.
    EXPECT_EQ(text.substr(0, 21), "[Preset]\r\nversion=1\r\n");
    EXPECT_NE(text.find("[Video]\r\ncodec=x264 (AVC)\r\n"), std::string::npos) << text;
    // The same file the settings file's reader makes of it.
    EXPECT_EQ(qm::ProfileFile(path).ReadString("Video", "codec", ""), "x264 (AVC)");

    std::string error;
    const auto back = qm::LoadPresetFile(path, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->name, p.name);
    EXPECT_FALSE(back->builtIn);
    EXPECT_EQ(ValueOf(*back, "Video", "bitrate"), " 500 ");
    EXPECT_EQ(ValueOf(*back, "Video", "quantizer"), "\"4\"");
    EXPECT_EQ(ValueOf(*back, "Audio", "gain"), "");
    EXPECT_EQ(ValueOf(*back, "Video", "crf"), "<none>");  // a key the file does not hold stays out
    // The name and the version are not counted among the values.
    EXPECT_EQ(back->values.size(), 4u);

    // A line break would make a second key: refused, and the file stays as it was.
    p.values.push_back({"Video", "bitrate", "1\r\n[Form]"});
    // Comparing the whole text also shows that the refusal came before anything in the old file
    // was changed.
    EXPECT_NE(qm::SavePresetFile(path, p), "");
    EXPECT_EQ(GetFile(path), text);
}

TEST_F(PresetFileTest, FilesThatAreNoPresetOfThisVersion) {
    const std::pair<std::string, std::string> cases[] = {
        {"[Video]\ncodec=XviD\n", "no version line"},
        {"[Preset]\nversion=2\nname=later\n[Video]\ncodec=XviD\n", "later version"},
        {"[Preset]\nversion=1\n[Video]\ncodec=XviD\n", "names no preset"},
        {"[Preset]\nversion=x\nname=n\n", "no version line"},
    };
    // Each text replaces the last one in the same file, and the error starts empty each time, so a
    // reason can't carry over.
    for (const auto& [text, why] : cases) {
        PutFile(Path("p.ini"), text);
        std::string error;
        EXPECT_FALSE(qm::LoadPresetFile(Path("p.ini"), error)) << text;
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
    // Keys a preset may not hold are not read from it.
    PutFile(Path("p.ini"), "[Preset]\nversion=1\nname=n\n[Form]\nTop=1\n[Advanced]\ngeneral=-x\n[Audio]\nmode=1\n");
    std::string error;
    const auto p = qm::LoadPresetFile(Path("p.ini"), error);
    ASSERT_TRUE(p);
    // The Form and Advanced keys are dropped without failing the load, which leaves only the audio
    // mode.
    ASSERT_EQ(p->values.size(), 1u);
    EXPECT_EQ(p->values[0].key, "mode");
}
