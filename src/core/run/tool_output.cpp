/*
 * Cuts tool output into lines and reads progress percents from them. LineSplitter takes bytes in
 * pieces of any size through Feed and keeps the unfinished line in tail_ between calls; Finish
 * gives out what is left once the output ends. LastLines runs a whole text through a splitter of
 * its own, while ParseProgress looks at one line at a time.
 */
#include "core/run/tool_output.h"

#include <algorithm>
#include <cctype>
#include <deque>

#include "core/batch/batch_parse.h"

namespace qm {

// lineCut_ marks the current line and is cleared by Emit; cutNoted_ is never cleared, so later cut
// lines bring no second note.
void LineSplitter::Cut(std::vector<Line>& out) {
    lineCut_ = true;
    if (cutNoted_) return;
    cutNoted_ = true;
    out.push_back({kCutNote, false, false, true});
}

void LineSplitter::Keep(std::string_view piece, std::vector<Line>& out) {
    // The piece alone fills the line, so the old tail goes. A piece of exactly kMaxLine after an
    // empty tail loses nothing and is no cut.
    if (piece.size() >= kMaxLine) {
        if (piece.size() > kMaxLine || !tail_.empty()) Cut(out);
        tail_.assign(piece.substr(piece.size() - kMaxLine));
        return;
    }
    if (tail_.size() + piece.size() > kMaxLine) {
        // Drops just the overflow: 65000 held bytes and 1000 new ones lose the first 464, leaving
        // 65536.
        tail_.erase(0, tail_.size() + piece.size() - kMaxLine);
        Cut(out);
    }
    tail_.append(piece);
}

void LineSplitter::Emit(std::vector<Line>& out, bool progress) {
    out.push_back({tail_, progress, lineCut_});
    tail_.clear();
    lineCut_ = false;
}

std::vector<LineSplitter::Line> LineSplitter::Feed(std::string_view bytes) {
    std::vector<Line> out;
    size_t i = 0;
    // The line's text has waited in tail_ because its kind was not known: an LF now makes it an
    // ordinary line, any other byte a progress line. Empty input decides nothing and leaves it
    // waiting.
    if (pendingCr_ && !bytes.empty()) {
        // The CR that ended the last bytes: half of a CR LF, or a progress line's end.
        pendingCr_ = false;
        const bool lf = bytes[0] == '\n';
        Emit(out, !lf);
        if (lf) i = 1;
    }
    while (i < bytes.size()) {
        size_t end = i;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        Keep(bytes.substr(i, end - i), out);
        if (end == bytes.size()) break;
        if (bytes[end] == '\n') {
            Emit(out, false);
            i = end + 1;
        } else if (end + 1 == bytes.size()) {
            // A CR at the very end may be the first half of CR LF: wait for the next bytes.
            pendingCr_ = true;
            i = end + 1;
        } else if (bytes[end + 1] == '\n') {
            Emit(out, false);
            i = end + 2;
        } else {
            Emit(out, true);
            i = end + 1;
        }
    }
    return out;
}

std::string_view LineSplitter::HeldProgress() const {
    // The view points into tail_, so it holds only until the next Feed or Finish.
    return pendingCr_ ? std::string_view(tail_) : std::string_view();
}

std::vector<LineSplitter::Line> LineSplitter::Finish() {
    std::vector<Line> out;
    if (pendingCr_ || !tail_.empty()) Emit(out, pendingCr_);
    pendingCr_ = false;
    return out;
}

std::vector<std::string> LastLines(std::string_view text, size_t count) {
    LineSplitter splitter;
    std::vector<LineSplitter::Line> lines = splitter.Feed(text);
    for (LineSplitter::Line& l : splitter.Finish()) lines.push_back(std::move(l));
    std::deque<std::string> last;
    // Notes go first, or one between two progress lines would make both count.
    std::erase_if(lines, [](const LineSplitter::Line& l) { return l.note; });
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].progress && i + 1 < lines.size() && lines[i + 1].progress) continue;
        if (cmd::Trim(lines[i].text).empty()) continue;
        last.push_back(std::move(lines[i].text));
        if (last.size() > count) last.pop_front();
    }
    return {last.begin(), last.end()};
}

std::optional<int> ParseProgress(std::string_view line) {
    auto number = [](std::string_view s, size_t at) -> std::optional<int> {
        while (at < s.size() && s[at] == ' ') ++at;
        int v = 0;
        size_t digits = 0;
        // Stopping at four digits keeps v from overflowing; a longer number then fails the '%'
        // test, as does "12.5%".
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])) && digits < 4)
            v = v * 10 + (s[at++] - '0'), ++digits;
        if (digits == 0 || at >= s.size() || s[at] != '%' || v > 100) return std::nullopt;
        return v;
    };
    const std::string_view t = cmd::Trim(line);
    if (t.rfind("Progress:", 0) == 0) return number(t, 9);
    const size_t pos = t.find("Pos:");
    if (pos == std::string_view::npos) return std::nullopt;
    const size_t open = t.find('(', pos);
    if (open == std::string_view::npos) return std::nullopt;
    auto v = number(t, open + 1);
    if (!v) return std::nullopt;
    // number() has already stopped at this '%', so it is there to find. "(12%)" gives 12, while
    // "(12% " gives nothing.
    const size_t pct = t.find('%', open);
    return pct + 1 < t.size() && t[pct + 1] == ')' ? v : std::nullopt;
}

}  // namespace qm
