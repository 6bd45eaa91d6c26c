#pragma once
// The record of finished jobs beside a queue file. A job that ends done is written into it at once
// (synced), before its block is taken out of the queue file; until the block is out, whoever reads
// the queue leaves the recorded blocks out, so a run killed at any moment, or a queue file that could
// not be rewritten (a full disk), never runs a finished job again.
//
// The record is a file of fixed-width slots, one per job of a run, made when the run starts: marking a
// job done overwrites its slot in place and needs no new room on the disk. A slot holds the key of the
// job's block (a hash of its lines) or blanks once the block is out.
#include <string>
#include <string_view>
#include <vector>

#include "core/queue/queue_jobs.h"

namespace qm {

// "<folder>/.<name>.done" beside "<folder>/<name>" (".encode.bat.done").
std::string DoneRecordPath(std::string_view queuePath);

inline constexpr size_t kDoneKeyChars = 16;
inline constexpr size_t kDoneSlotBytes = kDoneKeyChars + 1;  // with its "\n"

// The key of a job's block: its lines from "rem Encoding starts here..." to its last, as 16 hex digits.
std::string JobBlockKey(const std::vector<std::string>& lines, const QueueJob& job);
// A slot's text: the key and "\n", or blanks and "\n" for an empty key.
std::string DoneSlot(std::string_view key);
// The keys a record holds, in order (empty slots left out; a repeated key counts as often as it is
// there: a queue may hold the same job twice).
std::vector<std::string> DoneKeys(std::string_view recordText);

// What is in `from` and not in `minus`, counting repeats. (A queue's keys, and taking the blocks they
// name out of it: qm::QueueFile::Keys, EraseJobsByKey.)
std::vector<std::string> KeysMinus(std::vector<std::string> from, const std::vector<std::string>& minus);

}  // namespace qm
