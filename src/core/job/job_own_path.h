#pragma once
// A job's own copy of a shared work file. Jobs run at the same time (each by an interpreter of its own)
// would share the logs and the first pass's log their lines name; each job writes and reads its own copy
// instead. The interpreter (for the logs a line redirects to), the run (which reads those logs), the
// audio encoder (its -logfile) and the mencoder tool (-passlogfile) all name the copy by this one rule.
#include <string>
#include <string_view>

namespace qm {

// The environment variable that carries the job's number to the interpreter's programs.
inline constexpr const char* kJobNumberVariable = "QUILLMARK_JOB";

// The copy's name in job `job`: the job number goes before the extension ("logs/video.log" ->
// "logs/video-job2.log"); a name without one, or whose only dot starts it, gets it at the end
// ("logs/.pass" -> "logs/.pass-job2"). An empty job keeps the path.
std::string JobOwnPath(std::string_view path, std::string_view job);

}  // namespace qm
