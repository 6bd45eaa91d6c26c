/*
 * Lets the sound line of a batch job run beside the video lines before it, with its console output
 * shown as if it had run in its turn. IndependentAudioLine reads the job's lines and names the
 * sound line only when no file ties it to the video. Start then launches that line's program with
 * its output going into pipes, and a pump thread carries a log's bytes on at once but keeps
 * console bytes in temporary files until Release. The caller ends with Finish once the program has
 * ended, or with Abandon to stop it and clear up. The flags both threads use are guarded by one
 * mutex, and a byte in the wake pipe makes the pump look at them.
 */
#include "platform/cmd/side_step.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/batch_parse.h"
#include "core/job_block.h"
#include "core/path_parts.h"
#include "platform/cmd/half_done_files.h"

namespace qm::cmd {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A word's file name (after its last separator of either form), lower case: what two lines' files are
// compared by. Comparing names alone may find two files the same that are not, never the other way.
std::string NameOf(const std::string& word) {
    // The colon counts as a separator too, so "C:\Rip\Sound.AC3" and "c:sound.ac3" both give
    // "sound.ac3".
    const size_t slash = word.find_last_of("\\/:");
    return Lower(slash == std::string::npos ? word : word.substr(slash + 1));
}

// The word after the first exact match of the option; empty when the option is missing or is the
// last word.
std::string After(const std::vector<std::string>& args, std::string_view option) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return args[i + 1];
    return {};
}

bool IsErrorCheck(const std::string& line) { return EqualsNoCase(Trim(line), block::kErrorCheck); }

bool IsVideo(StepKind k) { return k == StepKind::Video || k == StepKind::VideoPass1 || k == StepKind::VideoPass2; }

// The files a line of the job writes: its "-o", pass log, audio output and log, and its "2>" target.
std::vector<std::string> Written(const BatchWords& w) {
    // Null devices are left out, or two lines that both throw output away would seem to share a
    // file.
    std::vector<std::string> out;
    for (const char* option : {"-o", "-passlogfile", "-output", "-logfile"})
        if (const std::string f = After(w.args, option); !f.empty() && !IsAnyNullDevice(f)) out.push_back(NameOf(f));
    if (!w.errorLog.empty()) out.push_back(NameOf(w.errorLog));
    return out;
}

// Every word counts, options included, so inputs need not be told apart; a chance match only makes
// the lines run in turn.
std::vector<std::string> Named(const BatchWords& w) {
    std::vector<std::string> out{NameOf(w.program)};
    for (const std::string& a : w.args) out.push_back(NameOf(a));
    if (!w.errorLog.empty()) out.push_back(NameOf(w.errorLog));
    return out;
}

bool Shares(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (const std::string& x : a)
        for (const std::string& y : b)
            if (x == y) return true;
    return false;
}

}  // namespace

// Gives the index of the sound line, or nothing as soon as one condition is not met, in which case
// the job has to run line by line.
std::optional<int> IndependentAudioLine(const QueueJob& job, const std::vector<std::string>& lines) {
    if (job.errLabel < 0 || job.steps.size() < 2) return std::nullopt;
    // Stops at the first step that is not video, so it is also the number of video steps: 1 for a
    // single pass, 2 for two passes.
    size_t audio = 0;
    while (audio < job.steps.size() && IsVideo(job.steps[audio].kind)) ++audio;
    const bool twoPasses = audio == 2 && job.steps[0].kind == StepKind::VideoPass1 && job.steps[1].kind == StepKind::VideoPass2;
    const bool onePass = audio == 1 && job.steps[0].kind == StepKind::Video;
    if (!(twoPasses || onePass) || audio >= job.steps.size() || job.steps[audio].kind != StepKind::Audio) return std::nullopt;
    // Line after line: the video line(s) and the audio line, each followed by its error check.
    for (size_t i = 0; i <= audio; ++i) {
        const int line = job.steps[i].line;
        if (line != job.first + 1 + 2 * static_cast<int>(i) || line + 1 >= static_cast<int>(lines.size()) ||
            !IsErrorCheck(lines[line + 1]))
            return std::nullopt;
    }
    const std::string& text = lines[job.steps[audio].line];
    // A line that expands differently for 0 and 1 is refused, since what it runs would depend on
    // that value.
    if (ExpandPercent(text, 0) != ExpandPercent(text, 1)) return std::nullopt;
    // Only a "2>" log may be redirected.
    std::string_view command = Trim(text);
    while (!command.empty() && command.front() == '@') command = Trim(command.substr(1));
    // No redirection or a plain "2>" passes; ">", "2>>" and "2>&1" are each refused.
    const RedirectedLine split = SplitRedirections(command);
    if (split.syntaxError || split.redirections.size() > 1) return std::nullopt;
    for (const Redirection& r : split.redirections)
        if (r.handle != 2 || r.dupHandle >= 0 || r.append) return std::nullopt;
    const BatchWords sound = SplitBatchWords(text);
    const std::string program = NameOf(sound.program);
    const bool besweet = program == Lower(std::string(block::kBeSweetFile));
    const bool rawSound = program == Lower(std::string(block::kMencoderFile)) && After(sound.args, "-ovc") == "frameno" &&
                          After(sound.args, "-of") == "rawaudio";
    if (!besweet && !rawSound) return std::nullopt;
    std::vector<std::string> videoWritten, videoNamed;
    for (size_t i = 0; i < audio; ++i) {
        const BatchWords w = SplitBatchWords(lines[job.steps[i].line]);
        for (std::string& f : Written(w)) videoWritten.push_back(std::move(f));
        for (std::string& f : Named(w)) videoNamed.push_back(std::move(f));
    }
    // Checked both ways: neither side may write a file the other names. Both may read the same
    // source, as that appears in neither written list.
    if (Shares(Written(sound), videoNamed) || Shares(videoWritten, Named(sound))) return std::nullopt;
    return job.steps[audio].line;
}

// The channels are all added before the thread starts, so the list itself needs no lock. The mutex
// guards the three flags, the spools and the writes to the console.
struct SideStep::Impl {
    // A pipe of the program's and where its bytes go.
    struct Channel {
        int read = -1;
        // A console's descriptor stays the caller's; a log's is closed by the destructor.
        int dest = -1;
        bool console = true;  // held back until the line's turn; else a log, written at once
        std::FILE* spool = nullptr;
        int error = 0;        // of a log's writes
    };
    std::vector<Channel> channels;
    int wake[2] = {-1, -1};
    std::mutex mutex;
    bool released = false;
    bool finishing = false;
    bool dropping = false;
    std::thread thread;

    // After a log's write has failed, its later bytes are still read but dropped, so the program
    // does not block on a full pipe.
    void Pass(Channel& c, const char* data, size_t n) {
        if (!c.console) {
            if (c.error == 0) c.error = WriteAll(c.dest, std::string(data, n));
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (dropping) return;
        if (released) {
            // Release sets the flag before the pump has handled the wake-up, so new bytes can
            // arrive first; without this flush they would overtake the older ones.
            FlushSpoolsLocked();
            WriteAll(c.dest, std::string(data, n));
        } else if (c.spool) {
            std::fwrite(data, 1, n, c.spool);
        }
    }
    // For callers without the lock. Pass already holds it and calls the other form, as locking
    // this mutex twice would hang.
    void FlushSpools() {
        std::lock_guard<std::mutex> lock(mutex);
        FlushSpoolsLocked();
    }
    // What was held back goes out first, in the order it came on each channel.
    void FlushSpoolsLocked() {
        for (Channel& c : channels) {
            if (!c.spool) continue;
            // A C stream has to be repositioned between writing and reading.
            std::fflush(c.spool);
            std::rewind(c.spool);
            char buffer[65536];
            for (size_t n; !dropping && (n = std::fread(buffer, 1, sizeof buffer, c.spool)) > 0;)
                WriteAll(c.dest, std::string(buffer, n));
            std::fclose(c.spool);
            c.spool = nullptr;
        }
    }
    // Reads what a channel holds now; false once it is closed.
    bool Drain(Channel& c) {
        char buffer[65536];
        // Reads until the pipe is empty (EAGAIN, still open) or at its end. This relies on the
        // read end being non-blocking; otherwise one quiet channel would stall the other.
        for (;;) {
            const ssize_t n = read(c.read, buffer, sizeof buffer);
            if (n > 0) Pass(c, buffer, size_t(n));
            else if (n == 0) return false;
            else if (errno != EINTR) return errno == EAGAIN;
        }
    }
    void Run() {
        for (;;) {
            // The wake pipe comes first, so channel i is at i + 1. Closed channels keep their
            // place, because poll skips negative descriptors.
            std::vector<pollfd> polled{{wake[0], POLLIN, 0}};
            for (const Channel& c : channels) polled.push_back({c.read, POLLIN, 0});
            if (poll(polled.data(), polled.size(), -1) < 0 && errno != EINTR) usleep(20 * 1000);
            for (size_t i = 0; i < channels.size(); ++i)
                if (channels[i].read >= 0 && polled[i + 1].revents != 0 && !Drain(channels[i])) CloseFd(channels[i].read);
            if (polled[0].revents != 0) {
                // The bytes are taken out before the flags are read: a flag set later brings a
                // byte of its own, so no change is missed.
                char b[64];
                while (read(wake[0], b, sizeof b) > 0) {
                }
                bool finish, release;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Copied out because FlushSpools takes the same mutex.
                    finish = finishing;
                    release = released;
                }
                if (release) FlushSpools();
                if (finish) {
                    // The program has ended: what its group still writes finds no reader.
                    for (Channel& c : channels) {
                        if (c.read >= 0) Drain(c);
                        CloseFd(c.read);
                    }
                    if (release) FlushSpools();
                    return;
                }
            }
        }
    }
    // A full pipe may refuse the byte without harm, since the bytes already in it will wake the
    // pump.
    void Wake() { (void)!write(wake[1], "x", 1); }
};

std::unique_ptr<SideStep> SideStep::Start(int line, const std::vector<std::string>& argv, int errLog, int out, int err,
                                          const QueueStep& step) {
    std::unique_ptr<SideStep> side(new SideStep);
    side->impl_ = std::make_unique<Impl>();
    Impl& impl = *side->impl_;
    side->line_ = line;
    side->argv_ = argv;
    side->step_ = step;
    if (pipe2(impl.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // No channel holds the log yet, so the destructor would not close it.
        if (errLog >= 0) close(errLog);
        return nullptr;
    }
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::vector<ChildFd> fds{{0, null}};
    std::vector<int> writeEnds;
    auto channel = [&](int dest, bool console) -> int {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0) return -1;
        // Only our end is non-blocking; the program writes to an ordinary blocking pipe.
        fcntl(p[0], F_SETFL, fcntl(p[0], F_GETFL) | O_NONBLOCK);
        Impl::Channel c;
        c.read = p[0];
        c.dest = dest;
        c.console = console;
        // A pipe holds little, so a program whose output was left there until its turn would soon
        // stand still; the file takes it instead.
        if (console) c.spool = std::tmpfile();
        if (c.spool) fcntl(fileno(c.spool), F_SETFD, FD_CLOEXEC);  // the later steps do not get it
        impl.channels.push_back(c);
        writeEnds.push_back(p[1]);
        return p[1];
    };
    struct stat a {}, b {};
    // When both outputs are the same file or terminal they share one pipe, which keeps their lines
    // in the order they were written.
    const bool oneConsole = errLog < 0 && fstat(out, &a) == 0 && fstat(err, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    const int outEnd = channel(out, true);
    const int errEnd = errLog >= 0 ? channel(errLog, false) : oneConsole ? outEnd : channel(err, true);
    bool ready = null >= 0 && outEnd >= 0 && errEnd >= 0;
    for (const Impl::Channel& c : impl.channels)
        if (c.console && !c.spool) ready = false;
    fds.push_back({1, outEnd});
    fds.push_back({2, errEnd});
    const int pid = ready ? StartProgram(argv, fds) : -1;
    if (null >= 0) close(null);
    // Our copies of the write ends must go, or the pipes would never report their end.
    for (int& w : writeEnds) CloseFd(w);
    if (pid < 0) return nullptr;  // the destructor closes the rest
    side->pid_ = pid;
    // The pump takes no signal: they stay with the interpreter's own thread.
    sigset_t all, saved;
    // A new thread inherits the signal mask, so all are blocked just while it is created.
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    impl.thread = std::thread([&impl] { impl.Run(); });
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return side;
}

SideStep::~SideStep() {
    // Joins the pump before closing what it uses. The program itself is neither stopped nor waited
    // for here.
    if (!impl_) return;
    if (impl_->thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            impl_->finishing = true;
        }
        impl_->Wake();
        impl_->thread.join();
    }
    for (Impl::Channel& c : impl_->channels) {
        CloseFd(c.read);
        if (!c.console) CloseFd(c.dest);
        if (c.spool) std::fclose(c.spool);
    }
    CloseFd(impl_->wake[0]);
    CloseFd(impl_->wake[1]);
}

// Two separate reasons can hold the program. If both are set and one is cleared, it stays held;
// the group is signalled only when the first reason comes or the last one goes.
void SideStep::Hold(bool forGo, bool held) {
    const bool before = heldForGo_ || heldByVideo_;
    (forGo ? heldForGo_ : heldByVideo_) = held;
    const bool now = heldForGo_ || heldByVideo_;
    if (now && !before) HoldGroup(pid_);
    if (!now && before) ContinueGroup(pid_);
}

void SideStep::Release() {
    heldForGo_ = heldByVideo_ = false;
    ContinueGroup(pid_);
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->released = true;
    }
    impl_->Wake();
}

// Does not wait for the program: the caller must have seen it end, since output written after the
// last drain is lost. Returns the error of a log's writes, or 0; it is read after the join, so it
// needs no lock.
int SideStep::Finish() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->finishing = true;
    }
    impl_->Wake();
    if (impl_->thread.joinable()) impl_->thread.join();
    for (const Impl::Channel& c : impl_->channels)
        if (!c.console && c.error != 0) return c.error;
    return 0;
}

void SideStep::Abandon() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Set before the stop, so that the program's parting words do not reach the console.
        impl_->dropping = true;
    }
    StopGroup(pid_, Stop::Ask);
    // A held group acts on a request to stop only once it runs again.
    ContinueGroup(pid_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopGraceMs);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        // An error other than an interruption means there is no such child left to wait for, so
        // the loop ends as if it had been reaped.
        if (r == pid_ || (r < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            StopGroup(pid_, Stop::Force);
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        usleep(10 * 1000);
    }
    // What it started in its group goes too.
    while (kill(-pid_, 0) == 0 && std::chrono::steady_clock::now() < deadline) usleep(10 * 1000);
    StopGroup(pid_, Stop::Force);
    Finish();
    // A job of this one step limits the removal to the sound's files. It comes after Finish, when
    // the pump no longer writes to the log.
    QueueJob alone;
    alone.steps.push_back(step_);
    RemoveHalfDoneFiles(alone, 1);
}

}  // namespace qm::cmd
