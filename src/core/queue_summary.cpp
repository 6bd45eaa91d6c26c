#include "core/queue_summary.h"

#include "core/path_parts.h"

namespace qm {

std::string QueueSummaryLine(const std::string& SourcePath, const JobOptions& o, const BatchConventions& conv) {
    std::string line = SplitPath(SourcePath, conv.pathDelimiters).name;
    // The bitrate box is shown even in constant-quality mode; only the label tells the modes apart.
    line += (o.RadioButton4 ? ": video (" + o.ComboBox1 + ") - cbr:" : ": video (" + o.ComboBox1 + ") - vbr:");
    line += o.bitrateT;
    // The user's audio choice, even where the job falls back to mencoder.
    line += o.RadioButton6 ? "; audio (BeSweet) - " : "; audio (Mencoder) - ";
    line += (o.VBR ? "vbr:" : "cbr:") + o.a_bitrateT;
    if (o.CheckBox3 && !o.Edit4.empty()) line += "; subs";
    return line;
}

}  // namespace qm
