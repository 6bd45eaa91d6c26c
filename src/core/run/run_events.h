#pragma once
// The interpreter's event lines (quillmark-cmd --events): a kind and its fields, tab-separated.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The kinds of event the interpreter writes; each is written as its word: "line", "start", "exit",
// "error", "echo", "jump", "shutdown", "held", "stopped", "end".
enum class RunEventKind { Line, Start, Exit, Error, Echo, Jump, Shutdown, Held, Stopped, End };
const char* RunEventWord(RunEventKind kind);
// The kind a word names; nothing for any other word (an event of a newer interpreter, say).
std::optional<RunEventKind> RunEventKindOf(std::string_view word);

struct RunEvent {
    std::string kind;                 // the word of a RunEventKind, as read
    std::vector<std::string> fields;  // after the kind, unescaped
    // A field as a number: the event's numbers (lines, process ids, statuses, signals) are decimal
    // digits without a sign that fit an int; 0 when the field is missing or is no such number.
    int Number(size_t i) const;
    // A field that names a batch line (counted from 1) as a 0-based line; -1 when it names none.
    int LineAt(size_t i) const;
    // The 0-based batch line an event names in its first field (the interpreter counts from 1); -1
    // for the events that name none ("stopped", "end").
    int BatchLine() const;
    // The kind as read; a word that names none is no kind, so Is() is false for every kind.
    std::optional<RunEventKind> Kind() const { return RunEventKindOf(kind); }
    bool Is(RunEventKind k) const { return kind == RunEventWord(k); }
};
RunEvent ParseRunEvent(std::string_view line);
// One event line without its line end: the kind and its fields, tab-separated, with the backslashes,
// tabs and line breaks inside a field escaped so that ParseRunEvent gives the field back.
std::string FormatRunEvent(std::string_view kind, const std::vector<std::string>& fields);
std::string FormatRunEvent(RunEventKind kind, const std::vector<std::string>& fields);

}  // namespace qm
