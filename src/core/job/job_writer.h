#pragma once
// Turns the option values into the command lines of one queue job or one preview body.
#include <string>
#include <vector>

#include "core/batch/conventions.h"
#include "core/job/job_options.h"

namespace qm {

// What a block is written for: a job of the queue file, or the body of a preview.
enum class JobMode { Queue, Preview };

struct JobRequest {
    std::string SourcePath;  // Edit1: a file path, or in DVD mode the DVD source text
    std::string OutputPath;  // Edit2
    JobMode Mode = JobMode::Queue;
    bool Split = false;
    std::string SplitStart = "00:00:00";
    std::string SplitLength = "00:00:00";
};

struct JobContext {
    std::string AppDir;   // with its trailing separator
    std::string LogsDir;  // the work files' folder with its trailing separator; empty: AppDir + "logs"
    BatchConventions conv;
    GeometryValues geometry;  // reloaded from the fields just before the call
    JobOptions options;
};

// The lines of the job block or preview body, without line ends; the first line is empty.
// Pure: writes nothing.
std::vector<std::string> BuildJobLines(const JobContext& ctx, const JobRequest& req);

// A path that cannot be put between double quotes on a batch line: it holds a double quote, a CR or an LF.
bool IsUnsafeBatchPath(const std::string& path);

// Escapes a path for a batch line of the given form: '%' is doubled so the interpreter passes it through.
std::string EscapeBatchPath(const std::string& path);

// The path between double quotes, read back intact by the Windows argument rule (and by quillmark-cmd):
// the backslashes that stand right before the closing quote are doubled.
std::string QuoteBatchPath(const std::string& path);

enum class WriteStatus {
    Ok,
    UnsafePath,    // a path would break out of its quotes or start a new line; nothing written
    UnknownCodec,  // the codec text names none of the three codecs; nothing written
    OpenFailed,    // the batch file is missing or cannot be opened for appending; nothing written
    WriteFailed,   // writing failed; the file is cut back to its size before the job
};

// The message of WriteStatus::OpenFailed.
inline constexpr const char* kOpenFailedMessage = "Error in Opening BatFile";

struct WriteResult {
    WriteStatus status = WriteStatus::Ok;
    std::string message;  // for the user: the unsafe path named, or the system's error text
};

// The work files' folder with its trailing separator: LogsDir, or AppDir + "logs" in the form's spelling.
std::string LogsFolder(const JobContext& ctx);

// The batch file that Mode writes to: LogsFolder + "encode.bat" or "preview.bat".
std::string BatchFileFor(const JobContext& ctx, JobMode mode);

// Appends the lines of BuildJobLines to the batch file of Mode, each ended by CR LF, as 8-bit text:
// all of them, flushed to the disk, or none.
// The file must exist. Runs nothing: the caller has a preview run.
WriteResult WriteJobCommands(const JobContext& ctx, const JobRequest& req);

// The fixed lines that frame a batch file.
inline constexpr const char* kBatchHeader = "@echo off";
inline constexpr const char* kQueuePause = "pause";
inline constexpr const char* kQueueShutdown = "shutdown -s";

// Creates or overwrites a file holding the single line "@echo off" + CR LF. Returns the system's
// error text on failure, empty on success; on failure the old file stays whole.
std::string CreateBatchFile(const std::string& path);
// Appends one line + CR LF to an existing file (a missing one is an error, not created). Returns the
// system's error text on failure, empty on success; on failure nothing of the line stays.
std::string AppendBatchLine(const std::string& path, const std::string& line);

}  // namespace qm
