// The information library adapter against the real library, on small clips made with ffmpeg.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/mediainfo.h"

namespace fs = std::filesystem;
using qm::StreamKind;

namespace {

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

struct Probe {
    std::string width, height, playTime, frameRate, aspect, report;
};

// The calls in the order the source probe makes them.
Probe ProbeFile(qm::MediaInfoLibrary& lib, const std::string& path) {
    Probe p;
    auto h = lib.New();
    h->Open(path);
    p.width = h->Get(StreamKind::Video, "Width");
    p.height = h->Get(StreamKind::Video, "Height");
    p.playTime = h->Get(StreamKind::General, "PlayTime");
    p.frameRate = h->Get(StreamKind::Video, "Framerate");
    p.aspect = h->Get(StreamKind::Video, "AspectRatio/String");
    lib.Option("Complete", "");
    p.report = h->Inform();
    h->Close();
    return p;
}

class MediaInfoLib : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fs::temp_directory_path() / ("qm_mediainfo_" + std::to_string(getpid())));
        fs::create_directories(*dir_);
        const std::string make = std::string(QM_SOURCE_DIR) + "/tests/fixtures/make_clip.sh";
        // The clips are made once for the suite; a failed one shows up as an empty probe.
        const std::pair<const char*, const char*> clips[] = {
            {"pal wide.avi", "720x576 2 -aspect 16:9"},
            {"hd.mp4", "1280x720 2 -c:v libx264 -preset ultrafast"},
            {"vga.mkv", "640x480 2"},
            {"\xD0\xBA\xD0\xB8\xD0\xBD\xD0\xBE.avi", "320x240 1"},  // a Cyrillic file name
        };
        for (const auto& [name, args] : clips) {
            std::string cmd = "'" + make + "' '" + (*dir_ / name).string() + "' " + args + " >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*dir_, ec);
        delete dir_;
    }
    static std::string Clip(const char* name) { return (*dir_ / name).string(); }
    static fs::path* dir_;
};
fs::path* MediaInfoLib::dir_ = nullptr;

}  // namespace

TEST_F(MediaInfoLib, ProbeAnswersInTheFormsTheProgramReads) {
    struct Case {
        const char* file;
        const char* width;
        const char* height;
        const char* aspect;
        long ms;
    } cases[] = {
        {"pal wide.avi", "720", "576", "16/9", 2000},
        {"hd.mp4", "1280", "720", "16/9", 2000},
        {"vga.mkv", "640", "480", "4/3", 2000},
    };
    auto lib = qm::MakeMediaInfoLibrary();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Probe p = ProbeFile(*lib, Clip(c.file));
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.aspect, c.aspect);
        EXPECT_EQ(p.frameRate, "25.000");  // the old parameter name still answers
        ASSERT_TRUE(AllDigits(p.playTime)) << p.playTime;
        EXPECT_NEAR(std::stol(p.playTime), c.ms, 100);
        EXPECT_NE(p.report.find(std::string(c.height) + " pixels"), std::string::npos);  // widths get a digit blank
    }
}

TEST_F(MediaInfoLib, FractionalDurationsBecomeWholeMilliseconds) {
    // Matroska video streams state their duration with decimals ("2000.000000").
    auto lib = qm::MakeMediaInfoLibrary();
    auto h = lib->New();
    h->Open(Clip("vga.mkv"));
    EXPECT_EQ(h->Get(StreamKind::Video, "PlayTime"), "2000");
    h->Close();
}

TEST_F(MediaInfoLib, UnreadableFilesGiveEmptyTexts) {
    const std::string notMedia = Clip("notes.avi");
    FILE* f = std::fopen(notMedia.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("plain text, no video here\n", f);
    std::fclose(f);
    auto lib = qm::MakeMediaInfoLibrary();
    for (const std::string& path : {Clip("missing.avi"), notMedia, std::string()}) {
        SCOPED_TRACE(path);
        Probe p = ProbeFile(*lib, path);
        EXPECT_EQ(p.width, "");
        EXPECT_EQ(p.height, "");
        EXPECT_EQ(p.frameRate, "");
        EXPECT_EQ(p.aspect, "");
    }
    // A handle that never opened anything answers empty texts too.
    auto h = lib->New();
    EXPECT_EQ(h->Get(StreamKind::Video, "Width"), "");
    EXPECT_EQ(h->Inform(), "");
}

TEST_F(MediaInfoLib, NonAsciiPathsOpenWhateverTheProcessLocale) {
    // The program's 8-bit text is UTF-8; the test process runs in the "C" locale.
    auto lib = qm::MakeMediaInfoLibrary();
    Probe p = ProbeFile(*lib, Clip("\xD0\xBA\xD0\xB8\xD0\xBD\xD0\xBE.avi"));
    EXPECT_EQ(p.width, "320");
    // The report names the file: the wide text comes back as the same UTF-8 bytes.
    EXPECT_NE(p.report.find("\xD0\xBA\xD0\xB8\xD0\xBD\xD0\xBE"), std::string::npos);
}

// How often `path` is opened while `work` runs, as the kernel tells it (inotify's IN_OPEN); -1 when the
// watch cannot be set.
template <class Work>
int OpensOf(const std::string& path, Work work) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    if (inotify_add_watch(fd, path.c_str(), IN_OPEN) < 0) {
        close(fd);
        return -1;
    }
    work();
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++opens;
    close(fd);
    return opens;
}

TEST_F(MediaInfoLib, PlayTimeReadsEachFileThroughOneOpen) {
    // A run asks it of every job's source; opened by name, the library opens a file four times.
    auto lib = qm::MakeMediaInfoLibrary();
    for (const char* name : {"pal wide.avi", "hd.mp4", "vga.mkv", "\xD0\xBA\xD0\xB8\xD0\xBD\xD0\xBE.avi"}) {
        SCOPED_TRACE(name);
        const std::string probed = ProbeFile(*lib, Clip(name)).playTime;
        ASSERT_TRUE(AllDigits(probed)) << probed;
        double ms = -1;
        const int opens = OpensOf(Clip(name), [&] { ms = lib->PlayTimeMs(Clip(name)); });
        if (opens < 0) GTEST_SKIP() << "inotify refused a watch";
        EXPECT_EQ(opens, 1);
        EXPECT_EQ(ms, std::stod(probed));  // what the probe reads, to the millisecond
    }
    // A file that is not there, no media or no regular file: no length.
    const std::string notMedia = Clip("plain.txt");
    FILE* f = std::fopen(notMedia.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("no video here\n", f);
    std::fclose(f);
    for (const std::string& path : {Clip("missing.avi"), notMedia, dir_->string(), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(lib->PlayTimeMs(path), 0);
    }
}

TEST_F(MediaInfoLib, HandlesAreReleased) {
    auto lib = qm::MakeMediaInfoLibrary();
    ProbeFile(*lib, Clip("hd.mp4"));  // the library's one-time tables
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 100; ++i) ProbeFile(*lib, Clip("hd.mp4"));
    const size_t after = mallinfo2().uordblks;
    // A kept handle holds the file's whole analysis (tens of kilobytes); 100 of them would show.
    EXPECT_LT(after, before + 200 * 1024) << "before " << before << " after " << after;
}

TEST(AspectRatioToSlashForm, OnlyASingleRatioColonIsReplaced) {
    const std::pair<const char*, const char*> cases[] = {
        {"16:9", "16/9"}, {"4:3", "4/3"}, {"2.35:1", "2.35/1"}, {"16/9", "16/9"},       {"2.35", "2.35"},
        {"", ""},         {":9", ":9"},   {"16:", "16:"},       {"1:02:03", "1:02:03"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(qm::AspectRatioToSlashForm(in), out) << in;
}

// The warm-up waits until the program says its window is up, then runs on a thread of its own while a
// probe on the calling thread gets its answers as usual; ending the library waits for it.
TEST_F(MediaInfoLib, WarmUpInTheBackgroundLeavesProbesAlone) {
    for (int round = 0; round < 3; ++round) {
        auto lib = qm::MakeMediaInfoLibrary();
        lib->WarmUp(Clip("hd.mp4"));
        if (round > 0) lib->StartPendingWarmUp();
        lib->StartPendingWarmUp();  // a second call starts nothing more
        const Probe p = ProbeFile(*lib, Clip("pal wide.avi"));
        EXPECT_EQ(p.width, "720");
        EXPECT_EQ(p.height, "576");
        EXPECT_EQ(p.aspect, "16/9");
    }
}

// The exact display ratio beside its rounded name, and the audio tracks of a file with two, one by one.
TEST_F(MediaInfoLib, ExactRatioAndEachAudioTrack) {
    const std::string divx = (*dir_ / "divx 640x352.avi").string(), film = (*dir_ / "two tracks.mkv").string();
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x352:rate=25 -t 1 -c:v mpeg4 -vtag DIVX '" + divx +
        "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440 "
        "-f lavfi -i sine=frequency=880 -t 1 -map 0:v -map 1:a -map 2:a -c:v mpeg4 -c:a aac -ac:a:1 2 "
        "-disposition:a:0 0 -disposition:a:1 default -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra '" +
        film + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    auto lib = qm::MakeMediaInfoLibrary();
    auto h = lib->New();
    h->Open(divx);
    EXPECT_EQ(h->Get(StreamKind::Video, "AspectRatio/String"), "16/9");  // the rounded name
    EXPECT_EQ(h->Get(StreamKind::Video, "DisplayAspectRatio"), "1.818");
    h->Close();

    h->Open(film);
    EXPECT_EQ(h->Get(StreamKind::General, "AudioCount"), "2");
    EXPECT_EQ(h->GetOf(StreamKind::Audio, 0, "Default"), "No");
    EXPECT_EQ(h->GetOf(StreamKind::Audio, 1, "Default"), "Yes");
    EXPECT_EQ(h->GetOf(StreamKind::Audio, 0, "Language/String"), "English");
    EXPECT_EQ(h->GetOf(StreamKind::Audio, 1, "Language/String"), "French");
    EXPECT_EQ(h->GetOf(StreamKind::Audio, 1, "Format"), "AAC");
    EXPECT_EQ(h->GetOf(StreamKind::Audio, 0, "Channel(s)"), "1");
    EXPECT_EQ(h->GetOf(StreamKind::Audio, 1, "Channel(s)"), "2");
    EXPECT_EQ(h->GetOf(StreamKind::Audio, 2, "Format"), "");  // there is no third
    EXPECT_EQ(h->GetOf(StreamKind::Video, 0, "Width"), "320");
    h->Close();
}

// The About box's version comes from the library itself, in the form "MediaInfoLib - v24.01".
TEST(MediaInfoVersion, TheLibraryNamesItsOwnVersion) {
    const auto library = qm::MakeMediaInfoLibrary();
    const std::string version = library->Version();
    EXPECT_EQ(version.rfind("MediaInfoLib - v", 0), 0u) << version;
    EXPECT_GT(version.size(), std::string("MediaInfoLib - v").size());
}
