#pragma once
// A job's sound step run beside its video pass(es): the audio line needs nothing the video lines write,
// yet as written it waits for both passes. The interpreter starts it when it comes to the job's first
// video line and takes it up where the batch text has it; until then its console output is held back
// (so each step's output and progress still come in the order of the lines), and the interpreter holds
// it while it waits for a window's "go" and while the video pass is held, so a paused run holds it too.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/queue_jobs.h"
#include "platform/cmd/cmd_process.h"

namespace qm::cmd {

// The audio line of `job` that may start beside its first video line, as the job writer writes a queue
// job: the video line(s) right after the job's first line, each followed by the error check, then the
// audio line (our audio encoder, or mencoder writing raw sound) and its error check; the audio line
// writes no file the video lines name, names none they write, and reads no ERRORLEVEL. Nothing for
// any other shape.
std::optional<int> IndependentAudioLine(const QueueJob& job, const std::vector<std::string>& lines);

class SideStep {
public:
    // Starts the program with its standard error going to `errLog` (-1: the interpreter's own
    // handles, `out` and `err`), which it then owns; its standard input is the null device. Null when
    // it cannot start.
    static std::unique_ptr<SideStep> Start(int line, const std::vector<std::string>& argv, int errLog, int out, int err,
                                           const QueueStep& step);
    ~SideStep();
    SideStep(const SideStep&) = delete;
    SideStep& operator=(const SideStep&) = delete;

    int Line() const { return line_; }
    int Pid() const { return pid_; }
    const std::vector<std::string>& Argv() const { return argv_; }
    // Held: stopped with its group (a window's pause, or a wait for "go"); both kinds count apart.
    void Hold(bool forGo, bool held);
    // Its line's turn: the output held back goes out, and what it prints from now on goes out at once.
    void Release();
    // After its end: what it still wrote is passed on; the first errno of a write to its log, or 0.
    int Finish();
    // Its line will not run (the batch jumped past it or ends): stopped, waited for (killed after the
    // stop grace), its output dropped and the files it was writing removed.
    void Abandon();

private:
    SideStep() = default;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    int line_ = -1;
    int pid_ = -1;
    std::vector<std::string> argv_;
    QueueStep step_;
    bool heldForGo_ = false, heldByVideo_ = false;
};

}  // namespace qm::cmd
