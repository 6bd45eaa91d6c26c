#pragma once
// The lock file that says which program runs a queue on a logs folder, so that two programs sharing the
// folder never run at once (their runs share its work files).
//
// The lock is a `flock` on the file, held while the run lasts: the system drops it with its holder, so
// a crashed run's lock never blocks, whatever process later gets its id. The file's text (the holder's
// process id and start time) only names the holder; it decides nothing, except on a file system that
// has no locks, where it is all there is.
#include <functional>
#include <string>
#include <string_view>

namespace qm {

struct RunLock {
    int fd = -1;  // open while held
    std::string path;
};

struct RunLockResult {
    bool taken = false;
    long holder = 0;  // when not taken: the process its file names, 0 when unknown
};

// Takes the lock at `path`. A folder that cannot hold a lock counts as taken: the run itself will say
// what fails there.
RunLockResult TakeRunLock(const std::string& path, RunLock& lock);
// Removes the file and drops the lock.
void ReleaseRunLock(RunLock& lock);

// The file's text: "<pid> <start time in clock ticks since boot>\n".
std::string RunLockText(long pid, long long started);

// Whether the holder a lock file's text names still runs, on a file system without locks. `probe`
// answers kill(pid, 0) as an errno (0: delivered); `startOf` gives a process's start time, -1 when
// unknown. A process of another user (EPERM) lives; an id that now belongs to a process started at
// another time is not the holder.
bool RecordedHolderLives(std::string_view text, const std::function<int(long pid)>& probe,
                         const std::function<long long(long pid)>& startOf);

// A process's start time in clock ticks since boot, -1 when it cannot be read.
long long ProcessStartTime(long pid);

}  // namespace qm
