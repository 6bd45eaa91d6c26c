// The interpreter's event lines, read and written.
#include <gtest/gtest.h>

#include <utility>

#include "core/run/run_events.h"

namespace {

TEST(ParseRunEvent, FieldsAreUnescaped) {
    const qm::RunEvent e = qm::ParseRunEvent("start\t4\t1234\t/a b/t.exe\tx\\ty\\\\z\\n\n");
    EXPECT_EQ(e.kind, "start");
    EXPECT_EQ(e.Number(0), 4);
    EXPECT_EQ(e.Number(1), 1234);
    EXPECT_EQ(e.fields, (std::vector<std::string>{"4", "1234", "/a b/t.exe", "x\ty\\z\n"}));
    EXPECT_EQ(qm::ParseRunEvent("end\t0").kind, "end");
    EXPECT_EQ(qm::ParseRunEvent("exit\t4\t0").BatchLine(), 3);
    EXPECT_EQ(qm::ParseRunEvent("end\t0").BatchLine(), -1);
}

TEST(ParseRunEvent, GivesBackWhatFormatRunEventWrote) {
    const std::vector<std::string> fields{"7", "", "C:\\out\\", "tab\there", "two\r\nlines", "\\t is not a tab"};
    const std::string line = qm::FormatRunEvent("echo", fields);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    const qm::RunEvent e = qm::ParseRunEvent(line);
    EXPECT_EQ(e.kind, "echo");
    EXPECT_EQ(e.fields, fields);
}

// The words are what the interpreter and the window agree on: each kind is written as its word, read
// back as that kind, and a word of no kind is none.
TEST(RunEventKind, EachKindIsWrittenAndReadAsItsWord) {
    using K = qm::RunEventKind;
    const std::pair<K, const char*> kinds[] = {
        {K::Line, "line"}, {K::Start, "start"},       {K::Exit, "exit"}, {K::Error, "error"},     {K::Echo, "echo"},
        {K::Jump, "jump"}, {K::Shutdown, "shutdown"}, {K::Held, "held"}, {K::Stopped, "stopped"}, {K::End, "end"},
    };
    for (const auto& [kind, word] : kinds) {
        EXPECT_STREQ(qm::RunEventWord(kind), word);
        EXPECT_EQ(qm::FormatRunEvent(kind, {"3", "a\tb"}), qm::FormatRunEvent(word, {"3", "a\tb"})) << word;
        const qm::RunEvent e = qm::ParseRunEvent(qm::FormatRunEvent(kind, {"3"}));
        EXPECT_EQ(e.Kind(), kind) << word;
        EXPECT_TRUE(e.Is(kind)) << word;
    }
    for (const char* other : {"", "Line", "lines", " end", "go"}) {
        EXPECT_EQ(qm::RunEventKindOf(other), std::nullopt) << other;
        EXPECT_FALSE(qm::ParseRunEvent(other).Is(K::Line)) << other;
    }
}

}  // namespace
