// quillmark-cmd for a window: the event lines (--events), the control input (--control), and what a
// stop signal does to the program it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>

#include "cmd_test_support.h"
#include "../private_mount.h"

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
        EXPECT_EQ(rest, (std::vector<std::string>{"exit\t2\t" + std::to_string(128 + sig),
                                                  "stopped\t" + std::to_string(sig), "end\t" + std::to_string(128 + sig)}));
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
        const char* echo;    // the next line's echo event; nullptr: the batch stops
        int status;
    } cases[] = {{"yes", true, "echo\t3\tstatus 0", 0}, {"no", false, "echo\t3\tstatus 1", 1}, {nullptr, false, nullptr, 143}};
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
    for (std::vector<std::string> opts : {std::vector<std::string>{"--events", "x"}, {"--events", "1"}, {"--events", "77"},
                                          {"--job", "0"}, {"--job", "2x"}}) {
        Interpreter cmd(batch, opts);
        EXPECT_EQ(cmd.Wait(), 2) << opts[1];
    }
}

// The window goes away in the middle of a step (killed, it closes both its ends; a failed event write
// or the end of the control input alone tell the same): the interpreter stops the tool's group as for
// SIGTERM, removes what the stopped job left half done and ends, even though the tool prints nothing.
TEST_F(CmdEvents, WindowGoneStopsTheStepRemovesItsHalfDoneFilesAndEnds) {
    const std::string encoder = dir / "apps/mencoder/mencoder.exe";
    // Writes its output, then runs silently for long; its child traps the stop.
    WriteFile(encoder, "#!/bin/sh\nwhile [ $# -gt 1 ]; do [ \"$1\" = -o ] && echo part > \"$2\"; shift; done\n"
                       "sh -c 'trap \"echo polite > " + dir / "marker" + "; exit 0\" TERM; echo ready > " +
                       dir / "ready" + "; sleep 120 & wait' &\nwait\n");
    fs::permissions(encoder, fs::perms::owner_all);
    const std::string muxer = MakeFakeTool(dir / "apps/pmp_muxer/pmp_muxer.exe");
    const std::string video = dir / "out/clip_tmp.avi", audio = dir / "out/clip_tmp.mp3";
    WriteFile(audio, "an earlier job's audio, named by this job's del line");
    WriteFile(dir / "out/clip.pmp", "a whole earlier output");
    const std::string batch = Batch({"@echo off", "rem Encoding starts here...",
                                     Q(encoder) + " -ovc lavc -nosound in.avi -o " + Q(video) + " 2> " + Q(dir / "video.log"),
                                     "if NOT %ERRORLEVEL% == 0 goto err", Q(muxer) + " -v " + Q(video) + " -o " + Q(dir / "out/clip.pmp"),
                                     "if NOT %ERRORLEVEL% == 0 goto err", "del " + Q(audio), "del " + Q(video),
                                     "echo All done", "goto next", ":err", "echo Something went wrong during encoding...",
                                     ":next"});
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

// ---- A job's audio line beside its video passes ----

namespace {

// A queue job as the job writer writes it, with fake tools: the mencoder tool tells its line by its
// arguments; the first pass waits (up to 5 s) for the audio step to have started and notes it; the
// audio step notes its start and end. WAIT_AUDIO (hundredths of a second) changes that wait; SLOW_AUDIO / SLOW_PASS1 (seconds) and FAIL_AUDIO / FAIL_PASS1 /
// FAIL_PASS2 in the environment change that.
class SideBySide : public CmdEvents {
protected:
    void SetUp() override {
        CmdEvents::SetUp();
        const std::string d = dir.path();
        WriteFile(d + "/src.avi", "source");
        fs::create_directories(d + "/logs");
        const std::string enc = d + "/apps/mencoder/mencoder.exe";
        WriteFile(enc, "#!/bin/sh\n"
                       "d=" + ShellQuote(d) + "\n"
                       "case \"$*\" in *frameno*) k=audio;; *vpass=1*) k=pass1;; *vpass=2*) k=pass2;; *) k=other;; esac\n"
                       "echo \"$k $$\" >> $d/order\n"
                       "if [ $k = audio ]; then touch $d/audio.started; fi\n"
                       "if [ $k = pass1 ]; then i=0; while [ ! -e $d/audio.started ] && [ $i -lt ${WAIT_AUDIO:-500} ]; do sleep 0.01; i=$((i+1)); done\n"
                       "  [ -e $d/audio.started ] && echo 'pass1 saw audio' >> $d/order; fi\n"
                       "echo \"console of $k\"; echo \"log of $k\" >&2\n"
                       "prev=; for a; do [ \"$prev\" = -o ] && [ \"$a\" != /dev/null ] && echo \"made by $k\" > \"$a\"; prev=$a; done\n"
                       "[ $k = audio ] && [ -n \"$SLOW_AUDIO\" ] && sleep $SLOW_AUDIO\n"
                       "[ $k = pass1 ] && [ -n \"$SLOW_PASS1\" ] && sleep $SLOW_PASS1\n"
                       "echo \"$k end\" >> $d/order\n"
                       "[ $k = audio ] && [ -n \"$FAIL_AUDIO\" ] && exit 3\n"
                       "[ $k = pass1 ] && [ -n \"$FAIL_PASS1\" ] && exit 4\n"
                       "[ $k = pass2 ] && [ -n \"$FAIL_PASS2\" ] && exit 5\n"
                       "exit 0\n");
        fs::permissions(enc, fs::perms::owner_all);
        muxer = MakeFakeTool(d + "/apps/pmp_muxer/pmp_muxer.exe");
        const std::string check = "if NOT %ERRORLEVEL% == 0 goto err";
        lines = {"@echo off",
                 "rem Encoding starts here...",
                 Q(enc) + " -sws 2 -passlogfile " + Q(d + "/logs/divx2pass.log") +
                     " -vf scale=480:272 -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:turbo -nosound " + Q(d + "/src.avi") +
                     " -o NUL 2> " + Q(d + "/logs/video.log"),
                 check,
                 Q(enc) + " -sws 9 -passlogfile " + Q(d + "/logs/divx2pass.log") +
                     " -vf scale=480:272 -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768 -nosound " + Q(d + "/src.avi") +
                     " -o " + Q(d + "/out_tmp.avi") + " 2>> " + Q(d + "/logs/video.log"),
                 check,
                 Q(enc) + " " + Q(d + "/src.avi") + " -srate 44100 -oac mp3lame -lameopts vol=0:mode=0:cbr:br=128" +
                     " -ovc frameno -of rawaudio -o " + Q(d + "/out_tmp.mp3") + " 2> " + Q(d + "/logs/sound.log"),
                 check,
                 Q(muxer) + " -v " + Q(d + "/out_tmp.avi") + " -a " + Q(d + "/out_tmp.mp3") + " -o " + Q(d + "/out.pmp"),
                 check,
                 "echo All done",
                 "goto next",
                 ":err",
                 "echo Something went wrong during encoding...",
                 ":next"};
    }
    std::string Order() { return ReadFile(dir / "order"); }
    // The events without the start lines' pids and arguments.
    static std::vector<std::string> Plain(const std::vector<std::string>& events) {
        std::vector<std::string> out;
        for (const std::string& e : events) {
            if (e.rfind("start\t", 0) != 0) out.push_back(e);
            else out.push_back(e.substr(0, e.find('\t', 6)));
        }
        return out;
    }
    std::string muxer;
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(SideBySide, AudioRunsBesideThePassesYetEventsOutputAndLogsComeInTheLinesOrder) {
    // Through a window: each step's events in the order of the lines, the audio's start where its line is.
    {
        Interpreter cmd(Batch(lines), {"--events", "3", "--control"});
        std::vector<std::string> events;
        for (std::string e = cmd.Next(); !e.empty(); e = cmd.Next()) {
            events.push_back(e);
            if (e.rfind("exit\t", 0) == 0) cmd.Say("go");
        }
        EXPECT_EQ(cmd.Wait(), 0);
        EXPECT_EQ(Plain(events), (std::vector<std::string>{"line\t1", "line\t2", "line\t3", "start\t3", "exit\t3\t0", "line\t4", "line\t5",
                                                           "start\t5", "exit\t5\t0", "line\t6", "line\t7", "start\t7",
                                                           "exit\t7\t0", "line\t8", "line\t9", "start\t9", "exit\t9\t0",
                                                           "line\t10", "line\t11", "echo\t11\tAll done", "line\t12",
                                                           "jump\t12\t15", "end\t0"}));
        // The audio's start event names the program that ran, by the pid it had.
        const std::string audioPid = Order().substr(Order().find("audio ") + 6, Order().find('\n', Order().find("audio ")) -
                                                                                     Order().find("audio ") - 6);
        ASSERT_GT(events.size(), 11u);
        EXPECT_EQ(events[11].substr(0, events[11].find('\t', 8)), "start\t7\t" + audioPid);
    }
    EXPECT_NE(Order().find("pass1 saw audio"), std::string::npos) << Order();
    EXPECT_LT(Order().find("audio "), Order().find("pass1 saw audio")) << Order();
    EXPECT_EQ(ReadFile(dir / "logs/sound.log"), "log of audio\n");
    EXPECT_EQ(ReadFile(dir / "logs/video.log"), "log of pass1\nlog of pass2\n");
    EXPECT_TRUE(Exists(dir / "out.pmp"));

    // Without a window too; the audio's console output comes after the passes', where its line is.
    fs::remove(dir / "order");
    fs::remove(dir / "audio.started");
    const RunResult r = RunInterpreter(Batch(lines), {.cwd = dir.path()});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "console of pass1\nconsole of pass2\nconsole of audio\nstdout of pmp_muxer.exe\nAll done\n");
    EXPECT_NE(Order().find("pass1 saw audio"), std::string::npos) << Order();
}

TEST_F(SideBySide, EachFailureEndsTheJobWhereTheTextSays) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::vector<std::string> tail;  // the events from the failed step's exit on
        bool audioFileLeft;             // the audio step's output
        int status;                     // the batch's: the failed step's, which the echo keeps
    } cases[] = {
        // The audio step is waited for at its line and fails there.
        {"audio fails", {{"FAIL_AUDIO", "1"}}, {"exit\t7\t3", "line\t8", "jump\t8\t13"}, true, 3},
        // A failed pass: the audio line never runs; the audio step still running is stopped, its file goes.
        {"pass 1 fails", {{"FAIL_PASS1", "1"}, {"SLOW_AUDIO", "20"}}, {"exit\t3\t4", "line\t4", "jump\t4\t13"}, false, 4},
        {"pass 2 fails", {{"FAIL_PASS2", "1"}, {"SLOW_AUDIO", "20"}}, {"exit\t5\t5", "line\t6", "jump\t6\t13"}, false, 5},
        {"both fail", {{"FAIL_PASS1", "1"}, {"FAIL_AUDIO", "1"}}, {"exit\t3\t4", "line\t4", "jump\t4\t13"}, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"order", "audio.started", "out_tmp.mp3", "out_tmp.avi"}) fs::remove(dir / f);
        const auto began = std::chrono::steady_clock::now();
        Interpreter cmd(Batch(lines), {"--events", "3"}, c.env);
        const std::vector<std::string> events = Plain(cmd.Rest());
        EXPECT_EQ(cmd.Wait(), c.status);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10)) << "the stopped audio step was waited for";
        const auto at = std::find(events.begin(), events.end(), c.tail[0]);
        ASSERT_NE(at, events.end());
        EXPECT_EQ(std::vector<std::string>(at, at + 3), c.tail);
        EXPECT_EQ(events.back(), "end\t" + std::to_string(c.status));
        EXPECT_EQ(std::count(events.begin(), events.end(), "echo\t14\tSomething went wrong during encoding..."), 1);
        EXPECT_TRUE(CallsOf(muxer).empty());
        EXPECT_EQ(Exists(dir / "out_tmp.mp3"), c.audioFileLeft);
        if (!c.audioFileLeft) {
            EXPECT_EQ(std::find(events.begin(), events.end(), "line\t7"), events.end());
        }
        const std::string order = Order();
        if (c.env.count("SLOW_AUDIO")) {
            EXPECT_EQ(order.find("audio end"), std::string::npos) << order;
            const pid_t audio = std::atoi(order.c_str() + order.find("audio ") + 6);
            EXPECT_EQ(MembersLeftAfterStop(audio), std::vector<pid_t>{}) << "the audio step outlived its job";
        }
    }
}

TEST_F(SideBySide, AStopOrAPauseReachesBothSteps) {
    Interpreter cmd(Batch(lines), {"--events", "3"}, {{"SLOW_AUDIO", "30"}, {"SLOW_PASS1", "30"}});
    const std::string start = cmd.NextStartingWith("start\t3\t");
    ASSERT_FALSE(start.empty());
    const pid_t pass1 = std::atoi(start.c_str() + 8);
    for (int i = 0; i < 500 && Order().find("pass1 saw audio") == std::string::npos; ++i) usleep(10000);
    const std::string order = Order();
    ASSERT_NE(order.find("pass1 saw audio"), std::string::npos) << order;
    const pid_t audio = std::atoi(order.c_str() + order.find("audio ") + 6);
    auto state = [](pid_t pid) {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        return close == std::string::npos ? '?' : stat[close + 2];
    };
    // A window's pause holds the video pass's group; the audio step is held with it, and goes on with it.
    kill(-pass1, SIGSTOP);
    char held = '?';
    for (int i = 0; i < 200 && (held = state(audio)) != 'T'; ++i) usleep(10000);
    EXPECT_EQ(held, 'T');
    kill(-pass1, SIGCONT);
    char going = '?';
    for (int i = 0; i < 200 && (going = state(audio)) == 'T'; ++i) usleep(10000);
    EXPECT_NE(going, 'T');
    // A stop ends both, removes the audio step's file, and the batch ends as stopped.
    ASSERT_EQ(kill(cmd.pid(), SIGTERM), 0);
    EXPECT_EQ(Plain(cmd.Rest()), (std::vector<std::string>{"exit\t3\t143", "stopped\t15", "end\t143"}));
    EXPECT_EQ(cmd.Wait(), 143);
    EXPECT_EQ(MembersLeftAfterStop(pass1), std::vector<pid_t>{});
    EXPECT_EQ(MembersLeftAfterStop(audio), std::vector<pid_t>{});
    EXPECT_FALSE(Exists(dir / "out_tmp.mp3"));
}

TEST_F(SideBySide, AnyOtherShapeRunsAsWritten) {
    const std::string d = dir.path();
    auto replaced = [&](size_t line, const std::string& from, const std::string& to) {
        std::vector<std::string> l = lines;
        const size_t at = l[line].find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) l[line].replace(at, from.size(), to);
        return l;
    };
    std::vector<std::string> noCheck = lines;
    noCheck.erase(noCheck.begin() + 3);  // pass 1 without its error check
    std::vector<std::string> passReadsSound = replaced(4, "-nosound", "-audiofile " + Q(d + "/out_tmp.mp3") + " -nosound");
    const struct {
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"the audio writes what pass 2 writes", replaced(6, Q(d + "/out_tmp.mp3"), Q(d + "/out_tmp.avi"))},
        {"pass 2 reads the audio's file", passReadsSound},
        {"the audio's log is pass 1's", replaced(6, Q(d + "/logs/sound.log"), Q(d + "/logs/video.log"))},
        {"the audio line reads ERRORLEVEL", replaced(6, "vol=0", "vol=%ERRORLEVEL%")},
        {"the audio appends to its log", replaced(6, " 2> ", " 2>> ")},
        {"a line between lacks its check", noCheck},
        {"no error label: a preview", std::vector<std::string>(lines.begin(), lines.begin() + 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"order", "audio.started"}) fs::remove(dir / f);
        Interpreter cmd(Batch(c.lines), {"--events", "3"}, {{"WAIT_AUDIO", "20"}});
        cmd.Rest();
        cmd.Wait();
        const std::string order = Order();
        EXPECT_EQ(order.find("pass1 saw audio"), std::string::npos) << order;
        EXPECT_LT(order.find("pass2 end"), order.find("audio ")) << order;
    }
}
