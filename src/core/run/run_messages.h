#pragma once
// The run's own messages that more than one place shows.
namespace qm {

// A run was asked for while one runs: in this program, or in another on the same logs folder (the
// run lock is taken).
inline constexpr const char* kQueueAlreadyRunning = "A queue is already running.";

}  // namespace qm
