#pragma once
// Starting programs (for quillmark-cmd, the platform shell and the run): posix_spawn with an argument vector,
// never a shell command line. Also the few file and folder helpers both of them need.
#include <functional>
#include <string>
#include <vector>

#include "core/run/stop_grace.h"

namespace qm::proc {

// An open descriptor of ours that the child gets as `handle` (1 = standard output, ...).
struct ChildFd {
    int handle = 1;
    int fd = -1;
};

struct RunOutcome {
    bool started = false;
    int error = 0;     // errno when not started
    int exitCode = 0;  // the exit status; 128 + signal number when a signal ended it
};

// A descriptor of the program's that goes through a pipe of ours into `file` instead of being the file
// itself, so that a failed write to the file (a full disk) is seen: `error` is the first errno of a
// write to `file` that failed, 0 when all went in. What the program writes after a failure is read
// and dropped, so it never blocks.
struct CopiedOutput {
    int handle = 2;
    int file = -1;
    int error = 0;
};

// What RunAndWait also looks after while the program runs.
struct RunWatch {
    struct Fd {
        int fd = -1;
        short events = 0;  // for poll; POLLERR and POLLHUP are always reported
    };
    std::vector<Fd> fds;
    // Called when one of `fds` is ready; true stops the program as a SIGTERM would (and the batch
    // after it), and the descriptors are watched no more.
    std::function<bool(int fd, short revents)> onReady;
    std::vector<CopiedOutput> copies;  // their errors are filled in
};

// Runs argv (argv[0] searched on PATH when it holds no "/") with the given descriptors in place and
// waits for it to end. The program runs in a process group of its own, so that a stop reaches it and
// whatever it started; when our standard input is the terminal we hold in the foreground, the
// program gets the terminal for its run (Ctrl-C then goes to it) and we take it back after.
// onStarted, when given, is told the program's process id (which is also its group id).
RunOutcome RunAndWait(const std::vector<std::string>& argv, const std::vector<ChildFd>& fds = {},
                      const std::function<void(int pid)>& onStarted = {}, RunWatch* watch = nullptr);

// Catches SIGTERM, SIGINT and SIGHUP from now on: a program RunAndWait is waiting for gets the same
// signal in its process group (killed 2 s later if it is still there, with whatever it started), and
// InterruptSignal() tells the caller to stop after it.
void InstallInterruptForwarding();
// The first of those signals that came (or that ended a program holding the terminal), or 0.
int InterruptSignal();
// The batch stops from now on as if `sig` had come (when no signal came before it).
void InterruptAs(int sig);

// The two ways of stopping a process or a process group: asked (it may end in its own way) or forced.
enum class Stop { Ask, Force };
// Nothing is sent for an id of 0 or less.
void StopGroup(int group, Stop how);
void StopProcess(int pid, Stop how);
// Holds a group's processes where they are (SIGSTOP) and lets them go on (SIGCONT): a paused run.
void HoldGroup(int group);
void ContinueGroup(int group);

// A pipe for a child's events: the read end is ours and never blocks; both ends close on exec
// until the child keeps its end with KeepFdInOwnGroup. Returns 0, or the errno that stopped it.
struct EventPipe {
    int readEnd = -1;
    int writeEnd = -1;
};
int OpenEventPipe(EventPipe& pipe);
// For the child between fork and exec (async-signal-safe only): fd stays open across exec, and the
// child leads a process group of its own, so a stop of that group reaches all it starts.
void KeepFdInOwnGroup(int fd);
// For the child between fork and exec (async-signal-safe only): standard output and error go to fd.
void OutputToFd(int fd);
// Asks the system for a pipe of `bytes` (Linux; elsewhere, and when refused, it stays as it is).
void EnlargePipe(int fd, int bytes);
// Appends at most `max` bytes that can be read from fd now (fd does not block).
enum class ReadState {
    More,     // `max` was reached: there may be more
    Drained,  // nothing more for now
    Closed,   // the writing side has closed it
};
ReadState ReadUpTo(int fd, std::string& into, size_t max);
// Appends what can be read from fd now; false once the writing side has closed it.
bool ReadAvailable(int fd, std::string& into);
// Closes fd when open and marks it closed.
void CloseFd(int& fd);

// Runs argv with its standard output into `out` (standard error discarded) and waits for it.
RunOutcome Capture(const std::vector<std::string>& argv, std::string& out);

// The full path of a program found on PATH, or empty. A name holding "/" is returned when it is an
// executable file.
std::string FindOnPath(const std::string& name);

// A wait status as an exit code: the exit status, or 128 + the signal number.
int ExitCodeOf(int waitStatus);

// Writes all of text to fd, retrying after interruptions. Returns 0, or the errno that stopped it
// (EPIPE when nobody reads a pipe any more: SIGPIPE is ignored by quillmark-cmd).
int WriteAll(int fd, const std::string& text);

// Reads the whole file into text (appended). Returns 0, or the errno that stopped it (ENOENT for a
// missing file).
int ReadWholeFile(const std::string& path, std::string& text);

// A regular file that this user may execute.
bool IsProgramFile(const std::string& path);

// The current working folder, or "." when it cannot be had.
std::string CurrentDir();

}  // namespace qm::proc
