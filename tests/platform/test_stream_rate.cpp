// A file's rate asked of a tool in a process of its own: its answer, its failures and a tool that hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <csignal>
#include <unistd.h>

#include "platform/stream_rate.h"

namespace fs = std::filesystem;

namespace {

// A stand-in tool: a shell script with the given body, run as `tool --average-frame-rate FILE`.
std::string Script(const fs::path& dir, const std::string& name, const std::string& body) {
    const fs::path path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
}

}  // namespace

TEST(StreamRate, ToolAnswerIsOneRateLine) {
    const struct {
        const char* output;
        const char* rate;
    } cases[] = {
        {"50.000\n", "50.000"},
        {"29.970", "29.970"},
        {"25\n", "25"},
        {"50.000\nmore\n", "50.000"},
        {"", ""},
        {"\n", ""},
        {"50 fps\n", ""},
        {"1.2.3\n", ""},
        {".5\n", ""},
        {"-25\n", ""},
        {"50.\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qm::RateOfToolAnswer(c.output), c.rate) << c.output;
}

TEST(StreamRate, TheToolIsAskedAndItsFailuresGiveNoRate) {
    const fs::path dir = fs::temp_directory_path() / ("qm_stream_rate_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const struct {
        const char* name;
        std::string body;
        const char* rate;
    } cases[] = {
        // The file is handed over after the option.
        {"answers", "[ \"$1\" = --average-frame-rate ] && [ \"$2\" = \"/in/a b.ts\" ] && echo 50.000", "50.000"},
        {"fails", "echo 50.000; exit 1", ""},
        {"talks", "echo 'no idea'", ""},
        {"crashes", "kill -SEGV $$", ""},
    };
    for (const auto& c : cases) {
        const auto reader = qm::MakeToolRateReader(Script(dir, c.name, c.body), 5000);
        EXPECT_EQ(reader->AverageFrameRate("/in/a b.ts"), c.rate) << c.name;
    }
    EXPECT_EQ(qm::MakeToolRateReader((dir / "missing").string(), 5000)->AverageFrameRate("/in/a.ts"), "");

    // A tool that hangs is given up after the timeout, and killed.
    const auto hangs =
        qm::MakeToolRateReader(Script(dir, "hangs", "echo $$ > \"" + (dir / "pid").string() + "\"; exec sleep 30"),
                               300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(hangs->AverageFrameRate("/in/a.ts"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    std::ifstream pidFile(dir / "pid");
    int pid = 0;
    pidFile >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_NE(kill(pid, 0), 0);  // gone, and reaped
    fs::remove_all(dir);
}
