// The record of finished jobs: keys of blocks, what a record's text names, and taking recorded blocks
// out of a queue (a repeated job once per record entry, the blank line before a block with it).
#include <gtest/gtest.h>

#include "core/queue/done_jobs.h"
#include "core/queue/queue_file.h"
#include "core/batch/null_device.h"
#include "core/queue/same_file.h"
#include "windows_queue.h"

namespace {

const qm::BatchConventions kWin = qm::BatchConventions::Windows();

TEST(DoneJobs, RecordLivesBesideTheQueue) {
    EXPECT_EQ(qm::DoneRecordPath("/home/u/logs/encode.bat"), "/home/u/logs/.encode.bat.done");
    EXPECT_EQ(qm::DoneRecordPath(R"(C:\Q\logs\encode.bat)"), R"(C:\Q\logs\.encode.bat.done)");
    EXPECT_EQ(qm::DoneRecordPath("encode.bat"), ".encode.bat.done");
}

TEST(DoneJobs, KeyNamesTheBlockByteForByte) {
    const std::vector<std::string> q = qmtest::WindowsQueue();
    const auto jobs = qm::SplitQueueJobs(q, kWin);
    ASSERT_EQ(jobs.size(), 2u);
    const std::string a = qm::JobBlockKey(q, jobs[0]);
    EXPECT_EQ(a.size(), qm::kDoneKeyChars);
    EXPECT_NE(a, qm::JobBlockKey(q, jobs[1]));
    // A line outside the block does not change its key; one byte inside it does.
    std::vector<std::string> other = q;
    other[0] = "@echo on";
    EXPECT_EQ(qm::JobBlockKey(other, qm::SplitQueueJobs(other, kWin)[0]), a);
    other[size_t(jobs[0].first + 1)] += " ";
    EXPECT_NE(qm::JobBlockKey(other, qm::SplitQueueJobs(other, kWin)[0]), a);
}

TEST(DoneJobs, RecordTextNamesWholeKeysOnly) {
    const std::string key = "0123456789abcdef";
    const std::string text = qm::DoneSlot(key) + qm::DoneSlot({}) + qm::DoneSlot(key) +
                             "0123456789ab\n"  // a slot a crash cut short
                             + "0123456789ABCDEF\n" + "0123456789abcdef0\n";
    EXPECT_EQ(qm::DoneSlot({}).size(), qm::kDoneSlotBytes);
    EXPECT_EQ(qm::DoneKeys(text), (std::vector<std::string>{key, key}));
    EXPECT_TRUE(qm::DoneKeys("").empty());
}

TEST(DoneJobs, RecordedBlocksLeaveTheQueueOncePerEntry) {
    // The same job queued twice, between them another: one entry takes out the first copy only.
    const std::vector<std::string> q = qmtest::WindowsQueue();
    const auto jobs = qm::SplitQueueJobs(q, kWin);
    std::vector<std::string> lines(q.begin(), q.begin() + jobs[0].last + 1);
    std::vector<std::string> second(q.begin() + jobs[1].first - 1, q.begin() + jobs[1].last + 1);
    lines.insert(lines.end(), second.begin(), second.end());
    lines.push_back("");
    lines.insert(lines.end(), q.begin() + jobs[0].first, q.begin() + jobs[0].last + 1);
    lines.push_back("pause");
    const std::vector<std::string> keys = qm::QueueFile(lines, kWin).Keys();
    ASSERT_EQ(keys.size(), 3u);
    ASSERT_EQ(keys[0], keys[2]);

    struct Case {
        std::vector<std::string> erase;
        std::vector<std::string> left;  // keys of the jobs left
        std::vector<std::string> unmatched;
    } cases[] = {
        {{keys[0]}, {keys[1], keys[2]}, {}},
        {{keys[0], keys[0]}, {keys[1]}, {}},
        {{keys[0], keys[0], keys[0]}, {keys[1]}, {keys[0]}},
        {{keys[1], "ffffffffffffffff"}, {keys[0], keys[2]}, {"ffffffffffffffff"}},
        {{}, keys, {}},
    };
    for (const Case& c : cases) {
        qm::QueueFile queue(lines, kWin);
        EXPECT_EQ(queue.EraseJobsByKey(c.erase), c.unmatched);
        EXPECT_EQ(queue.Keys(), c.left);
        // Split in place as the blocks went: as the lines read afresh.
        EXPECT_EQ(queue.Keys(), qm::QueueFile(queue.Lines(), kWin).Keys());
        const std::vector<std::string>& out = queue.Lines();
        EXPECT_EQ(out.front(), "@echo off");
        EXPECT_EQ(out.back(), "pause");
        // Each block goes with the blank line before it: no blank lines pile up.
        for (size_t i = 1; i < out.size(); ++i) EXPECT_FALSE(out[i].empty() && out[i - 1].empty()) << i;
    }
    EXPECT_EQ(qm::KeysMinus({"a", "b", "a"}, {"a", "c"}), (std::vector<std::string>{"b", "a"}));
}

// The files a job writes beside its output, and their keys: a name that differs only in case is the
// same file; the null device is no file of a job's.
TEST(SameFile, KeysOfFilesBesideAnOutput) {
    const qm::BatchConventions posix = qm::BatchConventions::Posix();
    EXPECT_EQ(qm::FilesBesideOutput("/o/same.pmp", posix),
              (std::vector<std::string>{"/o/same.pmp", "/o/same_tmp.avi", "/o/same_tmp.mp3"}));
    EXPECT_EQ(qm::FilesBesideOutput(R"(E:\o\a.b.pmp)", kWin),
              (std::vector<std::string>{R"(E:\o\a.b.pmp)", R"(E:\o\a.b_tmp.avi)", R"(E:\o\a.b_tmp.mp3)"}));
    EXPECT_EQ(qm::SameFileKey("/Out/Same.PMP", posix), "/Out/same.pmp");  // the folder keeps its case
    auto keys = [&](const std::string& out) {
        std::vector<std::string> k;
        for (const std::string& f : qm::FilesBesideOutput(out, posix)) k.push_back(qm::SameFileKey(f, posix));
        return k;
    };
    const struct {
        const char* a;
        const char* b;
        bool share;
    } cases[] = {
        {"/o/same.pmp", "/o/same.pmp", true},
        {"/o/same.pmp", "/o/same.PMP", true},  // one file where case is ignored, and one same_tmp.avi
        {"/o/same.pmp", "/o/SAME.pmp", true},
        {"/o/same.pmp", "/o/same.avi", true},   // other outputs, one same_tmp.avi
        {"/o/same.pmp", "/O/same.pmp", false},  // another folder
        {"/o/same.pmp", "/o/same2.pmp", false},
        {"/o/same.pmp", "/o/same_tmp.pmp", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qm::ShareAFile(keys(c.a), keys(c.b)), c.share) << c.a << " " << c.b;
    for (const char* null : {"NUL:", "nul", "/dev/null"}) EXPECT_TRUE(qm::IsAnyNullDevice(null)) << null;
    EXPECT_FALSE(qm::IsAnyNullDevice("/o/nul.pmp"));
    // A first pass writes to the null device: two jobs do not share it.
    EXPECT_TRUE(qm::FilesOfJob(qm::SplitQueueJobs(qmtest::WindowsQueue(), kWin)[0]).size() >= 3);
    for (const std::string& f : qm::FilesOfJob(qm::SplitQueueJobs(qmtest::WindowsQueue(), kWin)[0]))
        EXPECT_FALSE(qm::IsAnyNullDevice(f)) << f;
}

}  // namespace
