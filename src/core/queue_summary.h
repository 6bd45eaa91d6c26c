#pragma once
#include <string>

#include "core/conventions.h"
#include "core/job_options.h"

namespace qm {

// The queue list line of a job: the file name part of the source, then the summary of its choices,
// e.g. "clip.avi: video (DivX) - cbr:768; audio (Mencoder) - cbr:112".
std::string QueueSummaryLine(const std::string& SourcePath, const JobOptions& o, const BatchConventions& conv);

}  // namespace qm
