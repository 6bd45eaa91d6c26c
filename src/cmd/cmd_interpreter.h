#pragma once
// quillmark-cmd's interpreter: runs the lines of one of our batch files the way the Windows command
// interpreter runs them, for the forms those files use ("@echo off", "rem", "echo", labels, "goto",
// "if NOT %ERRORLEVEL% == 0 goto err", "del", "pause", "shutdown -s", "cls", "set", "cd", "exit",
// program lines with redirections, and a file alone on a line, which is opened with the desktop's
// program for its type). Which words are its own commands is qm::cmd::BuiltinOf (core/batch/batch_parse.h).
//
// The file is read once, before the first line runs, so a queue that the program appends to or clears
// while it runs keeps running as it stood.
//
// Environment read: QUILLMARK_OPENER (the opener command, see cmd_opener.h), QUILLMARK_POWEROFF (the
// command that "shutdown -s" runs instead of "systemctl poweroff"), QUILLMARK_TEST_GUARD (when set and
// QUILLMARK_POWEROFF is not, "shutdown -s" refuses: a test can never power the machine off).
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch/batch_parse.h"
#include "core/run/run_events.h"
#include "platform/process.h"

namespace qm::cmd {

struct InterpreterIo {
    int in = 0;
    int out = 1;
    int err = 2;
    int events = -1;  // where the event lines go (see below), or -1 for none
    // `in` is a control channel from the program that runs us (a window), read a line at a time:
    //   "stop-at N"  end the batch when it comes to line N (before it runs): "after this job"
    //   "go"         after each "exit" event (a program or an opener), and after the "error" of an opener
    //                that could not open its file, the batch waits for this, so the window can keep the log
    //                a step wrote before the next line overwrites it
    //   "yes" / "no" the answer to the event "shutdown N", which "shutdown -s" sends first and then
    //                waits for; anything but "yes" (or the end of the input) skips the power-off
    //                with ERRORLEVEL 1, so the window can offer a countdown the user can cancel.
    // "pause" is then skipped without its prompt.
    // The end of the control input, or an event line that cannot be written (nobody reads the events
    // any more), means the window is gone: the running program's group is stopped as for SIGTERM, the
    // stopped job's half-done files are removed (qm::RemoveHalfDoneFiles) and the batch ends.
    bool control = false;
};

// The event lines, one per event, fields separated by a tab (a tab, CR, LF or backslash inside a field
// is written \t, \r, \n, \\). Line numbers count the file's lines from 1.
//   line N              line N starts
//   start N PID ARG...  line N started a program (PID is also its process group) with these arguments
//   exit N STATUS       that program ended with STATUS (128 + signal when a signal ended it)
//   error N STATUS TEXT line N failed without a program: TEXT is the message, STATUS the ERRORLEVEL;
//                       after the "exit" of a program that failed, what else went wrong on its line
//                       ("the log could not be written: No space left on device")
//   echo N TEXT         line N printed TEXT with "echo"
//   jump N M            line N jumps to the label on line M
//   shutdown N          line N asks whether to power off (only with control)
//   held N              the batch ended before line N, as a "stop-at N" asked
//   stopped SIGNAL      a signal stopped the batch
//   end STATUS          the batch ended with this exit status
// Written with FormatRunEvent, read with ParseRunEvent.

class Interpreter {
public:
    explicit Interpreter(std::vector<std::string> lines, InterpreterIo io = {});

    // Runs the batch from its first line. Returns the exit status for the process: the last
    // ERRORLEVEL, or 1 when the batch was ended by an error (a missing label, a malformed line).
    int Run();

    int Errorlevel() const { return errorlevel_; }

private:
    struct Streams {
        int out;
        int err;
        std::vector<proc::ChildFd> childFds;
    };
    enum class Flow { Next, Jump, End };
    // What a line's redirections opened.
    struct OpenedRedirections {
        std::map<int, int> handles;  // handle -> descriptor it goes to
        std::vector<int> toClose;    // opened or copied for this line
        std::vector<int> logFiles;   // files opened for standard error
        bool failed = false;         // a target could not be opened
    };

    bool HeldBeforeThisLine();
    Flow RunLine(const std::string& raw, int& jumpTo);
    Streams StandardStreams() const;
    Flow RunRedirected(const RedirectedLine& line, const Streams& base, int& jumpTo);
    OpenedRedirections OpenRedirections(const std::vector<Redirection>& redirections, const Streams& base);
    int DuplicateTarget(int dupHandle, OpenedRedirections& opened) const;
    int OpenTarget(const Redirection& r, const Streams& base, OpenedRedirections& opened);
    static Streams Redirected(Streams s, const std::map<int, int>& handles);
    static std::vector<proc::CopiedOutput> LogCopies(const OpenedRedirections& opened);
    int EndBatch();

    Flow Dispatch(const std::string& command, const Streams& s, int& jumpTo);
    Flow Echo(const std::string& command, const Streams& s);
    Flow Goto(const std::string& rest, const Streams& s, int& jumpTo);
    void Del(const std::string& rest, const Streams& s);
    void Pause(const Streams& s);
    void Shutdown(const std::string& rest, const Streams& s);
    void Cls(const Streams& s);
    void Set(const std::string& rest, const Streams& s);
    void ChangeDir(const std::string& rest, const Streams& s);
    Flow Exit(const std::string& rest, const Streams& s);
    void RunProgram(const std::string& word, const std::string& rest, const Streams& s);
    void OpenFile(const std::string& path, const Streams& s);
    void Fail(const Streams& s, const std::string& message, int errorlevel);
    void Event(RunEventKind kind, const std::vector<std::string>& fields);
    void Started(int pid, const std::vector<std::string>& argv);
    // The line's program (or opener) ended: its status is the ERRORLEVEL and the window is told.
    void Exited(int exitCode);
    // Reads what the control channel holds (waiting for a whole line when `wait`); false at its end.
    bool ReadControl(bool wait);
    void WaitForGo();
    std::string TakeControlLine();
    void TakeStopAt(const std::string& controlLine);
    // The window is gone: the batch stops as for SIGTERM.
    void ReaderGone();
    // What a running program is watched for; a program whose log goes through our pipe adds copies_.
    proc::RunWatch WatchTheWindow();
    void RemoveStoppedJobsFiles();

    std::vector<std::string> lines_;
    InterpreterIo io_;
    int pc_ = 0;
    int errorlevel_ = 0;
    bool echoOn_ = true;
    bool aborted_ = false;
    std::string control_;  // control input not yet taken
    bool controlEnded_ = false;
    int stopAt_ = -1;  // 0-based line before which the batch ends, or -1
    bool readerGone_ = false;
    bool eventsUnread_ = false;  // an event could not be written: nobody reads them
    int lastLine_ = -1;          // 0-based line that ran last, or -1
    int lastStarted_ = -1;       // 0-based line of the last program started, or -1
    // The "2>" files of the running line that its program writes through a pipe of ours.
    std::vector<proc::CopiedOutput> copies_;
};

// Reads a batch file; false with the system's error text when it cannot be read.
bool ReadBatchFile(const std::string& path, std::vector<std::string>& lines, std::string& error);

}  // namespace qm::cmd
