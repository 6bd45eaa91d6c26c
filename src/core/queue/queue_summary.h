#pragma once
#include <string>
#include <vector>

#include "core/batch/conventions.h"
#include "core/job/job_options.h"
#include "core/queue/queue_jobs.h"

namespace qm {

// The queue list line of a job: the file name part of the source, then the summary of its choices,
// e.g. "clip.avi: video (DivX) - cbr:768; audio (Mencoder) - cbr:112".
std::string QueueSummaryLine(const std::string& SourcePath, const JobOptions& o, const BatchConventions& conv);

// The same line read back from a job block of a queue file, as far as the block tells the choices (a
// constant-quality job shows its quantizer where the bitrate was; a DVD job's audio as Mencoder, which
// its block runs). `lines` are the file's lines, `job` one of SplitQueueJobs'.
std::string QueueSummaryOfBlock(const std::vector<std::string>& lines, const QueueJob& job,
                                const BatchConventions& conv);

}  // namespace qm
