// Optical drives on Linux, read from a cdrom information file or from the block device folder.
#include <gtest/gtest.h>

#include "../cmd/cmd_test_support.h"
#include "platform/drives_posix.h"

using namespace qmtest;

namespace {

// Both sources are passed in as paths, so a test can stand a temporary folder in for the system's
// own files.
qm::DriveList Drives(const std::string& info, const std::string& sysBlock) {
    return qm::MakeLinuxDriveEnumerator(info, sysBlock)->OpticalDrives();
}

}  // namespace

TEST(Drives, InfoFileOrderIsKept) {
    TempDir dir;
    // The names are deliberately in descending order: sr1 before sr0 must come out as /dev/sr1,
    // /dev/sr0, so a sorted result would fail here.
    WriteFile(dir / "info",
              "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
              "drive name:\t\tsr1\tsr0\n"
              "drive speed:\t\t24\t48\n");
    fs::create_directories(dir / "block/sr5");  // not read while the file names the drives
    qm::DriveList list = Drives(dir / "info", dir / "block");
    EXPECT_FALSE(list.failed);
    EXPECT_EQ(list.drives, (std::vector<std::string>{"/dev/sr1", "/dev/sr0"}));
}

TEST(Drives, InfoFileWithNoDrivesGivesAnEmptyList) {
    TempDir dir;
    // The "drive name:" line is present but names nothing, which counts as a valid answer of no
    // drives, not as an error.
    WriteFile(dir / "info", "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\ndrive name:\n");
    qm::DriveList list = Drives(dir / "info", dir / "block");
    EXPECT_FALSE(list.failed);
    EXPECT_TRUE(list.drives.empty());
}

TEST(Drives, BlockFolderWhenTheInfoFileIsMissingOrSaysNothing) {
    TempDir dir;
    // Only "sr" followed by digits counts, so "sr" and "srx1" drop out along with loop0 and vda.
    // The rest are ordered by number: as plain text sr10 would come before sr2.
    for (const char* name : {"sr10", "sr2", "sr0", "loop0", "vda", "sr", "srx1"})
        fs::create_directories(dir / ("block/" + std::string(name)));
    std::vector<std::string> expected{"/dev/sr0", "/dev/sr2", "/dev/sr10"};
    EXPECT_EQ(Drives(dir / "no-info", dir / "block").drives, expected);
    // Without a "drive name:" line the file says nothing about drives, so the block folder is read
    // just as when the file is missing.
    WriteFile(dir / "info", "CD-ROM information\n");
    EXPECT_EQ(Drives(dir / "info", dir / "block").drives, expected);
}

TEST(Drives, NothingThereIsNoDriveAndNoFailure) {
    TempDir dir;
    qm::DriveList list = Drives(dir / "no-info", dir / "no-block");
    EXPECT_FALSE(list.failed);
    EXPECT_TRUE(list.drives.empty());
}

TEST(Drives, UnreadableSourceFailsWithTheSystemText) {
    TempDir dir;
    // A missing block folder alone gives no failure, so the error expected here can come only from
    // reading the info path.
    fs::create_directories(dir / "info-is-a-folder");
    qm::DriveList list = Drives(dir / "info-is-a-folder", dir / "block");
    EXPECT_TRUE(list.failed);
    EXPECT_EQ(list.error, "Is a directory");
    EXPECT_TRUE(list.drives.empty());

    WriteFile(dir / "block-is-a-file", "");
    list = Drives(dir / "no-info", dir / "block-is-a-file");
    EXPECT_TRUE(list.failed);
    EXPECT_EQ(list.error, "Not a directory");
}

TEST(Drives, PlatformEnumeratorAnswers) {
    // Whatever this machine has: the answer is either a failure with a text or /dev/ names.
    qm::DriveList list = qm::MakePlatformDriveEnumerator()->OpticalDrives();
    if (list.failed) {
        EXPECT_FALSE(list.error.empty());
    }
    // rfind with position 0 matches only at the start, making this a prefix check; an empty list
    // passes.
    for (const std::string& d : list.drives) EXPECT_EQ(d.rfind("/dev/sr", 0), 0u) << d;
}
