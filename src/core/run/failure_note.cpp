/*
 * Explains a failed job in two lengths. FailedJobOf copies what the run knows into a FailedJob,
 * the caller adds number, title and log lines, and then FailureText writes the whole note while
 * FailureReason picks a single line. Both texts branch first on hasStep, which separates a failed
 * step from an interpreter that ended early.
 */
#include "core/run/failure_note.h"

#include <cctype>
#include <string_view>

namespace qm {

namespace {

// Phrases of the system's error texts a tool passes on: the reason a user can act on.
const char* const kSystemReasons[] = {
    "No space left on device",   "Permission denied",  "Read-only file system", "Disk quota exceeded",
    "No such file or directory", "Input/output error", "File too large",        "Too many open files",
};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Trimmed(std::string_view s) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Matches lower-case fragments anywhere in the line, so a word such as "errors" counts as well.
bool LooksLikeError(const std::string& line) {
    static const char* const words[] = {"error",     "cannot",  "can't",   "could not", "failed", "unable",
                                        "not found", "invalid", "no such", "denied",    "refuse", "missing"};
    const std::string l = Lower(line);
    for (const char* w : words)
        if (l.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace

FailedJob FailedJobOf(const QueueJob& job, const JobView& view) {
    FailedJob f;
    // A step index outside the job's steps returns the defaults; their hasStep of false is what
    // the texts read as the interpreter having ended early.
    if (view.failedStep < 0 || view.failedStep >= static_cast<int>(job.steps.size())) return f;
    const QueueStep& s = job.steps[size_t(view.failedStep)];
    f.hasStep = true;
    const char* word = StepWord(s.kind);
    // A kind whose word is empty is named by its program instead.
    f.stepName = *word ? word : s.program;
    f.program = s.program;
    f.status = view.failedStatus;
    f.signal = view.FailedSignal();
    f.message = view.failedMessage;
    f.stepLog = s.errorLog;
    return f;
}

std::string FailureText(const FailedJob& f) {
    const std::string job = "Job " + std::to_string(f.number) + " (" + f.title + ")";
    std::string text;
    if (f.hasStep) {
        // The exit status is given in either case: status 1 alone reads "exit status 1", and with
        // a message it follows in brackets.
        std::string why = f.message.empty() ? "exit status " + std::to_string(f.status)
                                            : f.message + " (exit status " + std::to_string(f.status) + ")";
        if (f.signal != 0) why += ", ended by signal " + std::to_string(f.signal);
        text = job + " failed in the step \"" + f.stepName + "\" (" + f.program + "): " + why + ".";
        if (!f.stepLog.empty()) {
            text += f.logLines.empty() ? "\nIts log " + f.stepLog + " is empty."
                                       : "\nLast lines of its log " + f.stepLog + ":";
            for (const std::string& l : f.logLines) text += "\n  " + l;
        }
    } else {
        text = job + " failed: the interpreter ended before the job did.";
    }
    if (!f.outputLines.empty()) {
        text += "\nLast lines of its output:";
        for (const std::string& l : f.outputLines) text += "\n  " + l;
    }
    return text;
}

std::string FailureReason(const FailedJob& f) {
    if (!f.hasStep) return "the interpreter ended before the job did";
    // The interpreter's own message (a program that could not start) is the reason.
    if (!f.message.empty()) return f.message;
    // Log lines go before console lines, so both forward searches below prefer the step's log, and
    // the backward one prefers the newest console line.
    std::vector<std::string> lines = f.logLines;
    lines.insert(lines.end(), f.outputLines.begin(), f.outputLines.end());
    // The system's reason first: it says what the user can mend.
    for (const std::string& l : lines)
        for (const char* reason : kSystemReasons)
            if (l.find(reason) != std::string::npos) return Trimmed(l);
    // Else the tool's own first error line.
    for (const std::string& l : lines)
        if (LooksLikeError(l)) return Trimmed(l);
    // Reached only when no line looked like an error. The signal goes before the last line said,
    // which may be mere progress output.
    if (f.signal != 0) return "ended by signal " + std::to_string(f.signal);
    // Blank lines are skipped, so trailing empty output does not hide the last real text.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (const std::string t = Trimmed(*it); !t.empty()) return t;
    // The exit status is left for a step that said nothing at all, so the row's reason is never
    // empty.
    return "exit status " + std::to_string(f.status);
}

}  // namespace qm
