/*
 * Checks how settings move between a settings file, the MainSettings and AdvancedSettings structs,
 * and the JobOptions of a job. Loading and saving go through a ProfileFile and are judged by
 * comparing whole structs or file text, while FillJobOptions is tested without a file. OddMain and
 * OddAdvanced supply unusual values, so a field that is dropped or mixed up shows as a difference.
 * The key tables link a struct field to its section, key and job option, and the tests walk them
 * row by row. The last tests cover job and thread counts; the machine figures they set outlive the
 * call and feed the default of JobsAtOnce.
 */
#include "core/settings/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <span>
#include <variant>

#include "../../private_mount.h"
#include "temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Adds only a suite name; path_, Put and Get come from IniFileTest.
class SettingsTest : public qmtest::IniFileTest {};

// Every value away from its default.
MainSettings OddMain() {
    // A new field that a job reads needs a value here as well. CheckKeysReachTheJob copies one
    // field at a time from this object, and a field left at its default would look as if its key
    // never reached the job.
    MainSettings m;
    m.Top = -20;
    m.Left = 1500;
    m.mediainfo = false;
    m.Aspect = 3;
    m.codec = "x264 (AVC)";
    m.constBitrate = false;
    m.AR = false;
    m.bitrate = "1200";
    // The numeric-looking fields are kept as text, so a word here and an empty crf below must
    // survive saving, loading and the copy into a job unchanged.
    m.quantizer = "abc";
    m.crf = "";
    m.sharp = true;
    m.pass1 = true;
    m.vhq = false;
    m.vhq_value = "4";
    m.turbo = false;
    m.b_frames_off = false;
    m.chroma_me = true;
    m.chroma_opt = true;
    m.audioMode = 2;
    m.audioBitrate = "128";
    m.hybridgain = false;
    m.VBR = false;
    m.gain = "-3";
    m.delay = "250";
    m.subtitleSize = "3.5";
    return m;
}

AdvancedSettings OddAdvanced() {
    AdvancedSettings a;
    a.defOutput = "D:\\Out\\";
    // The outer blanks are part of the value and are lost if the file stores them unprotected.
    a.general = " -ss 10 ";
    a.VideoEncoder = "vbitrate=500";
    // The default is "harddup", so this shows that an emptied field stays empty and does not fall
    // back when loaded.
    a.VideoFilter = "";
    a.AudioEncoder = "-lameopts cbr";
    a.AudioFilter = "volume=5";
    a.SharpFilter = "unsharp=l5x5:1";
    a.CodePage = "cp1251";
    a.SubBGalpha = "100";
    a.SubBGcolor = "0";
    a.subPos = "90";
    a.subFontBlur = "2";
    a.subFontOutline = "3";
    a.subposON = true;
    a.subbgalphaON = true;
    a.subbgcolorON = true;
    a.JobsAtOnce = 1;
    a.AutoCrop = true;
    a.Deinterlace = "never";
    return a;
}

// A job written from the first start's values has the options' defaults, and a key a job reads reaches
// it: that key alone changed changes the job, while a key no job reads leaves it alone.
template <class Settings>
void CheckKeysReachTheJob(std::span<const SettingsKey<Settings>> keys, const Settings& odd) {
    // Guards two separate sets of defaults, those of the settings structs and those of JobOptions,
    // against drifting apart.
    JobOptions first;
    FillJobOptions(Settings{}, first);
    EXPECT_EQ(first, JobOptions{});
    for (const auto& k : keys) {
        // Starting from fresh defaults for each key ensures that a difference in the job can come
        // from this one field only.
        Settings s;
        // k.value is a variant of member pointers, because the fields differ in type. The generic
        // lambda copies the field it points to, whatever that type is.
        std::visit([&](auto member) { s.*member = odd.*member; }, k.value);
        JobOptions o;
        FillJobOptions(s, o);
        // An empty job entry (monostate) marks a key that no job reads. Both directions are
        // checked: such a key must leave the options at their defaults, and any other key must
        // change them.
        EXPECT_EQ(o == JobOptions{}, std::holds_alternative<std::monostate>(k.job)) << k.section << " " << k.key;
    }
}

TEST(SettingsJob, EveryKeyAJobReadsReachesIt) {
    CheckKeysReachTheJob(MainSettingsKeys(), OddMain());
    CheckKeysReachTheJob(AdvancedSettingsKeys(), OddAdvanced());
}

TEST(SettingsJob, ValuesLandInTheirOptions) {
    JobOptions o;
    FillJobOptions(OddMain(), o);
    // Both calls fill the same object, so the second must leave alone what the first one set. The
    // comparison with the whole of want would show a reset field.
    FillJobOptions(OddAdvanced(), o);
    JobOptions want;
    want.codec = "x264 (AVC)";
    // Comes from constBitrate being false. Names differ between the two sides elsewhere too: crf
    // arrives as rateFactor and VBR as abr.
    want.rateMode = RateMode::ConstantQuality;
    want.bitrate = "1200";
    want.quantizer = "abc";
    want.rateFactor = "";
    want.sharpen = true;
    want.onePass = true;
    want.vhq = false;
    want.vhqLevel = "4";
    want.turbo = false;
    want.noBFrames = false;
    want.chromaMotion = true;
    want.chromaOptimizer = true;
    want.audioEncoder = AudioEncoder::Mencoder;
    want.audioBitrate = "128";
    want.hybridGain = false;
    want.abr = false;
    want.gain = "-3";
    want.delay = "250";
    want.subtitleScale = "3.5";
    want.generalOptions = " -ss 10 ";
    want.videoEncoderOptions = "vbitrate=500";
    want.videoFilterOptions = "";
    want.audioEncoderOptions = "-lameopts cbr";
    want.audioFilterOptions = "volume=5";
    want.sharpenFilter = "unsharp=l5x5:1";
    want.codePage = "cp1251";
    want.subtitleBgAlphaValue = "100";
    want.subtitleBgColorValue = "0";
    want.subtitlePositionValue = "90";
    want.subtitleBlur = "2";
    want.subtitleOutline = "3";
    want.subtitlePosition = true;
    want.subtitleBgAlpha = true;
    want.subtitleBgColor = true;
    want.deinterlace = "never";
    EXPECT_EQ(o, want);

    // An audio mode that selects no button is no BeSweet either.
    MainSettings m;
    m.audioMode = 3;
    FillJobOptions(m, o);
    EXPECT_EQ(o.audioEncoder, AudioEncoder::Mencoder);
}

TEST_F(SettingsTest, FirstStartWithoutFileGivesDefaults) {
    const ProfileFile f(path_);
    const MainSettings m = LoadMainSettings(f);
    const AdvancedSettings a = LoadAdvancedSettings(f);
    EXPECT_EQ(m, MainSettings{});
    EXPECT_EQ(a, AdvancedSettings{});
    // The values a first start shows.
    EXPECT_EQ(m.Top, 100);
    EXPECT_TRUE(m.mediainfo);
    EXPECT_EQ(m.Aspect, 1);
    EXPECT_EQ(m.codec, "DivX");
    EXPECT_TRUE(m.constBitrate);
    EXPECT_TRUE(m.AR);
    EXPECT_EQ(m.audioMode, 1);
    EXPECT_TRUE(m.VBR);
    EXPECT_TRUE(m.hybridgain);
    EXPECT_EQ(a.VideoEncoder, "");
    EXPECT_EQ(a.VideoFilter, "harddup");
    EXPECT_EQ(a.CodePage, "cp1252");
    EXPECT_EQ(a.SharpFilter, "unsharp=l3x3:1:c3x3:1");
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(SettingsTest, OddValuesInTheFile) {
    struct Case {
        std::string file;
        std::function<void(const MainSettings&, const AdvancedSettings&)> check;
    };
    // Each row sets only a few keys, and the rest load as defaults. For the Video mode, 7 counts
    // as true like any non-zero integer, while an empty text or "no" is no integer and leaves the
    // default, also true. Aspect=9 is loaded without a range check, but "wide" is no number and
    // gives 1. Bitrate is text, so "fast" is kept.
    const std::vector<Case> cases = {
        {"[Video]\nmode=0\ncodec=x264 (AVC)\n",
         [](auto& m, auto&) {
             EXPECT_FALSE(m.constBitrate);
             EXPECT_EQ(m.codec, "x264 (AVC)");
         }},
        {"[Video]\nmode=7\n", [](auto& m, auto&) { EXPECT_TRUE(m.constBitrate); }},
        {"[Video]\nmode=\n", [](auto& m, auto&) { EXPECT_TRUE(m.constBitrate); }},
        {"[Video]\nmode=no\n", [](auto& m, auto&) { EXPECT_TRUE(m.constBitrate); }},
        {"[Video]\nAspect=2\n", [](auto& m, auto&) { EXPECT_EQ(m.Aspect, 2); }},
        {"[Video]\nAspect=9\n", [](auto& m, auto&) { EXPECT_EQ(m.Aspect, 9); }},  // selects nothing
        {"[Video]\nAspect=wide\n", [](auto& m, auto&) { EXPECT_EQ(m.Aspect, 1); }},
        {"[Audio]\nmode=2\n", [](auto& m, auto&) { EXPECT_EQ(m.audioMode, 2); }},
        // The aspect ratio information is used unless the file turns it off.
        {"[Video]\nAR=0\n", [](auto& m, auto&) { EXPECT_FALSE(m.AR); }},
        {"[Video]\nAR=1\n", [](auto& m, auto&) { EXPECT_TRUE(m.AR); }},
        {"[Video]\ncodec=XviD\n", [](auto& m, auto&) { EXPECT_TRUE(m.AR); }},
        {"[Form]\nTop=0x10\nLeft=0X1F\n",
         [](auto& m, auto&) {
             // Hex text works here too, with either case of the x: 0x10 is 16 and 0X1F is 16 + 15
             // = 31.
             EXPECT_EQ(m.Top, 16);
             EXPECT_EQ(m.Left, 31);
         }},
        {"[Form]\nTop=\n", [](auto& m, auto&) { EXPECT_EQ(m.Top, 100); }},
        {"[Video]\nbitrate=fast\n", [](auto& m, auto&) { EXPECT_EQ(m.bitrate, "fast"); }},
        {"[Advanced]\nVideoFilter=\n", [](auto&, auto& a) { EXPECT_EQ(a.VideoFilter, ""); }},
        {"[advanced]\nvideofilter=crop\nSUBPOSON=3\n",
         [](auto&, auto& a) {
             // Section and key names in this row differ in case from the saved spelling and must
             // still match; the 3 counts as on.
             EXPECT_EQ(a.VideoFilter, "crop");
             EXPECT_TRUE(a.subposON);
         }},
        // The two "mode" keys live in different sections.
        {"[Audio]\nmode=0\n",
         [](auto& m, auto&) {
             // The 0 belongs to Audio only. If the section were ignored, it would turn
             // constBitrate off as well.
             EXPECT_TRUE(m.constBitrate);
             EXPECT_EQ(m.audioMode, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Put(c.file);
        // Made anew for each row, because an object that has read once would go on giving the
        // previous row's text.
        const ProfileFile f(path_);
        c.check(LoadMainSettings(f), LoadAdvancedSettings(f));
    }
}

TEST_F(SettingsTest, SaveThenLoadRestoresEveryValue) {
    ProfileFile f(path_);
    const MainSettings m = OddMain();
    const AdvancedSettings a = OddAdvanced();
    // An empty string means the save succeeded; otherwise the result is the message.
    ASSERT_EQ(SaveSettings(f, m, a), "");
    // The same object may be used for loading, since its writes make the next read go back to the
    // disk.
    EXPECT_EQ(LoadMainSettings(f), m);
    EXPECT_EQ(LoadAdvancedSettings(f), a);

    // And back to the defaults: every key is rewritten by each save.
    ASSERT_EQ(SaveSettings(f, MainSettings{}, AdvancedSettings{}), "");
    // A save that skipped values equal to their defaults would leave the odd ones in the file and
    // fail here.
    EXPECT_EQ(LoadMainSettings(f), MainSettings{});
    EXPECT_EQ(LoadAdvancedSettings(f), AdvancedSettings{});
}

TEST_F(SettingsTest, FreshFileHasTheKeysInOrderWithTheirSpelling) {
    ProfileFile f(path_);
    ASSERT_EQ(SaveSettings(f, MainSettings{}, AdvancedSettings{}), "");
    // This text fixes order, spelling and defaults together, so reordering or renaming a key shows
    // up here. The number for JobsAtOnce depends on the machine and is therefore computed instead
    // of written out.
    EXPECT_EQ(Get(),
              "[Form]\r\n"
              "Top=100\r\n"
              "Left=100\r\n"
              "[FileOpen]\r\n"
              "mediainfo=1\r\n"
              "[Video]\r\n"
              "Aspect=1\r\n"
              "codec=DivX\r\n"
              "mode=1\r\n"
              "AR=1\r\n"
              "bitrate=768\r\n"
              "quantizer=4\r\n"
              "crf=24\r\n"
              "sharp=0\r\n"
              "pass1=0\r\n"
              "vhq=1\r\n"
              "vhq_value=1\r\n"
              "turbo=1\r\n"
              "b_frames_off=1\r\n"
              "chroma_me=0\r\n"
              "chroma_opt=0\r\n"
              "[Audio]\r\n"
              "mode=1\r\n"
              "bitrate=112\r\n"
              "hybridgain=1\r\n"
              "VBR=1\r\n"
              "gain=0\r\n"
              "delay=0\r\n"
              "[Subtitles]\r\n"
              "size=4\r\n"
              "[Advanced]\r\n"
              "defOutput=\r\n"
              "general=\r\n"
              "VideoEncoder=\r\n"
              "VideoFilter=harddup\r\n"
              "AudioEncoder=\r\n"
              "AudioFilter=\r\n"
              "SharpFilter=unsharp=l3x3:1:c3x3:1\r\n"
              "CodePage=cp1252\r\n"
              "SubBGalpha=255\r\n"
              "SubBGcolor=255\r\n"
              "subPos=30\r\n"
              "subFontBlur=1\r\n"
              "subFontOutline=1\r\n"
              "subposON=0\r\n"
              "subbgalphaON=0\r\n"
              "subbgcolorON=0\r\n"
              "JobsAtOnce=" +
                  std::to_string(DefaultJobsAtOnce()) +
                  "\r\n"
                  "AutoCrop=0\r\n"
                  "Deinterlace=auto\r\n");
}

TEST_F(SettingsTest, SaveIntoHandEditedFileKeepsCommentsOrderAndUnknownKeys) {
    Put("; hand-edited\n"
        "[Audio]\n"
        "delay = 40\n"
        "vbr=0\n"
        "extra=keep me\n"
        "\n"
        "[Unknown]\n"
        "x=1\n"
        "\n"
        "[Form]\n"
        "Top=5\n");
    ProfileFile f(path_);
    // Everything except delay is at its default, and the save writes this object without merging
    // in the file's values. That is why Top=5 becomes 100 and vbr=0 becomes VBR=1 below.
    MainSettings m;
    m.delay = "80";
    ASSERT_EQ(SaveSettings(f, m, AdvancedSettings{}), "");
    const std::string text = Get();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. Missing Audio keys go after the unknown "extra" entry and before the blank line, and
    // sections the file lacks follow at its end.
    EXPECT_EQ(text.rfind("; hand-edited\n"
                         "[Audio]\n"
                         "delay=80\n"
                         "VBR=1\n"
                         "extra=keep me\n"
                         "mode=1\n"
                         "bitrate=112\n"
                         "hybridgain=1\n"
                         "gain=0\n"
                         "\n"
                         "[Unknown]\n"
                         "x=1\n"
                         "\n"
                         "[Form]\n"
                         "Top=100\n"
                         "Left=100\n"
                         "[FileOpen]\n"
                         "mediainfo=1\n"
                         "[Video]\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);  // the file's own line ends stay
    // The prefix above stops at [Video], so loading everything back is what covers the rest of the
    // file.
    EXPECT_EQ(LoadMainSettings(f), m);
    EXPECT_EQ(LoadAdvancedSettings(f), AdvancedSettings{});
}

TEST_F(SettingsTest, UnwritableFileGivesTheMessage) {
    const std::string missing = (dir_ / "gone" / "quillmark.ini").string();
    ProfileFile f(missing);
    // The message repeats the path exactly as it was given to the ProfileFile.
    EXPECT_EQ(SaveSettings(f, MainSettings{}, AdvancedSettings{}), "Unable to write to " + missing);

    Put("[Form]\nTop=1\n");
    fs::permissions(path_, fs::perms::owner_read);
    ProfileFile ro(path_);
    EXPECT_EQ(SaveSettings(ro, MainSettings{}, AdvancedSettings{}), "Unable to write to " + path_);
    EXPECT_EQ(Get(), "[Form]\nTop=1\n");
}

TEST_F(SettingsTest, ReadOnlyFolderGivesTheMessage) {
    qmtest::TestMount readOnly;
    qmtest::TestMount::ReadOnlyFolder(readOnly, dir_.string());
    if (!readOnly.why.empty()) GTEST_SKIP() << readOnly.why;
    // No file was put here first, so this covers a save that would have to create one.
    ProfileFile f(path_);
    EXPECT_EQ(SaveSettings(f, MainSettings{}, AdvancedSettings{}), "Unable to write to " + path_);
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(SettingsTest, SaveStopsAtTheFirstKeyThatCannotBeWritten) {
    ProfileFile f(path_);
    MainSettings m;
    m.codec = "line\nbreak";  // cannot be stored: row 5 fails
    EXPECT_EQ(SaveSettings(f, m, AdvancedSettings{}), "Unable to write to " + path_);
    // Keys are written one after another and earlier ones are not taken back. Top, Left, mediainfo
    // and Aspect are already on disk when codec is refused, and nothing after it is tried.
    EXPECT_EQ(Get(), "[Form]\r\nTop=100\r\nLeft=100\r\n[FileOpen]\r\nmediainfo=1\r\n[Video]\r\nAspect=1\r\n");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// A settings file saved by an editor that writes a UTF-8 byte-order mark: its first section loads, and
// a save keeps one "Form" section with the mark in front.
TEST_F(SettingsTest, ByteOrderMarkBeforeTheFirstSection) {
    Put("\xEF\xBB\xBF[Form]\r\nTop=7\r\nLeft=9\r\n[FileOpen]\r\nmediainfo=0\r\n");
    ProfileFile f(path_);
    const MainSettings loaded = LoadMainSettings(f);
    EXPECT_EQ(loaded.Top, 7);
    EXPECT_EQ(loaded.Left, 9);
    EXPECT_FALSE(loaded.mediainfo);
    ASSERT_EQ(SaveSettings(f, loaded, AdvancedSettings{}), "");
    const std::string saved = Get();
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF[Form]\r\nTop=7\r\nLeft=9\r\n[FileOpen]\r\nmediainfo=0\r\n", 0), 0u) << saved;
    // The mark takes bytes 0 to 2 and the first header starts at byte 3, so a search from 4 passes
    // over it and finds only a second one.
    EXPECT_EQ(saved.find("[Form]", 4), std::string::npos) << saved;  // no second "Form" section
    // A new object reads the saved bytes from the disk and cannot answer from what f has loaded.
    EXPECT_EQ(LoadMainSettings(ProfileFile(path_)), loaded);
}

}  // namespace
}  // namespace qm

TEST(JobsAndThreads, ShareTheCoresAndStayWithinTheMemory) {
    constexpr uint64_t GiB = uint64_t(1) << 30;
    struct Case {
        int cores;
        uint64_t memory;
        int jobs;
    };
    // The expected count is the smaller of the cores and the whole GiB of memory, but at least 1.
    // So 15 cores with 8 GiB give 8, and half a GiB still gives 1. A memory of 0 sets no limit: 2
    // cores with 0 give 2.
    for (const Case c :
         {Case{4, 24 * GiB, 4}, Case{15, 8 * GiB, 8}, Case{2, 0, 2}, Case{4, GiB / 2, 1}, Case{0, 0, 1}}) {
        SCOPED_TRACE(c.cores);
        EXPECT_EQ(qm::JobsAtOnceFor(c.cores, c.memory), c.jobs);
    }
    struct Share {
        int cores, running, threads;
    };
    // Cores are divided by running jobs, rounded down, with a floor of one thread: 15 / 2 gives 7,
    // 4 / 3 gives 1, and 2 / 8 would be 0 but gives 1.
    for (const Share s :
         {Share{4, 1, 4}, Share{4, 2, 2}, Share{4, 3, 1}, Share{4, 4, 1}, Share{2, 8, 1}, Share{15, 2, 7}})
        EXPECT_EQ(qm::ThreadsPerJob(s.cores, s.running), s.threads) << s.cores << " cores, " << s.running << " jobs";
}

TEST(JobsAndThreads, TheDefaultFollowsTheMachineThePlatformTold) {
    // Six cores with 4 GiB make memory the tighter limit, so the default below must be 4 and not
    // 6.
    qm::SetUsableMachine(6, uint64_t(4) << 30);
    EXPECT_EQ(qm::ProcessorCount(), 6);
    EXPECT_EQ(qm::DefaultJobsAtOnce(), 4);
    // The default is worked out when the struct is built, so it follows the figures set just
    // before.
    EXPECT_EQ(qm::AdvancedSettings{}.JobsAtOnce, 4);
    // The figures stay set after this test ends, so they are replaced here to keep 6 cores and 4
    // GiB from reaching tests that run later in the same process.
    qm::SetUsableMachine(1, 0);
}
