// quillmark-cmd run as a process on small batch files with fake tools.
#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>

#include "cmd_test_support.h"
#include "../tool_paths.h"

using namespace qmtest;

namespace {

class CmdRun : public ::testing::Test {
protected:
    void SetUp() override { SetTestGuard(); }

    // Writes the batch into the temp folder and runs it there.
    RunResult Run(const std::string& batchText, RunOptions options = {}) {
        std::string batch = dir / "job.bat";
        WriteFile(batch, batchText);
        if (options.cwd.empty()) options.cwd = dir.path();
        return RunInterpreter(batch, options);
    }

    TempDir dir;
};

std::string Q(const std::string& path) { return "\"" + path + "\""; }

RunOptions WithEnv(std::map<std::string, std::string> env) {
    RunOptions o;
    o.env = std::move(env);
    return o;
}

RunOptions WithStdin(int fd) {
    RunOptions o;
    o.stdinFd = fd;
    o.timeoutMs = 20000;
    return o;
}

}  // namespace

// Two jobs in the shape the job writer gives them: the first job's encoder fails, so the rest of that
// job is skipped, its failure is told, and the second job runs to the end.
TEST_F(CmdRun, FailedJobSkipsOnlyItsOwnRest) {
    std::string enc = MakeFakeTool(dir / "apps/enc tool/enc.exe", 1, "bad");
    std::string mux = MakeFakeTool(dir / "apps/mux.exe");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "logs");
    auto job = [&](const std::string& name) {
        std::string tmp = dir / ("out/" + name + "_tmp.avi");
        return std::vector<std::string>{
            "",
            "rem Encoding starts here...",
            Q(enc) + " -sws 9 " + Q(dir / ("in/" + name + ".avi")) + " -o " + Q(tmp) + " 2> " +
                Q(dir / "logs/video.log"),
            "if NOT %ERRORLEVEL% == 0 goto err",
            Q(mux) + " -v " + Q(tmp) + " -o " + Q(dir / ("out/" + name + ".pmp")),
            "if NOT %ERRORLEVEL% == 0 goto err",
            "del " + Q(tmp),
            "echo All done",
            "goto next",
            ":err",
            "echo Something went wrong during encoding...",
            ":next",
        };
    };
    std::vector<std::string> lines{"@echo off"};
    for (const std::string name : {"bad one", "good two"}) {
        std::vector<std::string> block = job(name);
        lines.insert(lines.end(), block.begin(), block.end());
    }
    lines.push_back("pause");

    RunResult r = Run(CrLf(lines));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "stdout of enc.exe\n"
              "Something went wrong during encoding...\n"
              "stdout of enc.exe\n"
              "stdout of mux.exe\n"
              "All done\n"
              "Press any key to continue . . . \n");
    EXPECT_EQ(r.err, "stderr of mux.exe\n");  // the encoder's errors went to its log
    EXPECT_EQ(ReadFile(dir / "logs/video.log"), "stderr of enc.exe\n");

    EXPECT_EQ(CallsOf(enc).size(), 2u);
    ASSERT_EQ(CallsOf(mux).size(), 1u);
    EXPECT_EQ(CallsOf(mux)[0],
              "CALL [-v] [" + (dir / "out/good two_tmp.avi") + "] [-o] [" + (dir / "out/good two.pmp") + "]");
    EXPECT_TRUE(Exists(dir / "out/bad one_tmp.avi"));  // a failed job leaves its temporary file
    EXPECT_FALSE(Exists(dir / "out/bad one.pmp"));
    EXPECT_FALSE(Exists(dir / "out/good two_tmp.avi"));
    EXPECT_EQ(ReadFile(dir / "out/good two.pmp"), "made by mux.exe\n");
}

TEST_F(CmdRun, DelRemovesFilesAndReportsMissingOnes) {
    WriteFile(dir / "a b/50%.avi", "x");
    WriteFile(dir / "plain.txt", "x");
    WriteFile(dir / "keep.txt", "x");
    RunResult r = Run(CrLf({
        "@echo off",
        "del \"" + (dir / "a b/50%%.avi") + "\"",
        "del plain.txt",
        "del \"" + (dir / "missing.avi") + "\"",
        "echo level %ERRORLEVEL%",
    }));
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(Exists(dir / "a b/50%.avi"));
    EXPECT_FALSE(Exists(dir / "plain.txt"));
    EXPECT_TRUE(Exists(dir / "keep.txt"));
    EXPECT_EQ(r.err, "Could Not Find " + (dir / "missing.avi") + "\n");
    EXPECT_EQ(r.out, "level 0\n");  // a missing file does not set ERRORLEVEL
}

// Each line runs the fake tool with one kind of redirection; the table says where its two outputs land.
TEST_F(CmdRun, RedirectionsWriteAppendAndDiscard) {
    std::string tool = MakeFakeTool(dir / "tool");
    struct Case {
        std::string lines;      // the batch lines after "@echo off" (run twice where appending matters)
        std::string expectOut;  // the interpreter's own standard output
        std::string expectErr;
        std::string file;  // a file that must hold fileContent
        std::string fileContent;
    } cases[] = {
        {Q(tool) + " 1> " + Q(dir / "o 1.txt"), "", "stderr of tool\n", dir / "o 1.txt", "stdout of tool\n"},
        {Q(tool) + " > o2.txt", "", "stderr of tool\n", dir / "o2.txt", "stdout of tool\n"},
        {Q(tool) + " 2> e1.txt\n" + Q(tool) + " 2> e1.txt", "stdout of tool\nstdout of tool\n", "", dir / "e1.txt",
         "stderr of tool\n"},
        {Q(tool) + " 2> e2.txt\n" + Q(tool) + " 2>> e2.txt", "stdout of tool\nstdout of tool\n", "", dir / "e2.txt",
         "stderr of tool\nstderr of tool\n"},
        {Q(tool) + " -o NUL: 1> NUL 2> nul", "", "", "", ""},
        {Q(tool) + " 1> nul: 2>> NUL:", "", "", "", ""},
        {Q(tool) + " > both.txt 2>&1", "", "", dir / "both.txt", "stdout of tool\nstderr of tool\n"},
        {"echo hello> hello.txt\necho again>>hello.txt", "", "", dir / "hello.txt", "hello\nagain\n"},
        // The DVD scan's shape: the report to a file, the errors nowhere.
        {Q(tool) + " -dvd-device \"/dev/sr0\" -ovc frameno -v dvd://1 -o NUL: 1> " + Q(dir / "logs x/dvdinfo.txt") +
             " 2> nul",
         "", "", dir / "logs x/dvdinfo.txt", "stdout of tool\n"},
    };
    fs::create_directories(dir / "logs x");
    for (const Case& c : cases) {
        RunResult r = Run("@echo off\n" + c.lines + "\n");
        ASSERT_TRUE(r.finished) << c.lines;
        EXPECT_EQ(r.out, c.expectOut) << c.lines;
        EXPECT_EQ(r.err, c.expectErr) << c.lines;
        if (!c.file.empty()) {
            EXPECT_EQ(ReadFile(c.file), c.fileContent) << c.lines;
        }
    }
    // The null device as a whole argument is the system's null device; no file named NUL appears.
    std::vector<std::string> calls = CallsOf(tool);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CALL [-o] [/dev/null]"), calls.end());
    for (const char* name : {"NUL", "NUL:", "nul", "nul:"}) EXPECT_FALSE(Exists(dir / name)) << name;
}

TEST_F(CmdRun, RedirectionToAFolderThatIsMissingFailsTheLine) {
    std::string tool = MakeFakeTool(dir / "tool");
    RunResult r = Run(CrLf({"@echo off", Q(tool) + " 2> " + Q(dir / "no/such/log.txt"), "echo level %ERRORLEVEL%"}));
    EXPECT_EQ(r.out, "level 1\n");
    EXPECT_NE(r.err.find("no/such/log.txt"), std::string::npos) << r.err;
    EXPECT_TRUE(CallsOf(tool).empty());  // the program did not run
}

// Quotes keep blanks, ">" and other signs inside paths and arguments.
TEST_F(CmdRun, QuotesProtectBlanksAndSigns) {
    std::string tool = MakeFakeTool(dir / "odd > dir & (x)/my tool;=.exe");
    RunResult r = Run(CrLf({
        "@echo off",
        Q(tool) + " \"a > b.txt\" \"c 2> d\" \"100%% & | ^ ( ) , ; =\" -o \"" + (dir / "out put>.avi") + "\" 2> NUL",
        "echo \"quoted > not a file\"",
    }));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> calls = CallsOf(tool);
    ASSERT_EQ(calls.size(), 1u) << r.err;
    EXPECT_EQ(calls[0], "CALL [a > b.txt] [c 2> d] [100% & | ^ ( ) , ; =] [-o] [" + (dir / "out put>.avi") + "]");
    EXPECT_EQ(ReadFile(dir / "out put>.avi"), "made by my tool;=.exe\n");
    EXPECT_EQ(r.out, "stdout of my tool;=.exe\n\"quoted > not a file\"\n");
    for (const char* stray : {"b.txt", "d", "not", " b.txt"}) EXPECT_FALSE(Exists(dir / stray)) << stray;
}

TEST_F(CmdRun, MissingProgramSetsErrorlevelAndTheQueueGoesOn) {
    std::string tool = MakeFakeTool(dir / "tool");
    RunResult r = Run(CrLf({
        "@echo off",
        Q(dir / qm::testing::kMencoderTool) + " -o x.avi",
        "if NOT %ERRORLEVEL% == 0 goto err",
        "echo first done",
        "goto next",
        ":err",
        "echo Something went wrong during encoding...",
        ":next",
        "nosuchprogram-qm --flag",
        "echo level %ERRORLEVEL%",
        Q(tool) + " second",
        "echo level %ERRORLEVEL%",
    }));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.out, "Something went wrong during encoding...\nlevel 9009\nstdout of tool\nlevel 0\n");
    EXPECT_NE(r.err.find(dir / qm::testing::kMencoderTool), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nosuchprogram-qm"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(CallsOf(tool).size(), 1u);
}

TEST_F(CmdRun, ExitStatusBecomesErrorlevel) {
    std::string seven = MakeFakeTool(dir / "seven", 7);
    std::string zero = MakeFakeTool(dir / "zero");
    RunResult r = Run(CrLf({"@echo off", Q(seven) + " > NUL", "echo %ERRORLEVEL%", Q(zero) + " > NUL",
                            "echo %ERRORLEVEL%", Q(seven) + " > NUL"}));
    EXPECT_EQ(r.out, "7\n0\n");
    EXPECT_EQ(r.exitCode, 7);  // the last ERRORLEVEL is the interpreter's exit status
}

// The interpreter's own commands besides the ones the job writer uses: "cls" writes nothing into a
// log, "set" reaches the programs the batch starts, "cd" moves the folder relative paths start from,
// "exit" ends the batch with its code.
TEST_F(CmdRun, ClsSetCdAndExitAreTheInterpretersOwn) {
    fs::create_directories(dir / "sub dir");
    RunResult r = Run(CrLf({
        "@echo off",
        "cls",
        "set QM_GREETING=hello there",
        "printenv QM_GREETING",
        "set QM_GREET",
        "set QM_GREETING=",
        "set QM_GREETING",
        "echo level %ERRORLEVEL%",
        "printenv PATH > NUL",
        "cd sub dir",
        "echo here> here.txt",
        "cd",
        "CD /D ..",
        "chdir \"" + (dir / "nowhere") + "\"",
        "echo level %ERRORLEVEL%",
        "cd",
        "exit /b 3",
        "echo not reached",
    }));
    ASSERT_TRUE(r.finished);
    const std::string top = fs::canonical(dir.path()).string();
    EXPECT_EQ(r.out, "hello there\nQM_GREETING=hello there\nlevel 1\n" + top + "/sub dir\nlevel 1\n" + top + "\n");
    EXPECT_EQ(r.err, "Environment variable QM_GREETING not defined\nThe system cannot find the path specified.\n");
    EXPECT_EQ(ReadFile(dir / "sub dir/here.txt"), "here\n");
    EXPECT_EQ(r.exitCode, 3);

    EXPECT_EQ(Run(CrLf({"@echo off", "set /a x=1+1", "exit"})).exitCode, 1);  // exit keeps the ERRORLEVEL
}

TEST_F(CmdRun, MissingLabelEndsTheBatchWithAMessage) {
    RunResult r = Run(CrLf({"@echo off", "echo before", "goto nowhere", "echo after", ":NOWHERE2"}));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.out, "before\n");
    EXPECT_EQ(r.err, "The system cannot find the batch label specified - nowhere\n");
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(CmdRun, GotoLandsOnTheNextLabelAfterTheCurrentLine) {
    RunResult r = Run(CrLf({"@echo off", ":next", "echo one", "goto NEXT", "echo skipped", ":next", "echo two",
                            "rem goto next > would loop", "if not 0 == 0 goto next", "echo three"}));
    EXPECT_EQ(r.out, "one\ntwo\nthree\n");
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(CmdRun, MalformedIfEndsTheBatch) {
    RunResult r = Run(CrLf({"@echo off", "if NOT %ERRORLEVEL% = 0 goto err", "echo after", ":err"}));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "The syntax of the command is incorrect.\n");
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(CmdRun, EchoOnShowsEachCommand) {
    RunResult r = Run("echo hi\n@echo off\necho quiet\n");
    EXPECT_EQ(r.out, "\n" + fs::canonical(dir.path()).string() + ">echo hi\nhi\nquiet\n");
}

// A file alone on a line is handed to the opener, and the batch waits for it before going on, so
// the next line cannot delete the file while it is being played.
TEST_F(CmdRun, FileAloneOnALineIsOpenedAndWaitedFor) {
    std::string opener = dir / "opener.sh";
    WriteFile(opener,
              "#!/bin/sh\n"
              "sleep 0.3\n"
              "if [ -f \"$2\" ]; then echo \"played $1 $2\" >> " +
                  ShellQuote(dir / "opened.txt") + "; fi\n");
    fs::permissions(opener, fs::perms::owner_all);
    WriteFile(dir / "logs/preview 1.avi", "avi");
    WriteFile(dir / "bare.avi", "avi");
    RunResult r = Run(CrLf({"@echo off", Q(dir / "logs/preview 1.avi"), "del " + Q(dir / "logs/preview 1.avi"),
                            "bare.avi", "echo level %ERRORLEVEL%"}),
                      WithEnv({{"QUILLMARK_OPENER", Q(opener) + " --flag"}}));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(ReadFile(dir / "opened.txt"),
              "played --flag " + (dir / "logs/preview 1.avi") + "\nplayed --flag bare.avi\n");
    EXPECT_FALSE(Exists(dir / "logs/preview 1.avi"));
    EXPECT_EQ(r.out, "level 0\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CmdRun, OpenerThatCannotStartIsReported) {
    WriteFile(dir / "clip.avi", "avi");
    RunResult r = Run(CrLf({"@echo off", "\"clip.avi\"", "echo level %ERRORLEVEL%"}),
                      WithEnv({{"QUILLMARK_OPENER", dir / "no-opener"}}));
    EXPECT_EQ(r.out, "level 1\n");
    EXPECT_NE(r.err.find("no-opener"), std::string::npos) << r.err;
}

// Without a desktop program for the file (xdg-open fails), the player the setup installs plays it;
// without that too, the user is told and the batch ends with a non-zero status. A named opener is
// the only one tried.
TEST_F(CmdRun, PlayerTakesOverWhenTheDesktopHasNoProgram) {
    const std::string bin = dir / "bin";
    const std::string noPlayerBin = dir / "bin-without-player";
    const std::string xdgOpen = "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
    for (const std::string& b : {bin, noPlayerBin}) {
        WriteFile(b + "/xdg-open", xdgOpen);
        fs::permissions(b + "/xdg-open", fs::perms::owner_all);
    }
    const std::string player = MakeFakeTool(bin + "/mplayer");
    WriteFile(dir / "preview.avi", "avi");
    const std::string batch = CrLf({"@echo off", Q(dir / "preview.avi"), "del " + Q(dir / "preview.avi")});

    RunResult r = Run(batch, WithEnv({{"PATH", bin}}));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(CallsOf(player), std::vector<std::string>{"CALL [" + (dir / "preview.avi") + "]"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.find("Cannot open"), std::string::npos) << r.err;

    // No xdg-open at all: the player all the same.
    fs::remove(bin + "/xdg-open");
    WriteFile(dir / "preview.avi", "avi");
    r = Run(batch, WithEnv({{"PATH", bin}}));
    EXPECT_EQ(CallsOf(player).size(), 2u);
    EXPECT_EQ(r.exitCode, 0);

    WriteFile(dir / "preview.avi", "avi");
    r = Run(batch, WithEnv({{"PATH", noPlayerBin}}));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Cannot open \"" + (dir / "preview.avi") +
                         "\": the desktop has no program for it (xdg-open ended with exit code 3), and no player "
                         "(mplayer) could be started."),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists(dir / "preview.avi"));  // the batch went on to its clean-up

    // QUILLMARK_OPENER still decides alone.
    WriteFile(dir / "preview.avi", "avi");
    r = Run(batch, WithEnv({{"PATH", bin}, {"QUILLMARK_OPENER", dir / "no-opener"}}));
    EXPECT_EQ(CallsOf(player).size(), 2u);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no-opener"), std::string::npos) << r.err;
}

// Standard input is an open pipe that never delivers a key: reading it would hang the batch.
TEST_F(CmdRun, PauseDoesNotWaitWithoutATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    RunResult r = Run(CrLf({"@echo off", "pause", "echo after"}), WithStdin(fds[0]));
    close(fds[0]);
    close(fds[1]);
    ASSERT_TRUE(r.finished) << "pause waited for input that is no terminal";
    EXPECT_EQ(r.out, "Press any key to continue . . . \nafter\n");
}

TEST_F(CmdRun, PauseWaitsForOneKeyOnATerminal) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    bool endedBeforeKey = true;
    std::thread typist([&] {
        // Once the batch has reached "pause", give it time to run past it if it did not wait.
        for (int i = 0; i < 4000 && !Exists(dir / "stage.txt"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        endedBeforeKey = Exists(dir / "after.txt");
        (void)!write(master, "k", 1);
    });
    RunResult r =
        Run(CrLf({"@echo off", "echo waiting> stage.txt", "pause > NUL", "echo after> after.txt"}), WithStdin(slave));
    typist.join();
    close(slave);
    close(master);
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(endedBeforeKey);
    EXPECT_TRUE(Exists(dir / "after.txt"));
}

class CmdShutdown : public CmdRun {
protected:
    void SetUp() override {
        CmdRun::SetUp();
        // Stand-ins for the real power-off commands come first on PATH: if the interpreter ever
        // reached for them, they would record it instead of powering off.
        systemctl = MakeFakeTool(dir / "bin/systemctl");
        shutdown = MakeFakeTool(dir / "bin/shutdown");
        path = (dir / "bin") + ":" + std::getenv("PATH");
    }
    std::string systemctl, shutdown, path;
};

TEST_F(CmdShutdown, GuardWithoutStandInRefuses) {
    RunResult r = Run(CrLf({"@echo off", "shutdown -s", "echo level %ERRORLEVEL%"}), WithEnv({{"PATH", path}}));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.out, "level 1\n");
    EXPECT_NE(r.err.find("QUILLMARK_TEST_GUARD"), std::string::npos) << r.err;
    EXPECT_TRUE(CallsOf(systemctl).empty());
    EXPECT_TRUE(CallsOf(shutdown).empty());
}

TEST_F(CmdShutdown, StandInRunsInsteadOfThePowerOff) {
    std::string standIn = MakeFakeTool(dir / "power off", 3);
    RunResult r = Run(CrLf({"@echo off", "SHUTDOWN -s > NUL", "echo level %ERRORLEVEL%", "shutdown /s > NUL"}),
                      WithEnv({{"PATH", path}, {"QUILLMARK_POWEROFF", Q(standIn) + " --now"}}));
    EXPECT_EQ(r.out, "level 3\n");
    EXPECT_EQ(CallsOf(standIn), (std::vector<std::string>{"CALL [--now]", "CALL [--now]"}));
    EXPECT_TRUE(CallsOf(systemctl).empty());
    EXPECT_TRUE(CallsOf(shutdown).empty());
}

TEST_F(CmdShutdown, OtherShutdownFormsAreRefused) {
    std::string standIn = MakeFakeTool(dir / "poweroff");
    RunResult r = Run(CrLf({"@echo off", "shutdown -r", "shutdown", "shutdown -s -t 30", "echo level %ERRORLEVEL%"}),
                      WithEnv({{"PATH", path}, {"QUILLMARK_POWEROFF", standIn}}));
    EXPECT_EQ(r.out, "level 1\n");
    EXPECT_TRUE(CallsOf(standIn).empty());
}

TEST_F(CmdRun, UnreadableBatchOrBadUsage) {
    RunResult r = RunInterpreter(dir / "missing.bat");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing.bat"), std::string::npos);

    // Help asked for is an answer on standard output; a wrong option is a usage error.
    const std::string usage = "Usage: quillmark-cmd [--cd FOLDER] [--events FD] [--control] [--job N] FILE.bat\n";
    const struct {
        const char* arg;
        int exitCode;
        bool onOut;
    } cases[] = {{"--help", 0, true}, {"-h", 0, true}, {"--frobnicate", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        r = RunInterpreter(c.arg);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ((c.onOut ? r.out : r.err).rfind(usage, 0), 0u) << r.out << r.err;
        EXPECT_EQ(c.onOut ? r.err : r.out, "");
    }
    EXPECT_NE(RunInterpreter("--help").out.find("--events FD"), std::string::npos);
}

// "goto :label" jumps like "goto label"; "goto :eof" ends the batch quietly with ERRORLEVEL as it was
// (a label named eof does not catch it); "> file 2>&1" sends both outputs into the file, while
// "2>&1 > file" joins the error output to where the output was before the file took it.
TEST_F(CmdRun, GotoAndRedirectionForms) {
    std::string three = MakeFakeTool(dir / "three", 3);
    std::string tool = MakeFakeTool(dir / "tool");
    struct Case {
        std::vector<std::string> lines;  // after "@echo off"
        std::string out, err;
        int exitCode;
        std::string file, fileContent;  // a file that must hold fileContent, when named
    } cases[] = {
        {{"goto :next", "echo skipped", ":next", "echo landed"}, "landed\n", "", 0, "", ""},
        {{"if NOT 0 == 1 goto :err", "echo skipped", ":err", "echo at err"}, "at err\n", "", 0, "", ""},
        {{Q(three) + " > NUL 2> NUL", "goto :eof", "echo after", ":eof", "echo at the label"}, "", "", 3, "", ""},
        {{Q(three) + " > NUL 2> NUL", "if NOT %ERRORLEVEL% == 0 GOTO :EOF", "echo after"}, "", "", 3, "", ""},
        {{"echo before", "goto :eof", Q(three)}, "before\n", "", 0, "", ""},
        {{Q(tool) + " > both.txt 2>&1"}, "", "", 0, dir / "both.txt", "stdout of tool\nstderr of tool\n"},
        {{Q(tool) + " 2>&1 > out.txt"}, "stderr of tool\n", "", 0, dir / "out.txt", "stdout of tool\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines{"@echo off"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const std::string what = c.lines.size() > 1 ? c.lines[1] : c.lines[0];
        RunResult r = Run(CrLf(lines));
        ASSERT_TRUE(r.finished) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(r.exitCode, c.exitCode) << what;
        if (!c.file.empty()) {
            EXPECT_EQ(ReadFile(c.file), c.fileContent) << what;
        }
    }
}
