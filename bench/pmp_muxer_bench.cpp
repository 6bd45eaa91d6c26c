// Muxer benchmark: generates a large AVI (MPEG-4-like frames of varied size, idx1 index) and a matching
// raw MP3 in a scratch folder, then times, with a warm page cache,
//   copy: a 1 MiB read/write loop copying the same input bytes to one output file, and
//   mux:  pmp_muxer.exe on the same inputs (the order of the two alternates from run to run),
// and reports wall time, throughput and the peak resident memory of each (child processes, wait4).
//   bench_pmp_muxer [--size-mb N] [--dir DIR] [--runs N] [--muxer PATH] [--keep 1]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

namespace fs = std::filesystem;
using qm::bench::Rand;

// Appends little-endian chunk data to a stdio stream and counts it in pos, so chunk positions can
// be noted without asking the stream. A failed append ends the process. It doesn't own f: WriteAvi
// opens and closes it.
struct Writer {
    FILE* f;
    uint64_t pos = 0;
    void Bytes(const void* p, size_t n) {
        if (std::fwrite(p, 1, n, f) != n) {
            std::perror("write");
            std::exit(1);
        }
        pos += n;
    }
    void U32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Bytes(b, 4);
    }
    void Fcc(const char* s) { Bytes(s, 4); }
    // Overwrites four bytes at an earlier offset, then returns to where appending stopped. It goes
    // round Bytes so that pos still equals the file's length; counting these bytes would shift
    // each later offset.
    void At(uint64_t offset, uint32_t v) {
        long here = std::ftell(f);
        std::fseek(f, static_cast<long>(offset), SEEK_SET);
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
        std::fseek(f, here, SEEK_SET);
    }
};

// Returns the number of frames written.
uint64_t WriteAvi(const std::string& path, uint64_t targetBytes) {
    Writer w{std::fopen(path.c_str(), "wb")};
    if (!w.f) std::perror(path.c_str()), std::exit(1);
    // Frame payloads are random slices of this 1 MiB pool, which is much cheaper than drawing a
    // random number for each byte of a file this large.
    std::vector<uint8_t> pool(1 << 20);
    for (auto& b : pool) b = uint8_t(Rand());
    w.Fcc("RIFF");
    // Placeholder: the RIFF size, the frame count and the movi size are known only at the end and
    // are patched there with At.
    w.U32(0);
    w.Fcc("AVI ");
    w.Fcc("LIST");
    // The list's type tag (4), avih with its 8-byte chunk header (8 + 56), the strl list's header
    // and type (12), strh (8 + 56) and strf (8 + 40): 192 bytes. Adding a header field means
    // changing this sum and the strl one below.
    w.U32(4 + 64 + 12 + 64 + 48);
    w.Fcc("hdrl");
    w.Fcc("avih");
    w.U32(56);
    uint32_t avih[14] = {40000, 0, 0, 0x10, 0, 0, 1, 0, 480, 272, 0, 0, 0, 0};
    for (uint32_t v : avih) w.U32(v);
    w.Fcc("LIST");
    w.U32(4 + 64 + 48);
    w.Fcc("strl");
    w.Fcc("strh");
    w.U32(56);
    w.Fcc("vids");
    w.Fcc("FMP4");
    uint32_t strh[12] = {0, 0, 0, 1, 25, 0, 0, 0, 0xFFFFFFFF, 0, 0, (272u << 16) | 480u};
    for (uint32_t v : strh) w.U32(v);
    w.Fcc("strf");
    w.U32(40);
    uint32_t strf[10] = {40, 480, 272, (24u << 16) | 1, 0x34504D46 /* FMP4 */, 480 * 272 * 3, 0, 0, 0, 0};
    for (uint32_t v : strf) w.U32(v);
    w.Fcc("LIST");
    uint64_t moviSizeAt = w.pos;
    w.U32(0);
    uint64_t moviAt = w.pos;
    w.Fcc("movi");
    struct Entry {
        uint32_t offset, size;
        bool key;
    };
    std::vector<Entry> index;
    while (w.pos < targetBytes) {
        bool key = index.size() % 250 == 0;
        uint32_t size = key ? 40000 + Rand() % 20000 : 2000 + Rand() % 14000;  // about 10 KB a frame
        // Offsets count from the movi tag, not from the start of the file, so the first frame's
        // offset is 4.
        index.push_back({uint32_t(w.pos - moviAt), size, key});
        w.Fcc("00dc");
        w.U32(size);
        uint8_t vop[5] = {0, 0, 1, 0xB6, uint8_t(key ? 0x00 : 0x40)};
        w.Bytes(vop, 5);
        size_t from = Rand() % (pool.size() - size);
        w.Bytes(pool.data() + from, size - 5);
        // RIFF chunks start on even offsets. The pad byte is left out of the chunk's size and its
        // index entry: a 2001-byte frame takes 8 + 2001 + 1 = 2010 bytes.
        if (size & 1) w.Bytes("", 1);
    }
    w.At(moviSizeAt, uint32_t(w.pos - moviAt));
    w.Fcc("idx1");
    w.U32(uint32_t(16 * index.size()));
    for (const auto& e : index) {
        w.Fcc("00dc");
        // 0x10 is the index's key frame flag.
        w.U32(e.key ? 0x10 : 0);
        w.U32(e.offset);
        w.U32(e.size);
    }
    w.At(4, uint32_t(w.pos - 8));
    // Offset 48 is the total frame count: 12 bytes of RIFF header, 12 of hdrl list header, 8 of
    // avih chunk header, then four 32-bit fields. main reads it back from there when it reuses a
    // file.
    w.At(48, uint32_t(index.size()));
    std::fclose(w.f);
    return index.size();
}

// Each frame is 417 bytes, 144 * 128000 / 44100 rounded down, with the padding bit clear. main
// divides by the same number to count the frames of a reused file.
void WriteMp3(const std::string& path, uint64_t frames) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<uint8_t> frame(417, 0);
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x44};  // 128 kbit/s, 44.1 kHz, joint stereo
    std::memcpy(frame.data(), header, 4);
    for (uint64_t i = 0; i < frames; ++i) {
        // Starts past the 4-byte header and 32 bytes of side information, which stays zero. The
        // random bytes stand alone between zeros, so no false frame sync can arise inside a frame.
        for (size_t k = 40; k < frame.size(); k += 16) frame[k] = uint8_t(Rand());
        std::fwrite(frame.data(), 1, frame.size(), f);
    }
    std::fclose(f);
}

struct Result {
    double seconds;
    long maxRssKb;
    int status;
};

// Runs child in a forked process, so that wait4 reports the peak memory of that run alone. The
// time includes the fork and, for the muxer, loading the program. The status is the exit code, or
// -1 when a signal ended the child.
template <typename Child>
Result Measure(Child child) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    // _exit, not exit: the child holds a copy of the parent's unflushed stdout buffer, which exit
    // would print a second time.
    if (pid == 0) _exit(child());
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {s, ru.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

int CopyFiles(const std::vector<std::string>& inputs, const std::string& output) {
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buf(1 << 20);
    for (const auto& in : inputs) {
        int fd = open(in.c_str(), O_RDONLY);
        ssize_t n;
        while ((n = read(fd, buf.data(), buf.size())) > 0)
            if (write(out, buf.data(), size_t(n)) != n) return 1;
        close(fd);
    }
    // A delayed write error may surface only at close, so its result counts too.
    return close(out) == 0 ? 0 : 1;
}

// Reads a file once so both runs find it in the page cache, and flushes dirty pages so neither pays
// for the other's writes.
void Warm(const std::string& path) {
    sync();
    int fd = open(path.c_str(), O_RDONLY);
    std::vector<char> buf(1 << 20);
    while (read(fd, buf.data(), buf.size()) > 0) {}
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t sizeMb = 1536;
    int runs = 3;
    bool keep = false;            // --keep 1: the inputs stay in --dir, and inputs found there are used again
    std::string dir, muxerGiven;  // --muxer: another build of the muxer, for a before/after pair
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--size-mb") sizeMb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--dir") dir = argv[i + 1];
        else if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--muxer") muxerGiven = argv[i + 1];
        else if (a == "--keep") keep = std::atoi(argv[i + 1]) != 0;
    }
    bool ownDir = dir.empty();
    if (ownDir) {
        std::string t = (fs::temp_directory_path() / "qm-bench-XXXXXX").string();
        dir = mkdtemp(t.data());
    }
    const std::string avi = dir + "/big.avi", mp3 = dir + "/big.mp3", pmp = dir + "/big.pmp", copy = dir + "/copy.bin";
    const std::string muxer = muxerGiven.empty() ? std::string(QM_APPS_DIR) + "/pmp_muxer/pmp_muxer.exe" : muxerGiven;

    std::printf("generating %llu MB of AVI in %s ...\n", static_cast<unsigned long long>(sizeMb), dir.c_str());
    uint64_t frames = 0, audioFrames = 0;
    // Reused inputs keep their own length, whatever --size-mb says; both counts are taken from the
    // files.
    if (keep && fs::exists(avi) && fs::exists(mp3)) {
        FILE* f = std::fopen(avi.c_str(), "rb");
        uint8_t avih[4];
        std::fseek(f, 48, SEEK_SET);
        if (std::fread(avih, 1, 4, f) != 4) return 1;
        std::fclose(f);
        frames = avih[0] | avih[1] << 8 | avih[2] << 16 | uint32_t(avih[3]) << 24;  // the AVI header's frame count
        audioFrames = fs::file_size(mp3) / 417;
    } else {
        frames = WriteAvi(avi, sizeMb << 20);
        // Each MP3 frame holds 1152 samples. The division rounds down and the 1 added makes the
        // sound at least as long as the picture: 250 video frames (10 s) give 382 + 1 = 383.
        audioFrames = frames * 44100 / 1152 / 25 + 1;
        WriteMp3(mp3, audioFrames);
    }
    const double inBytes = double(fs::file_size(avi) + fs::file_size(mp3));
    std::printf("input: %llu video frames (%.1f h at 25 fps), %llu MP3 frames, %.0f MB in all\n",
                static_cast<unsigned long long>(frames), frames / 25.0 / 3600.0,
                static_cast<unsigned long long>(audioFrames), inBytes / 1e6);

    std::vector<Result> copies, muxes;
    for (int r = 0; r < runs; ++r) {
        for (int step = 0; step < 2; ++step) {
            Warm(avi);
            Warm(mp3);
            // Run 0 copies first, run 1 muxes first, and so on. Each run adds one result to each
            // list, so equal positions in copies and muxes belong to the same run.
            if ((step + r) % 2 == 0) {
                copies.push_back(Measure([&] { return CopyFiles({avi, mp3}, copy); }));
                fs::remove(copy);
                continue;
            }
            muxes.push_back(Measure([&] {
                // The muxer's standard output is discarded, so the terminal's speed doesn't enter
                // the time; its error output still shows.
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                execl(muxer.c_str(), muxer.c_str(), "-v", avi.c_str(), "-a", mp3.c_str(), "-o", pmp.c_str(),
                      (char*)nullptr);
                // Reached only when execl fails; main then reports status 127, as a shell does for
                // a command it can't find.
                return 127;
            }));
            if (muxes.back().status != 0) {
                std::fprintf(stderr, "the muxer failed (status %d)\n", muxes.back().status);
                return 1;
            }
            fs::remove(pmp);
        }
    }

    // Takes its list by value: sorting the caller's would break the pairing by run used below. It
    // returns a whole Result, so the peak memory shown is that of the run with the median time.
    // For an even count it picks the upper middle one, the third of four.
    auto median = [](std::vector<Result> v) {
        std::sort(v.begin(), v.end(), [](const Result& a, const Result& b) { return a.seconds < b.seconds; });
        return v[v.size() / 2];
    };
    Result c = median(copies), m = median(muxes);
    std::printf("\n| run (median of %d) | time (s) | input MB/s | peak RSS (MB) |\n|---|---|---|---|\n", runs);
    std::printf("| plain copy, 1 MiB read/write loop | %.2f | %.0f | %.1f |\n", c.seconds, inBytes / 1e6 / c.seconds,
                c.maxRssKb / 1024.0);
    std::printf("| pmp_muxer.exe | %.2f | %.0f | %.1f |\n", m.seconds, inBytes / 1e6 / m.seconds, m.maxRssKb / 1024.0);
    std::printf("\nmuxer time / copy time = %.2f (medians)\n", m.seconds / c.seconds);
    // Each run's pair (the copy and the mux next to it), so a burst of load elsewhere touches both.
    std::vector<double> ratios;
    for (size_t k = 0; k < std::min(copies.size(), muxes.size()); ++k)
        ratios.push_back(muxes[k].seconds / copies[k].seconds);
    std::sort(ratios.begin(), ratios.end());
    std::printf("paired ratios:");
    for (double r : ratios) std::printf(" %.3f", r);
    std::printf("; median %.3f\n", ratios[ratios.size() / 2]);
    // A scratch folder goes entirely, even with --keep 1; in a folder given with --dir only the
    // two inputs are removed.
    if (ownDir) fs::remove_all(dir);
    else if (!keep) {
        fs::remove(avi);
        fs::remove(mp3);
    }
    return 0;
}
