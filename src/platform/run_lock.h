#pragma once
// The lock file that says which program runs a queue on a logs folder, so that two programs sharing the
// folder never run at once (their runs share its work files).
#include <string>

namespace qm {

// Takes the lock at `path`: a new file holding this process's id. A lock whose process is gone (a
// crash) is taken over. False when a live program holds it. A folder that cannot hold a lock counts as
// taken: the run itself will say what fails there.
bool TakeRunLock(const std::string& path);

}  // namespace qm
