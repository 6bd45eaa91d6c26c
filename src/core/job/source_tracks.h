#pragma once
// The audio tracks of a source file as the probe describes them, and how the main window lists them.
#include <string>
#include <vector>

namespace qm {

struct SourceTrack {
    std::string language;    // as the library names it ("French"), empty when the file does not say
    std::string format;      // "AAC", "AC-3" ...
    std::string channels;    // "2", "6"
    std::string title;       // the track's own name ("Commentary"), if any
    bool isDefault = false;  // the container marks it as the one to play

    bool operator==(const SourceTrack&) const = default;
};

// The list entry of track `index` (from 0), counted from 1 as a user counts:
// "2: French, AAC, 2 ch, Commentary (default)". Empty pieces are left out.
std::string TrackListText(const SourceTrack& track, int index);

// The track a job takes when the user chose none: the first the container marks default, else the
// first; -1 when there is none.
int PreferredTrack(const std::vector<SourceTrack>& tracks);

// The library's "Default" answer ("Yes" / "No") as a flag.
bool IsYes(const std::string& text);

}  // namespace qm
