// The tools on a file system that fills up while they write: a small tmpfs that the test mounts in a
// mount namespace of its own (root or CAP_SYS_ADMIN; skipped, with the reason, where that is refused).
// Each tool must fail such a run, and the muxer and the audio encoder must not leave a cut file under
// the target's name.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/mencoder/spawn.h"
#include "../private_mount.h"
#include "../require_tools.h"
#include "../tool_paths.h"

namespace fs = std::filesystem;
using qm::mencoder_wrap::RunCapture;

namespace {

const std::string kMencoder = qm::testing::BuiltTool(qm::testing::kMencoderTool);
const std::string kBeSweet = qm::testing::BuiltTool(qm::testing::kBeSweetTool);
const std::string kMuxer = qm::testing::BuiltTool(qm::testing::kMuxerTool);

struct SmallFsRun {
    std::string refused;  // why the file system could not be mounted; empty when it was
    int status = -1;
    std::string output;                 // standard output and standard error
    std::map<std::string, long> files;  // what the run left on the file system: name -> size
};

// Mounts a tmpfs of `bytes` at `mountPoint` in a new mount namespace (the mount is gone with the
// namespace) and runs argv there, "{FS}" in an argument standing for the mount point.
SmallFsRun RunOnSmallFs(const fs::path& mountPoint, std::size_t bytes, std::vector<std::string> argv) {
    fs::create_directories(mountPoint);
    for (auto& a : argv)
        for (size_t p; (p = a.find("{FS}")) != std::string::npos;) a.replace(p, 4, mountPoint.string());
    int fds[2];
    SmallFsRun failed;
    if (pipe(fds) != 0) {
        failed.refused = "pipe: " + std::string(std::strerror(errno));
        return failed;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        failed.refused = "fork: " + std::string(std::strerror(errno));
        return failed;
    }
    if (pid == 0) {
        close(fds[0]);
        std::string result;
        // The mount lives in this child's namespace only; it ends with the child.
        qmtest::TestMount small;
        qmtest::TestMount::SmallTmpfs(small, mountPoint.string(), bytes);
        if (!small.why.empty()) {
            result = "R " + small.why + "\n";
        } else {
            std::vector<std::string> shell{"sh", "-c", "\"$0\" \"$@\" 2>&1"};
            shell.insert(shell.end(), argv.begin(), argv.end());
            std::string out;
            const int status = RunCapture(shell, 600, out);
            result = "S " + std::to_string(status) + "\n";
            for (const auto& e : fs::directory_iterator(mountPoint))
                result += "F " + std::to_string(e.file_size()) + " " + e.path().filename().string() + "\n";
            result += "O\n" + out;
        }
        for (size_t done = 0; done < result.size();) {
            ssize_t n = write(fds[1], result.data() + done, result.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    SmallFsRun run;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("R ", 0) == 0) {
            run.refused = line.substr(2);
        } else if (line.rfind("S ", 0) == 0) {
            run.status = std::stoi(line.substr(2));
        } else if (line.rfind("F ", 0) == 0) {
            std::istringstream f(line.substr(2));
            long bytes = 0;
            std::string name;
            f >> bytes;
            std::getline(f >> std::ws, name);
            run.files[name] = bytes;
        } else if (line == "O") {
            run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    if (run.refused.empty() && run.status < 0 && text.empty()) run.refused = "the namespace child reported nothing";
    return run;
}

class FullDisk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fs::temp_directory_path() / ("qm_full_disk_" + std::to_string(getpid())));
        fs::create_directories(*dir_);
        // Ten seconds of picture and tone, an MPEG-2 program stream as a DVD title holds, and from it
        // the muxer's inputs: every output below is larger than the 64 KiB file system.
        std::string out;
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        const std::string cd = "cd '" + dir_->string() + "' && ";
        made_ =
            RunCapture({"sh", "-c",
                        cd + ff +
                            "-f lavfi -i testsrc=size=480x272:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                            "-t 10 -c:v mpeg2video -q:v 4 -c:a mp2 -b:a 192k -ac 2 -f vob src.vob && " +
                            ff + "-i src.vob -map 0:v -c:v mpeg4 -q:v 4 video.avi && " + ff +
                            "-i src.vob -map 0:a -ar 44100 -ac 2 -c:a libmp3lame -b:a 128k -f mp3 src.mp3",
                        "sh"},
                       300, out) == 0;
        if (!made_) std::fprintf(stderr, "%s\n", out.c_str());
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*dir_, ec);
        delete dir_;
    }
    void SetUp() override {
        if (!made_) QM_GTEST_MISSING_TOOL("ffmpeg could not make the source clip");
    }
    static std::string Path(const std::string& name) { return (*dir_ / name).string(); }
    static SmallFsRun Run(const std::vector<std::string>& argv) {
        return RunOnSmallFs(*dir_ / ("fs_" + std::to_string(++runs_)), 64 * 1024, argv);
    }

    static fs::path* dir_;
    static bool made_;
    static int runs_;
};
fs::path* FullDisk::dir_ = nullptr;
bool FullDisk::made_ = false;
int FullDisk::runs_ = 0;

#define SKIP_IF_REFUSED(run) \
    if (!(run).refused.empty()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << (run).refused

// The system's mencoder goes on past a full disk and exits 0, leaving a cut file; the tool fails
// the run and names the file, for the video and for the audio job line.
TEST_F(FullDisk, MencoderRunThatFillsTheDiskFails) {
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::string> options;
    } cases[] = {
        {"video",
         "clip_tmp.avi",
         {"-vf", "scale=480:272,harddup", "-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vbitrate=1500", "-nosound"}},
        {"audio",
         "clip_tmp.mp3",
         {"-srate", "44100", "-oac", "mp3lame", "-lameopts", "vol=0:mode=0:cbr:br=128", "-ovc", "frameno", "-of",
          "rawaudio"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> line{Path("src.vob")};
        line.insert(line.end(), c.options.begin(), c.options.end());
        line.push_back("-o");
        line.push_back(std::string("{FS}/") + c.file);

        std::vector<std::string> bare{"mencoder"};
        bare.insert(bare.end(), line.begin(), line.end());
        SmallFsRun plain = Run(bare);
        SKIP_IF_REFUSED(plain);
        EXPECT_EQ(plain.status, 0) << "the system's mencoder now fails a full disk itself";
        EXPECT_GT(plain.files[c.file], 0) << "a cut file, not an empty one";

        std::vector<std::string> tool{kMencoder};
        tool.insert(tool.end(), line.begin(), line.end());
        const SmallFsRun run = Run(tool);
        SKIP_IF_REFUSED(run);
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(std::string("/") + c.file + " failed: No space left on device"), std::string::npos)
            << run.output;
    }
}

// A first pass writes nothing but its log: a log cut by a full disk fails the pass.
TEST_F(FullDisk, MencoderFirstPassWhoseLogCannotBeWrittenFails) {
    const SmallFsRun run = Run({kMencoder, "-passlogfile", "{FS}/divx2pass.log", Path("src.vob"), "-ovc", "x264",
                                "-x264encopts", "pass=1:turbo=1:bitrate=2000", "-nosound", "-o", "NUL:"});
    SKIP_IF_REFUSED(run);
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("failed"), std::string::npos) << run.output;
}

// The muxer and the audio encoder fail, say so, and leave nothing under the target's name.
TEST_F(FullDisk, MuxerAndAudioEncoderFailAndLeaveNoTarget) {
    struct Case {
        const char* name;
        const char* target;
        std::vector<std::string> argv;
    } cases[] = {
        {"muxer", "clip.pmp", {kMuxer, "-v", Path("video.avi"), "-a", Path("src.mp3"), "-o", "{FS}/clip.pmp"}},
        {"audio encoder",
         "clip_tmp.mp3",
         {kBeSweet, "-core(", "-input", Path("src.vob"), "-output", "{FS}/clip_tmp.mp3", ")", "-lame(", "-b", "320",
          "--resample", "44.1", ")"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SmallFsRun run = Run(c.argv);
        SKIP_IF_REFUSED(run);
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_FALSE(run.output.empty()) << "a failure without a word";
        EXPECT_EQ(run.files.count(c.target), 0u) << run.output;
        EXPECT_TRUE(run.files.empty()) << "a partial file was left behind: " << run.files.begin()->first;
    }
}

}  // namespace
