#pragma once
// When two jobs write one file: the same file spelled two ways ("out/./a.pmp", "x/../out/a.pmp", a
// linked folder), or names that differ only in case in one folder ("a.pmp", "a.PMP"), which share their
// temporary files ("a_tmp.avi") and are one file on a card or disk that ignores case. The paths come
// resolved (platform/resolved_path.h); the comparing is here.
#include <string>
#include <string_view>
#include <vector>

#include "core/batch/conventions.h"
#include "core/queue/queue_jobs.h"

namespace qm {

// The files a job writes beside its output, as the job writer names them: the output and its
// temporary video and sound ("<folder><base>_tmp.avi", "<folder><base>_tmp.mp3").
std::vector<std::string> FilesBesideOutput(const std::string& output, const BatchConventions& conv);

// The files a queued job writes: what its steps write (not the null device), its temporaries.
std::vector<std::string> FilesOfJob(const QueueJob& job);

// The key under which two resolved paths are one file: the folder as it is, the name in lower case.
std::string SameFileKey(std::string_view resolvedPath, const BatchConventions& conv);

// Whether two lists of keys share one.
bool ShareAFile(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace qm
