// What a stopped job left half done, removed: only its own files, never a whole output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../core/temp_folder.h"
#include "core/job/job_writer.h"
#include "cmd/half_done_files.h"

namespace {

const qm::BatchConventions kWin = qm::BatchConventions::Windows();
const qm::BatchConventions kPosix = qm::BatchConventions::Posix();

class RemoveHalfDone : public qmtest::TempFolderTest {};

TEST_F(RemoveHalfDone, OnlyTheStoppedJobsOwnFiles) {
    const std::string d = dir_.string() + "/";
    const std::vector<std::string> lines = {
        "rem Encoding starts here...",
        "\"/m/mencoder.exe\" -ovc lavc -lavcopts vpass=2 \"in.avi\" -o \"" + d + "a_tmp.avi\"",
        "\"/b/BeSweet.exe\" -core( -input \"in.avi\" -output \"" + d + "a_tmp.mp3\" )",
        "\"/p/pmp_muxer.exe\" -v x -a y -o \"" + d + "a.pmp\"",
        "del \"" + d + "a_tmp.avi\"",
        "goto next",
    };
    const auto jobs = qm::SplitQueueJobs(lines, kPosix);
    ASSERT_EQ(jobs.size(), 1u);
    for (const char* f : {"a_tmp.avi", "a_tmp.mp3.part-Ab12Cd", "a.pmp", "a.pmp.part-XyZ123", "b.pmp.part-XyZ123",
                          "a.pmp.part-toolong1", "other_tmp.avi"})
        qmtest::PutFile(d + f, "x");

    // Stopped in its audio step: the video's output and the encoder's part file go; the muxer had not
    // started, so its part file (an older run's?) and the earlier whole output stay.
    auto removed = qm::RemoveHalfDoneFiles(jobs[0], 2);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{d + "a_tmp.avi", d + "a_tmp.mp3.part-Ab12Cd"}));

    // Stopped while muxing: the muxer's part file goes, a whole output never does.
    EXPECT_EQ(qm::RemoveHalfDoneFiles(jobs[0], 3), std::vector<std::string>{d + "a.pmp.part-XyZ123"});
    for (const char* kept : {"a.pmp", "b.pmp.part-XyZ123", "a.pmp.part-toolong1", "other_tmp.avi"})
        EXPECT_TRUE(std::filesystem::exists(d + kept)) << kept;
}

// The job writer's own block, in both forms, stopped in each of its steps: the temporary files its
// "del" lines name go whatever the step, a tool's part file once its step had started, a whole
// output never. The work files lie in a real folder (a POSIX path, also in the Windows-form block).
TEST_F(RemoveHalfDone, TheJobWritersBlockInBothFormsStoppedInEachStep) {
    const std::string d = dir_.string() + "/";
    const std::vector<std::string> temporaries = {d + "clip_tmp.mp3", d + "clip_tmp.avi", d + "clip.pmp.log"};
    const std::string audioPart = d + "clip_tmp.mp3.part-Ab12Cd", muxPart = d + "clip.pmp.part-XyZ123";
    struct Case {
        const char* form;
        qm::BatchConventions conv;
        std::string appDir;
    } forms[] = {{"POSIX", kPosix, "/q/"}, {"Windows", kWin, "C:\\Q\\"}};
    for (const Case& c : forms) {
        qm::JobContext ctx;
        ctx.AppDir = c.appDir;
        ctx.conv = c.conv;
        ctx.geometry = {640, 480, 320, 240, 0, 0, {}};
        ctx.options.audioEncoder = qm::AudioEncoder::BeSweet;  // our encoder writes a part file
        qm::JobRequest req;
        req.SourcePath = "/in/clip.avi";
        req.OutputPath = d + "clip.pmp";
        const auto jobs = qm::SplitQueueJobs(qm::BuildJobLines(ctx, req), c.conv);
        ASSERT_EQ(jobs.size(), 1u) << c.form;
        ASSERT_EQ(jobs[0].steps.size(), 4u) << c.form;  // two video passes, audio, mux
        EXPECT_EQ(jobs[0].temporaries, temporaries) << c.form;
        for (int started = 1; started <= 4; ++started) {
            SCOPED_TRACE(std::string(c.form) + ", stopped in step " + std::to_string(started));
            for (const std::string& f : temporaries) qmtest::PutFile(f, "x");
            for (const std::string& f : {audioPart, muxPart, d + "clip.pmp"}) qmtest::PutFile(f, "x");
            std::vector<std::string> expected = temporaries;
            if (started >= 3) expected.push_back(audioPart);
            if (started >= 4) expected.push_back(muxPart);

            EXPECT_EQ(qm::HalfDoneFiles(jobs[0], started), expected);
            for (const std::string& f : expected) EXPECT_TRUE(std::filesystem::exists(f)) << "listing removed " << f;
            EXPECT_EQ(qm::RemoveHalfDoneFiles(jobs[0], started), expected);
            for (const std::string& f : expected) EXPECT_FALSE(std::filesystem::exists(f)) << f;
            EXPECT_TRUE(std::filesystem::exists(d + "clip.pmp"));
            EXPECT_EQ(std::filesystem::exists(muxPart), started < 4);
        }
    }
}

}  // namespace
