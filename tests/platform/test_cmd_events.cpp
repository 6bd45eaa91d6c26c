// quillmark-cmd for a window: the event lines (--events), the control input (--control), and what a
// stop signal does to the program it runs.
#include <gtest/gtest.h>

#include <cerrno>
#include <poll.h>

#include "cmd_test_support.h"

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
        close(events_);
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
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pid_t pid() const { return pid_; }

private:
    void WriteFile_(const std::string& text) { ASSERT_EQ(write(input_, text.data(), text.size()), ssize_t(text.size())); }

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
    const std::string batch = Batch({"@echo off", "", "echo hello\tthere", Q(tool) + " -o out.txt \"a\tb\" 2> NUL",
                                     "if NOT %ERRORLEVEL% == 0 goto err", "echo not here", ":err", "rem done",
                                     Q(dir / "missing.exe")});
    Interpreter cmd(batch);
    std::vector<std::string> events = cmd.Rest();
    EXPECT_EQ(cmd.Wait(), 9009 & 0xFF);  // the process status keeps the low byte
    ASSERT_GE(events.size(), 5u);
    // The program's process id stands between its line and its arguments.
    const std::string start = events[4];
    ASSERT_EQ(start.rfind("start\t4\t", 0), 0u) << start;
    const std::string pid = start.substr(8, start.find('\t', 8) - 8);
    events[4] = "start\t4\tPID" + start.substr(8 + pid.size());
    EXPECT_EQ(events, (std::vector<std::string>{
                          "line\t1", "line\t3", "echo\t3\thello\\tthere", "line\t4",
                          "start\t4\tPID\t" + tool + "\t-o\tout.txt\ta\\tb", "exit\t4\t3", "line\t5", "jump\t5\t7",
                          "line\t8", "line\t9",
                          "error\t9\t9009\t'" + dir / "missing.exe" + "' could not be started: No such file or directory.",
                          "end\t9009"}));
}

// Stopping the interpreter stops the program it runs and everything that program started, and the
// batch goes no further.
TEST_F(CmdEvents, TermStopsTheToolAndItsChildrenAndTheBatch) {
    const std::string tool = dir / "apps/slow.exe";
    WriteFile(tool, "#!/bin/sh\nsleep 120 &\necho $! > " + ShellQuote(dir / "child.pid") + "\nwait\n");
    fs::permissions(tool, fs::perms::owner_all);
    const std::string next = MakeFakeTool(dir / "apps/next.exe");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        fs::remove(dir / "child.pid");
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
        EXPECT_EQ(rest, (std::vector<std::string>{"exit\t2\t" + std::to_string(128 + sig),
                                                  "stopped\t" + std::to_string(sig), "end\t" + std::to_string(128 + sig)}));
        EXPECT_TRUE(CallsOf(next).empty());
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
    // It waits after a program until the window says "go".
    usleep(200000);
    cmd.Say("go");
    const std::vector<std::string> rest = cmd.Rest();
    EXPECT_EQ(cmd.Wait(), 0);
    EXPECT_EQ(rest, (std::vector<std::string>{"line\t3", "echo\t3\tstill this job", "held\t4", "end\t0"}));
    EXPECT_TRUE(CallsOf(second).empty());
}

TEST_F(CmdEvents, ShutdownWaitsForTheWindowsAnswer) {
    const std::string standIn = MakeFakeTool(dir / "apps/poweroff.exe");
    struct Case {
        const char* answer;  // nullptr: the input ends
        bool poweredOff;
    } cases[] = {{"yes", true}, {"no", false}, {nullptr, false}};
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
        const std::string echo = cmd.NextStartingWith("echo\t");
        EXPECT_EQ(echo, c.poweredOff ? "echo\t3\tstatus 0" : "echo\t3\tstatus 1");
        EXPECT_EQ(CallsOf(standIn).size(), c.poweredOff ? 1u : 0u);
        cmd.Rest();
        cmd.Wait();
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
    for (std::vector<std::string> opts : {std::vector<std::string>{"--events", "x"}, {"--events", "1"}, {"--events", "77"},
                                          {"--job", "0"}, {"--job", "2x"}}) {
        Interpreter cmd(batch, opts);
        EXPECT_EQ(cmd.Wait(), 2) << opts[1];
    }
}
