/*
 * Puts the job number into a path's file name by plain text search.
 */
#include "core/job/job_own_path.h"

namespace qm {

std::string JobOwnPath(std::string_view path, std::string_view job) {
    std::string out(path);
    if (job.empty()) return out;
    const size_t slash = out.find_last_of("/\\");
    const size_t dot = out.rfind('.');
    // In "logs.d/video" the dot precedes the slash, so the number goes last.
    const size_t at =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1) ? dot : out.size();
    out.insert(at, "-job" + std::string(job));
    return out;
}

}  // namespace qm
