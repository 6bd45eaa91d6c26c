/*
 * Checks reading and writing of an INI-style settings file against real files in a folder made
 * fresh for each test. Most tests put raw bytes at path_, call a ProfileFile on that path, and
 * compare the values it returns or the whole text left on disk. Comparing whole text is what pins
 * line ends, order and untouched lines. The failure tests take away permissions, disk space or the
 * parent folder, or pass unusable text, and then look for the old bytes. Within a test the order
 * of Put, read and write calls matters, because a ProfileFile can answer from text it has already
 * loaded.
 */
#include "core/settings/profile_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../../private_mount.h"
#include "temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class ProfileFileTest : public qmtest::IniFileTest {
protected:
    // Counts every entry directly in the test's folder. With only the settings file there the
    // result is 1, so a temporary file left by a save would make it 2.
    int FilesInDir() const {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++n;
        return n;
    }
};

TEST_F(ProfileFileTest, MissingFileGivesDefaultsAndIsNotCreated) {
    const ProfileFile f(path_);
    EXPECT_EQ(f.ReadString("Video", "codec", "DivX"), "DivX");
    EXPECT_EQ(f.ReadInteger("Form", "Top", 100), 100);
    EXPECT_TRUE(f.ReadBool("FileOpen", "mediainfo", true));
    EXPECT_FALSE(f.ReadBool("Video", "AR", false));
    // This stands after the reads on purpose: asking for values must not create the file.
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(ProfileFileTest, NamesMatchWithoutCaseAndBlanksAroundThemAreIgnored) {
    Put("top=1\r\n"  // before any section: belongs to none
        "; codec=comment\r\n"
        "[ video ]\r\n"
        "  CODEC  =  XviD  \r\n"
        "codec=second\r\n"  // a repeated key: the first one counts
        "VideoFilter=\r\n"
        "noequals\r\n"
        "bitrate = a = b\r\n"
        "quoted = \" x y \" \r\n"
        "[Form]\r\n"
        "Top=5\r\n"
        "[VIDEO]\r\n"
        "crf=30\r\n");  // a repeated section: only the first one is searched
    const ProfileFile f(path_);
    EXPECT_EQ(f.ReadString("Video", "codec", "d"), "XviD");
    EXPECT_EQ(f.ReadString("VIDEO", "Codec", "d"), "XviD");
    // A key with nothing after its equals sign has an empty value, which is not the same as a
    // missing key, so the default is not used. A line without an equals sign is no key at all.
    EXPECT_EQ(f.ReadString("Video", "VideoFilter", "harddup"), "");
    EXPECT_EQ(f.ReadString("Video", "noequals", "d"), "d");
    // Only the first equals sign splits the line; later ones belong to the value.
    EXPECT_EQ(f.ReadString("Video", "bitrate", "d"), "a = b");
    // Blanks around the value go first, then one pair of quotes, so the blanks inside the quotes
    // survive.
    EXPECT_EQ(f.ReadString("Video", "quoted", "d"), " x y ");
    EXPECT_EQ(f.ReadString("Video", "; codec", "d"), "d");
    // crf stands only under the second [VIDEO] header, so the lookup ends in the first section and
    // gives the default.
    EXPECT_EQ(f.ReadString("Video", "crf", "d"), "d");
    EXPECT_EQ(f.ReadInteger("form", "TOP", 100), 5);
    EXPECT_EQ(f.ReadString("Audio", "codec", "d"), "d");
}

TEST_F(ProfileFileTest, ReadsAtMost2047Characters) {
    // An overlong value is cut to its first 2047 characters; it is not replaced by the default.
    Put("[A]\nk=" + std::string(3000, 'v') + "\n");
    EXPECT_EQ(ProfileFile(path_).ReadString("A", "k", ""), std::string(2047, 'v'));
}

TEST_F(ProfileFileTest, IntegerKinds) {
    struct Case {
        const char* text;
        int expected;
    };
    // -99 is the default passed below, so it marks text that is refused. Hex is taken as a 32-bit
    // pattern: 0xFFFFFFFF gives -1, while 0x100000000 needs a 33rd bit and is refused. Decimal
    // text must fit an int, so 2147483648 is one too many. The smallest int is spelled as a
    // subtraction because 2147483648 is not an int literal.
    const Case cases[] = {
        {"42", 42},
        {"-5", -5},
        {"+7", 7},
        {"0x10", 16},
        {"0X1f", 31},
        {"0xFFFFFFFF", -1},
        {"0x7fffffff", 2147483647},
        {"0x100000000", -99},
        {"0x", -99},
        {"0xG", -99},
        {"-0x10", -99},
        {"", -99},
        {"abc", -99},
        {"12abc", -99},
        {"4 2", -99},
        {"2147483648", -99},
        {"-2147483648", -2147483647 - 1},
        {"1.5", -99},
    };
    for (const Case& c : cases) {
        Put(std::string("[S]\r\nk = ") + c.text + "\r\n");
        // Each row gets a new object, since one that has already read could answer from the
        // previous row's text.
        EXPECT_EQ(ProfileFile(path_).ReadInteger("S", "k", -99), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(ProfileFileTest, YesNoIsAnyNonZeroInteger) {
    const struct {
        const char* text;
        bool defYes, expected;
    } cases[] = {
        {"1", false, true}, {"7", false, true}, {"-1", false, true},   {"0x10", false, true}, {"0", true, false},
        {"", true, true},   {"", false, false}, {"yes", false, false}, {"no", true, true},
    };
    // Text that is no integer keeps the default in both directions: "no" with a default of true
    // stays true, and "yes" with false stays false. Only a real 0 turns a true default off.
    for (const auto& c : cases) {
        Put(std::string("[S]\nk=") + c.text + "\n");
        EXPECT_EQ(ProfileFile(path_).ReadBool("S", "k", c.defYes), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(ProfileFileTest, NewFileGetsSectionsAndKeysInOrderOfFirstWrite) {
    ProfileFile f(path_);
    ASSERT_TRUE(f.WriteInteger("Form", "Top", 100));
    ASSERT_TRUE(f.WriteBool("FileOpen", "mediainfo", true));
    // Form is no longer the last section here, so Left has to be inserted under its own header and
    // not appended to the file.
    ASSERT_TRUE(f.WriteInteger("Form", "Left", -3));
    ASSERT_TRUE(f.WriteString("Video", "codec", "x264 (AVC)"));
    // Writing a key again replaces its line; the expected text has a single mediainfo.
    ASSERT_TRUE(f.WriteBool("FileOpen", "mediainfo", false));
    EXPECT_EQ(Get(),
              "[Form]\r\nTop=100\r\nLeft=-3\r\n"
              "[FileOpen]\r\nmediainfo=0\r\n"
              "[Video]\r\ncodec=x264 (AVC)\r\n");
    EXPECT_EQ(FilesInDir(), 1);  // no temporary file left behind
}

TEST_F(ProfileFileTest, ExistingFileKeepsItsLinesCommentsAndOrder) {
    Put("; my settings\n"
        "[video]\n"
        "# keep this\n"
        "  Codec = DivX  \n"
        "custom=mine\n"
        "\n"
        "\n"
        "[Audio]\n"
        "VBR=1\n");
    // The file uses bare line feeds, and added lines must follow that. The new bitrate goes before
    // the two blank lines, because the place is after the last entry and not before the next
    // header. A replaced line is rewritten whole, so the blanks around "Codec = DivX" disappear.
    ProfileFile f(path_);
    ASSERT_TRUE(f.WriteString("Video", "codec", "XviD"));   // replaced where it stands
    ASSERT_TRUE(f.WriteString("Video", "bitrate", "900"));  // after the section's last entry
    ASSERT_TRUE(f.WriteString("audio", "vbr", "0"));        // the written spelling replaces the line's
    ASSERT_TRUE(f.WriteString("Subtitles", "size", "4"));   // a new section at the end
    EXPECT_EQ(Get(),
              "; my settings\n"
              "[video]\n"
              "# keep this\n"
              "codec=XviD\n"
              "custom=mine\n"
              "bitrate=900\n"
              "\n"
              "\n"
              "[Audio]\n"
              "vbr=0\n"
              "[Subtitles]\n"
              "size=4\n");
}

TEST_F(ProfileFileTest, LastLineWithoutLineEndGetsOneBeforeAnAddition) {
    Put("[A]\r\nx=1");
    ProfileFile f(path_);
    // Without a line end added first, the new entry would run into the old one as "x=1y=2".
    ASSERT_TRUE(f.WriteString("A", "y", "2"));
    ASSERT_TRUE(f.WriteString("B", "z", "3"));
    EXPECT_EQ(Get(), "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");

    Put("[A]");
    ASSERT_TRUE(f.WriteString("A", "y", "2"));
    // The file had no line end to copy, so the added ones are CR LF, as in a new file.
    EXPECT_EQ(Get(), "[A]\r\ny=2\r\n");
}

TEST_F(ProfileFileTest, EveryValueReadsBackAsWritten) {
    // Reading strips outer blanks and one pair of quotes, so a value that has either must be
    // stored in a way that protects it. Bytes above 0x7F have to pass through unchanged, whatever
    // the code page.
    const std::string values[] = {
        "",
        "harddup",
        "-vf scale=480:272,harddup",
        "a=b;c#d",
        " leading and trailing ",
        "\"quoted\"",
        "\"",
        "\"\"",
        "x\"y",
        "\tTab",
        "C:\\\xCF\xF0\xE8\xE2\xE5\xF2\\",  // Windows-1251 letters
        "100%",
    };
    ProfileFile f(path_);
    for (const std::string& v : values) {
        ASSERT_TRUE(f.WriteString("Advanced", "general", v)) << v;
        // No value in the list equals "default", so a lookup that fell back could not pass
        // unnoticed.
        EXPECT_EQ(f.ReadString("Advanced", "general", "default"), v);
    }
}

TEST_F(ProfileFileTest, EachCallReadsTheFileAnew) {
    ProfileFile f(path_);
    ASSERT_TRUE(f.WriteString("A", "k", "1"));
    Put("[A]\nk=changed by hand\n");
    // The edit is seen because the call before it was a write. After a read the object goes on
    // answering from the loaded text, as OneLoadReadsOneStateOfTheFile shows.
    EXPECT_EQ(f.ReadString("A", "k", ""), "changed by hand");
    ASSERT_TRUE(f.WriteString("A", "j", "2"));
    EXPECT_EQ(Get(), "[A]\nk=changed by hand\nj=2\n");
}

TEST_F(ProfileFileTest, WriteIntoMissingFolderFails) {
    ProfileFile f((dir_ / "no such folder" / "q.ini").string());
    EXPECT_FALSE(f.WriteString("A", "k", "v"));
    // A failed write must not create the missing parent folder either.
    EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
}

TEST_F(ProfileFileTest, ReadOnlyFileIsLeftWhole) {
    Put("[A]\nk=old\n");
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder itself is still writable, and there POSIX lets a rename replace even a read-only
    // file. The save must therefore respect the file's own mode, both when it replaces a key and
    // when it adds a section.
    ProfileFile f(path_);
    EXPECT_FALSE(f.WriteString("A", "k", "new"));
    EXPECT_FALSE(f.WriteString("B", "k", "new"));
    EXPECT_EQ(Get(), "[A]\nk=old\n");
    EXPECT_EQ(FilesInDir(), 1);
}

TEST_F(ProfileFileTest, ReadOnlyFolderFails) {
    // The file has to exist before the folder turns read-only.
    Put("[A]\nk=old\n");
    qmtest::TestMount readOnly;
    qmtest::TestMount::ReadOnlyFolder(readOnly, dir_.string());
    // A filled why means the mount could not be set up, so the test is skipped and not failed.
    if (!readOnly.why.empty()) GTEST_SKIP() << readOnly.why;
    ProfileFile f(path_);
    EXPECT_FALSE(f.WriteString("A", "k", "v"));
    EXPECT_FALSE(f.WriteString("B", "k", "v"));
    EXPECT_EQ(Get(), "[A]\nk=old\n");
    EXPECT_EQ(f.ReadString("A", "k", "d"), "old");
}

// A disk that is full takes no settings: the write fails and the file keeps every byte it had.
TEST_F(ProfileFileTest, FullDiskLeavesTheFileWhole) {
    fs::create_directories(dir_ / "full");
    qmtest::TestMount tmpfs;
    qmtest::TestMount::SmallTmpfs(tmpfs, (dir_ / "full").string(), 64 * 1024);
    if (!tmpfs.why.empty()) GTEST_SKIP() << tmpfs.why;
    const std::string path = (dir_ / "full" / "quillmark.ini").string();
    const std::string old = "[Form]\r\nTop=1\r\n" + std::string(3000, ';') + "\r\n";
    qmtest::PutFile(path, old);
    // The settings file must be in place before the rest of the space is used up.
    ASSERT_TRUE(qmtest::FillUp((dir_ / "full").string()));
    ProfileFile f(path);
    // The new value is as long as the old one, so a save that needs no extra room has to fail
    // without damage too.
    EXPECT_FALSE(f.WriteString("Form", "Top", "2"));
    EXPECT_FALSE(f.WriteString("Form", "Left", "2"));
    EXPECT_EQ(qmtest::GetFile(path), old);
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "full")) ++files;
    EXPECT_EQ(files, 2);  // the file and the filler: no temporary file is left behind
}

// A file saved by an editor that puts the UTF-8 byte-order mark in front: the mark is no part of the
// first section's name, and a save replaces keys where they stand instead of adding a second section.
TEST_F(ProfileFileTest, ByteOrderMarkIsNotPartOfTheFirstSection) {
    const std::string bom = "\xEF\xBB\xBF";
    Put(bom + "[Form]\r\nTop=5\r\n[Video]\r\ncodec=XviD\r\n");
    ProfileFile f(path_);
    EXPECT_EQ(f.ReadInteger("Form", "Top", 100), 5);
    EXPECT_EQ(f.ReadString("Video", "codec", "DivX"), "XviD");
    ASSERT_TRUE(f.WriteInteger("Form", "Top", 7));
    ASSERT_TRUE(f.WriteInteger("Form", "Left", 8));
    EXPECT_EQ(Get(), bom + "[Form]\r\nTop=7\r\nLeft=8\r\n[Video]\r\ncodec=XviD\r\n");
    EXPECT_EQ(ProfileFile(path_).ReadInteger("Form", "Left", 100), 8);

    // A mark alone, or in front of an entry outside any section.
    Put(bom);
    // The mark counts as no line, so the new section follows it directly with no line end between.
    ASSERT_TRUE(ProfileFile(path_).WriteString("A", "k", "v"));
    EXPECT_EQ(Get(), bom + "[A]\r\nk=v\r\n");
    Put(bom + "k=v\n[A]\nk=w\n");
    // The first k stands before any section and belongs to none, so the one under [A] is found.
    EXPECT_EQ(ProfileFile(path_).ReadString("A", "k", "d"), "w");
    // Only at the very start is it a mark; elsewhere the bytes are text.
    Put("[A]\n" + bom + "k=v\n");
    EXPECT_EQ(ProfileFile(path_).ReadString("A", bom + "k", "d"), "v");
}

// One load reads the file once: every key of it comes from the same state of the file, also when the
// file changes in between; a write reads it anew and the next read sees what was written.
TEST_F(ProfileFileTest, OneLoadReadsOneStateOfTheFile) {
    Put("[A]\nx=1\ny=1\n");
    ProfileFile f(path_);
    EXPECT_EQ(f.ReadString("A", "x", "d"), "1");
    Put("[A]\nx=2\ny=2\n");
    // The disk already says 2, but the read of x loaded the text, and y comes from that same load.
    EXPECT_EQ(f.ReadString("A", "y", "d"), "1");
    // The write starts from the disk and not from the loaded text; otherwise it would put x=1 and
    // y=1 back.
    ASSERT_TRUE(f.WriteString("A", "z", "3"));
    EXPECT_EQ(Get(), "[A]\nx=2\ny=2\nz=3\n");
    EXPECT_EQ(f.ReadString("A", "y", "d"), "2");
    EXPECT_EQ(f.ReadString("A", "z", "d"), "3");
}

TEST_F(ProfileFileTest, TextThatWouldBreakTheFileIsRefused) {
    Put("[A]\r\nk=old\r\n");
    ProfileFile f(path_);
    // Written as it stands, this value would end its line and open a section of its own. The next
    // check shows that a single line feed is enough to be refused.
    EXPECT_FALSE(f.WriteString("A", "k", "two\r\n[B]\r\nx=y"));
    EXPECT_FALSE(f.WriteString("A", "k", "lone\ncr"));
    // Stored as "a=b=v", this would read back as key a with value "b=v". In the same way, the
    // bracket in the next name would close the header early.
    EXPECT_FALSE(f.WriteString("A", "a=b", "v"));
    EXPECT_FALSE(f.WriteString("A]", "k", "v"));
    EXPECT_FALSE(f.WriteString("A", "", "v"));
    EXPECT_EQ(Get(), "[A]\r\nk=old\r\n");
}

TEST_F(ProfileFileTest, WriteThroughALinkKeepsTheLink) {
    const fs::path real = dir_ / "real.ini";
    { std::ofstream(real, std::ios::binary) << "[A]\nk=1\n"; }
    fs::create_symlink(real, path_);
    ProfileFile f(path_);
    ASSERT_TRUE(f.WriteString("A", "k", "2"));
    // A save that renamed a new file over path_ would replace the link with a plain file and leave
    // real.ini at the old value.
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(Get(), "[A]\nk=2\n");
}

TEST_F(ProfileFileTest, KeepsTheFilePermissions) {
    Put("[A]\nk=1\n");
    // Owner-only access must survive the save; a replacement file with ordinary creation rights
    // could let others read it.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(ProfileFile(path_).WriteString("A", "k", "2"));
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ProfileFileTest, SettingsFileBesideTheExecutable) {
    const std::string d = dir_.string() + "/";
    EXPECT_EQ(SettingsFileFor(d + "quillmark.exe"), d + "quillmark.ini");
    EXPECT_EQ(SettingsFileFor(d + "quillmark"), d + "quillmark.ini");
    // Only a dot in the last path component starts an extension, so the folder name v1.2 stays
    // whole.
    EXPECT_EQ(SettingsFileFor(d + "v1.2/quillmark"), d + "v1.2/quillmark.ini");
    // Just the last extension is exchanged; the earlier dot is part of the name.
    EXPECT_EQ(SettingsFileFor(d + "quill.mark.exe"), d + "quill.mark.ini");

    // A file that differs only in letter case is the settings file.
    fs::create_directories(dir_ / "a");
    { std::ofstream(dir_ / "a" / "Quillmark.INI") << "[Form]\n"; }
    EXPECT_EQ(SettingsFileFor(d + "a/quillmark"), d + "a/Quillmark.INI");
    // The exact name wins when both exist.
    { std::ofstream(dir_ / "a" / "quillmark.ini") << "[Form]\n"; }
    EXPECT_EQ(SettingsFileFor(d + "a/quillmark"), d + "a/quillmark.ini");
    // A folder of that name is no settings file.
    fs::create_directories(dir_ / "b" / "QUILLMARK.ini");
    // The folder is passed over, and the exact name is returned although no such file exists yet.
    EXPECT_EQ(SettingsFileFor(d + "b/quillmark"), d + "b/quillmark.ini");
}

}  // namespace
}  // namespace qm
