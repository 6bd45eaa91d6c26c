// The tools' part file: what is written reaches the target only at Commit, gathered writes of more
// pieces than one system call takes arrive whole and in order, Rewind starts again, and a part file
// that is given up leaves nothing behind.
#include <gtest/gtest.h>

#include <sys/uio.h>

#include <climits>
#include <string>
#include <vector>

#include "part_file.h"
#include "test_pmp_support.h"

namespace {

using qm::testing::ReadFile;
using qm::testing::ScratchDir;

TEST(PartFile, GatheredAndBufferedWritesReachTheTargetAtCommit) {
    ScratchDir dir;
    const std::string target = dir / "out.bin";
    std::string error;
    auto part = qm::tools::PartFile::Create(target, error);
    ASSERT_TRUE(part) << error;
    EXPECT_EQ(part->Write("junk", 4), "");
    EXPECT_EQ(part->Rewind(), "");  // what came before goes
    std::vector<uint8_t> expected;
    EXPECT_EQ(part->Write("head", 4), "");
    expected.insert(expected.end(), {'h', 'e', 'a', 'd'});
    // Three times as many pieces as one writev takes, of 1 to 300 bytes, some empty.
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<struct iovec> iov;
    for (size_t k = 0; k < 3 * size_t(IOV_MAX); ++k) {
        pieces.emplace_back(k % 17 == 0 ? 0 : 1 + k % 300, uint8_t(k));
        expected.insert(expected.end(), pieces.back().begin(), pieces.back().end());
    }
    for (auto& p : pieces) iov.push_back({p.data(), p.size()});
    EXPECT_EQ(part->WriteGather(iov.data(), iov.size()), "");
    EXPECT_EQ(part->Write("tail", 4), "");
    expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
    EXPECT_EQ(dir.Files().size(), 1u);  // the part file only
    EXPECT_FALSE(qm::testing::fs::exists(target));
    EXPECT_EQ(part->Commit(), "");
    EXPECT_EQ(ReadFile(target), expected);
    part.reset();
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.bin"});
}

TEST(PartFile, AGivenUpPartFileLeavesNothingAndAFolderThatIsNotThereIsSaid) {
    ScratchDir dir;
    std::string error;
    {
        auto part = qm::tools::PartFile::Create(dir / "out.bin", error);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->Write("x", 1), "");
    }
    EXPECT_TRUE(dir.Files().empty());
    EXPECT_FALSE(qm::tools::PartFile::Create(dir / "no folder/out.bin", error));
    EXPECT_EQ(error, "cannot create a file beside '" + (dir / "no folder/out.bin") + "': No such file or directory");
}

}  // namespace
