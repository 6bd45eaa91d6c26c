#pragma once
// Whether a PMP file is within the limits of the handheld's players: read from the file itself (its
// header and index, the first key frame's stream headers), not from the options that made it.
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

// Reads the header, the index, each packet's small header (never a packet's body), the first key
// frame and the starts of the frames after it: a 2 GB film takes a fraction of a second (bench/).
CheckResult CheckPmpFile(const std::string& path);

// The line `--check` prints for a file within every limit.
std::string WithinEveryLimitText();

}  // namespace qm
