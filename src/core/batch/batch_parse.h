#pragma once
// How one batch line is taken apart before anything runs: the interpreter runs it this way and the
// queue's reading of a run (qm::SplitQueueJobs, qm::RunTracker) reads it the same way.
// Pure functions; nothing here touches the system.
#include <string>
#include <string_view>
#include <vector>

#include "core/batch/null_device.h"

namespace qm::cmd {

// The lines of a batch file read as 8-bit text. Lines end at LF; every CR is dropped, so CR LF and LF
// files read the same.
std::vector<std::string> SplitBatchText(std::string_view text);

// "%%" becomes "%", "%ERRORLEVEL%" (any letter case) becomes the number; every other "%" stays.
std::string ExpandPercent(std::string_view line, int errorlevel);

using qm::IsNullDevice;

struct Redirection {
    int handle = 1;       // 1 = standard output, 2 = standard error
    bool append = false;  // ">>"
    std::string target;   // quotes removed; empty when dupHandle is used
    int dupHandle = -1;   // ">&N": the same place as handle N
};

struct RedirectedLine {
    std::string command;                    // the line with every redirection cut out
    std::vector<Redirection> redirections;  // in the order they stand
    bool syntaxError = false;               // a ">" with nothing after it
};

// Cuts the redirections ("> f", "1> f", "2> f", "2>> f", "2>&1", blanks after the operator optional)
// out of a line. A digit counts as a handle only at the start of the line or after a blank. Text
// between double quotes is never taken apart; where quotes begin and end, and how a target's quotes
// and backslashes are read, follows the same rule as SplitWindowsArgs.
RedirectedLine SplitRedirections(std::string_view line);

// The first word of a command: a quoted path (up to its closing quote by the rule of SplitWindowsArgs,
// quotes removed) or the text up to the first blank.
struct CommandWord {
    std::string word;
    bool quoted = false;
    std::string rest;  // everything after the word, blanks included
};
CommandWord TakeCommandWord(std::string_view text);

// The commands the interpreter runs itself. Any other command word names a program, or a file that
// is opened with its program; the lines of those are a job's steps (qm::SplitQueueJobs).
enum class Builtin { None, Rem, Echo, Goto, If, Del, Pause, Shutdown, Cls, Set, Cd, Exit };

// The built-in command an unquoted command word names, in any letter case: "rem", "echo" (also "echo."
// and "echo:" with the text joined to them), "goto", "if", "del" and "erase", "pause", "shutdown",
// "cls", "set", "cd" and "chdir", "exit". A quoted command word always names a program.
Builtin BuiltinOf(std::string_view word);

// Splits a command line's arguments as Windows programs do: blanks separate, double quotes group,
// "" inside quotes is one quote, 2n backslashes before a quote are n backslashes, 2n+1 give n and a
// literal quote; other backslashes stand for themselves. The whole interpreter reads quotes this way.
std::vector<std::string> SplitWindowsArgs(std::string_view text);

// A switch of "del" ("/q", "/F"): a slash and one letter. Any other word is a file name, so that the
// POSIX form's paths ("/out/clip_tmp.mp3") are files to remove.
bool IsDelSwitch(std::string_view word);

// The files a "del" line names after its command word: its words (SplitWindowsArgs) but the
// switches; a quoted word is always a file ("/o" in quotes is a POSIX path).
std::vector<std::string> DelFileNames(std::string_view rest);

// The label a line defines (":err" -> "err"), or empty when the line is no label.
std::string LabelOf(std::string_view line);

// The index of the first line after `from` that defines `label` (any letter case), or -1.
int FindLabel(const std::vector<std::string>& lines, int from, std::string_view label);

// "if [/i] [not] A == B command" and "if [not] errorlevel N command", after % expansion.
struct IfCommand {
    bool valid = false;
    bool condition = false;  // NOT already applied
    std::string command;     // what runs when the condition holds
};
IfCommand ParseIf(std::string_view afterIf, int errorlevel);

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string_view TrimLeft(std::string_view s);
std::string_view Trim(std::string_view s);

}  // namespace qm::cmd
