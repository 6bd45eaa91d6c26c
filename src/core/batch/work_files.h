#pragma once
// Where the program's work files live: the folder and the names of the batch files it writes there.
// The windows, the job writer and the DVD scan all take them from here.
#include <string>

#include "core/batch/conventions.h"

namespace qm {

// The work files' folder beside the program.
inline constexpr const char* kLogsFolderName = "logs";

// The batch files written into the work files' folder.
inline constexpr const char* kQueueBatchFile = "encode.bat";     // the queue
inline constexpr const char* kPreviewBatchFile = "preview.bat";  // a preview
inline constexpr const char* kDvdScanBatchFile = "dvdinfo.bat";  // a DVD scan
// The report the DVD scan writes there and the DVD window reads.
inline constexpr const char* kDvdScanReportFile = "dvdinfo.txt";

// The work files' folder with its trailing separator: logsDir when it is given (the place decided at
// start), else appDir + "logs" in the form's spelling.
std::string LogsFolder(const std::string& appDir, const std::string& logsDir, const BatchConventions& conv);

}  // namespace qm
