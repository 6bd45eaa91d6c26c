#pragma once
// What a run is started for: the queue file, or a preview (one job whose file is no PMP file; the
// queue file and the record of finished jobs are not touched).
namespace qm {

enum class RunKind { Queue, Preview };

// The row title of a preview's one job.
inline constexpr const char* kPreviewJobTitle = "Preview";

}  // namespace qm
