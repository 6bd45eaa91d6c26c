#pragma once
#include <string>

namespace qm {

struct PreviewFragment {
    std::string PrStartAt;
    std::string PrDuration;
};

// Proposes the preview fragment from the source duration in milliseconds (decimal text, maybe empty):
// ten seconds from the middle, "NO SPLIT" for a short source, 15 s from the start when unknown.
// Returns false with the invalid-integer message in *error when the text is not an integer.
bool ProposePreviewFragment(const std::string& SourcePlayTime, PreviewFragment& out, std::string* error);

}  // namespace qm
