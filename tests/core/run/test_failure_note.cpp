// Why a job failed: the note for its log and the one line for its row.
#include <gtest/gtest.h>

#include "core/run/failure_note.h"
#include "windows_queue.h"

namespace {

// Checks how a failed job is told at two lengths, FailureReason giving one line and FailureText
// the whole note with the last lines quoted. Both read the same FailedJob, which this helper fills
// with job 2, a mux step that ended with status 1 and the given lines; a test then changes only
// the fields it is about. The last test covers the stage before: FailedJobOf builds such a record
// from a job of the queue and the tracker's view.
qm::FailedJob Failed(std::vector<std::string> log, std::vector<std::string> output) {
    qm::FailedJob f;
    f.number = 2;
    f.title = "a.avi → a.pmp";
    f.hasStep = true;
    f.stepName = "mux";
    f.program = "pmp_muxer.exe";
    f.status = 1;
    f.stepLog = "logs/mux.log";
    f.logLines = std::move(log);
    f.outputLines = std::move(output);
    return f;
}

// The row's line, by the order of its rules: the interpreter's message, the system's reason wherever
// it stands, the tool's first error line, the signal, the last line said, the exit status.
TEST(FailureReason, TheRulesInTheirOrder) {
    const struct {
        const char* name;
        std::vector<std::string> log, output;
        std::string message;
        int signal;
        std::string reason;
    } cases[] = {
        {"the system's reason after the tool's error line",
         {},
         {"Error: muxing stopped at frame 20", "  write failed: No space left on device  "},
         "",
         0,
         "write failed: No space left on device"},
        {"the system's reason in the output, an error line in the log",
         {"cannot open output"},
         {"open: Permission denied"},
         "",
         0,
         "open: Permission denied"},
        {"the system's reason even when a signal ended the tool",
         {"frame 10"},
         {"write: Read-only file system"},
         "",
         9,
         "write: Read-only file system"},
        {"the interpreter's message before any line",
         {"x: No such file or directory"},
         {},
         "'x' could not be started",
         0,
         "'x' could not be started"},
        {"the tool's first error line, the log's before the output's",
         {"frame 1", "Unable to seek"},
         {"Error: cannot decode frame 11"},
         "",
         0,
         "Unable to seek"},
        {"an error line before the signal", {}, {"FAILED to open codec"}, "", 11, "FAILED to open codec"},
        {"the signal before a plain line", {"frame 10"}, {"frame 11"}, "", 9, "ended by signal 9"},
        {"the last line said", {"frame 10"}, {"Flushing video frames.", "   "}, "", 0, "Flushing video frames."},
        {"the exit status when nothing was said", {}, {" "}, "", 0, "exit status 1"},
    };
    // The status stays the 1 that Failed sets, so the last case's blank output leaves "exit status
    // 1" as its reason.
    for (const auto& c : cases) {
        qm::FailedJob f = Failed(c.log, c.output);
        f.message = c.message;
        f.signal = c.signal;
        EXPECT_EQ(qm::FailureReason(f), c.reason) << c.name;
    }
    // With no step, message, signal or lines there is nothing to quote, and the reason falls back
    // to the interpreter's own end.
    EXPECT_EQ(qm::FailureReason(qm::FailedJob{}), "the interpreter ended before the job did");
}

TEST(FailureText, NamesTheStepItsReasonAndTheLastLines) {
    qm::FailedJob f = Failed({"cannot write"}, {"Progress: 40%", "write failed"});
    // 137 is 128 + 9, a shell's status for a tool ended by signal 9; the note gives both numbers.
    f.signal = 9;
    f.status = 137;
    EXPECT_EQ(qm::FailureText(f),
              "Job 2 (a.avi → a.pmp) failed in the step \"mux\" (pmp_muxer.exe): exit status 137, ended by "
              "signal 9.\n"
              "Last lines of its log logs/mux.log:\n  cannot write\n"
              "Last lines of its output:\n  Progress: 40%\n  write failed");
    f = Failed({}, {});
    // A message takes the lead and pushes the status into brackets. The named log is told as
    // empty, while empty output gets no heading at all.
    f.message = "'x' could not be started";
    f.status = 9009;
    EXPECT_EQ(qm::FailureText(f),
              "Job 2 (a.avi → a.pmp) failed in the step \"mux\" (pmp_muxer.exe): 'x' could "
              "not be started (exit status 9009).\nIts log logs/mux.log is empty.");
    // Without a step the note leaves out the step and its log, yet still quotes the output; the
    // number 1 is the record's default.
    f = qm::FailedJob{};
    f.title = "t";
    f.outputLines = {"last"};
    EXPECT_EQ(qm::FailureText(f),
              "Job 1 (t) failed: the interpreter ended before the job did.\n"
              "Last lines of its output:\n  last");
}

// What the run knows of a failed step comes from the tracker's view and the job's block.
TEST(FailedJobOf, TakesTheStepFromTheViewAndTheBlock) {
    const std::vector<qm::QueueJob> jobs = qm::SplitQueueJobs(qmtest::WindowsQueue(), qm::BatchConventions::Windows());
    ASSERT_FALSE(jobs.empty());
    qm::JobView v;
    // failedStep counts from 0, so this is the job's first step.
    v.failedStep = 0;
    v.failedStatus = 137;
    const qm::FailedJob f = qm::FailedJobOf(jobs[0], v);
    EXPECT_TRUE(f.hasStep);
    EXPECT_EQ(f.program, jobs[0].steps[0].program);
    EXPECT_EQ(f.stepName, qm::StepWord(jobs[0].steps[0].kind));
    EXPECT_EQ(f.stepLog, jobs[0].steps[0].errorLog);
    EXPECT_EQ(f.signal, 9);
    // One past the last step: an index outside the job's steps must give a record without a step,
    // not a read beyond the vector.
    v.failedStep = static_cast<int>(jobs[0].steps.size());
    EXPECT_FALSE(qm::FailedJobOf(jobs[0], v).hasStep);
}

}  // namespace
