/*
 * Chooses the work files' folder; appDir and logsDir must already end in a separator.
 */
#include "core/batch/work_files.h"

namespace qm {

std::string LogsFolder(const std::string& appDir, const std::string& logsDir, const BatchConventions& conv) {
    if (!logsDir.empty()) return logsDir;
    return appDir + kLogsFolderName + conv.separator;
}

}  // namespace qm
