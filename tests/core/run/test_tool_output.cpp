// What the tools print: lines and progress lines, the last lines of a log, the percent a line tells.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/run/tool_output.h"

namespace {

TEST(LineSplitter, CrLfLoneCrAndTails) {
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::pair<std::string, bool>> lines;  // text, progress
    } cases[] = {
        {{"a\r\nb\n"}, {{"a", false}, {"b", false}}},
        {{"Pos: 1s (1%)\rPos: 2s (2%)\r", "done\n"}, {{"Pos: 1s (1%)", true}, {"Pos: 2s (2%)", true}, {"done", false}}},
        // A CR at the end of one read and the LF at the start of the next are one line end.
        {{"a\r", "\nb"}, {{"a", false}, {"b", false}}},
        {{"par", "tial", "\r"}, {{"partial", true}}},
        {{"no end"}, {{"no end", false}}},
        {{"\n\r\n"}, {{"", false}, {"", false}}},
        {{"a\r\r\n", "\r"}, {{"a", true}, {"", false}, {"", true}}},
    };
    for (const Case& c : cases) {
        qm::LineSplitter s;
        std::vector<std::pair<std::string, bool>> got;
        for (const std::string& chunk : c.chunks)
            for (const auto& l : s.Feed(chunk)) got.emplace_back(l.text, l.progress);
        for (const auto& l : s.Finish()) got.emplace_back(l.text, l.progress);
        EXPECT_EQ(got, c.lines) << c.chunks[0];
    }
    // A progress line whose CR came last is held back, but its percent can be read at once.
    qm::LineSplitter s;
    EXPECT_TRUE(s.Feed("Progress: 40%\r").empty());
    EXPECT_EQ(s.HeldProgress(), "Progress: 40%");
    EXPECT_EQ(s.Feed("\n").size(), 1u);
    EXPECT_EQ(s.HeldProgress(), "");
}

// The longest line kept whole is the cap itself: one byte less and the cap pass whole, one more is
// cut, whether the line comes in one read or split over two, with LF or CR LF.
TEST(LineSplitter, LineAtTheCapIsKeptWhole) {
    const size_t cap = qm::LineSplitter::kMaxLine;
    const struct {
        size_t length;
        bool cut;
    } cases[] = {{cap - 1, false}, {cap, false}, {cap + 1, true}};
    for (const auto& c : cases)
        for (const char* end : {"\n", "\r\n"})
            for (const size_t split : {size_t(0), size_t(1), c.length / 2, c.length}) {
                const std::string line(c.length, 'q');
                const std::string bytes = line + end;
                qm::LineSplitter s;
                std::vector<qm::LineSplitter::Line> out = s.Feed(std::string_view(bytes).substr(0, split));
                for (auto& l : s.Feed(std::string_view(bytes).substr(split))) out.push_back(std::move(l));
                for (auto& l : s.Finish()) out.push_back(std::move(l));
                std::erase_if(out, [](const qm::LineSplitter::Line& l) { return l.note; });
                ASSERT_EQ(out.size(), 1u) << c.length << " split at " << split;
                EXPECT_EQ(out[0].cut, c.cut) << c.length << " split at " << split;
                EXPECT_EQ(out[0].text.size(), std::min(c.length, cap)) << c.length << " split at " << split;
                EXPECT_FALSE(out[0].progress);
            }
}

// A tool that prints 16 MB without a line end: the splitter holds no more than a line's cap and one
// read, keeps the line's last 64 KiB, and tells of the cut once, by a note line. A long line that
// ends within one read is cut the same way; the lines after it are whole.
TEST(LineSplitter, EndlessLineIsCappedAndToldOnce) {
    const size_t cap = qm::LineSplitter::kMaxLine, read = 64 * 1024;
    auto byte = [](size_t i) { return static_cast<char>('a' + i % 23); };
    std::string chunk(read, 0);
    qm::LineSplitter s;
    std::vector<qm::LineSplitter::Line> out;
    const size_t total = 16u << 20;
    for (size_t done = 0; done < total; done += read) {
        for (size_t k = 0; k < read; ++k) chunk[k] = byte(done + k);
        for (auto& l : s.Feed(chunk)) out.push_back(std::move(l));
        ASSERT_LE(s.HeldSize(), cap + read);
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].note);
    EXPECT_EQ(out[0].text, qm::LineSplitter::kCutNote);
    const auto last = s.Finish();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_TRUE(last[0].cut);
    EXPECT_FALSE(last[0].note);
    ASSERT_EQ(last[0].text.size(), cap);
    for (size_t k = 0; k < cap; k += 4099) ASSERT_EQ(last[0].text[k], byte(total - cap + k)) << k;

    qm::LineSplitter one;
    const std::string longLine = std::string(cap + 10, 'x') + "y";
    const auto lines = one.Feed(longLine + "\nshort\r\n" + std::string(cap, 'z') + "\n" + longLine + "\n");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[0].note);  // once, before the first line that was cut
    EXPECT_TRUE(lines[1].cut);
    EXPECT_EQ(lines[1].text, std::string(cap - 1, 'x') + "y");
    EXPECT_EQ(lines[2].text, "short");
    EXPECT_FALSE(lines[3].cut);  // exactly the cap
    EXPECT_EQ(lines[3].text.size(), cap);
    EXPECT_TRUE(lines[4].cut);
    for (const auto& l : lines) EXPECT_EQ(l.note, &l == &lines[0]);
    // A log's last lines are what the log says, without the note.
    EXPECT_EQ(qm::LastLines(longLine + "\nend\n", 5).size(), 2u);
}

TEST(ParseProgress, MencoderStatusAndOurTools) {
    struct Case {
        const char* line;
        std::optional<int> percent;
    } cases[] = {
        {"Pos:   2.3s     58f (12%) 33.56fps Trem:   0min   0mb  A-V:0.000 [0:0]", 12},
        {"Pos:   0.0s      1f ( 0%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]", 0},
        {"Pos: 300.0s   7500f (100%) 99.0fps Trem:   0min  12mb", 100},
        {"Progress: 42%", 42},
        {"  Progress: 7%", 7},
        {"Progress: 420%", std::nullopt},
        {"Pos: 1.0s 25f (abc)", std::nullopt},
        {"Video stream: 768.000 kbit/s (96000 B/s) (50%)", std::nullopt},
        {"Writing index... (50%", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::ParseProgress(c.line), c.percent) << c.line;
}

TEST(LastLines, KeepWhatALogSays) {
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        size_t count;
        V expected;
    } cases[] = {
        {"a\nb\nc\n", 2, V{"b", "c"}},
        {"a\r\n\r\n  \nb", 5, V{"a", "b"}},  // CR LF, blank lines, no final LF
        {"Pos: 1s (1%)\rPos: 2s (2%)\rPos: 3s (3%)\rdone\n", 5, V{"Pos: 3s (3%)", "done"}},
        {"Progress: 50%\r", 5, V{"Progress: 50%"}},  // a last progress line stays
        {"", 3, V{}},
    };
    for (const auto& c : cases) EXPECT_EQ(qm::LastLines(c.text, c.count), c.expected) << c.text;
}

}  // namespace
