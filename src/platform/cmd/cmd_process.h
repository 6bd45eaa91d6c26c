#pragma once
// Starting programs for quillmark-cmd and the platform shell: posix_spawn with an argument vector,
// never a shell command line. Also the few file and folder helpers both of them need.
#include <string>
#include <vector>

namespace qm::cmd {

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

// Runs argv (argv[0] searched on PATH when it holds no "/") with the given descriptors in place and
// waits for it to end.
RunOutcome RunAndWait(const std::vector<std::string>& argv, const std::vector<ChildFd>& fds = {});

// Runs argv with its standard output into `out` (standard error discarded) and waits for it.
RunOutcome Capture(const std::vector<std::string>& argv, std::string& out);

// The full path of a program found on PATH, or empty. A name holding "/" is returned when it is an
// executable file.
std::string FindOnPath(const std::string& name);

// A wait status as an exit code: the exit status, or 128 + the signal number.
int ExitCodeOf(int waitStatus);

// Writes all of text to fd, retrying after interruptions.
void WriteAll(int fd, const std::string& text);

// Reads the whole file into text (appended). Returns 0, or the errno that stopped it (ENOENT for a
// missing file).
int ReadWholeFile(const std::string& path, std::string& text);

// A regular file that this user may execute.
bool IsProgramFile(const std::string& path);

// The current working folder, or "." when it cannot be had.
std::string CurrentDir();

}  // namespace qm::cmd
