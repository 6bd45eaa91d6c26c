#pragma once
// Helpers for the muxer and audio encoder tests: a scratch folder, running a command, reading ffprobe,
// and small AVI and MP3 files built byte by byte where a test needs a structure no encoder writes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qm::testing {

namespace fs = std::filesystem;

struct ScratchDir {
    fs::path path;
    ScratchDir() {
        std::string t = (fs::temp_directory_path() / "qm-tool-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
        return names;
    }
};

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct RunResult {
    int status = -1;
    std::string out;  // stdout and stderr
};

inline RunResult Shell(const std::string& command) {
    RunResult r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    return r;
}

inline RunResult ShellArgs(const std::vector<std::string>& args) {
    std::string cmd;
    for (const auto& a : args) cmd += (cmd.empty() ? "" : " ") + Quote(a);
    return Shell(cmd);
}

// Runs a tool whose standard output goes to a pipe that cannot take more, and sends it `sig` while it
// holds its output file open: SIGTERM once it waits on a full pipe with a ".part-" file in `folder`,
// SIGPIPE by closing the pipe's reader, as a reader that went away does. Returns the signal the tool
// ended by (0 when it exited), or -1 when it could not be run or never waited with its file open.
inline int InterruptWhileWriting(const std::vector<std::string>& argv, const fs::path& folder, int sig) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    if (sig != SIGPIPE) {  // fill the pipe: the tool's first progress line then waits
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        const char block[512] = {};
        while (::write(fds[1], block, sizeof block) > 0) {}
        ::fcntl(fds[1], F_SETFL, 0);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (sig == SIGPIPE) ::close(fds[0]);
    auto partFile = [&] {
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find(".part-") != std::string::npos) return true;
        return false;
    };
    auto waiting = [&] {  // asleep (in the write to the full pipe), not running or on the disk
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
    };
    int status = 0;
    if (sig != SIGPIPE) {
        int steady = 0;
        for (int tries = 0; steady < 5 && tries < 1000; ++tries) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ::close(fds[0]);
                return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            }
            steady = partFile() && waiting() ? steady + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (steady < 5) {  // it never waited with its file open: not the case asked for
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(fds[0]);
            return -1;
        }
        ::kill(pid, sig);
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (sig != SIGPIPE) ::close(fds[0]);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The "Progress: NN%" lines of a tool's output: at most one per percent, rising, ending at 100 with a
// line end (the ones before end with a bare CR). Empty when they are right, else what is wrong.
inline std::string ProgressProblems(const std::string& out) {
    int last = -1, count = 0;
    for (size_t at = out.find("Progress: "); at != std::string::npos; at = out.find("Progress: ", at + 1)) {
        const int percent = std::atoi(out.c_str() + at + 10);
        const size_t end = out.find_first_of("\r\n", at);
        if (percent <= last) return "percent " + std::to_string(percent) + " after " + std::to_string(last);
        if (end == std::string::npos || (out[end] == '\n') != (percent == 100))
            return "wrong line end at " + std::to_string(percent);
        last = percent;
        ++count;
    }
    if (last != 100) return "no final 100% line";
    return count > 101 ? "too many lines" : "";
}

inline bool HaveTool(const std::string& name) { return Shell("command -v " + name + " >/dev/null").status == 0; }

// ffprobe's key=value lines for one stream ("v:0", "a:0"), frames counted.
inline std::map<std::string, std::string> ProbeStream(const std::string& file, const std::string& stream) {
    auto r = Shell("ffprobe -v quiet -count_frames -select_streams " + stream +
                   " -show_streams -of default=noprint_wrappers=1 " + Quote(file));
    std::map<std::string, std::string> values;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) values.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return values;
}

// The pitch of the sound of a file whose sound is one steady tone: the zero crossings between its first
// and last one, per second, halved (decoded by ffmpeg, mono at 44.1 kHz; silence around the tone does not
// count). 0 when nothing decodes. Enough to tell a 440 Hz tone from an 880 Hz one.
inline double ToneHz(const std::string& file, const std::string& stream = "a:0") {
    constexpr double kRate = 44100;
    auto r = Shell("ffmpeg -nostdin -v error -i " + Quote(file) + " -map 0:" + stream +
                   " -ac 1 -ar 44100 -f s16le - 2>/dev/null");
    const size_t n = r.out.size() / 2;
    long crossings = 0;
    size_t first = 0, last = 0;
    bool below = false, known = false;
    for (size_t i = 0; i < n; ++i) {
        const int16_t v = int16_t(uint8_t(r.out[2 * i]) | (uint8_t(r.out[2 * i + 1]) << 8));
        // A little hysteresis, so the encoder's noise around zero counts no crossings.
        if (v > 200 || v < -200) {
            if (known && below != (v < 0)) {
                if (crossings++ == 0) first = i;
                last = i;
            }
            below = v < 0;
            known = true;
        }
    }
    if (crossings < 10 || last <= first) return 0;
    return (crossings - 1) / 2.0 / (double(last - first) / kRate);
}

// ffmpeg's PMP reader tries one more packet after the last one of any PMP file, finds no audio count there
// and logs "No audio packets." (and the input's "Invalid data found when processing input") once, after
// every frame was read. Those two lines, once each, are the reader's end of file; anything else is a
// real complaint.
inline std::string DecodeErrors(const std::string& file) {
    auto r = Shell("ffmpeg -nostdin -v error -i " + Quote(file) + " -f null -");
    std::istringstream in(r.out);
    std::string line, rest;
    int endLines[2] = {0, 0};
    while (std::getline(in, line)) {
        if (line.find("] No audio packets.") != std::string::npos && endLines[0]++ == 0) continue;
        if (line == file + ": Invalid data found when processing input" && endLines[1]++ == 0) continue;
        rest += line + "\n";
    }
    if (r.status != 0) rest += "exit status " + std::to_string(r.status) + "\n";
    return rest;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void Put64(std::vector<uint8_t>& b, uint64_t v) {
    Put32(b, uint32_t(v));
    Put32(b, uint32_t(v >> 32));
}
inline void PutFcc(std::vector<uint8_t>& b, const char* f) { b.insert(b.end(), f, f + 4); }
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// An MPEG-4 Part 2 frame as far as the muxer looks: a VOP start code and its coding type.
inline std::vector<uint8_t> FakeVop(bool intra, size_t size) {
    std::vector<uint8_t> f = {0, 0, 1, 0xB6, uint8_t(intra ? 0x00 : 0x40)};
    while (f.size() < size) f.push_back(uint8_t(0x55 + f.size() % 7));
    f.resize(size);
    return f;
}

enum class AviIndex { Idx1, Idx1Absolute, OpenDml, None };

// A one-stream AVI (plus, if asked, an audio stream before it) with the given frames.
struct AviLayout {
    const char* fourcc = "FMP4";
    uint32_t width = 480, height = 272, scale = 1, rate = 25;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<bool> key;  // index flags; empty: every frame that starts an intra VOP
    AviIndex index = AviIndex::Idx1;
    bool audioStreamFirst = false;  // the video becomes stream 01
    bool wrapInRecLists = false;
};

inline std::vector<uint8_t> BuildAvi(const AviLayout& s) {
    const bool odml = s.index == AviIndex::OpenDml;
    const int vstream = s.audioStreamFirst ? 1 : 0;
    const char* vid = vstream ? "01dc" : "00dc";
    const char* ix = vstream ? "ix01" : "ix00";
    auto isKey = [&](size_t i) {
        if (!s.key.empty()) return bool(s.key[i]);
        return s.frames[i].size() > 4 && (s.frames[i][4] >> 6) == 0;
    };
    std::vector<uint8_t> videoStrl;  // video strl body
    PutFcc(videoStrl, "strl");
    PutFcc(videoStrl, "strh");
    Put32(videoStrl, 56);
    PutFcc(videoStrl, "vids");
    PutFcc(videoStrl, s.fourcc);
    Put32(videoStrl, 0);
    Put32(videoStrl, 0);
    Put32(videoStrl, 0);
    Put32(videoStrl, s.scale);
    Put32(videoStrl, s.rate);
    Put32(videoStrl, 0);
    Put32(videoStrl, uint32_t(s.frames.size()));
    Put32(videoStrl, 0);
    Put32(videoStrl, uint32_t(-1));
    Put32(videoStrl, 0);
    Put16(videoStrl, 0);
    Put16(videoStrl, 0);
    Put16(videoStrl, uint16_t(s.width));
    Put16(videoStrl, uint16_t(s.height));
    PutFcc(videoStrl, "strf");
    Put32(videoStrl, 40);
    Put32(videoStrl, 40);
    Put32(videoStrl, s.width);
    Put32(videoStrl, s.height);
    Put16(videoStrl, 1);
    Put16(videoStrl, 24);
    PutFcc(videoStrl, s.fourcc);
    Put32(videoStrl, s.width * s.height * 3);
    for (int i = 0; i < 4; ++i) Put32(videoStrl, 0);
    size_t indxAt = 0;  // where the super index entry's offset goes (relative to videoStrl)
    if (odml) {
        PutFcc(videoStrl, "indx");
        Put32(videoStrl, 24 + 16);
        Put16(videoStrl, 4);
        videoStrl.push_back(0);
        videoStrl.push_back(0);  // index of indexes
        Put32(videoStrl, 1);
        PutFcc(videoStrl, vid);
        Put32(videoStrl, 0);
        Put32(videoStrl, 0);
        Put32(videoStrl, 0);
        indxAt = videoStrl.size();
        Put64(videoStrl, 0);
        Put32(videoStrl, 0);
        Put32(videoStrl, uint32_t(s.frames.size()));
    }
    std::vector<uint8_t> audioStrl;
    if (s.audioStreamFirst) {
        PutFcc(audioStrl, "strl");
        PutFcc(audioStrl, "strh");
        Put32(audioStrl, 56);
        PutFcc(audioStrl, "auds");
        for (int i = 0; i < 13; ++i) Put32(audioStrl, i == 5 ? 1 : i == 6 ? 44100 : 0);
    }
    std::vector<uint8_t> out;
    PutFcc(out, "RIFF");
    Put32(out, 0);
    PutFcc(out, "AVI ");
    PutFcc(out, "LIST");
    size_t hdrlSizeAt = out.size();
    Put32(out, 0);
    PutFcc(out, "hdrl");
    PutFcc(out, "avih");
    Put32(out, 56);
    Put32(out, 40000);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0x10);
    Put32(out, uint32_t(s.frames.size()));
    Put32(out, 0);
    Put32(out, s.audioStreamFirst ? 2 : 1);
    Put32(out, 0);
    Put32(out, s.width);
    Put32(out, s.height);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    if (s.audioStreamFirst) {
        PutFcc(out, "LIST");
        Put32(out, uint32_t(audioStrl.size()));
        out.insert(out.end(), audioStrl.begin(), audioStrl.end());
    }
    PutFcc(out, "LIST");
    Put32(out, uint32_t(videoStrl.size()));
    size_t videoStrlAt = out.size();
    out.insert(out.end(), videoStrl.begin(), videoStrl.end());
    Set32(out, hdrlSizeAt, uint32_t(out.size() - hdrlSizeAt - 4));

    PutFcc(out, "LIST");
    size_t moviSizeAt = out.size();
    Put32(out, 0);
    size_t moviTypeAt = out.size();
    PutFcc(out, "movi");
    std::vector<uint64_t> dataAt;
    for (size_t i = 0; i < s.frames.size(); ++i) {
        size_t recSizeAt = 0;
        if (s.wrapInRecLists) {
            PutFcc(out, "LIST");
            recSizeAt = out.size();
            Put32(out, 0);
            PutFcc(out, "rec ");
        }
        PutFcc(out, vid);
        Put32(out, uint32_t(s.frames[i].size()));
        dataAt.push_back(out.size());
        out.insert(out.end(), s.frames[i].begin(), s.frames[i].end());
        if (s.frames[i].size() & 1) out.push_back(0);
        if (s.audioStreamFirst) {  // an audio chunk between the frames
            PutFcc(out, "00wb");
            Put32(out, 4);
            Put32(out, 0);
        }
        if (recSizeAt) Set32(out, recSizeAt, uint32_t(out.size() - recSizeAt - 4));
    }
    if (odml) {
        uint64_t ixAt = out.size();
        PutFcc(out, ix);
        Put32(out, uint32_t(24 + 8 * s.frames.size()));
        Put16(out, 2);
        out.push_back(0);
        out.push_back(1);
        Put32(out, uint32_t(s.frames.size()));
        PutFcc(out, vid);
        Put64(out, 0);
        Put32(out, 0);
        for (size_t i = 0; i < s.frames.size(); ++i) {
            Put32(out, uint32_t(dataAt[i]));
            Put32(out, uint32_t(s.frames[i].size()) | (isKey(i) ? 0 : 0x80000000u));
        }
        for (int k = 0; k < 8; ++k) out[videoStrlAt + indxAt + k] = uint8_t(ixAt >> (8 * k));
        Set32(out, videoStrlAt + indxAt + 8, uint32_t(8 + 24 + 8 * s.frames.size()));
    }
    Set32(out, moviSizeAt, uint32_t(out.size() - moviSizeAt - 4));
    if (s.index == AviIndex::Idx1 || s.index == AviIndex::Idx1Absolute) {
        PutFcc(out, "idx1");
        Put32(out, uint32_t(16 * s.frames.size()));
        for (size_t i = 0; i < s.frames.size(); ++i) {
            PutFcc(out, vid);
            Put32(out, isKey(i) ? 0x10 : 0);
            uint64_t headerAt = dataAt[i] - 8;
            Put32(out, uint32_t(s.index == AviIndex::Idx1 ? headerAt - moviTypeAt : headerAt));
            Put32(out, uint32_t(s.frames[i].size()));
        }
    }
    Set32(out, 4, uint32_t(out.size() - 8));
    return out;
}

// `count` MP3 frames, MPEG-1 Layer III, 44.1 kHz, 128 kbit/s, joint stereo (or mono); silent content.
inline std::vector<uint8_t> BuildMp3(size_t count, bool mono = false, uint8_t rateBits = 0) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i) {
        uint8_t h[4] = {0xFF, 0xFB, uint8_t(0x90 | (rateBits << 2)), uint8_t(mono ? 0xC4 : 0x44)};
        uint32_t rate = rateBits == 0 ? 44100 : rateBits == 1 ? 48000 : 32000;
        size_t size = 144 * 128000 / rate;
        out.insert(out.end(), h, h + 4);
        out.resize(out.size() + size - 4, 0);
    }
    return out;
}

}  // namespace qm::testing
