#pragma once
// How long a stopped program may take to end on its own before it is killed. Each one that stops a
// program from outside waits longer than the one it stops waits for the program below it, so the
// middle one can still tell how its program ended.
namespace qm {

// The interpreter, for the process group of a tool it stopped.
inline constexpr int kToolStopGraceMs = 2000;
// The run, for an interpreter it stopped.
inline constexpr int kRunStopGraceMs = kToolStopGraceMs + 2000;

}  // namespace qm
