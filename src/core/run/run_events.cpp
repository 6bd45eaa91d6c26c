/*
 * Reads the interpreter's event lines into RunEvent and writes them back. ParseRunEvent cuts a
 * line at its tabs and undoes the escapes that FormatRunEvent puts in, so a field may itself hold
 * tabs and line ends. The kind stays text, and RunEventWord is the one table both directions
 * compare with.
 */
#include "core/run/run_events.h"

#include <charconv>
#include <system_error>

namespace qm {

namespace {

// RunEventKindOf tries just these, so a new kind has to be added here as well as to RunEventWord;
// otherwise its word is written but Kind() finds nothing for it.
constexpr RunEventKind kKinds[] = {RunEventKind::Line,     RunEventKind::Start, RunEventKind::Exit,
                                   RunEventKind::Error,    RunEventKind::Echo,  RunEventKind::Jump,
                                   RunEventKind::Shutdown, RunEventKind::Held,  RunEventKind::Stopped,
                                   RunEventKind::End};

}  // namespace

const char* RunEventWord(RunEventKind kind) {
    switch (kind) {
        case RunEventKind::Line: return "line";
        case RunEventKind::Start: return "start";
        case RunEventKind::Exit: return "exit";
        case RunEventKind::Error: return "error";
        case RunEventKind::Echo: return "echo";
        case RunEventKind::Jump: return "jump";
        case RunEventKind::Shutdown: return "shutdown";
        case RunEventKind::Held: return "held";
        case RunEventKind::Stopped: return "stopped";
        case RunEventKind::End: return "end";
    }
    return "";
}

std::optional<RunEventKind> RunEventKindOf(std::string_view word) {
    for (RunEventKind k : kKinds)
        if (word == RunEventWord(k)) return k;
    return std::nullopt;
}

int RunEvent::Number(size_t i) const {
    // The empty check also guards the f[0] below.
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
    return n >= 1 ? n - 1 : -1;
}

RunEvent ParseRunEvent(std::string_view line) {
    RunEvent e;
    std::string field;
    bool first = true;
    // Empty pieces are kept, so fields hold their places: "exit", tab, tab, "1" gives an empty
    // field 0 and "1" as field 1.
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
            // Any letter but t, r and n stands for itself, which turns a doubled backslash into
            // one. A backslash that ends the line has nothing to escape and is kept by the branch
            // below.
            const char n = line[++i];
            field.push_back(n == 't' ? '\t' : n == 'r' ? '\r' : n == 'n' ? '\n' : n);
        } else if (c != '\n' && c != '\r') {
            field.push_back(c);
        }
    }
    // The last piece has no tab after it. An empty line gives an empty kind and no fields.
    push();
    return e;
}

std::string FormatRunEvent(std::string_view kind, const std::vector<std::string>& fields) {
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

std::string FormatRunEvent(RunEventKind kind, const std::vector<std::string>& fields) {
    return FormatRunEvent(RunEventWord(kind), fields);
}

int RunEvent::BatchLine() const {
    if (Is(RunEventKind::Stopped) || Is(RunEventKind::End)) return -1;
    return LineAt(0);
}

}  // namespace qm
