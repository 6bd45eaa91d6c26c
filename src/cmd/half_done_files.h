#pragma once
// Removing what a stopped job left half done. The core finds the files (HalfDoneFiles); removing them
// is for the programs that run the queue: the interpreter and the run window.
#include <string>
#include <vector>

#include "core/queue/queue_jobs.h"

namespace qm {

// Removes the HalfDoneFiles of a stopped job. Returns the paths removed.
std::vector<std::string> RemoveHalfDoneFiles(const QueueJob& job, int startedSteps);

}  // namespace qm
