// PMP check benchmark: writes a synthetic but valid PMP file of about 2 GB (a header, an index and
// 180,000 packets: two hours at 25 fps, an H.264 Main profile key frame every 250 frames, 11 KB frames
// on average, one to two 418-byte MP3 frames a packet) and times qm::CheckPmpFile on it
//   warm: the file in the page cache (as right after the muxer wrote it), and
//   cold: the file's pages dropped from the cache before each run (posix_fadvise), as for a file on a
//         disk that nothing has read since the machine started.
//   bench_pmp_check [--dir DIR] [--runs N] [--frames N]
#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "core/pmp/pmp_check.h"

namespace {

using qm::bench::Median;

namespace fs = std::filesystem;
using qm::bench::DropFromCache;
using qm::bench::Rand;

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A Main profile level 2.1 SPS and its PPS, as x264 writes them for 480x272, then an IDR slice's start.
const uint8_t kKeyStart[] = {0, 0, 0,    1,    0x67, 0x4d, 0x40, 0x15, 0xd9, 0x01, 0xe0, 0x8e, 0xc0, 0x44, 0,
                             0, 3, 0,    4,    0,    0,    3,    0,    0xc8, 0x3c, 0x58, 0xb9, 0x20, 0,    0,
                             0, 1, 0x68, 0xeb, 0x83, 0xcb, 0x20, 0,    0,    0,    1,    0x65, 0x88, 0x84};
const uint8_t kPStart[] = {0, 0, 0, 1, 0x41, 0x9a, 0x21};  // a P slice

uint64_t WritePmp(const std::string& path, uint32_t frames) {
    const uint32_t audioSize = 418;  // 128 kbit/s at 44.1 kHz
    std::vector<uint32_t> videoSizes(frames), audioCounts(frames);
    std::vector<uint32_t> index(frames);
    double audioDue = 0;
    uint32_t audioDone = 0, maxAudio = 1;
    for (uint32_t i = 0; i < frames; ++i) {
        const bool key = i % 250 == 0;
        videoSizes[i] = key ? 40000 + Rand() % 20000 : 2000 + Rand() % 18000;
        audioDue += 44100.0 / 1152 / 25;
        audioCounts[i] = std::max<uint32_t>(1, uint32_t(audioDue) - audioDone);
        audioDone += audioCounts[i];
        maxAudio = std::max(maxAudio, audioCounts[i]);
        const uint32_t packet = 13 + 4 * audioCounts[i] + videoSizes[i] + audioSize * audioCounts[i];
        index[i] = packet << 1 | (key ? 1 : 0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::vector<uint8_t> b;
    b.insert(b.end(), {'p', 'm', 'p', 'm'});
    for (uint32_t v : {1u, 1u, frames, 480u, 272u, 1u, 25u, 0u, 1u, maxAudio, 1152u, 44100u, 1u}) Put32(b, v);
    for (uint32_t v : index) Put32(b, v);
    std::vector<uint8_t> mp3(audioSize, 0);
    mp3[0] = 0xFF, mp3[1] = 0xFB, mp3[2] = 0x90, mp3[3] = 0x44;
    std::vector<uint8_t> filler(64 * 1024);
    for (auto& c : filler) c = uint8_t(0x80 | (Rand() & 0x7F));  // no start codes inside
    uint64_t total = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        b.push_back(uint8_t(audioCounts[i]));
        Put32(b, 0);
        Put32(b, 0);
        Put32(b, videoSizes[i]);
        for (uint32_t k = 0; k < audioCounts[i]; ++k) Put32(b, audioSize);
        const bool key = index[i] & 1;
        const uint8_t* start = key ? kKeyStart : kPStart;
        const size_t startSize = key ? sizeof kKeyStart : sizeof kPStart;
        b.insert(b.end(), start, start + startSize);
        b.insert(b.end(), filler.begin(), filler.begin() + (videoSizes[i] - startSize));
        for (uint32_t k = 0; k < audioCounts[i]; ++k) b.insert(b.end(), mp3.begin(), mp3.end());
        if (b.size() > (8 << 20) || i + 1 == frames) {
            if (std::fwrite(b.data(), 1, b.size(), f) != b.size()) {
                std::perror("write");
                std::exit(1);
            }
            total += b.size();
            b.clear();
        }
    }
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = fs::temp_directory_path().string();
    int runs = 5;
    uint32_t frames = 180000;
    std::string given;  // --file: check this file (written first when there is none) and keep it
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--file")) given = argv[i + 1];
        else if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--frames")) frames = uint32_t(std::atol(argv[i + 1]));
    }
    const std::string path =
        !given.empty() ? given : (fs::path(dir) / ("qm-check-bench-" + std::to_string(::getpid()) + ".pmp")).string();
    if (given.empty() || !fs::exists(given)) {
        const uint64_t bytes = WritePmp(path, frames);
        std::printf("file: %llu bytes, %u packets\n", static_cast<unsigned long long>(bytes), frames);
    }
    const qm::CheckResult first = qm::CheckPmpFile(path);
    for (const auto& f : first.findings) std::printf("finding: %s\n", f.text.c_str());
    if (first.findings.empty()) std::printf("%s\n", qm::WithinEveryLimitText().c_str());

    for (const bool cold : {false, true}) {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            if (cold) DropFromCache(path);
            const auto t0 = std::chrono::steady_clock::now();
            const qm::CheckResult result = qm::CheckPmpFile(path);
            const auto t1 = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double>(t1 - t0).count());
            if (result.findings.size() != first.findings.size()) std::printf("the findings changed from run to run\n");
        }
        std::printf("%s: median %.3f s, fastest %.3f s, slowest %.3f s (%d runs)\n", cold ? "cold" : "warm",
                    Median(times), *std::min_element(times.begin(), times.end()),
                    *std::max_element(times.begin(), times.end()), runs);
    }
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    std::printf("peak RSS of the whole benchmark: %.1f MB\n", ru.ru_maxrss / 1024.0);
    if (given.empty()) std::remove(path.c_str());
    return 0;
}
