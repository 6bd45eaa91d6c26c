/*
 * Runs WriteWholeFile and AppendWholeOrNothing on real files, where an empty string means success
 * and a failure gives the system's error text. Most tests put known content in the temporary
 * folder, make the call succeed or fail, and read the file back, since a failed call must leave
 * the old bytes. The read-only and full-disk cases need a mount of their own and are skipped, with
 * the reason, when it can't be made.
 */
#include "core/files/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "../../private_mount.h"
#include "temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using qmtest::GetFile;
using qmtest::PutFile;

class WholeFile : public qmtest::TempFolderTest {
protected:
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Counts files and folders directly in the folder, without going deeper; a temporary file left
    // by a write shows up as one too many.
    int Entries(const fs::path& folder) const {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
        return n;
    }
};

TEST_F(WholeFile, ReplacesOrCreatesAndKeepsPermissions) {
    const std::string path = Path("a.bat");
    EXPECT_EQ(WriteWholeFile(path, "new\r\n"), "");
    EXPECT_EQ(GetFile(path), "new\r\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Empty content is a valid replacement: the file stays, with no bytes and the permissions set
    // above.
    EXPECT_EQ(WriteWholeFile(path, ""), "");
    EXPECT_EQ(GetFile(path), "");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Entries(dir_), 1);

    // Through a link the file it points to is replaced, and the link stays.
    PutFile(Path("real"), "old");
    fs::create_symlink(Path("real"), Path("link"));
    EXPECT_EQ(WriteWholeFile(Path("link"), "via link"), "");
    EXPECT_TRUE(fs::is_symlink(Path("link")));
    EXPECT_EQ(GetFile(Path("real")), "via link");
}

TEST_F(WholeFile, FailuresLeaveTheOldFile) {
    PutFile(Path("ro"), "kept");
    // The folder itself is still writable, so a rename over the file would succeed; the refusal
    // has to come from the file's own permissions.
    fs::permissions(Path("ro"), fs::perms::owner_read);
    EXPECT_EQ(WriteWholeFile(Path("ro"), "x"), "Permission denied");
    EXPECT_EQ(GetFile(Path("ro")), "kept");
    fs::create_directories(Path("folder"));
    EXPECT_EQ(WriteWholeFile(Path("folder"), "x"), "Is a directory");
    EXPECT_EQ(WriteWholeFile(Path("missing/a.bat"), "x"), "No such file or directory");
    // A device is written in place; its error is seen.
    EXPECT_EQ(WriteWholeFile("/dev/full", "x"), "No space left on device");
    fs::create_symlink("/dev/full", Path("full"));
    EXPECT_EQ(WriteWholeFile(Path("full"), "x"), "No space left on device");
    EXPECT_EQ(AppendWholeOrNothing(Path("full"), "x"), "No space left on device");
    // Starts as true so that the check below proves the call cleared it. An append does not create
    // a missing file.
    bool opened = true;
    EXPECT_EQ(AppendWholeOrNothing(Path("none"), "x", &opened), "No such file or directory");
    EXPECT_FALSE(opened);
    EXPECT_FALSE(fs::exists(Path("none")));
}

TEST_F(WholeFile, ReadOnlyFolder) {
    // The file has to exist before the mount, as nothing can be created in the folder afterwards.
    PutFile(Path("a.bat"), "kept");
    qmtest::TestMount readOnly;
    qmtest::TestMount::ReadOnlyFolder(readOnly, dir_.string());
    if (!readOnly.why.empty()) GTEST_SKIP() << readOnly.why;
    EXPECT_NE(WriteWholeFile(Path("a.bat"), "x"), "");
    EXPECT_NE(WriteWholeFile(Path("b.bat"), "x"), "");
    EXPECT_NE(AppendWholeOrNothing(Path("a.bat"), "x"), "");
    EXPECT_EQ(GetFile(Path("a.bat")), "kept");
    EXPECT_FALSE(fs::exists(Path("b.bat")));
}

// A file system with no room left: a replacement and an append both fail with the system's text, and
// the file keeps exactly what it had; with room again both work.
TEST_F(WholeFile, FullDisk) {
    fs::create_directories(dir_ / "small");
    qmtest::TestMount tmpfs;
    qmtest::TestMount::SmallTmpfs(tmpfs, (dir_ / "small").string(), 64 * 1024);
    if (!tmpfs.why.empty()) GTEST_SKIP() << tmpfs.why;
    const std::string path = (dir_ / "small" / "encode.bat").string();
    // With 4096-byte pages, 4000 bytes leave 96 free in the file's only page. Appending 200 can
    // thus store a first part before the disk is full, and that part has to be taken back.
    const std::string old = std::string(4000, 'o');
    PutFile(path, old);
    ASSERT_TRUE(qmtest::FillUp((dir_ / "small").string()));

    EXPECT_EQ(WriteWholeFile(path, "short"), "No space left on device");
    EXPECT_EQ(GetFile(path), old);
    EXPECT_EQ(AppendWholeOrNothing(path, std::string(200, 'a')), "No space left on device");
    EXPECT_EQ(GetFile(path), old);
    // The two entries are encode.bat and the .filler file that takes up the room.
    EXPECT_EQ(Entries(dir_ / "small"), 2);  // no temporary file left behind

    fs::remove(dir_ / "small" / ".filler");
    EXPECT_EQ(AppendWholeOrNothing(path, std::string(200, 'a')), "");
    EXPECT_EQ(GetFile(path), old + std::string(200, 'a'));
    EXPECT_EQ(WriteWholeFile(path, "short"), "");
    EXPECT_EQ(GetFile(path), "short");
}

}  // namespace
}  // namespace qm
