// The POSIX shell: batch files go to quillmark-cmd without waiting (in a terminal when the desktop
// has one, else detached with a log), files and addresses go to the opener, programs start.
#include <gtest/gtest.h>

#include "../cmd/cmd_test_support.h"
#include "platform/shell_posix.h"

using namespace qmtest;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Runs the test body in `dir` as the current folder, and goes back afterwards.
class InFolder {
public:
    explicit InFolder(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

class ShellPosix : public ::testing::Test {
protected:
    void SetUp() override {
        SetTestGuard();
        logDir = dir / "logs";
        fs::create_directories(logDir);
        // Holds until the file "go" appears in the current folder (10 s at most), then says so.
        waiter = dir / "waiter.sh";
        WriteFile(waiter,
                  "#!/bin/sh\ni=0\nwhile [ ! -f go ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
                  "[ -f go ] && echo saw-go > saw.txt\n");
        fs::permissions(waiter, fs::perms::owner_all);
    }

    qm::PosixShellConfig Config() {
        qm::PosixShellConfig c;
        c.interpreterPath = InterpreterPath();
        c.logDir = logDir;
        return c;
    }

    TempDir dir;
    std::string logDir, waiter;
};

}  // namespace

// Without a display the batch runs detached: Open returns at once, the working folder is the
// current one, the output goes to logs/<name>.log and the closing "pause" does not hang.
TEST_F(ShellPosix, BatchRunsDetachedWithALogWhenThereIsNoDisplay) {
    WriteFile(dir / "work/Encode.BAT",
              CrLf({"@echo off", "echo from batch", "\"" + waiter + "\"", "pause", "echo end> end.txt"}));
    InFolder here(dir / "work");
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto shell = qm::MakePlatformShell(InterpreterPath(), logDir);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);

    shell->Open(dir / "work/Encode.BAT");
    WriteFile(dir / "work/go", "");  // only now can the batch get past its waiting tool
    ASSERT_TRUE(WaitFor([&] { return Exists(dir / "work/end.txt"); }));
    EXPECT_TRUE(Exists(dir / "work/saw.txt"));  // Open did not wait for the batch
    ASSERT_TRUE(WaitFor([&] { return ReadFile(logDir + "/Encode.log").find("Press any key") != std::string::npos; }));
    EXPECT_EQ(ReadFile(logDir + "/Encode.log").find("from batch"), 0u);
}

TEST_F(ShellPosix, BatchRunsInTheFirstTerminalFoundWhenThereIsADisplay) {
    std::string term = dir / "bin/fake-term";
    WriteFile(term, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " + ShellQuote(dir / "term-args.txt") +
                        "\nshift\nexec \"$@\"\n");
    fs::permissions(term, fs::perms::owner_all);
    WriteFile(dir / "work/preview.bat", CrLf({"@echo off", "echo ran> ran.txt"}));
    qm::PosixShellConfig c = Config();
    c.hasDisplay = true;
    c.terminals = {{dir / "bin/missing-term", "-e"}, {term, "-x"}};
    auto shell = qm::MakePosixShell(c);
    {
        InFolder here(dir / "work");
        shell->Open(dir / "work/preview.bat");
    }
    ASSERT_TRUE(WaitFor([&] { return Exists(dir / "work/ran.txt"); }));
    std::string cwd = fs::canonical(dir / "work").string();
    EXPECT_EQ(ReadFile(dir / "term-args.txt"),
              "-x\n" + InterpreterPath() + "\n--cd\n" + cwd + "\n" + (dir / "work/preview.bat") + "\n");
    EXPECT_FALSE(Exists(logDir + "/preview.log"));
}

namespace {

// A process id read from a file the process wrote, or 0.
pid_t PidIn(const std::string& file) {
    const std::string text = ReadFile(file);
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

// Ended: no such process, or a zombie that only waits for its parent (or init) to collect it.
bool Gone(pid_t pid) {
    if (pid <= 0) return false;
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

}  // namespace

TEST_F(ShellPosix, RunBatchAndWaitWaitsOrStopsTheWholeRun) {
    qm::PosixShellConfig c = Config();
    auto shell = qm::MakePosixShell(c);
    InFolder here(dir.path());
    WriteFile(dir / "dvdinfo.bat", CrLf({"@echo off", "echo report 1> report.txt", "echo to the log"}));
    ASSERT_TRUE(shell->RunBatchAndWait(dir / "dvdinfo.bat", 20000));
    EXPECT_EQ(ReadFile(dir / "report.txt"), "report \n");  // there at once: the run was waited for
    EXPECT_EQ(ReadFile(logDir + "/dvdinfo.log"), "to the log\n");

    // A tool that runs past the wait is stopped with the program it started and the interpreter:
    // nothing after it runs, and nothing it would write later appears.
    std::string slow = dir / "slow-tool.sh";
    WriteFile(slow, "#!/bin/sh\nsleep 30 &\necho $! > child.pid\necho $$ > tool.pid\nwait\necho late > late.txt\n");
    fs::permissions(slow, fs::perms::owner_all);
    WriteFile(dir / "slow.bat", CrLf({"@echo off", "\"" + slow + "\"", "echo finished> finished.txt"}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(shell->RunBatchAndWait(dir / "slow.bat", 1500));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_GT(PidIn(dir / "tool.pid"), 0) << "the tool did not start within the wait";
    EXPECT_TRUE(WaitFor([&] { return Gone(PidIn(dir / "tool.pid")) && Gone(PidIn(dir / "child.pid")); }));
    EXPECT_FALSE(Exists(dir / "finished.txt"));
    EXPECT_FALSE(Exists(dir / "late.txt"));

    // One that ignores the request to end is killed after a short grace.
    std::string stubborn = dir / "stubborn-tool.sh";
    WriteFile(stubborn, "#!/bin/sh\ntrap '' TERM\necho $$ > stubborn.pid\nwhile :; do sleep 0.1; done\n");
    fs::permissions(stubborn, fs::perms::owner_all);
    WriteFile(dir / "stubborn.bat", CrLf({"@echo off", "\"" + stubborn + "\""}));
    EXPECT_FALSE(shell->RunBatchAndWait(dir / "stubborn.bat", 1500));
    ASSERT_GT(PidIn(dir / "stubborn.pid"), 0) << "the tool did not start within the wait";
    EXPECT_TRUE(WaitFor([&] { return Gone(PidIn(dir / "stubborn.pid")); }));
}

TEST_F(ShellPosix, FilesAndAddressesGoToTheOpenerProgramsStart) {
    std::string opener = dir / "bin/opener";
    WriteFile(opener, "#!/bin/sh\necho \"$*\" >> " + ShellQuote(dir / "opened.txt") + "\n");
    fs::permissions(opener, fs::perms::owner_all);
    std::string program = dir / "apps/Calculator/BitCalc.exe";
    WriteFile(program, "#!/bin/sh\necho started > " + ShellQuote(dir / "started.txt") + "\n");
    fs::permissions(program, fs::perms::owner_all);
    WriteFile(dir / "clip.avi", "avi");

    qm::PosixShellConfig c = Config();
    c.opener = {opener, "--new"};
    auto shell = qm::MakePosixShell(c);
    shell->OpenUrl("http://example.org/cp?a=1&b=2");
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(dir / "opened.txt").empty(); }));
    shell->Open(dir / "clip.avi");
    ASSERT_TRUE(WaitFor([&] { return ReadFile(dir / "opened.txt").find("clip.avi") != std::string::npos; }));
    EXPECT_EQ(ReadFile(dir / "opened.txt"), "--new http://example.org/cp?a=1&b=2\n--new " + (dir / "clip.avi") + "\n");

    shell->Open(program);
    ASSERT_TRUE(WaitFor([&] { return Exists(dir / "started.txt"); }));
}
