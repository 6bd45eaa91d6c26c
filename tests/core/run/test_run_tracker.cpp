// The interpreter's events and the tools' progress turned into job states, percents and summaries.
#include <gtest/gtest.h>

#include "core/run/run_tracker.h"
#include "windows_queue.h"

namespace {

const qm::BatchConventions kWin = qm::BatchConventions::Windows();
using qmtest::WindowsQueue;

TEST(TimeLeft, UnknownAtFirstThenEstimated) {
    EXPECT_EQ(qm::TimeLeft(50, 2), std::nullopt);  // too few seconds
    EXPECT_EQ(qm::TimeLeft(1, 60), std::nullopt);  // too few percent
    EXPECT_EQ(qm::TimeLeft(25, 30), 90.0);
    EXPECT_EQ(qm::DurationText(59.6), "1:00");
    EXPECT_EQ(qm::DurationText(3725), "1:02:05");
}

// The events below name the lines of the queue as windows_queue.h lays them out.
TEST(RunTracker, TheQueueOfTheseTestsHasItsLinesWhereItsHeaderSays) {
    const std::vector<qm::QueueJob> jobs = qm::SplitQueueJobs(WindowsQueue(), kWin);
    ASSERT_EQ(jobs.size(), 2u);
    const struct {
        int first, errLabel, last;
        std::vector<int> steps;
    } expected[] = {{3, 17, 19, {4, 6, 8, 10}}, {22, 34, 36, {23, 25, 27}}};
    for (size_t j = 0; j < jobs.size(); ++j) {
        EXPECT_EQ(jobs[j].first + 1, expected[j].first) << j;
        EXPECT_EQ(jobs[j].errLabel + 1, expected[j].errLabel) << j;
        EXPECT_EQ(jobs[j].last + 1, expected[j].last) << j;
        std::vector<int> steps;
        for (const qm::QueueStep& step : jobs[j].steps) steps.push_back(step.line + 1);
        EXPECT_EQ(steps, expected[j].steps) << j;
    }
    EXPECT_EQ(WindowsQueue().size(), 37u);
}

// A whole file's run: one lane holding every job (the tracker's lane 0 in these tests).
qm::RunTracker WholeRun() {
    qm::RunTracker t(qm::SplitQueueJobs(WindowsQueue(), kWin));
    t.AddLane(0, t.Jobs().size());
    return t;
}

// Feeds event lines to the whole file's lane; the time is the event's index.
void Feed(qm::RunTracker& t, const std::vector<std::string>& events) {
    double now = 0;
    for (const std::string& e : events) t.OnEvent(0, qm::ParseRunEvent(e), now++);
}

// Numbers are read with range checks: a sign, an overflow or trailing text is no number, and a
// field that is no line number names no line.
TEST(ParseRunEvent, NumbersAndLinesAreCheckedForRange) {
    const struct {
        const char* line;
        int number;     // Number(0)
        int batchLine;  // BatchLine()
    } cases[] = {
        {"line\t5", 5, 4},
        {"line\t2147483647", 2147483647, 2147483646},
        {"line\t-2147483648", 0, -1},
        {"line\t2147483648", 0, -1},
        {"line\t99999999999999999999", 0, -1},
        {"line\t-1", 0, -1},
        {"line\t0", 0, -1},
        {"line\t12x", 0, -1},
        {"line\t 12", 0, -1},
        {"line\t", 0, -1},
        {"line", 0, -1},
    };
    for (const auto& c : cases) {
        const qm::RunEvent e = qm::ParseRunEvent(c.line);
        EXPECT_EQ(e.Number(0), c.number) << c.line;
        EXPECT_EQ(e.BatchLine(), c.batchLine) << c.line;
    }
    // A jump whose target is no line number does not take the job to its error label.
    for (const char* target : {"17x", "-2147483648", "4294967313"}) {
        qm::RunTracker t = WholeRun();
        Feed(t, {"line\t3", std::string("jump\t3\t") + target, "line\t5", "end\t0"});
        t.Finish(0, 9);
        EXPECT_NE(t.View(0).state, qm::JobState::Failed) << target;
    }
}

TEST(RunTracker, JobsRunFailAndAreSummed) {
    qm::RunTracker t = WholeRun();
    Feed(t, {"line\t1", "line\t3", "line\t4", "start\t4\t100\tm"});
    EXPECT_EQ(t.RunningJob(0), 0);
    EXPECT_EQ(t.View(0).state, qm::JobState::Running);
    EXPECT_EQ(t.View(0).step, 0);
    EXPECT_EQ(t.View(0).toolPid, 100);
    EXPECT_TRUE(t.OnOutput(0, {"Pos: 1.0s 25f (50%) 25fps", true}));
    EXPECT_FALSE(t.OnOutput(0, {"Pos: 1.1s 26f (50%) 25fps", true}));  // the same percent: no update
    // Half of the first pass: video steps weigh 10, audio and mux 1, so 5 of the job's 22 and of the
    // run's 34.
    EXPECT_EQ(t.JobPercent(0), 22);
    EXPECT_EQ(t.RunPercent(), 14);
    Feed(t, {"exit\t4\t0", "line\t5", "line\t6", "start\t6\t101\tm", "exit\t6\t0", "line\t8", "start\t8\t102\tb",
             "exit\t8\t0", "line\t10", "start\t10\t103\tp", "exit\t10\t0", "line\t12", "line\t16", "jump\t16\t19",
             "line\t20"});
    EXPECT_EQ(t.View(0).state, qm::JobState::Done);
    EXPECT_EQ(t.RunningJob(0), -1);  // the user's line between the jobs
    EXPECT_EQ(t.View(1).state, qm::JobState::Waiting);

    // The second job's audio step fails; the batch jumps to its error label.
    Feed(t, {"line\t22", "line\t23", "start\t23\t104\tm", "exit\t23\t0", "line\t24", "line\t25", "start\t25\t105\tm",
             "exit\t25\t1", "line\t26", "jump\t26\t34", "line\t35", "line\t37", "end\t0"});
    t.Finish(0, 99);
    EXPECT_EQ(t.View(1).state, qm::JobState::Failed);
    EXPECT_EQ(t.View(1).failedStep, 1);
    EXPECT_EQ(t.View(1).failedStatus, 1);
    EXPECT_EQ(t.JobPercent(1), 83);  // its video step (10 of 12) was done, not its audio
    EXPECT_EQ(t.RunPercent(), 100);
    EXPECT_EQ(t.Summary(), "2 jobs: 1 done, 1 failed");
}

TEST(RunTracker, CancelAndAnInterpreterEndedFromOutside) {
    qm::RunTracker cancelled = WholeRun();
    Feed(cancelled, {"line\t3", "line\t4", "start\t4\t100\tm"});
    cancelled.Cancel(0, 5);
    cancelled.OnEvent(0, qm::ParseRunEvent("exit\t4\t143"), 6);
    cancelled.Finish(0, 7);
    EXPECT_EQ(cancelled.View(0).state, qm::JobState::Cancelled);
    EXPECT_EQ(cancelled.View(1).state, qm::JobState::Waiting);
    EXPECT_EQ(cancelled.Summary(), "cancelled");
    EXPECT_EQ(cancelled.JobPercent(0), 0);
    EXPECT_EQ(cancelled.RunPercent(), 0);  // a cancelled job counts only what it finished

    // No "end": the interpreter was killed by someone else; the job did not finish.
    qm::RunTracker killed = WholeRun();
    Feed(killed, {"line\t3", "line\t4", "start\t4\t100\tm"});
    killed.Finish(0, 3);
    EXPECT_EQ(killed.View(0).state, qm::JobState::Failed);
    EXPECT_EQ(killed.Summary(), "2 jobs: 1 failed, 1 waiting");

    // A program that could not be started fails its job through the same error label.
    qm::RunTracker missing = WholeRun();
    Feed(missing,
         {"line\t3", "line\t4", "error\t4\t9009\t'x' could not be started", "line\t5", "jump\t5\t17", "end\t1"});
    missing.Finish(0, 9);
    EXPECT_EQ(missing.View(0).state, qm::JobState::Failed);
    EXPECT_EQ(missing.View(0).failedMessage, "'x' could not be started");
    EXPECT_EQ(missing.View(0).FailedSignal(), 0);  // 9009 is no signal

    // A tool killed by a signal: the window names the signal.
    qm::RunTracker signalled = WholeRun();
    Feed(signalled, {"line\t3", "line\t4", "start\t4\t100\tm", "exit\t4\t137", "line\t5", "jump\t5\t17", "end\t1"});
    signalled.Finish(0, 9);
    EXPECT_EQ(signalled.View(0).state, qm::JobState::Failed);
    EXPECT_EQ(signalled.View(0).FailedSignal(), 9);

    // What else went wrong on a failed program's line comes after its exit, and is the reason.
    qm::RunTracker noLog = WholeRun();
    Feed(noLog,
         {"line\t4", "start\t4\t100\tm", "exit\t4\t1",
          "error\t4\t1\tthe log could not be written: No space left on device", "line\t5", "jump\t5\t17", "end\t1"});
    noLog.Finish(0, 9);
    EXPECT_EQ(noLog.View(0).state, qm::JobState::Failed);
    EXPECT_EQ(noLog.View(0).failedStep, 0);
    EXPECT_EQ(noLog.View(0).failedStatus, 1);
    EXPECT_EQ(noLog.View(0).failedMessage, "the log could not be written: No space left on device");
}

// Each job run by an interpreter of its own, two at once: events go to their job by the caller, the
// first failed step is the one told, and the states a window adds after the tools.
TEST(RunTracker, JobsOfTheirOwnInterpretersRunAtOnce) {
    qm::RunTracker t(qm::SplitQueueJobs(WindowsQueue(), kWin));
    const int lanes[] = {t.AddLane(0, 1), t.AddLane(1, 1)};
    auto feed = [&](size_t job, std::initializer_list<const char*> events) {
        for (const char* e : events) t.OnEvent(lanes[job], qm::ParseRunEvent(e), 1);
    };
    feed(0, {"line\t1", "line\t3", "line\t4", "start\t4\t100\tm"});
    feed(1, {"line\t1", "line\t22", "line\t23", "start\t23\t200\tm"});
    EXPECT_EQ(t.RunningJobs(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(t.OnOutput(lanes[1], {"Pos: 1.0s 25f (50%) 25fps", true}));
    EXPECT_EQ(t.View(1).stepPercent, 50);
    EXPECT_EQ(t.View(0).stepPercent, 0);
    // A line outside its job (the file's first line, which every job's interpreter runs) is no event of it.
    feed(0, {"exit\t4\t0", "line\t5", "line\t6", "start\t6\t101\tm", "exit\t6\t0", "line\t8", "start\t8\t102\tb",
             "exit\t8\t0", "line\t10", "start\t10\t103\tp", "exit\t10\t0", "line\t16", "jump\t16\t19", "end\t0"});
    EXPECT_EQ(t.View(0).state, qm::JobState::Done);
    // The video step fails and so does a later one: the first is the job's reason.
    feed(1, {"exit\t23\t1", "line\t25", "start\t25\t201\tm", "exit\t25\t2", "line\t26", "jump\t26\t34", "end\t1"});
    EXPECT_EQ(t.View(1).state, qm::JobState::Failed);
    EXPECT_EQ(t.View(1).failedStep, 0);
    EXPECT_EQ(t.View(1).failedStatus, 1);
    t.MarkWarnings(0);
    t.MarkWarnings(1);  // only a done job has warnings
    EXPECT_EQ(t.View(0).state, qm::JobState::DoneWithWarnings);
    EXPECT_EQ(t.JobPercent(0), 100);
    EXPECT_EQ(t.Summary(), "2 jobs: 1 done with warnings, 1 failed");
    EXPECT_STREQ(qm::JobStateWord(qm::JobState::Paused), "paused");

    // Stopped: the running job is cancelled, and so are those that never started.
    qm::RunTracker stopped(qm::SplitQueueJobs(WindowsQueue(), kWin));
    const int first = stopped.AddLane(0, 1);
    stopped.OnEvent(first, qm::ParseRunEvent("line\t3"), 1);
    stopped.Cancel(first, 2);
    stopped.CancelWaiting(2);
    stopped.Finish(first, 3);
    EXPECT_EQ(stopped.View(0).state, qm::JobState::Cancelled);
    EXPECT_EQ(stopped.View(1).state, qm::JobState::Cancelled);
    EXPECT_EQ(stopped.Summary(), "cancelled");
    // An interpreter that ended without its "end" failed its job.
    qm::RunTracker killed(qm::SplitQueueJobs(WindowsQueue(), kWin));
    const int second = killed.AddLane(1, 1);
    killed.OnEvent(second, qm::ParseRunEvent("line\t22"), 1);
    killed.Finish(second, 2);
    EXPECT_EQ(killed.View(1).state, qm::JobState::Failed);
}

// A lane hears only the lines of the jobs it holds, and the batch's end (or the "held" of "after
// this job") ends its running job at once, as a whole file's lane and a job's own alike.
TEST(RunTracker, ALaneEndsItsRunningJobAtTheBatchsEnd) {
    for (const char* end : {"end\t0", "held\t20"}) {
        qm::RunTracker t(qm::SplitQueueJobs(WindowsQueue(), kWin));
        const int whole = t.AddLane(0, 2), second = t.AddLane(1, 1);
        t.OnEvent(second, qm::ParseRunEvent("line\t3"), 1);  // the first job's line: not the second lane's
        EXPECT_EQ(t.RunningJob(second), -1) << end;
        t.OnEvent(whole, qm::ParseRunEvent("line\t3"), 1);
        t.OnEvent(second, qm::ParseRunEvent("line\t22"), 1);
        EXPECT_EQ(t.RunningJobs(), (std::vector<int>{0, 1})) << end;
        t.OnEvent(whole, qm::ParseRunEvent(end), 2);
        t.OnEvent(second, qm::ParseRunEvent(end), 2);
        EXPECT_EQ(t.View(0).state, qm::JobState::Done) << end;
        EXPECT_EQ(t.View(1).state, qm::JobState::Done) << end;
        EXPECT_EQ(t.View(0).ended, 2) << end;
        t.Finish(whole, 3);  // after its end: nothing more to end
        EXPECT_EQ(t.View(0).state, qm::JobState::Done) << end;
    }
}

// A ten-minute film that is done is nearly all of a queue whose other job is six seconds long.
TEST(RunTracker, AJobWeighsByItsSourcesLength) {
    qm::RunTracker t = WholeRun();
    Feed(t, {"line\t3", "line\t16", "jump\t16\t19", "line\t20"});
    ASSERT_EQ(t.View(0).state, qm::JobState::Done);
    EXPECT_EQ(t.RunPercent(), 64);  // by its steps alone: 22 of 34
    t.SetJobLength(0, 600);
    t.SetJobLength(1, 6);
    EXPECT_EQ(t.RunPercent(), 99);
    EXPECT_EQ(t.JobPercent(0), 100);  // a job's own percent is its steps'
}

}  // namespace
