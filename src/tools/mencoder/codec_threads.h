#pragma once
// The encoder's and the decoder's threads of a video line: the job's share of the cores, told by the
// run (QUILLMARK_THREADS), added where the line sets none of its own.
#include <string>
#include <vector>

// mencoder takes at most 8 threads for its decoders and the lavc encoder.
inline constexpr int kMostCodecThreads = 8;

// Adds "threads=N" to the encoder's option list (-lavcopts, -xvidencopts, -x264encopts) and to
// -lavdopts, each only where the line has no "threads" of its own, for a line that encodes video
// (not "-ovc copy", not the audio line's "-ovc frameno"). Returns what was added ("" for nothing).
// `decoderToo` false leaves -lavdopts alone: a run that starts its picture by an edit list decodes in one
// thread, as a frame-threaded decoder's delay moves the picture mencoder counts from there (a fragment
// of an H.264 file started three or four frames early with 8 threads, its sound exact).
std::string AddCodecThreads(std::vector<std::string>& args, int threads, bool decoderToo = true);

// The share the run told, from the variable's text: 1 when unset or not a number.
int ThreadsFromEnvironment(const char* value);
