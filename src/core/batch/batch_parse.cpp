#include "core/batch/batch_parse.h"

#include <cctype>
#include <charconv>

namespace qm::cmd {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// A word that must be followed by a blank or the end ("not", "errorlevel", "/i").
bool TakeKeyword(std::string_view& s, std::string_view keyword) {
    if (!StartsWithNoCase(s, keyword)) return false;
    if (s.size() > keyword.size() && !IsBlank(s[keyword.size()])) return false;
    s = TrimLeft(s.substr(keyword.size()));
    return true;
}

// One step of the quoting rule that every part of the interpreter reads a line with (the rule Windows
// programs read their arguments with): 2n backslashes before a quote stand for n backslashes and the
// quote opens or closes a quoted part; 2n+1 stand for n and a literal quote; "" inside a quoted part
// is one literal quote; other backslashes stand for themselves.
struct QuoteStep {
    size_t length = 1;     // characters of the line this step covers
    std::string literal;   // what they stand for in the word
    bool toggles = false;  // a quote that opens or closes a quoted part
};

QuoteStep StepAt(std::string_view text, size_t i, bool quoted) {
    QuoteStep step;
    if (text[i] == '\\') {
        size_t n = 0;
        while (i + n < text.size() && text[i + n] == '\\') ++n;
        const bool quoteFollows = i + n < text.size() && text[i + n] == '"';
        if (quoteFollows && n % 2 == 1) {
            step.length = n + 1;
            step.literal = std::string(n / 2, '\\') + '"';
        } else {
            // Before a quote only half of an even run is text; the quote is the next step.
            step.length = n;
            step.literal = std::string(quoteFollows ? n / 2 : n, '\\');
        }
    } else if (text[i] == '"') {
        if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
            step.length = 2;
            step.literal.assign(1, '"');  // one character: a string literal here trips a false g++ 12 warning
        } else {
            step.toggles = true;
        }
    } else {
        step.literal = std::string(1, text[i]);
    }
    return step;
}

// An operand of "if": up to a blank or "==" outside quotes; quotes stay part of it.
std::string TakeOperand(std::string_view& s) {
    bool quoted = false;
    size_t i = 0;
    while (i < s.size()) {
        if (!quoted && (IsBlank(s[i]) || s.substr(i, 2) == "==")) break;
        const QuoteStep step = StepAt(s, i, quoted);
        if (step.toggles) quoted = !quoted;
        i += step.length;
    }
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

std::vector<std::string> SplitBatchText(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
        } else if (c != '\r') {
            current.push_back(c);
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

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
            i += kErrorlevel.size();
        } else {
            out.push_back('%');
        }
    }
    return out;
}

RedirectedLine SplitRedirections(std::string_view line) {
    RedirectedLine result;
    bool quoted = false;
    size_t i = 0;
    while (i < line.size()) {
        if (quoted || line[i] != '>') {
            const QuoteStep step = StepAt(line, i, quoted);
            if (step.toggles) quoted = !quoted;
            result.command.append(line.substr(i, step.length));
            i += step.length;
            continue;
        }
        Redirection r;
        // "2>": the digit was already copied; take it back when it stands alone.
        const std::string& cmdSoFar = result.command;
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
            // The target: one word, read by the same quoting rule as the arguments.
            bool targetQuoted = false;
            bool any = false;
            while (i < line.size()) {
                if (!targetQuoted && (IsBlank(line[i]) || line[i] == '>')) break;
                const QuoteStep step = StepAt(line, i, targetQuoted);
                if (step.toggles) targetQuoted = !targetQuoted;
                r.target += step.literal;
                any = true;
                i += step.length;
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

Builtin BuiltinOf(std::string_view word) {
    if (word.size() >= 4 && EqualsNoCase(word.substr(0, 4), "echo") &&
        (word.size() == 4 || word[4] == '.' || word[4] == ':'))
        return Builtin::Echo;
    struct Name {
        std::string_view word;
        Builtin builtin;
    };
    static constexpr Name kNames[] = {
        {"rem", Builtin::Rem},
        {"goto", Builtin::Goto},
        {"if", Builtin::If},
        {"del", Builtin::Del},
        {"erase", Builtin::Del},
        {"pause", Builtin::Pause},
        {"shutdown", Builtin::Shutdown},
        {"cls", Builtin::Cls},
        {"set", Builtin::Set},
        {"cd", Builtin::Cd},
        {"chdir", Builtin::Cd},
        {"exit", Builtin::Exit},
    };
    for (const Name& n : kNames)
        if (EqualsNoCase(word, n.word)) return n.builtin;
    return Builtin::None;
}

CommandWord TakeCommandWord(std::string_view text) {
    CommandWord cw;
    text = TrimLeft(text);
    if (!text.empty() && text[0] == '"') {
        // Up to the quote that closes the opening one, by the same rule as the arguments.
        cw.quoted = true;
        bool quoted = true;
        size_t i = 1;
        while (i < text.size() && quoted) {
            const QuoteStep step = StepAt(text, i, quoted);
            if (step.toggles) quoted = false;
            else cw.word += step.literal;
            i += step.length;
        }
        cw.rest = std::string(text.substr(i));
        return cw;
    }
    size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    cw.word = std::string(text.substr(0, end));
    cw.rest = std::string(text.substr(end));
    return cw;
}

namespace {

// The words of SplitWindowsArgs; `anyQuote` tells for each whether a quote stood in it.
std::vector<std::string> SplitArgs(std::string_view text, std::vector<bool>* anyQuote) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && IsBlank(text[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false, hadQuote = false;
        while (i < n && (quoted || !IsBlank(text[i]))) {
            const QuoteStep step = StepAt(text, i, quoted);
            if (step.toggles) quoted = !quoted;
            hadQuote = hadQuote || step.toggles;
            arg += step.literal;
            i += step.length;
        }
        args.push_back(std::move(arg));
        if (anyQuote) anyQuote->push_back(hadQuote);
    }
    return args;
}

}  // namespace

std::vector<std::string> SplitWindowsArgs(std::string_view text) { return SplitArgs(text, nullptr); }

std::vector<std::string> DelFileNames(std::string_view rest) {
    std::vector<bool> quoted;
    std::vector<std::string> words = SplitArgs(rest, &quoted);
    std::vector<std::string> names;
    for (size_t i = 0; i < words.size(); ++i)
        if (quoted[i] || !IsDelSwitch(words[i])) names.push_back(std::move(words[i]));
    return names;
}

bool IsDelSwitch(std::string_view word) {
    return word.size() == 2 && word[0] == '/' && std::isalpha(static_cast<unsigned char>(word[1]));
}

std::string LabelOf(std::string_view line) {
    line = TrimLeft(line);
    if (line.empty() || line[0] != ':') return {};
    line.remove_prefix(1);
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    return std::string(line.substr(0, end));
}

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
    bool noCase = TakeKeyword(s, "/i");
    bool negate = TakeKeyword(s, "not");
    bool condition = false;
    if (TakeKeyword(s, "errorlevel")) {
        size_t end = 0;
        while (end < s.size() && !IsBlank(s[end])) ++end;
        std::string_view number = s.substr(0, end);
        int value = 0;
        auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (number.empty() || ec != std::errc() || ptr != number.data() + number.size()) return result;
        condition = errorlevel >= value;
        s = s.substr(end);
    } else {
        std::string left = TakeOperand(s);
        s = TrimLeft(s);
        if (left.empty() || s.substr(0, 2) != "==") return result;
        s = TrimLeft(s.substr(2));
        std::string right = TakeOperand(s);
        if (right.empty()) return result;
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
