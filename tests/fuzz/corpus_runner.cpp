// Runs a fuzz target without libFuzzer: every file of the seed folders given on the command line, the
// seeds this file builds, and a fixed set of damaged variants of each (cuts, flipped bytes, 32-bit fields
// set to extreme values). Deterministic, so it runs as an ordinary test with any compiler.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../tools/test_pmp_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

uint64_t g_state = 0x9E3779B97F4A7C15ull;
uint64_t Next() {
    g_state ^= g_state << 13;
    g_state ^= g_state >> 7;
    g_state ^= g_state << 17;
    return g_state;
}

size_t g_runs = 0;
void RunOne(const std::vector<uint8_t>& bytes) {
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++g_runs;
}

void RunVariants(const std::vector<uint8_t>& seed) {
    RunOne(seed);
    if (seed.empty()) return;
    for (size_t k = 1; k <= 48; ++k) RunOne(std::vector<uint8_t>(seed.begin(), seed.begin() + seed.size() * k / 49));
    for (int k = 0; k < 400; ++k) {
        auto b = seed;
        for (int flips = 1 + int(Next() % 4); flips > 0; --flips) b[Next() % b.size()] ^= uint8_t(1u << (Next() % 8));
        RunOne(b);
    }
    const uint32_t extremes[] = {
        0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, uint32_t(seed.size()), uint32_t(seed.size() + 1)};
    for (int k = 0; k < 400 && seed.size() >= 4; ++k) {
        auto b = seed;
        size_t at = (Next() % (b.size() / 4)) * 4;
        qm::testing::Set32(b, at, extremes[Next() % 7]);
        RunOne(b);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p = argv[i];
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::directory_iterator(p)) files.push_back(e.path());
        } else {
            files.push_back(p);
        }
        std::sort(files.begin(), files.end());
        for (const auto& f : files) seeds.push_back(qm::testing::ReadFile(f.string()));
    }
    // Built seeds: every index kind the AVI reader knows, and MP3 streams of each shape.
    using qm::testing::AviIndex;
    for (AviIndex index : {AviIndex::Idx1, AviIndex::Idx1Absolute, AviIndex::OpenDml, AviIndex::None}) {
        qm::testing::AviLayout layout;
        layout.index = index;
        layout.wrapInRecLists = index == AviIndex::None;
        layout.audioStreamFirst = index == AviIndex::Idx1Absolute;
        for (int i = 0; i < 9; ++i) layout.frames.push_back(qm::testing::FakeVop(i % 4 == 0, 40 + 3 * i));
        seeds.push_back(qm::testing::BuildAvi(layout));
    }
    {
        // Empty frames (a writer's repeats) beside pictures: a frame of no bytes is read with no buffer.
        qm::testing::AviLayout layout;
        layout.fourcc = "H264";
        for (int i = 0; i < 6; ++i)
            layout.frames.push_back(i % 2 ? std::vector<uint8_t>{} : qm::testing::FakeVop(i == 0, 48));
        seeds.push_back(qm::testing::BuildAvi(layout));
    }
    seeds.push_back(qm::testing::BuildMp3(12));
    seeds.push_back(qm::testing::BuildMp3(6, true));
    for (const auto& seed : seeds) RunVariants(seed);
    std::printf("%zu inputs from %zu seeds ran without a fault\n", g_runs, seeds.size());
    return 0;
}
