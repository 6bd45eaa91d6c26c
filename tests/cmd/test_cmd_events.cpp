// quillmark-cmd for a window: the event lines (--events), the control input (--control), and what a
// stop signal does to the program it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>

#include "cmd_test_support.h"
#include "../private_mount.h"
#include "../tool_paths.h"

using namespace qmtest;

namespace {

// quillmark-cmd with its events on a pipe and its standard input on another one.
class Interpreter {
public:
    explicit Interpreter(const std::string& batch, std::vector<std::string> options = {"--events", "3"},
                         std::map<std::string, std::string> env = {}) {
        int ev[2], in[2];
        EXPECT_EQ(pipe2(ev, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, ev[1], 3);
        posix_spawn_file_actions_addchdir_np(&actions, fs::path(batch).parent_path().c_str());
        std::vector<std::string> args{InterpreterPath()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(batch);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        setenv("QUILLMARK_TEST_GUARD", "1", 1);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        for (const auto& [k, v] : env) unsetenv(k.c_str());
        posix_spawn_file_actions_destroy(&actions);
        close(ev[1]);
        close(in[0]);
        events_ = ev[0];
        input_ = in[1];
    }
    ~Interpreter() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (events_ >= 0) close(events_);
        if (input_ >= 0) close(input_);
    }

    // The next event line, or "" at the end or after 30 s.
    std::string Next() {
        for (;;) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            pollfd p{events_, POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0) return {};
            char chunk[512];
            const ssize_t n = read(events_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    // Every event up to the end.
    std::vector<std::string> Rest() {
        std::vector<std::string> all;
        for (std::string e = Next(); !e.empty(); e = Next()) all.push_back(e);
        return all;
    }
    std::string NextStartingWith(const std::string& kind) {
        for (std::string e = Next(); !e.empty(); e = Next())
            if (e.rfind(kind, 0) == 0) return e;
        return {};
    }
    void Say(const std::string& line) { WriteFile_(line + "\n"); }
    void CloseInput() {
        close(input_);
        input_ = -1;
    }
    // The window's end of the events goes: nobody reads them any more.
    void CloseEvents() {
        close(events_);
        events_ = -1;
    }
    // True when no event comes within `ms`.
    bool QuietFor(int ms) {
        if (!buffer_.empty()) return false;
        pollfd p{events_, POLLIN, 0};
        return poll(&p, 1, ms) == 0;
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Wait, for at most `ms`; -1 when the interpreter is still running then.
    int WaitAtMost(int ms) {
        for (int waited = 0; waited < ms; waited += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                waited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }
    pid_t pid() const { return pid_; }

private:
    void WriteFile_(const std::string& text) {
        ASSERT_EQ(write(input_, text.data(), text.size()), ssize_t(text.size()));
    }

    pid_t pid_ = -1;
    bool waited_ = false;
    int events_ = -1, input_ = -1;
    std::string buffer_;
};

std::string Q(const std::string& path) { return "\"" + path + "\""; }

// The processes of a group that still run (a killed process whose parent is gone may stay a zombie
// for a moment, or for good where nobody reaps orphans: it runs nothing).
std::vector<pid_t> LiveMembers(pid_t group) {
    std::vector<pid_t> live;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadFile(entry.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0, pgrp = 0;
        rest >> state >> parent >> pgrp;
        if (pgrp == group && state != 'Z' && state != 'X') live.push_back(std::atoi(name.c_str()));
    }
    return live;
}

// A member killed with the group can still be on its way out when the interpreter has reaped the
// tool itself: the kernel ends it a moment later. Whatever is left after that moment survived the stop.
std::vector<pid_t> MembersLeftAfterStop(pid_t group) {
    for (int i = 0; i < 200; ++i) {
        if (LiveMembers(group).empty()) break;
        usleep(10000);
    }
    return LiveMembers(group);
}

class CmdEvents : public ::testing::Test {
protected:
    void SetUp() override { SetTestGuard(); }
    std::string Batch(const std::vector<std::string>& lines) {
        const std::string path = dir / "job.bat";
        WriteFile(path, CrLf(lines));
        return path;
    }
    TempDir dir;
};

}  // namespace

TEST_F(CmdEvents, EachLineProgramExitEchoAndJumpIsTold) {
    const std::string tool = MakeFakeTool(dir / "apps/tool.exe", 3);
    const std::string batch =
        Batch({"@echo off", "", "echo hello\tthere", Q(tool) + " -o out.txt \"a\tb\" 2> NUL",
               "if NOT %ERRORLEVEL% == 0 goto err", "echo not here", ":err", "rem done", Q(dir / "missing.exe")});
    Interpreter cmd(batch);
    std::vector<std::string> events = cmd.Rest();
    EXPECT_EQ(cmd.Wait(), 9009 & 0xFF);  // the process status keeps the low byte
    ASSERT_GE(events.size(), 5u);
    // The program's process id stands between its line and its arguments.
    const std::string start = events[4];
    ASSERT_EQ(start.rfind("start\t4\t", 0), 0u) << start;
    const std::string pid = start.substr(8, start.find('\t', 8) - 8);
    events[4] = "start\t4\tPID" + start.substr(8 + pid.size());
    EXPECT_EQ(events, (std::vector<std::string>{"line\t1", "line\t3", "echo\t3\thello\\tthere", "line\t4",
                                                "start\t4\tPID\t" + tool + "\t-o\tout.txt\ta\\tb", "exit\t4\t3",
                                                "line\t5", "jump\t5\t7", "line\t8", "line\t9",
                                                "error\t9\t9009\t'" + dir / "missing.exe" +
                                                    "' could not be started: No such file or directory.",
                                                "end\t9009"}));
}

// Stopping the interpreter stops the program it runs and everything that program started, and the
// batch goes no further. The stop reaches the whole group politely first: the tool's child, which
// traps the signal, gets to write its marker.
TEST_F(CmdEvents, TermStopsTheToolAndItsChildrenAndTheBatch) {
    const std::string tool = dir / "apps/slow.exe";
    WriteFile(tool, "#!/bin/sh\nsh -c 'trap \"echo polite > " + dir / "marker" + "; exit 0\" TERM HUP; echo $$ > " +
                        dir / "child.pid" + "; sleep 120 & wait' &\nwait\n");
    fs::permissions(tool, fs::perms::owner_all);
    const std::string next = MakeFakeTool(dir / "apps/next.exe");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        fs::remove(dir / "child.pid");
        fs::remove(dir / "marker");
        Interpreter cmd(Batch({"@echo off", Q(tool), Q(next)}));
        const std::string start = cmd.NextStartingWith("start\t2\t");
        ASSERT_FALSE(start.empty());
        const pid_t group = std::atoi(start.c_str() + 8);
        // The shell makes the file before it writes the number: wait for the whole line.
        for (int i = 0; i < 500 && ReadFile(dir / "child.pid").find('\n') == std::string::npos; ++i) usleep(10000);
        const pid_t child = std::atoi(ReadFile(dir / "child.pid").c_str());
        ASSERT_GT(child, 0);
        EXPECT_EQ(getpgid(child), group) << "the tool runs in a process group of its own";
        ASSERT_EQ(kill(cmd.pid(), sig), 0);
        const std::vector<std::string> rest = cmd.Rest();
        EXPECT_EQ(cmd.Wait(), 128 + sig);
        EXPECT_EQ(MembersLeftAfterStop(group), std::vector<pid_t>{}) << "a tool outlived the interpreter";
        EXPECT_EQ(rest,
                  (std::vector<std::string>{"exit\t2\t" + std::to_string(128 + sig), "stopped\t" + std::to_string(sig),
                                            "end\t" + std::to_string(128 + sig)}));
        EXPECT_TRUE(CallsOf(next).empty());
        // A shell's background child starts with SIGINT ignored and cannot trap it.
        if (sig != SIGINT) {
            EXPECT_EQ(ReadFile(dir / "marker"), "polite\n");
        }
    }
}

// Without a window the batch runs as before and a stop still reaches the tool.
TEST_F(CmdEvents, TermWithoutEventsStillStopsTheTool) {
    const std::string tool = dir / "apps/slow.exe";
    WriteFile(tool, "#!/bin/sh\necho $$ > " + ShellQuote(dir / "tool.pid") + "\nsleep 120 & wait\n");
    fs::permissions(tool, fs::perms::owner_all);
    Interpreter cmd(Batch({"@echo off", Q(tool)}), {});
    for (int i = 0; i < 1000 && ReadFile(dir / "tool.pid").find('\n') == std::string::npos; ++i) usleep(10000);
    const pid_t group = std::atoi(ReadFile(dir / "tool.pid").c_str());
    ASSERT_GT(group, 0);
    usleep(100000);
    ASSERT_EQ(kill(cmd.pid(), SIGTERM), 0);
    EXPECT_EQ(cmd.Wait(), 143);
    EXPECT_EQ(MembersLeftAfterStop(group), std::vector<pid_t>{});
}

// A tool that ignores the stop is killed after a short grace, so the interpreter ends all the same.
TEST_F(CmdEvents, ToolThatIgnoresTheStopIsKilled) {
    const std::string tool = dir / "apps/stubborn.exe";
    // Its child ignores the stop too and would outlive a kill of the tool alone.
    WriteFile(tool, "#!/bin/sh\ntrap '' TERM\nsleep 120 &\nwhile :; do wait; done\n");
    fs::permissions(tool, fs::perms::owner_all);
    Interpreter cmd(Batch({"@echo off", Q(tool)}));
    const std::string start = cmd.NextStartingWith("start\t2\t");
    ASSERT_FALSE(start.empty());
    const pid_t group = std::atoi(start.c_str() + 8);
    usleep(200000);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(cmd.pid(), SIGTERM), 0);
    EXPECT_EQ(cmd.Next(), "exit\t2\t137");
    EXPECT_EQ(cmd.Wait(), 143);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_EQ(MembersLeftAfterStop(group), std::vector<pid_t>{});
}

TEST_F(CmdEvents, StopAtEndsTheBatchBeforeThatLine) {
    const std::string gate = dir / "apps/gate.exe";
    // Waits until the test has sent its "stop-at", so the order is certain.
    WriteFile(gate, "#!/bin/sh\nwhile [ ! -e " + ShellQuote(dir / "go") + " ]; do sleep 0.05; done\n");
    fs::permissions(gate, fs::perms::owner_all);
    const std::string second = MakeFakeTool(dir / "apps/second.exe");
    Interpreter cmd(Batch({"@echo off", Q(gate), "echo still this job", "rem Encoding starts here...", Q(second)}),
                    {"--events", "3", "--control"});
    ASSERT_FALSE(cmd.NextStartingWith("start\t2\t").empty());
    cmd.Say("stop-at 4");
    WriteFile(dir / "go", "");
    EXPECT_EQ(cmd.Next(), "exit\t2\t0");
    // It waits after a program until the window says "go": the next line's event comes only then.
    EXPECT_TRUE(cmd.QuietFor(300));
    cmd.Say("go");
    const std::vector<std::string> rest = cmd.Rest();
    EXPECT_EQ(cmd.Wait(), 0);
    EXPECT_EQ(rest, (std::vector<std::string>{"line\t3", "echo\t3\tstill this job", "held\t4", "end\t0"}));
    EXPECT_TRUE(CallsOf(second).empty());
}

TEST_F(CmdEvents, ShutdownWaitsForTheWindowsAnswer) {
    const std::string standIn = MakeFakeTool(dir / "apps/poweroff.exe");
    // The input ends when the window is gone: then the batch stops there, as for SIGTERM.
    struct Case {
        const char* answer;  // nullptr: the input ends
        bool poweredOff;
        const char* echo;  // the next line's echo event; nullptr: the batch stops
        int status;
    } cases[] = {{"yes", true, "echo\t3\tstatus 0", 0},
                 {"no", false, "echo\t3\tstatus 1", 1},
                 {nullptr, false, nullptr, 143}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "end of input");
        fs::remove(standIn + ".calls");
        Interpreter cmd(Batch({"@echo off", "shutdown -s", "echo status %ERRORLEVEL%"}), {"--events", "3", "--control"},
                        {{"QUILLMARK_POWEROFF", standIn}});
        EXPECT_EQ(cmd.NextStartingWith("shutdown\t"), "shutdown\t2");
        usleep(100000);
        EXPECT_TRUE(CallsOf(standIn).empty()) << "powered off before the answer";
        if (c.answer) cmd.Say(c.answer);
        else cmd.CloseInput();
        const std::vector<std::string> rest = cmd.Rest();
        const bool echoed = std::find(rest.begin(), rest.end(), c.echo ? c.echo : "") != rest.end();
        EXPECT_TRUE(c.echo ? echoed : !rest.empty() && rest.back() == "end\t143") << ::testing::PrintToString(rest);
        EXPECT_EQ(CallsOf(standIn).size(), c.poweredOff ? 1u : 0u);
        EXPECT_EQ(cmd.Wait(), c.status);
    }
}

// A job of a run with several at once: its programs are told the job's number, and the logs its lines
// redirect to get the job's own names; the null device stays the null device.
TEST_F(CmdEvents, AJobNumberGivesItsProgramsAndLogsNamesOfTheirOwn) {
    const std::string tool = dir / "apps/env.exe";
    WriteFile(tool, "#!/bin/sh\necho \"job $QUILLMARK_JOB\" >&2\n");
    fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
    const std::string batch = Batch({"@echo off", Q(tool) + " 2> " + Q(dir / "video.log"), Q(tool) + " 2>> NUL"});
    Interpreter cmd(batch, {"--events", "3", "--job", "4"});
    cmd.Rest();
    EXPECT_EQ(cmd.Wait(), 0);
    EXPECT_EQ(ReadFile(dir / "video-job4.log"), "job 4\n");
    EXPECT_FALSE(fs::exists(dir / "video.log"));
}

TEST_F(CmdEvents, BadEventDescriptorIsAUsageError) {
    const std::string batch = Batch({"@echo off"});
    for (std::vector<std::string> opts : {std::vector<std::string>{"--events", "x"},
                                          {"--events", "1"},
                                          {"--events", "77"},
                                          {"--job", "0"},
                                          {"--job", "2x"}}) {
        Interpreter cmd(batch, opts);
        EXPECT_EQ(cmd.Wait(), 2) << opts[1];
    }
}

// The window goes away in the middle of a step (killed, it closes both its ends; a failed event write
// or the end of the control input alone tell the same): the interpreter stops the tool's group as for
// SIGTERM, removes what the stopped job left half done and ends, even though the tool prints nothing.
TEST_F(CmdEvents, WindowGoneStopsTheStepRemovesItsHalfDoneFilesAndEnds) {
    const std::string encoder = dir / qm::testing::kMencoderTool;
    // Writes its output, then runs silently for long; its child traps the stop.
    WriteFile(encoder,
              "#!/bin/sh\nwhile [ $# -gt 1 ]; do [ \"$1\" = -o ] && echo part > \"$2\"; shift; done\n"
              "sh -c 'trap \"echo polite > " +
                  dir / "marker" + "; exit 0\" TERM; echo ready > " + dir / "ready" + "; sleep 120 & wait' &\nwait\n");
    fs::permissions(encoder, fs::perms::owner_all);
    const std::string muxer = MakeFakeTool(dir / qm::testing::kMuxerTool);
    const std::string video = dir / "out/clip_tmp.avi", audio = dir / "out/clip_tmp.mp3";
    WriteFile(audio, "an earlier job's audio, named by this job's del line");
    WriteFile(dir / "out/clip.pmp", "a whole earlier output");
    const std::string batch =
        Batch({"@echo off", "rem Encoding starts here...",
               Q(encoder) + " -ovc lavc -nosound in.avi -o " + Q(video) + " 2> " + Q(dir / "video.log"),
               "if NOT %ERRORLEVEL% == 0 goto err", Q(muxer) + " -v " + Q(video) + " -o " + Q(dir / "out/clip.pmp"),
               "if NOT %ERRORLEVEL% == 0 goto err", "del " + Q(audio), "del " + Q(video), "echo All done", "goto next",
               ":err", "echo Something went wrong during encoding...", ":next"});
    struct Case {
        const char* gone;
        bool input, events;  // which of the window's ends close
    } cases[] = {{"killed window", true, true}, {"control input ends", true, false}, {"events unread", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gone);
        for (const std::string& f : {dir / "ready", dir / "marker"}) fs::remove(f);
        WriteFile(audio, "x");
        Interpreter cmd(batch, {"--events", "3", "--control"});
        const std::string start = cmd.NextStartingWith("start\t3\t");
        ASSERT_FALSE(start.empty());
        const pid_t group = std::atoi(start.c_str() + 8);
        for (int i = 0; i < 500 && ReadFile(dir / "ready").find('\n') == std::string::npos; ++i) usleep(10000);
        ASSERT_TRUE(Exists(video));
        if (c.input) cmd.CloseInput();
        if (c.events) cmd.CloseEvents();
        EXPECT_EQ(cmd.WaitAtMost(10000), 143);
        EXPECT_EQ(MembersLeftAfterStop(group), std::vector<pid_t>{}) << "a tool outlived the interpreter";
        EXPECT_EQ(ReadFile(dir / "marker"), "polite\n");
        EXPECT_FALSE(Exists(video));
        EXPECT_FALSE(Exists(audio));
        EXPECT_TRUE(Exists(dir / "out/clip.pmp"));
        EXPECT_TRUE(CallsOf(muxer).empty());
    }
}

// A step that fails while its log's disk is full: its reason would be lost with the log, so the
// interpreter says so in an "error" event after its "exit". The log's text still gets through where
// the disk has room, and a step that ends well is not failed by its log.
TEST_F(CmdEvents, FailedStepWhoseLogCouldNotBeWrittenSaysSo) {
    const std::string logs = dir / "logs";
    fs::create_directories(logs);
    TestMount tmpfs;
    TestMount::SmallTmpfs(tmpfs, logs, 64 * 1024);
    if (!tmpfs.why.empty()) GTEST_SKIP() << tmpfs.why;
    const std::string tool = dir / "apps/tool.exe";
    WriteFile(tool, "#!/bin/sh\necho \"tool.exe: cannot open the source\" >&2\nexit \"$1\"\n");
    fs::permissions(tool, fs::perms::owner_all);
    struct Case {
        bool full;
        int status;
        bool error;
    } cases[] = {{true, 1, true}, {true, 0, false}, {false, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.full ? "full" : "room") + ", status " + std::to_string(c.status));
        fs::remove(logs + "/.filler");
        if (c.full) {
            ASSERT_TRUE(FillUp(logs));
        }
        Interpreter cmd(Batch({"@echo off", Q(tool) + " " + std::to_string(c.status) + " 2> " + Q(logs + "/video.log"),
                               "echo next"}),
                        {"--events", "3", "--control"});
        EXPECT_EQ(cmd.NextStartingWith("exit\t"), "exit\t2\t" + std::to_string(c.status));
        cmd.Say("go");
        const std::vector<std::string> rest = cmd.Rest();
        const std::string error = "error\t2\t1\tthe log could not be written: No space left on device";
        EXPECT_EQ(!rest.empty() && rest.front() == error, c.error) << ::testing::PrintToString(rest);
        EXPECT_EQ(cmd.Wait(), c.status);
        if (!c.full) {
            EXPECT_EQ(ReadFile(logs + "/video.log"), "tool.exe: cannot open the source\n");
        }
    }
}
