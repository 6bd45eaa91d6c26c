#pragma once
// Where the tools lie in a program folder, for tests that start the built ones or lay out stand-ins:
// the job lines' tools by the core's own names (core/job/job_block.h), in the POSIX spelling the
// interpreter runs them by. Header only, so any test program can take it without linking the core.
#include <string>
#include <string_view>

#include "core/job/job_block.h"

#ifdef QT_CORE_LIB
#include <QString>
#endif

namespace qm::testing {

// "apps\\mencoder\\mencoder.exe" -> "apps/mencoder/mencoder.exe".
inline std::string PosixToolPath(std::string_view windowsPath) {
    std::string path(windowsPath);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Relative to a program folder (AppDir, or the build folder, which is laid out the same way).
inline const std::string kMencoderTool = PosixToolPath(qm::block::kMencoderPath);
inline const std::string kBeSweetTool = PosixToolPath(qm::block::kBeSweetPath);
inline const std::string kMuxerTool = PosixToolPath(qm::block::kMuxerPath);
inline const std::string kAvcMuxerTool = PosixToolPath(qm::block::kAvcMuxerPath);
// The tools the windows start themselves, not the job lines.
inline const std::string kSyncCheckTool = "apps/sync_check/sync_check.exe";
inline const std::string kBordersTool = "apps/borders/borders.exe";
inline const std::string kBitCalcTool = "apps/Calculator/BitCalc.exe";

#ifdef QM_BUILD_DIR
// A tool of the build folder: BuiltTool(kMuxerTool) is the muxer the build made.
inline std::string BuiltTool(const std::string& tool) { return std::string(QM_BUILD_DIR) + "/" + tool; }
#endif

#ifdef QT_CORE_LIB
// A tool in `folder` (a program folder without its trailing separator), for the windows' tests.
inline QString ToolIn(const QString& folder, const std::string& tool) {
    return folder + QLatin1Char('/') + QString::fromStdString(tool);
}
#endif

}  // namespace qm::testing
