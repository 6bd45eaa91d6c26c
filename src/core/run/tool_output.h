#pragma once
// What the tools print: their output cut into lines (progress lines apart), the last lines of a log
// that say something, and the percent a progress line tells.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Splits a child's output into lines: LF and CR LF end a line, a lone CR ends a progress line (one
// that the next replaces). The unfinished tail waits for the next bytes; Finish flushes it. Each byte
// is looked at once, and a line keeps only its last kMaxLine bytes: a tool that prints megabytes
// without a line end costs no more than that. The first cut is told once, by a note line (kCutNote)
// that comes out of Feed when it happens, for the log.
class LineSplitter {
public:
    static constexpr size_t kMaxLine = 64 * 1024;
    static constexpr const char* kCutNote =
        "[a line of more than 64 KiB: only the last 64 KiB of each such line are kept]";
    struct Line {
        std::string text;
        bool progress = false;  // ended by a lone CR
        bool cut = false;       // longer than kMaxLine: its start was dropped
        bool note = false;      // the splitter's own note (kCutNote), not the tool's output
    };
    std::vector<Line> Feed(std::string_view bytes);
    std::vector<Line> Finish();
    // A line held back because its CR came last (the LF of a CR LF may follow): its text, so a
    // progress percent can be read at once. Empty when nothing is held.
    std::string_view HeldProgress() const;
    // The bytes held for the unfinished line (at most kMaxLine once a feed has been taken in).
    size_t HeldSize() const { return tail_.capacity(); }

private:
    void Keep(std::string_view piece, std::vector<Line>& out);
    void Cut(std::vector<Line>& out);
    void Emit(std::vector<Line>& out, bool progress);

    std::string tail_;        // the unfinished line, without its line end
    bool pendingCr_ = false;  // the last byte was a CR: the LF of a CR LF may follow
    bool lineCut_ = false;    // tail_ lost its start
    bool cutNoted_ = false;
};

// The last `count` lines of a tool's log or output that say something: blank lines are passed over,
// and of progress lines written over each other (ended by a lone CR) only the last of a run counts.
std::vector<std::string> LastLines(std::string_view text, size_t count);

// The percent a tool's progress line tells: mencoder's status line "Pos: 12.3s 300f (12%) ...", or
// the "Progress: NN%" line of our audio encoder and muxer.
std::optional<int> ParseProgress(std::string_view line);

}  // namespace qm
