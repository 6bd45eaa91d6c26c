#include "cmd/cmd_interpreter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "cmd/cmd_opener.h"
#include "cmd/half_done_files.h"
#include "core/batch/batch_parse.h"
#include "core/batch/conventions.h"
#include "core/job/job_own_path.h"
#include "core/batch/null_device.h"
#include "core/queue/queue_file.h"
#include "core/run/run_events.h"

extern char** environ;

namespace qm::cmd {

namespace {

constexpr int kNotFound = 9009;  // what the Windows interpreter reports for a program it cannot find

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    return proc::CurrentDir() + "/" + path;
}

}  // namespace

bool ReadBatchFile(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    std::string text;
    if (const int err = proc::ReadWholeFile(path, text); err != 0) {
        error = std::strerror(err);
        return false;
    }
    // As the queue's readers take the file apart (qm::QueueFile::Parse): one rule for its lines.
    lines = SplitBatchText(text);
    return true;
}

Interpreter::Interpreter(std::vector<std::string> lines, InterpreterIo io) : lines_(std::move(lines)), io_(io) {}

void Interpreter::Fail(const Streams& s, const std::string& message, int errorlevel) {
    proc::WriteAll(s.err, message + "\n");
    errorlevel_ = errorlevel;
    Event(RunEventKind::Error, {std::to_string(pc_ + 1), std::to_string(errorlevel), message});
}

void Interpreter::Event(RunEventKind kind, const std::vector<std::string>& fields) {
    if (io_.events < 0 || eventsUnread_) return;
    if (proc::WriteAll(io_.events, FormatRunEvent(kind, fields) + "\n") == EPIPE) {
        eventsUnread_ = true;
        ReaderGone();
    }
}

void Interpreter::ReaderGone() {
    if (readerGone_) return;
    readerGone_ = true;
    proc::InterruptAs(SIGTERM);
}

// While a program runs: the end of the control input and a closed event reader stop it.
proc::RunWatch Interpreter::WatchTheWindow() {
    proc::RunWatch watch;
    if (io_.control && !controlEnded_) watch.fds.push_back({io_.in, POLLIN});
    if (io_.events >= 0 && !eventsUnread_) watch.fds.push_back({io_.events, 0});
    watch.onReady = [this](int fd, short revents) {
        if (fd == io_.events && fd != io_.in) {
            if (revents & (POLLERR | POLLHUP)) {
                eventsUnread_ = true;
                ReaderGone();
            }
        } else {
            // Lines that come meanwhile ("stop-at N") wait in control_ for their turn.
            ReadControl(false);
        }
        return readerGone_;
    };
    return watch;
}

// The job of the line the batch was running when the window went: what its started steps and its
// "del" lines name.
void Interpreter::RemoveStoppedJobsFiles() {
    const int running = lastLine_ >= 0 ? lastLine_ : pc_;
    const QueueFile queue(lines_, BatchConventions::Native());
    for (const QueueJob& job : queue.Jobs()) {
        if (running < job.first || running > job.last) continue;
        int started = 0;
        for (const QueueStep& step : job.steps)
            if (step.line <= lastStarted_ && lastStarted_ >= job.first) ++started;
        for (const std::string& path : RemoveHalfDoneFiles(job, started))
            proc::WriteAll(io_.err, "Removed " + path + "\n");
        return;
    }
}

bool Interpreter::ReadControl(bool wait) {
    if (controlEnded_) return false;
    for (;;) {
        pollfd p{io_.in, POLLIN, 0};
        const int ready = poll(&p, 1, wait ? -1 : 0);
        if (ready < 0 && errno == EINTR) {
            if (proc::InterruptSignal() != 0) return true;
            continue;
        }
        if (ready <= 0) return true;
        char buffer[256];
        const ssize_t n = read(io_.in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            controlEnded_ = true;
            ReaderGone();
            return false;
        }
        control_.append(buffer, static_cast<size_t>(n));
        if (!wait || control_.find('\n') != std::string::npos) return true;
    }
}

void Interpreter::WaitForGo() {
    if (!io_.control) return;
    while (proc::InterruptSignal() == 0) {
        for (std::string c = TakeControlLine(); !c.empty(); c = TakeControlLine()) {
            if (c == "go") return;
            TakeStopAt(c);
        }
        if (!ReadControl(true)) return;
    }
}

void Interpreter::TakeStopAt(const std::string& controlLine) {
    if (controlLine.rfind("stop-at ", 0) != 0) return;
    // Read as an event's line number is: a line counted from 1; anything else names none.
    stopAt_ = RunEvent{"", {controlLine.substr(8)}}.LineAt(0);
}

std::string Interpreter::TakeControlLine() {
    const size_t end = control_.find('\n');
    if (end == std::string::npos) return {};
    std::string line = control_.substr(0, end);
    control_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int Interpreter::Run() {
    for (pc_ = 0; pc_ >= 0 && pc_ < static_cast<int>(lines_.size());) {
        if (proc::InterruptSignal() != 0 || HeldBeforeThisLine()) break;
        int jumpTo = -1;
        const Flow flow = RunLine(lines_[pc_], jumpTo);
        if (flow == Flow::End) break;
        if (flow == Flow::Jump) Event(RunEventKind::Jump, {std::to_string(pc_ + 1), std::to_string(jumpTo + 1)});
        pc_ = flow == Flow::Jump ? jumpTo : pc_ + 1;
    }
    return EndBatch();
}

// A "stop-at" the window sent for this line ends the batch before it.
bool Interpreter::HeldBeforeThisLine() {
    if (!io_.control) return false;
    ReadControl(false);
    for (std::string c = TakeControlLine(); !c.empty(); c = TakeControlLine()) TakeStopAt(c);
    if (pc_ != stopAt_) return false;
    Event(RunEventKind::Held, {std::to_string(pc_ + 1)});
    return true;
}

Interpreter::Flow Interpreter::RunLine(const std::string& raw, int& jumpTo) {
    std::string_view start = TrimLeft(raw);
    if (start.empty() || start[0] == ':') return Flow::Next;
    const std::string expanded = ExpandPercent(raw, errorlevel_);
    std::string_view text = TrimLeft(expanded);
    bool silent = false;
    while (!text.empty() && text[0] == '@') {
        silent = true;
        text = TrimLeft(text.substr(1));
    }
    if (text.empty()) return Flow::Next;
    Event(RunEventKind::Line, {std::to_string(pc_ + 1)});
    lastLine_ = pc_;
    if (proc::InterruptSignal() != 0) return Flow::End;
    if (echoOn_ && !silent) proc::WriteAll(io_.out, "\n" + proc::CurrentDir() + ">" + std::string(text) + "\n");

    const Streams base = StandardStreams();
    // A remark is not taken apart: its ">" signs are text.
    const CommandWord first = TakeCommandWord(text);
    if (!first.quoted && EqualsNoCase(first.word, "rem")) return Flow::Next;

    const RedirectedLine line = SplitRedirections(text);
    if (line.syntaxError) {
        Fail(base, "The syntax of the command is incorrect.", 1);
        aborted_ = true;
        return Flow::End;
    }
    return RunRedirected(line, base, jumpTo);
}

// The interpreter's own handles, as a line without redirections hands them to its program.
Interpreter::Streams Interpreter::StandardStreams() const {
    Streams base{io_.out, io_.err, {}};
    if (io_.in != 0) base.childFds.push_back({0, io_.in});
    if (io_.out != 1) base.childFds.push_back({1, io_.out});
    if (io_.err != 2) base.childFds.push_back({2, io_.err});
    return base;
}

// A line whose target cannot be opened runs nothing and the batch goes on, as the Windows
// interpreter does.
Interpreter::Flow Interpreter::RunRedirected(const RedirectedLine& line, const Streams& base, int& jumpTo) {
    const OpenedRedirections opened = OpenRedirections(line.redirections, base);
    Flow flow = Flow::Next;
    if (!opened.failed) {
        copies_ = LogCopies(opened);
        flow = Dispatch(line.command, Redirected(base, opened.handles), jumpTo);
    }
    copies_.clear();
    for (int fd : opened.toClose) close(fd);
    return flow;
}

// Opens the redirection targets in the order they stand; "2>&1" follows what 1 is at that point.
Interpreter::OpenedRedirections Interpreter::OpenRedirections(const std::vector<Redirection>& redirections,
                                                              const Streams& base) {
    OpenedRedirections opened;
    for (const Redirection& r : redirections) {
        const int fd = r.dupHandle >= 0 ? DuplicateTarget(r.dupHandle, opened) : OpenTarget(r, base, opened);
        if (fd < 0 && r.dupHandle < 0) {
            opened.failed = true;
            break;
        }
        opened.handles[r.handle] = fd;
    }
    return opened;
}

// ">&N": what N stands for at this point of the line.
int Interpreter::DuplicateTarget(int dupHandle, OpenedRedirections& opened) const {
    const auto it = opened.handles.find(dupHandle);
    const int fd = it != opened.handles.end() ? it->second
                   : dupHandle == 1           ? io_.out
                   : dupHandle == 2           ? io_.err
                   : dupHandle == 0           ? io_.in
                                              : dupHandle;
    // A standard handle's number is handed over as a copy: the child's handles are set in
    // order, and "2>&1 > f" must not give 2 the file that 1 gets after it.
    if (fd < 0 || fd > 2) return fd;
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return fd;
    opened.toClose.push_back(copy);
    return copy;
}

// The file of "> f", "2>> f" and the like; -1 (with the message written) when it cannot be opened.
int Interpreter::OpenTarget(const Redirection& r, const Streams& base, OpenedRedirections& opened) {
    const bool null = IsNullDevice(r.target);
    std::string target = null ? std::string(kPosixNullDevice) : r.target;
    // Jobs a window runs at the same time write their step logs under names of their own.
    if (const char* job = std::getenv(kJobNumberVariable); job && *job && !null) target = JobOwnPath(target, job);
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (r.append ? O_APPEND : O_TRUNC), 0666);
    if (fd < 0) {
        Fail(base, "Cannot write to \"" + r.target + "\": " + std::strerror(errno), 1);
        return -1;
    }
    opened.toClose.push_back(fd);
    if (r.handle == 2 && !null) opened.logFiles.push_back(fd);
    return fd;
}

Interpreter::Streams Interpreter::Redirected(Streams s, const std::map<int, int>& handles) {
    for (const auto& [handle, fd] : handles) {
        if (handle == 1) s.out = fd;
        if (handle == 2) s.err = fd;
        std::erase_if(s.childFds, [h = handle](const proc::ChildFd& c) { return c.handle == h; });
        s.childFds.push_back({handle, fd});
    }
    return s;
}

// A program's log goes through a pipe of ours, so that a log the disk cannot take is noticed;
// only where standard error alone has the file.
std::vector<proc::CopiedOutput> Interpreter::LogCopies(const OpenedRedirections& opened) {
    const auto err = opened.handles.find(2);
    if (err == opened.handles.end()) return {};
    const auto out = opened.handles.find(1);
    const bool shared = out != opened.handles.end() && out->second == err->second;
    const auto& logs = opened.logFiles;
    if (shared || std::find(logs.begin(), logs.end(), err->second) == logs.end()) return {};
    return {proc::CopiedOutput{2, err->second, 0}};
}

int Interpreter::EndBatch() {
    if (readerGone_) RemoveStoppedJobsFiles();
    // A stopped batch ends as the signal would have ended it.
    const int status = proc::InterruptSignal() != 0 ? 128 + proc::InterruptSignal() : aborted_ ? 1 : errorlevel_;
    if (proc::InterruptSignal() != 0) Event(RunEventKind::Stopped, {std::to_string(proc::InterruptSignal())});
    Event(RunEventKind::End, {std::to_string(status)});
    return status;
}

Interpreter::Flow Interpreter::Dispatch(const std::string& command, const Streams& s, int& jumpTo) {
    std::string text(TrimLeft(command));
    if (text.empty()) return Flow::Next;
    CommandWord cw = TakeCommandWord(text);
    switch (cw.quoted ? Builtin::None : BuiltinOf(cw.word)) {
        case Builtin::None: break;
        case Builtin::Rem: return Flow::Next;
        case Builtin::Echo: return Echo(text, s);
        case Builtin::Goto: return Goto(cw.rest, s, jumpTo);
        case Builtin::If: {
            IfCommand cond = ParseIf(cw.rest, errorlevel_);
            if (!cond.valid) {
                Fail(s, "The syntax of the command is incorrect.", 1);
                aborted_ = true;
                return Flow::End;
            }
            return cond.condition ? Dispatch(cond.command, s, jumpTo) : Flow::Next;
        }
        case Builtin::Del: Del(cw.rest, s); return Flow::Next;
        case Builtin::Pause: Pause(s); return Flow::Next;
        case Builtin::Shutdown: Shutdown(cw.rest, s); return Flow::Next;
        case Builtin::Cls: Cls(s); return Flow::Next;
        case Builtin::Set: Set(cw.rest, s); return Flow::Next;
        case Builtin::Cd: ChangeDir(cw.rest, s); return Flow::Next;
        case Builtin::Exit: return Exit(cw.rest, s);
    }
    RunProgram(cw.word, cw.rest, s);
    return Flow::Next;
}

// Clears the screen only where the output is one; in a log it would be a stray control sequence.
void Interpreter::Cls(const Streams& s) {
    if (isatty(s.out)) proc::WriteAll(s.out, "\x1b[H\x1b[2J");
}

// "set NAME=value" sets the variable for the programs the batch starts ("set NAME=" removes it);
// "set" lists the variables, "set PREFIX" those whose names start with it.
void Interpreter::Set(const std::string& rest, const Streams& s) {
    const std::string text(Trim(rest));
    if (text.size() >= 2 && text[0] == '/') {
        Fail(s, "set: only \"set NAME=value\" is supported.", 1);
        return;
    }
    const size_t eq = text.find('=');
    if (eq == 0) {
        Fail(s, "The syntax of the command is incorrect.", 1);
        return;
    }
    if (eq != std::string::npos) {
        const std::string name = text.substr(0, eq);
        const std::string value = text.substr(eq + 1);
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str(), 1);
        return;
    }
    std::vector<std::string> shown;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (entry.size() >= text.size() && EqualsNoCase(entry.substr(0, text.size()), text)) shown.emplace_back(entry);
    }
    if (shown.empty()) {
        Fail(s, "Environment variable " + text + " not defined", 1);
        return;
    }
    std::sort(shown.begin(), shown.end());
    std::string out;
    for (const std::string& entry : shown) out += entry + "\n";
    proc::WriteAll(s.out, out);
}

// "cd" tells the current folder; "cd [/d] FOLDER" changes to it, blanks and all, quotes or not.
void Interpreter::ChangeDir(const std::string& rest, const Streams& s) {
    std::string folder(Trim(rest));
    if (folder.size() >= 2 && folder[0] == '/' && (folder[1] == 'd' || folder[1] == 'D') &&
        (folder.size() == 2 || folder[2] == ' ' || folder[2] == '\t'))
        folder = std::string(Trim(std::string_view(folder).substr(2)));
    std::erase(folder, '"');
    if (folder.empty()) {
        proc::WriteAll(s.out, proc::CurrentDir() + "\n");
        return;
    }
    if (chdir(folder.c_str()) != 0) Fail(s, "The system cannot find the path specified.", 1);
}

// "exit [/b] [CODE]" ends the batch; CODE becomes its ERRORLEVEL and exit status, which is otherwise
// kept. A CODE that is no number counts as 0.
Interpreter::Flow Interpreter::Exit(const std::string& rest, const Streams&) {
    std::vector<std::string> words = SplitWindowsArgs(rest);
    if (!words.empty() && EqualsNoCase(words[0], "/b")) words.erase(words.begin());
    if (!words.empty()) {
        errorlevel_ = std::atoi(words[0].c_str());
    }
    return Flow::End;
}

Interpreter::Flow Interpreter::Echo(const std::string& text, const Streams& s) {
    // "echo." and "echo:" print what follows, even nothing; "echo" alone tells the echo state.
    if (text.size() > 4 && (text[4] == '.' || text[4] == ':')) {
        proc::WriteAll(s.out, text.substr(5) + "\n");
        Event(RunEventKind::Echo, {std::to_string(pc_ + 1), text.substr(5)});
        return Flow::Next;
    }
    std::string rest = text.size() > 5 ? text.substr(5) : std::string();
    std::string_view word = Trim(rest);
    if (word.empty()) proc::WriteAll(s.out, echoOn_ ? "ECHO is on.\n" : "ECHO is off.\n");
    else if (EqualsNoCase(word, "off")) echoOn_ = false;
    else if (EqualsNoCase(word, "on")) echoOn_ = true;
    else {
        proc::WriteAll(s.out, rest + "\n");
        Event(RunEventKind::Echo, {std::to_string(pc_ + 1), rest});
    }
    return Flow::Next;
}

Interpreter::Flow Interpreter::Goto(const std::string& rest, const Streams& s, int& jumpTo) {
    std::string label = TakeCommandWord(rest).word;
    if (!label.empty() && label[0] == ':') label.erase(0, 1);
    if (label.empty()) {
        Fail(s, "No batch label specified to GOTO command.", 1);
        aborted_ = true;
        return Flow::End;
    }
    if (EqualsNoCase(label, "eof")) return Flow::End;
    int target = FindLabel(lines_, pc_, label);
    if (target < 0) {
        Fail(s, "The system cannot find the batch label specified - " + label, 1);
        aborted_ = true;
        return Flow::End;
    }
    jumpTo = target;
    return Flow::Jump;
}

void Interpreter::Del(const std::string& rest, const Streams& s) {
    // Switches such as /q or /f change nothing here.
    const std::vector<std::string> names = DelFileNames(rest);
    if (names.empty()) {
        Fail(s, "The syntax of the command is incorrect.", 1);
        return;
    }
    // Like the Windows "del", a file that is missing or cannot be removed is reported and ERRORLEVEL
    // stays as it was.
    for (const std::string& name : names) {
        struct stat st {};
        if (lstat(name.c_str(), &st) != 0) {
            proc::WriteAll(s.err, "Could Not Find " + Absolute(name) + "\n");
        } else if (S_ISDIR(st.st_mode)) {
            proc::WriteAll(s.err, "Could not delete " + Absolute(name) + ": it is a folder\n");
        } else if (unlink(name.c_str()) != 0) {
            proc::WriteAll(s.err, "Could not delete " + Absolute(name) + ": " + std::strerror(errno) + "\n");
        }
    }
}

void Interpreter::Pause(const Streams& s) {
    // Run by a window, nobody can press a key and the prompt would only mislead.
    if (io_.control) return;
    proc::WriteAll(s.out, "Press any key to continue . . . ");
    // Without a terminal nobody can press a key: go on at once instead of reading the input.
    if (isatty(io_.in)) {
        termios saved{};
        bool raw = tcgetattr(io_.in, &saved) == 0;
        if (raw) {
            termios t = saved;
            t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            tcsetattr(io_.in, TCSANOW, &t);
        }
        char key;
        while (read(io_.in, &key, 1) < 0 && errno == EINTR && proc::InterruptSignal() == 0) {}
        if (raw) tcsetattr(io_.in, TCSANOW, &saved);
    }
    proc::WriteAll(s.out, "\n");
}

void Interpreter::Shutdown(const std::string& rest, const Streams& s) {
    std::vector<std::string> args = SplitWindowsArgs(rest);
    if (args.size() != 1 || !(EqualsNoCase(args[0], "-s") || EqualsNoCase(args[0], "/s"))) {
        Fail(s, "shutdown: only \"shutdown -s\" (power off) is supported.", 1);
        return;
    }
    if (io_.control) {
        Event(RunEventKind::Shutdown, {std::to_string(pc_ + 1)});
        std::string answer;
        while (answer.empty() && proc::InterruptSignal() == 0) {
            answer = TakeControlLine();
            if (answer != "yes" && answer != "no") answer.clear();  // a late "go" or "stop-at" changes nothing here
            if (answer.empty() && !ReadControl(true)) break;
        }
        if (answer != "yes") {
            Fail(s, "The power-off was cancelled.", 1);
            return;
        }
    }
    const char* custom = std::getenv("QUILLMARK_POWEROFF");
    if (custom && *custom) {
        std::vector<std::string> argv = SplitWindowsArgs(custom);
        proc::RunOutcome r = RunAndWait(argv, s.childFds);
        if (!r.started)
            Fail(s,
                 "The power-off command \"" + std::string(custom) +
                     "\" could not be started: " + std::strerror(r.error),
                 1);
        else errorlevel_ = r.exitCode;
        return;
    }
    if (std::getenv("QUILLMARK_TEST_GUARD")) {
        Fail(s, "shutdown -s refused: QUILLMARK_TEST_GUARD is set and QUILLMARK_POWEROFF names no stand-in command.",
             1);
        return;
    }
    proc::RunOutcome r = RunAndWait({"systemctl", "poweroff"}, s.childFds);
    if (!r.started || r.exitCode != 0) r = proc::RunAndWait({"shutdown", "-h", "now"}, s.childFds);
    if (!r.started) Fail(s, std::string("The machine could not be powered off: ") + std::strerror(r.error), 1);
    else if (r.exitCode != 0) Fail(s, "The machine could not be powered off.", r.exitCode);
    else errorlevel_ = 0;
}

void Interpreter::Started(int pid, const std::vector<std::string>& argv) {
    lastStarted_ = pc_;
    if (io_.events < 0) return;
    std::vector<std::string> fields{std::to_string(pc_ + 1), std::to_string(pid)};
    fields.insert(fields.end(), argv.begin(), argv.end());
    Event(RunEventKind::Start, fields);
}

void Interpreter::Exited(int exitCode) {
    errorlevel_ = exitCode;
    Event(RunEventKind::Exit, {std::to_string(pc_ + 1), std::to_string(exitCode)});
}

void Interpreter::OpenFile(const std::string& path, const Streams& s) {
    std::vector<std::string> argv = OpenerCommand(path);
    proc::RunWatch watch = WatchTheWindow();
    proc::RunOutcome r = RunAndWait(
        argv, s.childFds, [&](int pid) { Started(pid, argv); }, &watch);
    // A desktop program that ran gives its own exit status. xdg-open failing means the desktop has no
    // program for the file (or none that starts): then the player the setup installs is tried.
    const bool desktopFailed = !r.started || (argv[0] == "xdg-open" && r.exitCode != 0);
    if (CustomOpenerSet() || !desktopFailed) {
        if (!r.started) {
            Fail(s,
                 "Cannot open \"" + path + "\": the opener \"" + argv[0] +
                     "\" could not be started: " + std::strerror(r.error),
                 1);
            // A window may keep the file for the user before the lines after it remove it.
            WaitForGo();
        } else {
            Exited(r.exitCode);
            WaitForGo();
        }
        return;
    }
    const std::vector<std::string> player = FallbackPlayerCommand(path);
    if (!player.empty()) {
        proc::RunWatch playerWatch = WatchTheWindow();
        const proc::RunOutcome p = RunAndWait(
            player, s.childFds, [&](int pid) { Started(pid, player); }, &playerWatch);
        if (p.started) {
            Exited(p.exitCode);
            WaitForGo();
            return;
        }
    }
    const std::string why =
        r.started
            ? "the desktop has no program for it (xdg-open ended with exit code " + std::to_string(r.exitCode) + ")"
            : "the opener \"" + argv[0] + "\" could not be started: " + std::strerror(r.error);
    Fail(s,
         "Cannot open \"" + path + "\": " + why +
             ", and no player (mplayer) could be started. "
             "Install mplayer, or choose a program for this file type in the desktop.",
         1);
    WaitForGo();
    // In a terminal window that closes when the batch ends, the message would go unread.
    if (isatty(io_.in)) Pause(s);
}

void Interpreter::RunProgram(const std::string& word, const std::string& rest, const Streams& s) {
    if (word.empty()) {
        Fail(s, "The syntax of the command is incorrect.", 1);
        return;
    }
    std::vector<std::string> args = SplitWindowsArgs(rest);
    // A file alone on a line that is no program opens with the desktop's program for its type.
    if (args.empty()) {
        struct stat st {};
        if (stat(word.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(word.c_str(), X_OK) != 0) {
            OpenFile(word, s);
            return;
        }
    }
    std::vector<std::string> argv{word};
    for (std::string& a : args) argv.push_back(IsNullDevice(a) ? std::string(kPosixNullDevice) : std::move(a));
    proc::RunWatch watch = WatchTheWindow();
    watch.copies = copies_;
    proc::RunOutcome r = RunAndWait(
        argv, s.childFds, [&](int pid) { Started(pid, argv); }, &watch);
    if (r.started) {
        Exited(r.exitCode);
        // A failed step whose log could not be written would leave its reason unknown.
        for (const proc::CopiedOutput& copy : watch.copies) {
            if (copy.error == 0 || r.exitCode == 0) continue;
            const std::string why = std::string("the log could not be written: ") + std::strerror(copy.error);
            proc::WriteAll(io_.err, why + "\n");
            Event(RunEventKind::Error, {std::to_string(pc_ + 1), std::to_string(r.exitCode), why});
            break;
        }
        WaitForGo();
        return;
    }
    if (r.error == ENOEXEC && args.empty()) {
        OpenFile(word, s);
        return;
    }
    Fail(s, "'" + word + "' could not be started: " + std::strerror(r.error) + ".",
         r.error == ENOENT || r.error == ENOTDIR ? kNotFound : 1);
}

}  // namespace qm::cmd
