#pragma once
// Writing a file so that a failure (a full disk, a write error that shows only at flush, sync or
// close) is always seen and never leaves a half-written file behind.
#include <string>

namespace qm {

// Replaces the file at `path` by `contents`: written to a new file in the same folder, flushed to the
// disk, closed and renamed over the old one, each step checked. Returns the system's error text, empty
// on success; on failure the old file is left exactly as it was (or no file, when there was none).
// An existing file keeps its permissions and owner; a file without write permission is not replaced
// (the rename would pass by its permission). A path that names a symbolic link replaces the file the
// link points to; one that names no regular file (a device) is written in place.
std::string WriteWholeFile(const std::string& path, const std::string& contents);

// Appends `bytes` to the end of the existing file at `path` (a missing file is an error, not created)
// and flushes them to the disk. Returns the system's error text, empty on success; on failure the
// file is cut back to the size it had before, so no part of `bytes` stays. `opened`, when given, tells
// whether the file could be opened at all.
std::string AppendWholeOrNothing(const std::string& path, const std::string& bytes, bool* opened = nullptr);

}  // namespace qm
