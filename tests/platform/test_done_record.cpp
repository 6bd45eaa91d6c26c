// The record of finished jobs on disk: slots made at the start, marked and cleared in place (also on a
// disk that has filled up meanwhile), removed when it names nothing; resolved paths of outputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "../core/temp_folder.h"
#include "../private_mount.h"
#include "core/queue/done_jobs.h"
#include "core/queue/same_file.h"
#include "platform/done_record.h"
#include "platform/resolved_path.h"

namespace {

class DoneRecordTest : public qmtest::TempFolderTest {};

const std::string kKey = "00112233445566ff";

TEST_F(DoneRecordTest, SlotsMarkedInPlaceAndGoneWhenEmpty) {
    const std::string path = (dir_ / ".encode.bat.done").string();
    // What an earlier run left (one entry, then a slot a crash cut short) stays before this run's slots.
    qmtest::PutFile(path, qm::DoneSlot("aaaaaaaaaaaaaaaa") + "bbbb");
    qm::DoneRecord r;
    ASSERT_EQ(r.Open(path, 3), "");
    const auto size = std::filesystem::file_size(path);
    EXPECT_EQ(size % qm::kDoneSlotBytes, 0u);
    EXPECT_EQ(size, 5 * qm::kDoneSlotBytes);
    ASSERT_EQ(r.Mark(1, kKey), "");
    EXPECT_EQ(qm::DoneKeys(qmtest::GetFile(path)), (std::vector<std::string>{"aaaaaaaaaaaaaaaa", kKey}));
    EXPECT_EQ(std::filesystem::file_size(path), size);  // in place
    ASSERT_EQ(r.Mark(4, kKey), "");                     // past the made slots: appended
    ASSERT_EQ(r.Mark(1, {}), "");
    ASSERT_EQ(r.Mark(4, {}), "");
    r.Close();
    EXPECT_TRUE(std::filesystem::exists(path));  // the earlier run's entry still names a job

    qmtest::PutFile(path, "");
    ASSERT_EQ(r.Open(path, 2), "");
    ASSERT_EQ(r.Mark(0, kKey), "");
    ASSERT_EQ(r.Mark(0, {}), "");
    r.Close();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(qm::RemoveDoneRecord(path), "");
}

TEST_F(DoneRecordTest, MarkingNeedsNoRoomOnAFullDisk) {
    qmtest::TestMount mount;
    const std::string folder = (dir_ / "small").string();
    std::filesystem::create_directory(folder);
    qmtest::TestMount::SmallTmpfs(mount, folder, 64 * 1024);
    if (!mount.why.empty()) GTEST_SKIP() << mount.why;
    const std::string path = folder + "/.encode.bat.done";
    qm::DoneRecord r;
    ASSERT_EQ(r.Open(path, 8), "");
    {
        // Fill the disk to its last byte.
        std::ofstream fill(folder + "/fill", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && fill; ++i) fill << block;
    }
    ASSERT_EQ(r.Mark(7, kKey), "");
    EXPECT_EQ(qm::DoneKeys(qmtest::GetFile(path)), std::vector<std::string>{kKey});
    // A record that cannot be made says why.
    qm::DoneRecord other;
    EXPECT_NE(other.Open(folder + "/.other.done", 4096), "");
    EXPECT_FALSE(std::filesystem::exists(folder + "/.other.done") &&
                 std::filesystem::file_size(folder + "/.other.done") > 0);
}

// One file spelled in other ways resolves to one path; with names that differ in case it keys alike.
TEST_F(DoneRecordTest, OutputsResolvedThroughDotsAndLinks) {
    const std::filesystem::path out = dir_ / "out";
    std::filesystem::create_directories(out / "a");
    std::filesystem::create_directory_symlink(out, dir_ / "link");
    const std::string same = qm::ResolvedPath((out / "same.pmp").string());
    const qm::BatchConventions posix = qm::BatchConventions::Posix();
    for (const std::string& spelled :
         {(out / "." / "same.pmp").string(), (out / "a" / ".." / "same.pmp").string(),
          (dir_ / "link" / "same.pmp").string(), (dir_ / "link" / "a" / ".." / "same.pmp").string(),
          (out / "nothere" / ".." / "same.pmp").string()})
        EXPECT_EQ(qm::ResolvedPath(spelled), same) << spelled;
    EXPECT_EQ(qm::SameFileKey(qm::ResolvedPath((out / "same.PMP").string()), posix), qm::SameFileKey(same, posix));
    EXPECT_NE(qm::ResolvedPath((out / "a" / "same.pmp").string()), same);
    // Relative to the working folder.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(out / "a");
    EXPECT_EQ(qm::ResolvedPath("../same.pmp"), same);
    EXPECT_EQ(qm::ResolvedPath("./../a/../same.pmp"), same);
    std::filesystem::current_path(cwd);
}

}  // namespace
