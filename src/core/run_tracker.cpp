/*
 * Turns the lines of a batch queue into jobs with typed steps, then follows those jobs while the
 * batch runs and works out states, percentages and leftovers. SplitQueueJobs builds the jobs once;
 * a RunTracker takes them over and keeps a view and a failed flag for each under the same index.
 * Event lines go through ParseRunEvent into OnEvent or OnJobEvent, and are tied to a step by its
 * 0-based line number. Tool output goes through LineSplitter into OnOutput or OnJobOutput, which
 * count only between a step's start and its exit. One interpreter for the whole queue uses OnEvent
 * and then Finish; one interpreter for each job uses OnJobEvent and then FinishJob. Failures are
 * only flagged as events come in, and Leave turns the flag into the job's final state.
 */
#include "core/run_tracker.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <system_error>

#include "core/batch_parse.h"
#include "core/job_block.h"
#include "core/path_parts.h"

namespace qm {

namespace {

using cmd::EqualsNoCase;

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The line without leading blanks and "@" signs.
std::string_view Command(std::string_view line) {
    line = cmd::Trim(line);
    while (!line.empty() && line.front() == '@') line = cmd::Trim(line.substr(1));
    return line;
}

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for the negative
    // values a plain char can hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string FileName(const std::string& path, const BatchConventions& conv) {
    return SplitPath(path, conv.pathDelimiters).name;
}

bool IsNull(const std::string& word) { return cmd::IsNullDevice(word) || word == "/dev/null"; }

// The argument after `option`, or empty.
std::string After(const std::vector<std::string>& args, std::string_view option) {
    // Stops one short of the end, so an option that comes last has no argument and gives the empty
    // string. The compare is case-sensitive and the first match wins.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return args[i + 1];
    return {};
}

bool Has(const std::vector<std::string>& args, std::string_view word) {
    return std::find(args.begin(), args.end(), word) != args.end();
}

bool IsJobStart(std::string_view line) { return EqualsNoCase(Command(line), block::kJobStart); }

// Compares word by word, so extra blanks do not matter, and takes the label with or without its
// colon. A third word makes it a different line.
bool IsGotoNext(std::string_view line) {
    const std::vector<std::string> w = cmd::SplitWindowsArgs(Command(line));
    const std::vector<std::string> written = cmd::SplitWindowsArgs(block::kGotoNext);
    return w.size() == 2 && EqualsNoCase(w[0], written[0]) &&
           (EqualsNoCase(w[1], block::kNextLabel) || EqualsNoCase(w[1], ":" + std::string(block::kNextLabel)));
}

bool IsLabel(std::string_view line, std::string_view label) {
    const std::string l = cmd::LabelOf(line);
    // A line that is no label gives an empty name, which must not be compared as if it were one.
    return !l.empty() && EqualsNoCase(l, label);
}

}  // namespace

const char* JobStateWord(JobState state) {
    switch (state) {
        case JobState::Waiting: return "waiting";
        case JobState::Running: return "running";
        case JobState::Done: return "done";
        case JobState::Failed: return "failed";
        case JobState::Cancelled: return "cancelled";
        case JobState::DoneWithWarnings: return "done with warnings";
        case JobState::Paused: return "paused";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new state has no word.
    return "";
}

const char* StepWord(StepKind kind) {
    switch (kind) {
        case StepKind::VideoPass1: return "video pass 1 of 2";
        case StepKind::VideoPass2: return "video pass 2 of 2";
        case StepKind::Video: return "video";
        case StepKind::Audio: return "audio";
        case StepKind::Mux: return "mux";
        case StepKind::Play: return "play";
        case StepKind::None:
        case StepKind::Other: break;
    }
    return "";
}

BatchWords SplitBatchWords(std::string_view line) {
    BatchWords out;
    // A copy, because the doubled percent signs are collapsed in place. After each erase the
    // search goes on behind the sign that was kept, so "%%%%" becomes "%%" and not "%".
    std::string text(Command(line));
    // "%%" is how a batch line spells "%".
    for (size_t p = text.find("%%"); p != std::string::npos; p = text.find("%%", p + 1)) text.erase(p, 1);
    // Read exactly as the interpreter reads the line it runs.
    const cmd::RedirectedLine r = cmd::SplitRedirections(text);
    // Only a redirection of handle 2 to a file names a log; one that duplicates another handle has
    // no file of its own. When there are several, the last one wins.
    for (const cmd::Redirection& red : r.redirections)
        if (red.handle == 2 && red.dupHandle < 0) out.errorLog = red.target;
    // The redirections are cut out first, so the command word is found even when a redirection is
    // written before it.
    const cmd::CommandWord first = cmd::TakeCommandWord(cmd::Trim(r.command));
    out.program = first.word;
    out.args = cmd::SplitWindowsArgs(first.rest);
    return out;
}

bool IsProgramLine(std::string_view line) {
    const std::string_view c = Command(line);
    if (c.empty() || c.front() == ':') return false;
    // Read as the interpreter reads the line it runs: a remark whole, any other line without its
    // redirections.
    const cmd::CommandWord first = cmd::TakeCommandWord(c);
    // Has to come before the redirections are cut: a ">" inside a remark is plain text. The quotes
    // matter too, since a quoted "rem" is the name of a program.
    if (!first.quoted && cmd::BuiltinOf(first.word) == cmd::Builtin::Rem) return false;
    const cmd::CommandWord command = cmd::TakeCommandWord(cmd::Trim(cmd::SplitRedirections(c).command));
    // Quotes turn off the built-in meaning of a word, so a quoted "del" counts as a program. An
    // unquoted line may be left with no word here when it held nothing but redirections.
    if (command.quoted) return true;
    return !command.word.empty() && cmd::BuiltinOf(command.word) == cmd::Builtin::None;
}

// The order of the tests decides: the audio encoder and the muxer are known by name before the
// extension is looked at, and only mencoder's arguments are read further. Option names are matched
// with their case, program names without.
StepKind StepOf(const std::string& program, const std::vector<std::string>& args, const BatchConventions& conv) {
    const std::string name = Lower(FileName(program, conv));
    if (EqualsNoCase(name, block::kBeSweetFile)) return StepKind::Audio;
    if (StartsNoCase(name, block::kMuxerFilePrefix)) return StepKind::Mux;
    // A file that is no program is opened with the desktop's player (the preview's last line).
    const size_t dot = name.rfind('.');
    // A name without a dot, or with a dot at its very end, has no extension and goes on as a
    // program. "clip.avi" has "avi" and is a file to play; "mencoder.exe" passes on to the tests
    // below.
    if (dot != std::string::npos && dot + 1 < name.size()) {
        const std::string ext = name.substr(dot + 1);
        if (ext != "exe" && ext != "com" && ext != "bat" && ext != "cmd") return StepKind::Play;
    }
    if (!EqualsNoCase(name, block::kMencoderFile)) return StepKind::Other;
    if (Has(args, "-audiofile")) return StepKind::Mux;  // a preview joins its two parts
    // Sound is encoded but the picture is not: the output is raw audio, or the video codec is the
    // one that writes frame numbers only.
    if (Has(args, "-oac") && (After(args, "-of") == "rawaudio" || After(args, "-ovc") == "frameno")) return StepKind::Audio;
    for (const char* opts : {"-lavcopts", "-xvidencopts", "-x264encopts"}) {
        const std::string value = After(args, opts);
        size_t start = 0;
        // Walks the items between the colons. In "vpass=1:vbitrate=800" the first end is 7 and the
        // item "vpass=1". Whole items are compared, so "vpass=10" does not pass for "vpass=1".
        // Without a further colon the end is the value's size, and the next start lies beyond it
        // and ends the loop; an empty value makes one harmless round.
        while (start <= value.size()) {
            const size_t end = std::min(value.find(':', start), value.size());
            const std::string item = value.substr(start, end - start);
            if (item == "vpass=1" || item == "pass=1") return StepKind::VideoPass1;
            if (item == "vpass=2" || item == "pass=2") return StepKind::VideoPass2;
            start = end + 1;
        }
    }
    return StepKind::Video;
}

// Finds the job starts first, because a block without a "goto next" can only be closed by knowing
// where the next one begins. Each block is then bounded and its lines are read for deletions and
// steps. Jobs come out in file order, which is the index RunTracker uses.
std::vector<QueueJob> SplitQueueJobs(const std::vector<std::string>& lines, const BatchConventions& conv) {
    std::vector<int> starts;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
        if (IsJobStart(lines[i])) starts.push_back(i);
    std::vector<QueueJob> jobs;
    for (size_t n = 0; n < starts.size(); ++n) {
        QueueJob job;
        job.first = starts[n];
        // One past the last line this block may use, so that a search for labels cannot run into
        // the next job.
        const int limit = n + 1 < starts.size() ? starts[n + 1] : static_cast<int>(lines.size());
        job.last = limit - 1;
        // Only the first "goto next" counts. With the start at 0, "goto next" at 4, ":err" at 5
        // and ":next" at 8, the job gets last 8 and errLabel 5. If the next label is not found
        // before the limit, the job ends at its "goto next" line.
        for (int i = job.first; i < limit; ++i) {
            if (!IsGotoNext(lines[i])) continue;
            job.last = i;
            for (int k = i + 1; k < limit; ++k) {
                if (job.errLabel < 0 && IsLabel(lines[k], block::kErrLabel)) job.errLabel = k;
                if (IsLabel(lines[k], block::kNextLabel)) {
                    job.last = k;
                    break;
                }
            }
            break;
        }
        for (int i = job.first; i <= job.last; ++i) {
            const std::string_view c = Command(lines[i]);
            // The blank belongs to the prefix: without it a program such as "delta.exe" would be
            // taken for a deletion.
            if (StartsNoCase(c, "del ") || StartsNoCase(c, "erase ")) {
                // Read as the interpreter reads the line it runs.
                std::string text(c);
                for (size_t p = text.find("%%"); p != std::string::npos; p = text.find("%%", p + 1)) text.erase(p, 1);
                const cmd::RedirectedLine r = cmd::SplitRedirections(text);
                for (std::string& name : cmd::DelFileNames(cmd::TakeCommandWord(cmd::Trim(r.command)).rest))
                    job.temporaries.push_back(std::move(name));
                continue;
            }
            if (!IsProgramLine(lines[i])) continue;
            BatchWords w = SplitBatchWords(lines[i]);
            QueueStep step;
            // The index into `lines`, the same 0-based count that RunEvent::BatchLine gives;
            // StepEvent finds the step by it.
            step.line = i;
            step.kind = StepOf(w.program, w.args, conv);
            step.program = FileName(w.program, conv);
            step.errorLog = w.errorLog;
            const std::string name = Lower(step.program);
            if (EqualsNoCase(name, block::kMencoderFile)) {
                const std::string o = After(w.args, "-o");
                // Output sent to the null device leaves no file behind, so it must not get into
                // the list that HalfDoneFiles looks through.
                if (!o.empty() && !IsNull(o)) step.writes.push_back(o);
                if (job.source.empty() && !w.args.empty()) {
                    if (w.args[0] == "-dvd-device" && w.args.size() > 2) job.source = FileName(w.args[1], conv) + " " + w.args[2];
                    else if (step.kind == StepKind::Audio && w.args[0][0] != '-') job.source = FileName(w.args[0], conv);
                }
            } else if (step.kind == StepKind::Audio) {
                const std::string o = After(w.args, "-output");
                // Kept apart from `writes`: these targets may be whole files from before and must
                // not be removed after a stop, only their ".part-" files.
                if (!o.empty()) step.atomic.push_back(o);
                if (job.source.empty()) job.source = FileName(After(w.args, "-input"), conv);
            } else if (step.kind == StepKind::Mux) {
                const std::string o = After(w.args, "-o");
                if (!o.empty()) step.atomic.push_back(o);
                // Set again by each step of this branch, so the last mux step names the job's
                // output.
                job.output = FileName(o, conv);
            }
            job.steps.push_back(std::move(step));
        }
        // No mux step of the branch above gave a name, as when mencoder joins the parts itself.
        // The search goes backwards, so the file written last is taken.
        if (job.output.empty()) {
            for (auto it = job.steps.rbegin(); it != job.steps.rend() && job.output.empty(); ++it)
                if (!it->writes.empty()) job.output = FileName(it->writes.back(), conv);
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// Relative paths are looked up from the process's current directory, so it has to be the one the
// batch ran in. The temporaries are looked for whatever startedSteps says; the steps' own files
// only for the steps that had started.
std::vector<std::string> HalfDoneFiles(const QueueJob& job, int startedSteps) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    auto add = [&](const std::string& path) {
        std::error_code ec;
        // symlink_status does not follow links, so a symbolic link is not listed even when it
        // points to a regular file. A missing path is no regular file either, and the error code
        // keeps a failed lookup from throwing.
        if (fs::is_regular_file(fs::symlink_status(path, ec)) &&
            std::find(found.begin(), found.end(), path) == found.end())
            found.push_back(path);
    };
    for (const std::string& t : job.temporaries) add(t);
    // Caps the count at the number of steps; zero or less skips the loop.
    const int n = std::min(startedSteps, static_cast<int>(job.steps.size()));
    for (int i = 0; i < n; ++i) {
        for (const std::string& w : job.steps[i].writes) add(w);
        // Our tools write "<target>.part-XXXXXX" and rename it when complete: the target itself is a
        // whole file (perhaps an earlier run's) and stays.
        for (const std::string& target : job.steps[i].atomic) {
            const fs::path p(target);
            // A bare file name has an empty parent path, which cannot be opened as a directory, so
            // "." is read instead. The names found there are then added bare again, in the form
            // the job's other relative paths have, so that duplicates compare equal.
            const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
            const std::string prefix = p.filename().string() + ".part-";
            std::error_code ec;
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                // The name must be the prefix and exactly six more characters. For "clip.pmp" the
                // prefix "clip.pmp.part-" has 14, so only names of 20 characters match.
                if (name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0)
                    add((p.parent_path().empty() ? it->path().filename() : it->path()).string());
            }
        }
    }
    return found;
}

// The list is complete before the first removal, so no directory is changed while it is being
// read. A path that cannot be removed is left out of the result and the others are still tried.
std::vector<std::string> RemoveHalfDoneFiles(const QueueJob& job, int startedSteps) {
    std::vector<std::string> removed;
    for (const std::string& path : HalfDoneFiles(job, startedSteps)) {
        std::error_code ec;
        if (std::filesystem::remove(path, ec)) removed.push_back(path);
    }
    return removed;
}

// Marks the current line each time, but puts out the note once in the splitter's life. The note
// comes out ahead of the line it speaks of, which Emit adds later.
void LineSplitter::Cut(std::vector<Line>& out) {
    lineCut_ = true;
    if (cutNoted_) return;
    cutNoted_ = true;
    out.push_back({kCutNote, false, false, true});
}

void LineSplitter::Keep(std::string_view piece, std::vector<Line>& out) {
    // The piece alone fills the limit, so whatever was held before it is dropped. A piece of
    // exactly kMaxLine bytes with nothing held loses nothing and is not marked as cut.
    if (piece.size() >= kMaxLine) {
        if (piece.size() > kMaxLine || !tail_.empty()) Cut(out);
        tail_.assign(piece.substr(piece.size() - kMaxLine));
        return;
    }
    // Drops just enough from the front: with 60000 bytes held and 10000 new ones, 4464 go and
    // 65536 stay. The piece is shorter than the limit here, so the count to drop is smaller than
    // what is held.
    if (tail_.size() + piece.size() > kMaxLine) {
        tail_.erase(0, tail_.size() + piece.size() - kMaxLine);
        Cut(out);
    }
    tail_.append(piece);
}

// Ends the current line, an empty one too, so blank lines of the output are passed on. lineCut_
// belongs to the line and is reset; cutNoted_ is not.
void LineSplitter::Emit(std::vector<Line>& out, bool progress) {
    out.push_back({tail_, progress, lineCut_});
    tail_.clear();
    lineCut_ = false;
}

std::string JobOwnPath(std::string_view path, std::string_view job) {
    std::string out(path);
    if (job.empty()) return out;
    const size_t slash = out.find_last_of("/\\");
    const size_t dot = out.rfind('.');
    // A dot starts the extension only in the last path part and not as its first character.
    // "logs/video.log" has its slash at 4 and its dot at 10, so the text goes in at 10. In
    // "logs.d/video" the dot lies before the slash, and in ".log" it comes first, so both get the
    // text at the end.
    const size_t at = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1) ? dot : out.size();
    out.insert(at, "-job" + std::string(job));
    return out;
}

// The result does not depend on how the bytes are divided between calls, because tail_ and
// pendingCr_ carry the open line over. "10%", CR, "11%", CR LF gives "10%" as a progress line and
// "11%" as a plain one.
std::vector<LineSplitter::Line> LineSplitter::Feed(std::string_view bytes) {
    std::vector<Line> out;
    size_t i = 0;
    if (pendingCr_ && !bytes.empty()) {
        // The CR that ended the last bytes: half of a CR LF, or a progress line's end.
        pendingCr_ = false;
        const bool lf = bytes[0] == '\n';
        Emit(out, !lf);
        // Steps over the LF that completes the pair; otherwise it would end a second, empty line.
        if (lf) i = 1;
    }
    while (i < bytes.size()) {
        size_t end = i;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        Keep(bytes.substr(i, end - i), out);
        // No line end yet: what Keep stored waits for the next call or for Finish.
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

// The view points into tail_, so it holds only until the next Feed or Finish.
std::string_view LineSplitter::HeldProgress() const { return pendingCr_ ? std::string_view(tail_) : std::string_view(); }

std::vector<LineSplitter::Line> LineSplitter::Finish() {
    std::vector<Line> out;
    // A held CR makes it a progress line, since no LF can follow any more, even when its text is
    // empty. Output that ended with LF has nothing left and gives no line.
    if (pendingCr_ || !tail_.empty()) Emit(out, pendingCr_);
    pendingCr_ = false;
    return out;
}

std::vector<std::string> LastLines(std::string_view text, size_t count) {
    LineSplitter splitter;
    std::vector<LineSplitter::Line> lines = splitter.Feed(text);
    for (LineSplitter::Line& l : splitter.Finish()) lines.push_back(std::move(l));
    std::deque<std::string> last;
    // The splitter's note is not the tool's text, and between two progress lines it would also
    // break up their run, so it goes before the neighbours are compared.
    std::erase_if(lines, [](const LineSplitter::Line& l) { return l.note; });
    for (size_t i = 0; i < lines.size(); ++i) {
        // A progress line followed by another was overwritten. For "a" CR "b" CR "c" LF, "a" is
        // skipped while "b" and "c" are kept.
        if (lines[i].progress && i + 1 < lines.size() && lines[i + 1].progress) continue;
        if (cmd::Trim(lines[i].text).empty()) continue;
        last.push_back(std::move(lines[i].text));
        // Holding one more than asked and then dropping the oldest keeps the deque at `count`; a
        // count of 0 gives an empty result.
        if (last.size() > count) last.pop_front();
    }
    return {last.begin(), last.end()};
}

std::optional<int> ParseProgress(std::string_view line) {
    auto number = [](std::string_view s, size_t at) -> std::optional<int> {
        while (at < s.size() && s[at] == ' ') ++at;
        int v = 0;
        // At most four digits are read, which keeps the value far from overflow and still lets
        // "1000" be seen and refused as more than 100. With a longer number the next character is
        // a digit and not the "%" that must follow.
        size_t digits = 0;
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])) && digits < 4) v = v * 10 + (s[at++] - '0'), ++digits;
        if (digits == 0 || at >= s.size() || s[at] != '%' || v > 100) return std::nullopt;
        return v;
    };
    const std::string_view t = cmd::Trim(line);
    // 9 is the length of "Progress:". A line that starts this way is decided here, also when no
    // valid percent follows.
    if (t.rfind("Progress:", 0) == 0) return number(t, 9);
    const size_t pos = t.find("Pos:");
    if (pos == std::string_view::npos) return std::nullopt;
    const size_t open = t.find('(', pos);
    if (open == std::string_view::npos) return std::nullopt;
    auto v = number(t, open + 1);
    if (!v) return std::nullopt;
    // The number was read, so there is a "%" after the bracket and the search cannot fail. It must
    // be closed at once, as in "(12%)", or the bracket held something else.
    const size_t pct = t.find('%', open);
    return pct + 1 < t.size() && t[pct + 1] == ')' ? v : std::nullopt;
}

std::string DurationText(double seconds) {
    // Rounds to the nearest second, so 59.6 shows as "1:00". Zero, negative values and NaN fail
    // the test and give 0.
    long s = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    // Hours and minutes are taken before the next line cuts `s` down to the seconds: 3723 gives 1,
    // 2 and then 3, shown as "1:02:03".
    const long h = s / 3600, m = s / 60 % 60;
    s %= 60;
    char buffer[32];
    if (h > 0) std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", h, m, s);
    else std::snprintf(buffer, sizeof buffer, "%ld:%02ld", m, s);
    return buffer;
}

std::optional<double> TimeLeft(double percent, double elapsedSeconds) {
    // Too early to tell: the first seconds of a tool are its start-up, not its pace.
    if (elapsedSeconds < 5 || percent < 3 || percent > 100) return std::nullopt;
    // Assumes the pace so far goes on: 120 seconds at 25 percent leave 120 * 75 / 25 = 360. The
    // lower bound on the percent also keeps the division away from zero.
    return elapsedSeconds * (100 - percent) / percent;
}

int RunEvent::Number(size_t i) const {
    // 0 stands for a missing field as well as for a written "0"; a caller that must tell them
    // apart has to look at `fields` itself.
    if (i >= fields.size() || fields[i].empty()) return 0;
    const std::string& f = fields[i];
    int value = 0;
    const auto [end, error] = std::from_chars(f.data(), f.data() + f.size(), value);
    // from_chars takes a minus sign; a range error or any other character makes it no number.
    if (error != std::errc() || end != f.data() + f.size() || f[0] == '-') return 0;
    return value;
}

int RunEvent::LineAt(size_t i) const {
    const int n = Number(i);
    // The smallest line number is 1, so the 0 that Number gives for a bad field becomes -1 and not
    // the first line.
    return n >= 1 ? n - 1 : -1;
}

// "start", tab, "7", tab, "4321" gives the kind "start" and two fields; BatchLine is then 6 and
// Number(1) 4321. An empty line gives an empty kind without fields.
RunEvent ParseRunEvent(std::string_view line) {
    RunEvent e;
    std::string field;
    bool first = true;
    auto push = [&] {
        if (first) e.kind = field;
        else e.fields.push_back(field);
        first = false;
        field.clear();
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            push();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char n = line[++i];
            // An escaped character without a meaning of its own stands for itself, which is how a
            // doubled backslash becomes one. A backslash at the very end of the line has nothing
            // to escape and is kept by the branch below.
            field.push_back(n == 't' ? '\t' : n == 'r' ? '\r' : n == 'n' ? '\n' : n);
        } else if (c != '\n' && c != '\r') {
            field.push_back(c);
        }
    }
    // The last part has no tab behind it and must be pushed here; after a trailing tab this adds
    // an empty field.
    push();
    return e;
}

std::string FormatRunEvent(std::string_view kind, const std::vector<std::string>& fields) {
    // The kind goes out as it is; only fields are escaped, so it must not hold a tab, a backslash
    // or a line break.
    std::string out(kind);
    for (const std::string& field : fields) {
        out.push_back('\t');
        for (char c : field) {
            switch (c) {
                case '\\': out += "\\\\"; break;
                case '\t': out += "\\t"; break;
                case '\r': out += "\\r"; break;
                case '\n': out += "\\n"; break;
                default: out.push_back(c);
            }
        }
    }
    return out;
}

int RunEvent::BatchLine() const {
    if (kind == "stopped" || kind == "end") return -1;
    return LineAt(0);
}

int JobView::FailedSignal() const {
    // Follows the shell's custom of reporting a death by signal as 128 plus its number: 137 gives
    // 9. A status of 128 or less, or of 160 and above, is taken for an ordinary exit.
    return failedStep >= 0 && failedMessage.empty() && failedStatus > 128 && failedStatus < 160 ? failedStatus - 128 : 0;
}

bool StepSucceeded(int exitStatus) { return exitStatus == 0; }

namespace {

// What a step weighs in a job's and the run's percent: a video pass takes most of a job's time.
double StepWeight(StepKind kind);

}  // namespace

int RunTracker::JobOfLine(int line) const {
    for (size_t j = 0; j < jobs_.size(); ++j)
        if (line >= jobs_[j].first && line <= jobs_[j].last) return static_cast<int>(j);
    return -1;
}

// Gives a running job its final state, so failed_ must be set before the call. A job in another
// state keeps it, which lets a second call pass without effect.
void RunTracker::Leave(int j, double now) {
    JobView& v = views_[j];
    if (v.state == JobState::Running) {
        v.state = failed_[j] ? JobState::Failed : JobState::Done;
        v.ended = now;
        v.toolPid = 0;
        // A job that ended well may have jumped over steps; they count as done too.
        if (v.state == JobState::Done) v.stepsDone = static_cast<int>(jobs_[j].steps.size());
    }
    if (running_ == j) running_ = -1;
}

void RunTracker::OnEvent(const RunEvent& e, double now) {
    if (cancelled_) return;
    const int line = e.BatchLine();
    if (e.kind == "line") {
        const int j = JobOfLine(line);
        if (running_ >= 0 && j != running_) Leave(running_, now);
        // Only a waiting job starts, so a batch that comes back to the lines of an ended job does
        // not open it again.
        if (j >= 0 && views_[j].state == JobState::Waiting) {
            views_[j].state = JobState::Running;
            views_[j].started = now;
            running_ = j;
        }
        return;
    }
    if (e.kind == "end") {
        // Only remembered: the running job stays open until Finish, which reads the flag to tell a
        // full run from one broken off.
        ended_ = true;
        return;
    }
    if (running_ < 0) return;
    StepEvent(running_, e);
}

// Shared by both ways of running. Field 0 is the batch line, field 1 the process id, the status or
// the jump's target, field 2 the message of an error. Start, exit and error events for a line that
// is no step are passed over.
void RunTracker::StepEvent(int j, const RunEvent& e) {
    const int line = e.BatchLine();
    const QueueJob& job = jobs_[j];
    JobView& v = views_[j];
    int step = -1;
    for (size_t i = 0; i < job.steps.size(); ++i)
        if (job.steps[i].line == line) step = static_cast<int>(i);
    if (e.kind == "start" && step >= 0) {
        v.step = step;
        // Steps before this one count as done even when the batch jumped over them, so the percent
        // does not lag behind.
        v.stepsDone = step;
        v.stepPercent = 0;
        v.toolPid = e.Number(1);
    } else if (e.kind == "exit" && step >= 0) {
        v.toolPid = 0;
        v.stepPercent = 0;
        v.stepsDone = step + 1;
        if (!StepSucceeded(e.Number(1)) && v.failedStep < 0) {
            // The first step that failed is the one to tell; a later one fails of its follow-on.
            v.failedStep = step;
            v.failedStatus = e.Number(1);
            v.failedMessage.clear();
        }
        // A job with an error label fails when the batch jumps there; one without (a preview)
        // fails with its step.
        if (!StepSucceeded(e.Number(1)) && job.errLabel < 0) failed_[j] = true;
    } else if (e.kind == "error" && step >= 0) {
        // An error that follows the failed exit of the same step tells its reason (a log that could not
        // be written); one of a later step is a follow-on.
        if (v.failedStep < 0 || v.failedStep == step) {
            v.failedStep = step;
            v.failedStatus = e.Number(1);
            v.failedMessage = e.fields.size() > 2 ? e.fields[2] : std::string();
        }
        v.stepsDone = step + 1;
        if (job.errLabel < 0) failed_[j] = true;
    } else if (e.kind == "jump") {
        // Field 1 is where the jump goes; a jump to another label says nothing about failure.
        if (job.errLabel >= 0 && e.LineAt(1) == job.errLabel) failed_[j] = true;
    }
}

void RunTracker::OnJobEvent(size_t j, const RunEvent& e, double now) {
    // The range test comes first and guards the two lookups after it. A job that has ended or was
    // cancelled takes no more events.
    if (j >= jobs_.size() || views_[j].state != JobState::Running && views_[j].state != JobState::Waiting) return;
    if (e.kind == "line") {
        const int line = e.BatchLine();
        if (views_[j].state == JobState::Waiting && line >= jobs_[j].first && line <= jobs_[j].last) {
            views_[j].state = JobState::Running;
            views_[j].started = now;
        }
        return;
    }
    if (views_[j].state != JobState::Running) return;
    // Unlike in OnEvent, the job ends at once, because this interpreter runs nothing else. A later
    // FinishJob then finds it no longer running and changes nothing.
    if (e.kind == "end" || e.kind == "held") {
        Leave(static_cast<int>(j), now);
        return;
    }
    StepEvent(static_cast<int>(j), e);
}

bool RunTracker::OnJobOutput(size_t j, const LineSplitter::Line& line) {
    if (j >= jobs_.size() || views_[j].state != JobState::Running) return false;
    JobView& v = views_[j];
    if (v.toolPid == 0) return false;
    const std::optional<int> p = ParseProgress(line.text);
    // True only for a new percent, so the caller can skip the update when a tool repeats itself.
    if (!p || *p == v.stepPercent) return false;
    v.stepPercent = *p;
    return true;
}

void RunTracker::FinishJob(size_t j, double now, bool ended) {
    if (j >= jobs_.size() || views_[j].state != JobState::Running) return;
    // Must come before Leave, which reads the flag to choose between Failed and Done.
    if (!ended) failed_[j] = true;
    Leave(static_cast<int>(j), now);
}

void RunTracker::CancelJob(size_t j, double now) {
    if (j < jobs_.size() && views_[j].state == JobState::Running) {
        JobView& v = views_[j];
        v.state = JobState::Cancelled;
        v.ended = now;
        v.toolPid = 0;
    }
    if (running_ == static_cast<int>(j)) running_ = -1;
    // Marks the whole run as cancelled, even when this job was not running: Summary then says so
    // and OnEvent takes nothing more. OnJobEvent does not look at it, so other running jobs can
    // still be followed to their end.
    cancelled_ = true;
}

void RunTracker::CancelWaiting(double now) {
    for (JobView& v : views_)
        if (v.state == JobState::Waiting) {
            v.state = JobState::Cancelled;
            // `started` stays at -1 for these jobs, so the difference of the two times is no
            // duration.
            v.ended = now;
        }
}

void RunTracker::MarkWarnings(size_t j) {
    // Works only after the job has ended as Done; called earlier, it has no effect.
    if (j < jobs_.size() && views_[j].state == JobState::Done) views_[j].state = JobState::DoneWithWarnings;
}

void RunTracker::SetJobLength(size_t j, double seconds) {
    // Written as a negation so that NaN is refused along with zero and negative lengths.
    if (j >= jobs_.size() || !(seconds > 0)) return;
    // The first call makes room, with 0 for unknown; later calls find the size right and change
    // nothing.
    lengths_.resize(jobs_.size(), 0);
    lengths_[j] = seconds;
    double sum = 0;
    int known = 0;
    for (double l : lengths_)
        if (l > 0) sum += l, ++known;
    meanLength_ = known > 0 ? sum / known : 0;
}

// The length relative to the mean of the known ones: 60 and 180 seconds have the mean 120 and give
// 0.5 and 1.5. An unknown length gives 1, the same as an average job.
double RunTracker::Scale(size_t j) const {
    if (meanLength_ <= 0 || j >= lengths_.size() || lengths_[j] <= 0) return 1;
    return lengths_[j] / meanLength_;
}

std::vector<int> RunTracker::RunningJobs() const {
    std::vector<int> out;
    for (size_t j = 0; j < views_.size(); ++j)
        if (views_[j].state == JobState::Running) out.push_back(static_cast<int>(j));
    return out;
}

bool RunTracker::OnOutput(const LineSplitter::Line& line) {
    if (running_ < 0) return false;
    JobView& v = views_[running_];
    if (v.toolPid == 0) return false;
    const std::optional<int> p = ParseProgress(line.text);
    if (!p || *p == v.stepPercent) return false;
    v.stepPercent = *p;
    return true;
}

// The step counters are left as they are, so JobPercent can still tell how far the job had come.
// With running_ at -1, a later Finish does nothing.
void RunTracker::Cancel(double now) {
    if (running_ >= 0) {
        JobView& v = views_[running_];
        v.state = JobState::Cancelled;
        v.ended = now;
        v.toolPid = 0;
        running_ = -1;
    }
    cancelled_ = true;
}

void RunTracker::Finish(double now) {
    if (running_ < 0) return;
    // Ended from outside before the batch's end: the job did not finish.
    if (!ended_) failed_[running_] = true;
    Leave(running_, now);
}

namespace {

double StepWeight(StepKind kind) {
    switch (kind) {
        case StepKind::VideoPass1:
        case StepKind::VideoPass2:
        case StepKind::Video: return 10;
        default: return 1;
    }
}

}  // namespace

// The result is above zero, so JobPercent can divide by it. Two video passes, audio and mux weigh
// 10 + 10 + 1 + 1 = 22.
double RunTracker::Weight(size_t j) const {
    double w = 0;
    for (const QueueStep& s : jobs_[j].steps) w += StepWeight(s.kind);
    return w > 0 ? w : 1;  // a job without programs still counts once
}

double RunTracker::WeightDone(size_t j) const {
    const JobView& v = views_[j];
    const auto& steps = jobs_[j].steps;
    // A job that ended counts whole, except a cancelled one: only what it finished.
    if (v.state == JobState::Done || v.state == JobState::DoneWithWarnings || v.state == JobState::Failed) return Weight(j);
    if (v.state == JobState::Waiting) return 0;
    double w = 0;
    for (int i = 0; i < v.stepsDone && i < static_cast<int>(steps.size()); ++i) w += StepWeight(steps[i].kind);
    // stepPercent counts only while a program runs; a cancelled job loses this share. In a job of
    // 22 with its second pass at 50 percent, 10 + 5 = 15 are done, which JobPercent shows as 68.
    if (v.state == JobState::Running && v.toolPid != 0 && v.step >= 0 && v.step < static_cast<int>(steps.size()))
        w += StepWeight(steps[v.step].kind) * v.stepPercent / 100.0;
    return std::min(w, Weight(j));
}

int RunTracker::JobPercent(size_t j) const {
    if (views_[j].state == JobState::Done || views_[j].state == JobState::DoneWithWarnings) return 100;
    // WeightDone counts a failed job as whole for the run, so its own percent needs the other
    // measure. If the audio step fails after two video passes, 20 of 22 give 90.
    if (views_[j].state == JobState::Failed) return static_cast<int>(WeightDoneBefore(j) * 100 / Weight(j));
    return static_cast<int>(WeightDone(j) * 100 / Weight(j));
}

double RunTracker::WeightDoneBefore(size_t j) const {
    const auto& steps = jobs_[j].steps;
    // The failed step itself did not get done.
    const int done = views_[j].failedStep >= 0 ? views_[j].failedStep : views_[j].stepsDone;
    double w = 0;
    for (int i = 0; i < done && i < static_cast<int>(steps.size()); ++i) w += StepWeight(steps[i].kind);
    return std::min(w, Weight(j));
}

int RunTracker::RunPercent() const {
    double total = 0, done = 0;
    for (size_t j = 0; j < jobs_.size(); ++j) {
        total += Weight(j) * Scale(j);
        done += WeightDone(j) * Scale(j);
    }
    return total > 0 ? static_cast<int>(done * 100 / total) : 0;
}

std::string RunTracker::Summary() const { return cancelled_ ? "cancelled" : Counts(); }

std::string RunTracker::Counts() const {
    // One slot for each JobState, indexed by its value. A new state needs a larger array here and
    // a place in the list below, or its jobs go missing from the text.
    int counts[7] = {0, 0, 0, 0, 0, 0, 0};
    for (const JobView& v : views_) ++counts[static_cast<int>(v.state)];
    std::string out = std::to_string(jobs_.size()) + (jobs_.size() == 1 ? " job: " : " jobs: ");
    bool any = false;
    for (JobState s : {JobState::Done, JobState::DoneWithWarnings, JobState::Failed, JobState::Cancelled, JobState::Waiting,
                       JobState::Running, JobState::Paused}) {
        const int n = counts[static_cast<int>(s)];
        if (n == 0) continue;
        out += (any ? ", " : "") + std::to_string(n) + " " + JobStateWord(s);
        any = true;
    }
    return out;
}

}  // namespace qm
