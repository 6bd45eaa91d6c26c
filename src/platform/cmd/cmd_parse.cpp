/*
 * Breaks batch text down in stages: the file into lines, a line into expanded text, command and
 * redirections, and a command into its first word, arguments, label or "if" parts. The functions
 * share no state and run nothing; each works on its arguments alone, so the order of the stages is
 * up to the caller. TrimLeft and Trim return views into the caller's text, while the splitting
 * functions return strings of their own. Malformed input shows in the result, as a flag, an empty
 * string or -1.
 */
#include "platform/cmd/cmd_parse.h"

#include <cctype>
#include <charconv>

namespace qm::cmd {

namespace {

// Space and tab are the only separators here, so a comma, semicolon or "=" stays inside a command
// word or argument.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The cast matters: tolower is undefined for negative values, which bytes above 127 become where
// char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// A word that must be followed by a blank or the end ("not", "errorlevel", "/i").
bool TakeKeyword(std::string_view& s, std::string_view keyword) {
    // On failure s is left untouched, so the caller can try another keyword on the same text.
    if (!StartsWithNoCase(s, keyword)) return false;
    // "nothing" is not taken for "not", because the "h" after the keyword is no blank.
    if (s.size() > keyword.size() && !IsBlank(s[keyword.size()])) return false;
    s = TrimLeft(s.substr(keyword.size()));
    return true;
}

// An operand of "if": up to a blank or "==" outside quotes; quotes stay part of it.
std::string TakeOperand(std::string_view& s) {
    bool quoted = false;
    size_t i = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') quoted = !quoted;
        else if (!quoted && (IsBlank(c) || s.substr(i, 2) == "==")) break;
    }
    // The blank or "==" that ended the operand stays in s. From "a b"=="c" the operand is "a b"
    // with its quotes, and =="c" remains. An unclosed quote takes everything to the end.
    std::string out(s.substr(0, i));
    s = s.substr(i);
    return out;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The result points into the caller's text and is valid only as long as that text is.
std::string_view TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

std::string_view Trim(std::string_view s) {
    s = TrimLeft(s);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Every carriage return is dropped, not just one before a line feed. Empty lines are kept so that
// indexes match the file: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> SplitBatchText(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is cleared before it collects the
            // next line.
            current.clear();
        } else if (c != '\r') {
            current.push_back(c);
        }
    }
    // A last line without a line feed still counts; a text that ends in one gets no extra empty
    // line.
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

// One pass from left to right, and the output is not scanned again: "%%ERRORLEVEL%" becomes the
// text "%ERRORLEVEL%", not a number. Other names stay as written, percent signs included.
std::string ExpandPercent(std::string_view line, int errorlevel) {
    static constexpr std::string_view kErrorlevel = "ERRORLEVEL%";
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%') {
            out.push_back(line[i]);
            continue;
        }
        std::string_view after = line.substr(i + 1);
        if (!after.empty() && after[0] == '%') {
            out.push_back('%');
            ++i;
        } else if (StartsWithNoCase(after, kErrorlevel)) {
            out += std::to_string(errorlevel);
            // Moves from the opening percent to the closing one (11 characters on); the loop's own
            // step then passes it.
            i += kErrorlevel.size();
        } else {
            out.push_back('%');
        }
    }
    return out;
}

bool IsNullDevice(std::string_view word) { return EqualsNoCase(word, "NUL") || EqualsNoCase(word, "NUL:"); }

// Example: prog 2>> "my log" x gives handle 2, append, the target my log without quotes, and a
// command made of "prog " and " x" joined. Quotes in the command part are kept, and a ">" inside
// them is plain text.
RedirectedLine SplitRedirections(std::string_view line) {
    RedirectedLine result;
    bool quoted = false;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            result.command.push_back(c);
            ++i;
            continue;
        }
        if (quoted || c != '>') {
            result.command.push_back(c);
            ++i;
            continue;
        }
        Redirection r;
        // "2>": the digit was already copied; take it back when it stands alone.
        const std::string& cmdSoFar = result.command;
        // The digit must be a word of its own: in "file2>out" the 2 belongs to the name and stays
        // in the command.
        if (!cmdSoFar.empty() && std::isdigit(static_cast<unsigned char>(cmdSoFar.back())) &&
            (cmdSoFar.size() == 1 || IsBlank(cmdSoFar[cmdSoFar.size() - 2]))) {
            r.handle = cmdSoFar.back() - '0';
            result.command.pop_back();
        }
        ++i;
        if (i < line.size() && line[i] == '>') {
            r.append = true;
            ++i;
        }
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i + 1 < line.size() && line[i] == '&' && std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
            r.dupHandle = line[i + 1] - '0';
            i += 2;
        } else {
            // The target: one word, quotes group blanks and are removed.
            bool targetQuoted = false;
            // Tells an empty quoted target ("") from no target at all; only the latter is a syntax
            // error.
            bool any = false;
            while (i < line.size()) {
                char t = line[i];
                if (t == '"') {
                    targetQuoted = !targetQuoted;
                    any = true;
                } else if (!targetQuoted && (IsBlank(t) || t == '>')) {
                    // An unquoted ">" also ends the target, so ">a>b" gives two redirections.
                    break;
                } else {
                    r.target.push_back(t);
                    any = true;
                }
                ++i;
            }
            if (!any) {
                result.syntaxError = true;
                return result;
            }
        }
        result.redirections.push_back(std::move(r));
    }
    return result;
}

CommandWord TakeCommandWord(std::string_view text) {
    CommandWord cw;
    text = TrimLeft(text);
    if (!text.empty() && text[0] == '"') {
        size_t close = text.find('"', 1);
        cw.quoted = true;
        // Without a closing quote the whole remaining text is the word and rest stays empty.
        if (close == std::string_view::npos) {
            cw.word = std::string(text.substr(1));
        } else {
            cw.word = std::string(text.substr(1, close - 1));
            cw.rest = std::string(text.substr(close + 1));
        }
        return cw;
    }
    size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    cw.word = std::string(text.substr(0, end));
    // The rest keeps its leading blanks: "echo  hi" gives "echo" and "  hi".
    cw.rest = std::string(text.substr(end));
    return cw;
}

std::vector<std::string> SplitWindowsArgs(std::string_view text) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && IsBlank(text[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            size_t slashes = 0;
            while (i < n && text[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < n && text[i] == '"') {
                // Backslashes are special only in front of a quote: each pair gives one, and an
                // odd one left over makes the quote literal. So \\\" gives \" while \\" gives one
                // backslash and a quote that opens or closes.
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg.push_back('"');
                    ++i;
                } else if (quoted && i + 1 < n && text[i + 1] == '"') {
                    // A doubled quote inside quotes is one literal quote and the quoting goes on:
                    // "a""b" gives a"b.
                    arg.push_back('"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            arg.append(slashes, '\\');
            if (i >= n || (!quoted && IsBlank(text[i]))) break;
            arg.push_back(text[i]);
            ++i;
        }
        // Added even when empty, so that "" counts as an argument.
        args.push_back(std::move(arg));
    }
    return args;
}

std::string LabelOf(std::string_view line) {
    line = TrimLeft(line);
    if (line.empty() || line[0] != ':') return {};
    line.remove_prefix(1);
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    return std::string(line.substr(0, end));
}

// Looks only below line `from`, without wrapping to the top; the first of several equal labels
// wins. With -1 the sum wraps to 0 and the search starts at the first line.
int FindLabel(const std::vector<std::string>& lines, int from, std::string_view label) {
    if (label.empty()) return -1;
    for (size_t i = static_cast<size_t>(from) + 1; i < lines.size(); ++i) {
        std::string l = LabelOf(lines[i]);
        if (!l.empty() && EqualsNoCase(l, label)) return static_cast<int>(i);
    }
    return -1;
}

IfCommand ParseIf(std::string_view s, int errorlevel) {
    IfCommand result;
    s = TrimLeft(s);
    // The order is fixed: "/i" is recognised only in front of "not".
    bool noCase = TakeKeyword(s, "/i");
    bool negate = TakeKeyword(s, "not");
    bool condition = false;
    // "errorlevel==1" is not this form, since no blank follows the keyword; it is compared as text
    // below.
    if (TakeKeyword(s, "errorlevel")) {
        size_t end = 0;
        while (end < s.size() && !IsBlank(s[end])) ++end;
        std::string_view number = s.substr(0, end);
        int value = 0;
        auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The whole word must be a number that fits an int; "2x" is refused.
        if (number.empty() || ec != std::errc() || ptr != number.data() + number.size()) return result;
        // A threshold, not equality: with errorlevel 3, "if errorlevel 2" holds.
        condition = errorlevel >= value;
        s = s.substr(end);
    } else {
        std::string left = TakeOperand(s);
        s = TrimLeft(s);
        if (left.empty() || s.substr(0, 2) != "==") return result;
        s = TrimLeft(s.substr(2));
        std::string right = TakeOperand(s);
        if (right.empty()) return result;
        // Quotes take part in the comparison, so "a"==a is false.
        condition = noCase ? EqualsNoCase(left, right) : left == right;
    }
    std::string_view command = Trim(s);
    if (command.empty()) return result;
    result.valid = true;
    result.condition = negate ? !condition : condition;
    result.command = std::string(command);
    return result;
}

}  // namespace qm::cmd
