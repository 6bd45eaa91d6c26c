/*
 * Deletes the files HalfDoneFiles names for a stopped job.
 */
#include "cmd/half_done_files.h"

#include <filesystem>
#include <system_error>

namespace qm {

std::vector<std::string> RemoveHalfDoneFiles(const QueueJob& job, int startedSteps) {
    std::vector<std::string> removed;
    for (const std::string& path : HalfDoneFiles(job, startedSteps)) {
        // With an error code, a missing or undeletable file gives false instead of throwing, so
        // the rest are still tried.
        std::error_code ec;
        if (std::filesystem::remove(path, ec)) removed.push_back(path);
    }
    return removed;
}

}  // namespace qm
