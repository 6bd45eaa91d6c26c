/*
 * Stateless helpers that label a track and pick one by its position in the list; indexes count
 * from 0, and only the label adds one.
 */
#include "core/job/source_tracks.h"

namespace qm {

std::string TrackListText(const SourceTrack& track, int index) {
    std::string text = std::to_string(index + 1) + ":";
    const char* separator = " ";
    // The blank gives way to a comma after the first non-empty piece: index 1 with only "AAC"
    // gives "2: AAC".
    auto add = [&](const std::string& piece) {
        if (piece.empty()) return;
        text += separator + piece;
        separator = ", ";
    };
    add(track.language);
    add(track.format);
    // Tested here because the suffix would make an empty count non-empty.
    add(track.channels.empty() ? std::string() : track.channels + " ch");
    add(track.title);
    if (track.isDefault) text += " (default)";
    return text;
}

int PreferredTrack(const std::vector<SourceTrack>& tracks) {
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].isDefault) return static_cast<int>(i);
    return tracks.empty() ? -1 : 0;
}

// Exact match: other spellings, such as "YES", and empty text give false.
bool IsYes(const std::string& text) { return text == "Yes" || text == "yes" || text == "1"; }

}  // namespace qm
