// How quillmark-cmd takes a batch line apart before anything runs.
#include <gtest/gtest.h>

#include "cmd_test_support.h"
#include "cmd/cmd_opener.h"
#include "core/batch/batch_parse.h"

using namespace qm::cmd;

TEST(CmdParse, BatchTextReadsCrLfAndLfAlike) {
    std::vector<std::string> expected{"@echo off", "", "echo a", "last"};
    EXPECT_EQ(SplitBatchText("@echo off\r\n\r\necho a\r\nlast"), expected);
    EXPECT_EQ(SplitBatchText("@echo off\n\necho a\nlast\n"), expected);
    // 8-bit text passes through untouched.
    EXPECT_EQ(SplitBatchText("echo \xE0\xFF\r\n"), std::vector<std::string>{"echo \xE0\xFF"});
}

TEST(CmdParse, PercentExpansion) {
    struct Case {
        const char* in;
        int errorlevel;
        const char* out;
    } cases[] = {
        {"if NOT %ERRORLEVEL% == 0 goto err", 3, "if NOT 3 == 0 goto err"},
        {"echo %errorlevel%", 9009, "echo 9009"},
        {"del \"/x/50%%.avi\"", 0, "del \"/x/50%.avi\""},
        {"%%%%", 0, "%%"},
        {"echo 100% sure", 0, "echo 100% sure"},  // a lone % stays
        {"echo %PATH% %", 0, "echo %PATH% %"},    // no other variables
        {"%%ERRORLEVEL%%", 5, "%ERRORLEVEL%"},    // the doubled form is text
        {"echo %ERRORLEVEL", 5, "echo %ERRORLEVEL"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandPercent(c.in, c.errorlevel), c.out) << c.in;
}

TEST(CmdParse, NullDeviceNames) {
    for (const char* yes : {"NUL", "nul", "NUL:", "nUl:"}) EXPECT_TRUE(IsNullDevice(yes)) << yes;
    for (const char* no : {"NUL::", "NULL", "/dev/nul", "nul.txt", ""}) EXPECT_FALSE(IsNullDevice(no)) << no;
    // Either form, as the queue's reading and the mencoder tool take it.
    for (const char* yes : {"/dev/null", "nUl:"}) EXPECT_TRUE(qm::IsAnyNullDevice(yes)) << yes;
    for (const char* no : {"/dev/null/", "/DEV/NULL", "dev/null", "/dev/nul"})
        EXPECT_FALSE(qm::IsAnyNullDevice(no)) << no;
}

TEST(CmdParse, Redirections) {
    struct Case {
        const char* line;
        const char* command;
        std::vector<Redirection> redirections;
    } cases[] = {
        {"\"/a/m.exe\" -o NUL: 2> \"/q/logs/video.log\"",
         "\"/a/m.exe\" -o NUL: ",
         {{2, false, "/q/logs/video.log", -1}}},
        {"\"/a/m.exe\" x 2>> \"/q/logs/video.log\"", "\"/a/m.exe\" x ", {{2, true, "/q/logs/video.log", -1}}},
        {"\"m\" -v dvd://1 -o NUL: 1> \"/q/logs/dvd info.txt\" 2> nul",
         "\"m\" -v dvd://1 -o NUL:  ",
         {{1, false, "/q/logs/dvd info.txt", -1}, {2, false, "nul", -1}}},
        {"echo hi > f.txt", "echo hi ", {{1, false, "f.txt", -1}}},
        {"echo hi>f.txt", "echo hi", {{1, false, "f.txt", -1}}},
        {"tool >>log 2>&1", "tool  ", {{1, true, "log", -1}, {2, false, "", 1}}},
        // A digit glued to a word is text, not a handle.
        {"tool x2> f", "tool x2", {{1, false, "f", -1}}},
        // Quotes protect ">" and "2>".
        {"\"/a/b > c/t\" \"x 2> y\" \">\"", "\"/a/b > c/t\" \"x 2> y\" \">\"", {}},
        {"t \"a>b\"> \"o u t\"", "t \"a>b\"", {{1, false, "o u t", -1}}},
    };
    for (const Case& c : cases) {
        RedirectedLine r = SplitRedirections(c.line);
        EXPECT_FALSE(r.syntaxError) << c.line;
        EXPECT_EQ(r.command, c.command) << c.line;
        ASSERT_EQ(r.redirections.size(), c.redirections.size()) << c.line;
        for (size_t i = 0; i < r.redirections.size(); ++i) {
            EXPECT_EQ(r.redirections[i].handle, c.redirections[i].handle) << c.line;
            EXPECT_EQ(r.redirections[i].append, c.redirections[i].append) << c.line;
            EXPECT_EQ(r.redirections[i].target, c.redirections[i].target) << c.line;
            EXPECT_EQ(r.redirections[i].dupHandle, c.redirections[i].dupHandle) << c.line;
        }
    }
    EXPECT_TRUE(SplitRedirections("tool 2> ").syntaxError);
    EXPECT_TRUE(SplitRedirections("tool >").syntaxError);
}

TEST(CmdParse, CommandWord) {
    CommandWord q = TakeCommandWord("  \"/q/apps/BeSweet/BeSweet.exe\"  -core( -input");
    EXPECT_TRUE(q.quoted);
    EXPECT_EQ(q.word, "/q/apps/BeSweet/BeSweet.exe");
    EXPECT_EQ(q.rest, "  -core( -input");
    CommandWord b = TakeCommandWord("del \"x y\"");
    EXPECT_FALSE(b.quoted);
    EXPECT_EQ(b.word, "del");
    EXPECT_EQ(b.rest, " \"x y\"");
    CommandWord open = TakeCommandWord("\"/no/closing quote");
    EXPECT_EQ(open.word, "/no/closing quote");
}

TEST(CmdParse, WindowsArgumentRules) {
    using V = std::vector<std::string>;
    struct Case {
        const char* in;
        V out;
    } cases[] = {
        {"", V{}},
        {"  a   b\tc ", V{"a", "b", "c"}},
        {"\"/in dir/clip.avi\" -o \"/out/x y.pmp\"", V{"/in dir/clip.avi", "-o", "/out/x y.pmp"}},
        {" -core( -input  \"/s.avi\" -output \"/o.mp3\" )", V{"-core(", "-input", "/s.avi", "-output", "/o.mp3", ")"}},
        {"\"\" x", V{"", "x"}},
        {"a\"b c\"d", V{"ab cd"}},
        {"\"a\"\"b\"", V{"a\"b"}},                       // "" inside quotes is one quote
        {"a\\\\\"b c\"", V{"a\\b c"}},                   // 2n backslashes + quote: n backslashes, quote groups
        {"a\\\"b", V{"a\"b"}},                           // 2n+1: n backslashes and a literal quote
        {"a\\\\\\\"b", V{"a\\\"b"}},                     // three backslashes and a quote: one backslash and a quote
        {"C:\\dir\\ x\\\\y", V{"C:\\dir\\", "x\\\\y"}},  // backslashes elsewhere stand for themselves
        {"\"a > b\" c&d|e", V{"a > b", "c&d|e"}},
        {"\"unclosed arg", V{"unclosed arg"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitWindowsArgs(c.in), c.out) << c.in;
}

// "del" switches are unquoted slash-letter words; a quoted word and a longer path are files.
TEST(CmdParse, DelSwitchesAndFiles) {
    using V = std::vector<std::string>;
    const struct {
        const char* in;
        V files;
    } cases[] = {
        {"/q \"/o\" /F a.txt", V{"/o", "a.txt"}},
        {"\"/out/clip_tmp.mp3\"", V{"/out/clip_tmp.mp3"}},
        {"/out/x /1", V{"/out/x", "/1"}},
        {"/q", V{}},
    };
    for (const auto& c : cases) EXPECT_EQ(DelFileNames(c.in), c.files) << c.in;
}

// Redirection splitting, the command word and the arguments read quotes by one rule: where a
// backslash escapes a quote for the arguments, the quote does not end a quoted part for the rest.
TEST(CmdParse, OneQuoteRuleForRedirectionsCommandWordAndArguments) {
    struct Case {
        const char* line;
        const char* command;            // after the redirections are cut out
        const char* target;             // of the only redirection, or nullptr for none
        std::vector<std::string> args;  // of the command's rest after its first word
    } cases[] = {
        // An odd run: the quote is text, so "> x" stays inside the quoted argument.
        {R"(t "a\" > x" > out)", R"(t "a\" > x" )", "out", {"a\" > x"}},
        // An even run: the quote closes, and the redirection after it is one.
        {R"(t "a\\" > out)", R"(t "a\\" )", "out", {"a\\"}},
        {R"(t "a\\\\" -o "b" 2> "log dir\\")", R"(t "a\\\\" -o "b" )", "log dir\\", {"a\\\\", "-o", "b"}},
        // "" inside quotes is a quote of the text and does not end the quoted part.
        {R"(t "a "" > b" > out)", R"(t "a "" > b" )", "out", {"a \" > b"}},
    };
    for (const Case& c : cases) {
        RedirectedLine r = SplitRedirections(c.line);
        EXPECT_FALSE(r.syntaxError) << c.line;
        EXPECT_EQ(r.command, c.command) << c.line;
        if (c.target) {
            ASSERT_EQ(r.redirections.size(), 1u) << c.line;
            EXPECT_EQ(r.redirections[0].target, c.target) << c.line;
        } else {
            EXPECT_TRUE(r.redirections.empty()) << c.line;
        }
        EXPECT_EQ(SplitWindowsArgs(TakeCommandWord(r.command).rest), c.args) << c.line;
    }

    CommandWord w = TakeCommandWord(R"("/q/odd\" name\\" -x)");
    EXPECT_TRUE(w.quoted);
    EXPECT_EQ(w.word, "/q/odd\" name\\");
    EXPECT_EQ(w.rest, " -x");
    IfCommand cond = ParseIf(R"( "a\" b" == "a\" b" echo same)", 0);
    ASSERT_TRUE(cond.valid);
    EXPECT_TRUE(cond.condition);
    EXPECT_EQ(cond.command, "echo same");
}

TEST(CmdParse, LabelsAreFoundAfterTheCurrentLineOnly) {
    std::vector<std::string> lines{":next", "goto next", ":err", "  :NEXT  trailing", ":next", ":nextx"};
    EXPECT_EQ(LabelOf(":err"), "err");
    EXPECT_EQ(LabelOf("echo :err"), "");
    EXPECT_EQ(FindLabel(lines, 1, "next"), 3);  // first one after line 1, any letter case
    EXPECT_EQ(FindLabel(lines, 3, "next"), 4);
    EXPECT_EQ(FindLabel(lines, 4, "next"), -1);  // no wrap to the top
    EXPECT_EQ(FindLabel(lines, 0, "err"), 2);
    EXPECT_EQ(FindLabel(lines, 2, "err"), -1);
}

TEST(CmdParse, IfForms) {
    struct Case {
        const char* afterIf;
        int errorlevel;
        bool valid;
        bool condition;
        const char* command;
    } cases[] = {
        {" NOT 0 == 0 goto err", 0, true, false, "goto err"},
        {" NOT 1 == 0 goto err", 1, true, true, "goto err"},
        {" not 255==0 goto  err ", 255, true, true, "goto  err"},
        {" a == A echo x", 0, true, false, "echo x"},
        {" /i a == A echo x", 0, true, true, "echo x"},
        {" \"a b\" == \"a b\" echo same", 0, true, true, "echo same"},
        {" errorlevel 1 goto err", 1, true, true, "goto err"},
        {" not errorlevel 1 goto ok", 0, true, true, "goto ok"},
        {" errorlevel 2 goto err", 1, true, false, "goto err"},
        {" NOT 1 == 0", 1, false, false, ""},  // no command
        {" NOT 1 = 0 goto err", 1, false, false, ""},
        {" NOT == 0 goto err", 1, false, false, ""},
        {" errorlevel x goto err", 1, false, false, ""},
    };
    for (const Case& c : cases) {
        IfCommand r = ParseIf(c.afterIf, c.errorlevel);
        EXPECT_EQ(r.valid, c.valid) << c.afterIf;
        if (!c.valid) continue;
        EXPECT_EQ(r.condition, c.condition) << c.afterIf;
        EXPECT_EQ(r.command, c.command) << c.afterIf;
    }
}

TEST(CmdOpener, DesktopEntryExec) {
    DesktopEntry e = ParseDesktopEntry(
        "[Desktop Action new]\nExec=wrong %f\n"
        "[Desktop Entry]\n# comment\nName=Player\nIcon=player-icon\nTerminal=false\n"
        "Exec=player --title=%c \"--opt=a b\" \"x\\\\$y\" %U\n");
    ASSERT_TRUE(e.found);
    EXPECT_FALSE(e.terminal);
    // \\\\ in the file is one backslash after the general escapes, then escapes $ inside quotes.
    EXPECT_EQ(ExpandDesktopExec(e.exec, "/q/logs/preview.avi", e, "/apps/p.desktop"),
              (std::vector<std::string>{"player", "--title=Player", "--opt=a b", "x$y", "/q/logs/preview.avi"}));

    using V = std::vector<std::string>;
    struct Case {
        const char* exec;
        V out;
    } cases[] = {
        {"mpv --player-operation-mode=pseudo-gui -- %U",
         V{"mpv", "--player-operation-mode=pseudo-gui", "--", "/f a.avi"}},
        {"vlc --started-from-file %U", V{"vlc", "--started-from-file", "/f a.avi"}},
        {"totem", V{"totem", "/f a.avi"}},  // no file code: the file goes last
        {"app %i %k %%d %d %f", V{"app", "--icon", "ico", "/e.desktop", "%d", "/f a.avi"}},
        {"\"/opt/my player/run\" %f", V{"/opt/my player/run", "/f a.avi"}},
        {"broken \"quote", V{}},
        {"", V{}},
    };
    DesktopEntry withIcon;
    withIcon.icon = "ico";
    for (const Case& c : cases)
        EXPECT_EQ(ExpandDesktopExec(c.exec, "/f a.avi", withIcon, "/e.desktop"), c.out) << c.exec;

    EXPECT_TRUE(ParseDesktopEntry("[Desktop Entry]\nExec=x\nTerminal=true\n").terminal);
    EXPECT_FALSE(ParseDesktopEntry("[Other]\nExec=x\n").found);
}

TEST(CmdOpener, OpenerVariableNamesTheCommand) {
    setenv("QUILLMARK_OPENER", "\"/t/my opener\" --wait", 1);
    EXPECT_EQ(OpenerCommand("/q/logs/preview.avi"),
              (std::vector<std::string>{"/t/my opener", "--wait", "/q/logs/preview.avi"}));
    unsetenv("QUILLMARK_OPENER");
}

// The desktop's default application is looked up through xdg-mime and run from its .desktop entry,
// so that waiting for it waits for the player; without a usable entry, xdg-open.
TEST(CmdOpener, DefaultApplicationFromTheDesktopEntry) {
    using namespace qmtest;
    TempDir dir;
    WriteFile(dir / "bin/xdg-mime",
              "#!/bin/sh\n"
              "case \"$2\" in filetype) echo video/x-msvideo;; default) [ \"$3\" = video/x-msvideo ] && echo "
              "'vendor-player.desktop;other.desktop';; esac\n");
    fs::permissions(dir / "bin/xdg-mime", fs::perms::owner_all);
    WriteFile(dir / "bin/the-player", "#!/bin/sh\n");
    fs::permissions(dir / "bin/the-player", fs::perms::owner_all);
    WriteFile(dir / "data/applications/vendor/player.desktop",
              "[Desktop Entry]\nType=Application\nName=Player\nExec=the-player --fullscreen %F\n");

    std::string oldPath = std::getenv("PATH");
    setenv("PATH", ((dir / "bin") + ":" + oldPath).c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    unsetenv("QUILLMARK_OPENER");
    EXPECT_EQ(OpenerCommand("/q/logs/preview.avi"),
              (std::vector<std::string>{"the-player", "--fullscreen", "/q/logs/preview.avi"}));

    // An entry whose program is not installed, or that wants a terminal, leaves it to xdg-open.
    WriteFile(dir / "data/applications/vendor/player.desktop", "[Desktop Entry]\nExec=not-installed-player %f\n");
    EXPECT_EQ(OpenerCommand("/x.avi"), (std::vector<std::string>{"xdg-open", "/x.avi"}));
    WriteFile(dir / "data/applications/vendor/player.desktop", "[Desktop Entry]\nExec=the-player %f\nTerminal=true\n");
    EXPECT_EQ(OpenerCommand("/x.avi"), (std::vector<std::string>{"xdg-open", "/x.avi"}));
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
}
