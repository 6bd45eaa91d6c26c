#pragma once
// Why a job failed, told twice: the job's whole note for its log and the run's log, and one line for
// its row. Pure: the caller reads the logs and hands their last lines in.
#include <string>
#include <vector>

#include "core/queue/queue_jobs.h"
#include "core/run/run_tracker.h"

namespace qm {

struct FailedJob {
    int number = 1;     // as the user counts the jobs, from 1
    std::string title;  // the job's row title
    // The failed step; false when the interpreter ended before the job did (no step failed).
    bool hasStep = false;
    std::string stepName;  // "video pass 1", or the program's name for a step without a word
    std::string program;
    int status = 0;       // the exit status
    int signal = 0;       // the signal that ended the program, 0 for none
    std::string message;  // the interpreter's own message ("could not be started"), when it failed the line
    std::string stepLog;  // the log the step's line names, empty for none
    std::vector<std::string> logLines;     // that log's last lines
    std::vector<std::string> outputLines;  // the job's last console lines
};

// What the run knows of a failed job (its step, status, signal and message, the log its step names);
// the number, title and lines are the caller's.
FailedJob FailedJobOf(const QueueJob& job, const JobView& view);

// "Job 2 (a → b) failed in the step "video pass 2" (mencoder.exe): exit status 1." and the last lines
// of the step's log and of the job's output.
std::string FailureText(const FailedJob& f);

// One line for the job's row: the interpreter's message; else the system's reason a line of the logs
// or the output names (what the user can mend: a full disk, a missing file); else the tool's first
// error line; else the signal; else the last line said; else the exit status.
std::string FailureReason(const FailedJob& f);

}  // namespace qm
