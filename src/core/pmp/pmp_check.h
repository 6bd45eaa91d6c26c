#pragma once
// Whether a PMP file is within the limits of the handheld's players: read from the file itself (its
// header and index, the first key frame's stream headers), not from the options that made it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qm {

// How bad a finding is, and the exit status of `quillmark --check` for a file whose worst it is.
enum class CheckSeverity {
    Ok = 0,          // within every limit
    SomePlayer = 1,  // some player refuses it or plays it badly
    NoPlayer = 2,    // no player plays it
};

struct CheckFinding {
    CheckSeverity severity = CheckSeverity::Ok;
    std::string text;  // the limit broken, the value found and who refuses it, as one line
};

struct CheckResult {
    std::vector<CheckFinding> findings;  // empty: within every limit
    CheckSeverity Worst() const;
};

// How far the check has read through a file: told after each window of packet headers.
struct CheckProgress {
    uint64_t done = 0;   // bytes of the file behind the packet header last read
    uint64_t total = 0;  // the file's size
    double seconds = 0;  // since the check opened the file
};
using CheckProgressFn = std::function<void(const CheckProgress&)>;

// Reads the header, the index, each packet's small header (never a packet's body), the first key
// frame and the starts of the frames after it: a 2 GB film takes a fraction of a second from the
// page cache (bench/). Memory stays a few megabytes whatever the file holds. Only a regular file is
// read; a missing one, a named pipe or a folder each get a finding.
CheckResult CheckPmpFile(const std::string& path, const CheckProgressFn& progress = {});
// The same check on bytes in memory.
CheckResult CheckPmpBytes(const uint8_t* data, size_t size);

// For a file over 256 MB: progress lines ("FILE: 40 % read") to `to` while the check takes longer than
// a second, and once a note when the file comes in slower than a disk gives it (a memory stick).
CheckProgressFn PrintCheckProgress(std::FILE* to, const std::string& file);

// The line `--check` prints for a file within every limit.
std::string WithinEveryLimitText();

}  // namespace qm
