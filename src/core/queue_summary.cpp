#include "core/queue_summary.h"

#include "core/path_parts.h"

namespace qm {

std::string QueueSummaryLine(const std::string& SourcePath, const JobOptions& o, const BatchConventions& conv) {
    std::string line = SplitPath(SourcePath, conv.pathDelimiters).name;
    // The bitrate box is shown even in constant-quality mode; only the label tells the modes apart.
    line += ": video (" + o.codec + (o.rateMode == RateMode::ConstantBitrate ? ") - cbr:" : ") - vbr:");
    line += o.bitrate;
    // The user's audio choice, even where the job falls back to mencoder.
    line += o.audioEncoder == AudioEncoder::BeSweet ? "; audio (BeSweet) - " : "; audio (Mencoder) - ";
    line += (o.abr ? "vbr:" : "cbr:") + o.audioBitrate;
    if (o.subtitles && !o.subtitleFile.empty()) line += "; subs";
    return line;
}

}  // namespace qm
