#pragma once
// Starting the system's players and encoders: argv arrays through posix_spawnp, never a shell.
#include <functional>
#include <string>
#include <vector>

namespace qm::mencoder_wrap {

// Runs argv[0] (looked up on PATH) with stdin and stderr on /dev/null and returns what it printed on
// stdout. A program still running after timeoutSeconds is killed; what it printed so far is kept.
// Returns its exit status (128 + signal when killed), -1 when it could not be started.
int RunCapture(const std::vector<std::string>& argv, int timeoutSeconds, std::string& output);

// Runs argv[0] (looked up on PATH) with stdin and stderr shared, passing each line of its stdout that
// keep() accepts on to our stdout. Returns its exit status (128 + signal when killed), 127 when it
// could not be started.
int RunFiltered(const std::vector<std::string>& argv, const std::function<bool(const std::string&)>& keep);

// A file that a write failed on during a watched run.
struct FailedWrite {
    std::string path;
    int error = 0;  // errno; 0 when only a stream's error flag told of it
};

// Runs argv[0] (looked up on PATH) with our stdin, stdout and stderr, untouched, with the preload
// library watchLibrary (write_watch.so; none when empty or missing) telling of each output file that
// a write failed on. SIGTERM and SIGHUP sent to us are passed on to it. Returns its exit status
// (128 + signal when killed), 127 when it could not be started.
int RunWatched(const std::vector<std::string>& argv, const std::string& watchLibrary,
               std::vector<FailedWrite>& failedWrites);

}  // namespace qm::mencoder_wrap
