#pragma once
// A finished PMP file against its source, where a viewer would notice: the picture's length, and the
// sound's offset at three instants (core/pmp/sound_sync.h holds the arithmetic and the words).
#include <optional>
#include <string>
#include <vector>

#include "sound_reader.h"

namespace qm::sync {

struct SyncRequest {
    std::string source;
    std::string pmp;
    std::optional<double> start;   // the job's fragment ("-ss"), seconds
    std::optional<double> length;  // and its length ("-endpos")
    int track = -1;                // the source's audio track the job took ("-track"), -1: its default
};

struct SyncReport {
    std::vector<std::string> findings;  // what a viewer would notice, one line each
    std::vector<std::string> measured;  // what was measured, for the job's log
};

// Seconds of the file's sound compared around each instant, and the largest offset looked for.
inline constexpr double kCompareSpan = 4.0;
inline constexpr double kLargestOffset = 2.5;
// The correlation below which the two sounds are taken as too unlike to say anything.
inline constexpr double kLeastMatch = 0.5;

// Throws ReadError when either file cannot be read.
SyncReport CompareWithSource(const SyncRequest& request);

}  // namespace qm::sync
