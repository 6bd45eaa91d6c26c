// Queue and preview files written by the job writer, run from start to end by quillmark-cmd with fake
// tools standing where the batch lines look for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "../require_tools.h"
#include "cmd_test_support.h"
#include "core/job/job_block.h"
#include "core/job/job_own_path.h"
#include "core/job/job_writer.h"

using namespace qmtest;

namespace {

// Runs queue and preview batch files end to end inside one temporary folder. The fixture builds an
// app folder with fake tools and a shared job context. Each test creates a batch file, lets the
// job writer add jobs to it, then runs the interpreter on it. Afterwards it compares the printed
// text, the arguments recorded by the tools and the files left on disk. Tests change the context
// before writing a job, and the last one points it at real tools instead.
class CmdQueue : public ::testing::Test {
protected:
    void SetUp() override {
        SetTestGuard();
        // The blanks and the percent sign put every tool and log path through the batch quoting
        // and escaping. The trailing slash is needed because later code appends names such as
        // "logs" directly.
        appDir = dir / "Quill app 1%/";
        fs::create_directories(appDir + "logs");
        fs::create_directories(dir / "in dir");
        fs::create_directories(dir / "out dir");
        // Where the writer's lines look for the tools.
        const qm::BatchConventions posix = qm::BatchConventions::Posix();
        // This fake ends with status 1 for calls that mention "bad clip", so a test picks the
        // failing job by its name alone.
        mencoder = MakeFakeTool(appDir + posix.Rel(qm::block::kMencoderPath), 1, "bad clip");
        besweet = MakeFakeTool(appDir + posix.Rel(qm::block::kBeSweetPath));
        muxer = MakeFakeTool(appDir + posix.Rel(qm::block::kMuxerPath));

        ctx.AppDir = appDir;
        ctx.conv = qm::BatchConventions::Posix();
        ctx.geometry.SrcWidth = 640;
        ctx.geometry.SrcHeight = 480;
        ctx.geometry.OutWidth = 480;
        ctx.geometry.OutHeight = 272;
        // mencoder audio at a constant bitrate unless a test says otherwise, not the first start's choice
        ctx.options.audioEncoder = qm::AudioEncoder::Mencoder;
        ctx.options.abr = false;
        ctx.options.hybridGain = false;
    }

    // Takes the name without an extension, so "bad clip 50%" also predicts the temporary name "bad
    // clip 50%_tmp.avi" beside the output. The source is not created, as the fakes do not need it.
    qm::JobRequest Job(const std::string& name) {
        qm::JobRequest req;
        req.SourcePath = dir / ("in dir/" + name + ".avi");
        req.OutputPath = dir / ("out dir/" + name + ".pmp");
        return req;
    }

    TempDir dir;
    std::string appDir, mencoder, besweet, muxer;
    qm::JobContext ctx;
};

// Callers pass whole bracketed arguments, such as "[-o] [path]". Without the brackets, a piece
// would also match inside a longer argument.
bool AnyCallHas(const std::vector<std::string>& calls, const std::string& piece) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& c) { return c.find(piece) != std::string::npos; });
}

}  // namespace

TEST_F(CmdQueue, TwoJobQueueWithAFailingFirstJob) {
    std::string queue = qm::BatchFileFor(ctx, qm::JobMode::Queue);
    ASSERT_EQ(queue, appDir + "logs/encode.bat");
    ASSERT_EQ(qm::CreateBatchFile(queue), "");
    ASSERT_EQ(qm::WriteJobCommands(ctx, Job("bad clip 50%")).status, qm::WriteStatus::Ok);
    ctx.options.audioEncoder = qm::AudioEncoder::BeSweet;  // the second job's audio goes through BeSweet
    ASSERT_EQ(qm::WriteJobCommands(ctx, Job("good clip 100%")).status, qm::WriteStatus::Ok);
    // Added once after both jobs, so the prompt belongs to the queue and not to a job.
    ASSERT_EQ(qm::AppendBatchLine(queue, qm::kQueuePause), "");

    RunOptions options;
    options.cwd = dir.path();
    RunResult r = RunInterpreter(queue, options);
    ASSERT_TRUE(r.finished);
    // The exit status follows the last ERRORLEVEL, so the second job's success hides the first
    // job's failure here. The printed text has to show that failure.
    EXPECT_EQ(r.exitCode, 0) << r.err;

    size_t failed = r.out.find("Something went wrong during encoding...");
    size_t done = r.out.find("All done");
    ASSERT_NE(failed, std::string::npos) << r.out;
    ASSERT_NE(done, std::string::npos) << r.out;
    EXPECT_LT(failed, done);
    // Searching from one past the first hit proves that each message appears exactly once. A
    // second "All done" would mean the failed job had carried on.
    EXPECT_EQ(r.out.find("Something went wrong", failed + 1), std::string::npos);
    EXPECT_EQ(r.out.find("All done", done + 1), std::string::npos);
    EXPECT_NE(r.out.find("Press any key to continue . . . "), std::string::npos);
    EXPECT_EQ(r.err.find("could not be started"), std::string::npos) << r.err;

    // The first job stopped at its first failing step; the second ran every step.
    std::vector<std::string> encCalls = CallsOf(mencoder);
    // With these options a complete job needs more than one mencoder call, so a single "bad clip"
    // call shows that the steps after the failure were skipped.
    EXPECT_EQ(std::count_if(encCalls.begin(), encCalls.end(),
                            [](const std::string& c) { return c.find("bad clip") != std::string::npos; }),
              1);
    EXPECT_TRUE(AnyCallHas(encCalls, "[" + (dir / "in dir/good clip 100%.avi") + "]"));
    EXPECT_TRUE(AnyCallHas(CallsOf(besweet), "[" + (dir / "in dir/good clip 100%.avi") + "]"));
    std::vector<std::string> muxCalls = CallsOf(muxer);
    ASSERT_EQ(muxCalls.size(), 1u);
    EXPECT_TRUE(AnyCallHas(muxCalls, "[-o] [" + (dir / "out dir/good clip 100%.pmp") + "]"));

    EXPECT_EQ(ReadFile(dir / "out dir/good clip 100%.pmp"), "made by pmp_muxer.exe\n");
    EXPECT_FALSE(Exists(dir / "out dir/good clip 100%_tmp.avi"));
    EXPECT_FALSE(Exists(dir / "out dir/good clip 100%_tmp.mp3"));
    EXPECT_FALSE(Exists(dir / "out dir/bad clip 50%.pmp"));
    EXPECT_NE(ReadFile(appDir + "logs/video.log").find("stderr of mencoder.exe"), std::string::npos);
}

TEST_F(CmdQueue, PreviewPlaysBeforeItIsDeleted) {
    std::string opener = dir / "opener.sh";
    // The opener sleeps before looking for the file. If the interpreter did not wait for it, the
    // batch's delete line would win within those 0.2 seconds and played.txt would never be
    // written.
    WriteFile(opener,
              "#!/bin/sh\nsleep 0.2\n[ -f \"$1\" ] && echo \"played $1\" >> " + ShellQuote(dir / "played.txt") + "\n");
    fs::permissions(opener, fs::perms::owner_all);

    std::string preview = qm::BatchFileFor(ctx, qm::JobMode::Preview);
    ASSERT_EQ(preview, appDir + "logs/preview.bat");
    ASSERT_EQ(qm::CreateBatchFile(preview), "");
    qm::JobRequest req = Job("good clip 100%");
    req.Mode = qm::JobMode::Preview;
    req.Split = true;
    // The length goes to -endpos unchanged: a start of 5 seconds and a length of 10 give
    // "00:00:10", not the end time "00:00:15".
    req.SplitStart = "00:00:05";
    req.SplitLength = "00:00:10";
    ASSERT_EQ(qm::WriteJobCommands(ctx, req).status, qm::WriteStatus::Ok);

    RunOptions options;
    options.cwd = dir.path();
    options.env["QUILLMARK_OPENER"] = opener;
    RunResult r = RunInterpreter(preview, options);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.err.find("could not"), std::string::npos) << r.err;
    // The exact match shows that the file played is the one in the logs folder, not the requested
    // output, and that it is played once.
    EXPECT_EQ(ReadFile(dir / "played.txt"), "played " + appDir + "logs/preview.avi\n");
    EXPECT_FALSE(Exists(appDir + "logs/preview.avi"));
    EXPECT_FALSE(Exists(dir / "out dir/good clip 100%_tmp.avi"));
    EXPECT_FALSE(Exists(dir / "out dir/good clip 100%_tmp.mp3"));
    EXPECT_TRUE(AnyCallHas(CallsOf(mencoder), "[-ss] [00:00:05] [-endpos] [00:00:10]"));
}

// Paths that end in backslashes, and a pair of names made to smuggle an option in, reach every tool
// as exactly the arguments they are meant to be.
TEST_F(CmdQueue, PathsEndingInBackslashesReachTheToolsIntact) {
    ctx.options.audioEncoder = qm::AudioEncoder::BeSweet;  // BeSweet takes the source too
    // One pass, with the audio left to BeSweet, leaves mencoder a single call, which the size
    // check below relies on.
    ctx.options.onePass = true;
    // The crafted output names a folder of that name, so that the intended file can be made.
    fs::create_directories(dir / ("my out -o " + dir.path()));
    // A backslash before a closing quote can escape that quote and join the next argument on. In
    // the last case this would turn the " -o " inside the output name into an option. Outputs
    // ending in a backslash have no extension to drop, so their stem is the whole path.
    struct Case {
        std::string source, output;
        std::string stem;  // of the temporary files
    } cases[] = {
        {dir / "in dir/clip\\", dir / "out dir/one.pmp", dir / "out dir/one"},
        {dir / "in dir/clip\\\\", dir / "out dir/two.pmp", dir / "out dir/two"},
        {dir / "in dir/three.avi", dir / "out dir/three\\", dir / "out dir/three\\"},
        {dir / "in dir/four.avi", dir / "out dir/four\\\\", dir / "out dir/four\\\\"},
        {"clip\\", dir / ("my out -o " + (dir / "x.pmp")), dir / ("my out -o " + (dir / "x"))},
    };
    for (const Case& c : cases) {
        // The fakes add to their call records, so without this removal the second case would find
        // two mencoder calls.
        for (const std::string& tool : {mencoder, besweet, muxer}) fs::remove(tool + ".calls");
        const std::string queue = qm::BatchFileFor(ctx, qm::JobMode::Queue);
        ASSERT_EQ(qm::CreateBatchFile(queue), "");
        qm::JobRequest req;
        req.SourcePath = c.source;
        req.OutputPath = c.output;
        ASSERT_EQ(qm::WriteJobCommands(ctx, req).status, qm::WriteStatus::Ok);

        RunOptions options;
        options.cwd = dir.path();
        RunResult r = RunInterpreter(queue, options);
        ASSERT_TRUE(r.finished) << c.source;
        // Comparing the whole text fixes the order of the steps: video, audio, muxing, then the
        // message. No pause line was added, so no prompt appears.
        EXPECT_EQ(r.out, "stdout of mencoder.exe\nstdout of BeSweet.exe\nstdout of pmp_muxer.exe\nAll done\n")
            << c.source << "\n"
            << r.err;

        const std::string tmpVideo = c.stem + "_tmp.avi";
        const std::string tmpAudio = c.stem + "_tmp.mp3";
        const std::vector<std::string> enc = CallsOf(mencoder);
        ASSERT_EQ(enc.size(), 1u) << c.source;
        const std::string encTail = "[-nosound] [" + c.source + "] [-o] [" + tmpVideo + "]";
        // Only the end of the call matters here. The min keeps the start from wrapping below zero:
        // a call of 30 characters against a tail of 50 starts at 0 and fails the comparison
        // instead of throwing.
        EXPECT_EQ(enc[0].substr(enc[0].size() - std::min(enc[0].size(), encTail.size())), encTail) << c.source;
        EXPECT_EQ(CallsOf(besweet),
                  std::vector<std::string>{"CALL [-core(] [-input] [" + c.source + "] [-output] [" + tmpAudio +
                                           "] [-logfile] [" + appDir +
                                           "logs/sound.log] [)] [-azid(] [-c] [normal] "
                                           "[--maximise] [-L] [-3db] [)] [-ota(] [-d] [0] [-g] [0db] [)] [-lame(] [-b] "
                                           "[112] [--resample] [44.1] [)]"})
            << c.source;
        EXPECT_EQ(CallsOf(muxer), std::vector<std::string>{"CALL [-v] [" + tmpVideo + "] [-a] [" + tmpAudio +
                                                           "] [-o] [" + c.output + "]"})
            << c.source;
        // The fake muxer writes to the path it was given, so reading the file back proves that the
        // output name arrived unchanged.
        EXPECT_EQ(ReadFile(c.output), "made by pmp_muxer.exe\n") << c.output;
        EXPECT_FALSE(Exists(tmpVideo)) << tmpVideo;
    }
}

// A two-pass job of a run with several jobs at once, with the real tools: the interpreter gives the
// job's logs their own names and the mencoder tool its pass log, by the same rule, so the second pass
// finds what the first wrote and nothing of the shared names is touched.
TEST_F(CmdQueue, TwoPassJobOfARunWithSeveralAtOnceKeepsToItsOwnPassLog) {
    for (const char* program : {"ffmpeg", "mencoder"})
        if (std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) != 0)
            QM_GTEST_MISSING_TOOL(std::string(program) + " is not installed");
    const std::string app = dir / "real app/";
    fs::create_directories(app + "logs");
    // The link puts the built tools where the writer's lines look for them, in a folder apart from
    // the fixture's fakes.
    fs::create_directory_symlink(std::string(QM_BUILD_DIR) + "/apps", app + "apps");
    const std::string clip = dir / "in dir/clip.avi";
    // Makes two seconds at 25 frames a second, 50 frames in all, with a tone as sound. Its 320x240
    // size is repeated in the source geometry below.
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                           "sine=frequency=440:sample_rate=44100 -t 2 -c:v mpeg4 -c:a libmp3lame -ac 2 -y " +
                           ShellQuote(clip))
                              .c_str()),
              0);
    // Has to be set before the batch path is asked for, since the queue file and its logs live
    // under this folder.
    ctx.AppDir = app;
    ctx.geometry.SrcWidth = 320;
    ctx.geometry.SrcHeight = 240;
    ctx.geometry.OutWidth = 352;
    ctx.geometry.OutHeight = 272;
    const std::string queue = qm::BatchFileFor(ctx, qm::JobMode::Queue);
    ASSERT_EQ(qm::CreateBatchFile(queue), "");
    qm::JobRequest req;
    req.SourcePath = clip;
    req.OutputPath = dir / "out dir/clip.pmp";
    ASSERT_EQ(qm::WriteJobCommands(ctx, req).status, qm::WriteStatus::Ok);

    RunOptions options;
    // The same "2" is passed to JobOwnPath below, so the two values must change together.
    options.env[qm::kJobNumberVariable] = "2";
    options.timeoutMs = 240000;
    const RunResult r = RunInterpreter(queue, options);
    ASSERT_TRUE(r.finished);
    // "All done\n" is 9 characters long. Only the end is compared because the real tools print
    // text of their own first.
    EXPECT_EQ(r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 9)), "All done\n") << r.out << r.err;
    EXPECT_GT(fs::file_size(req.OutputPath), 0u);
    for (const char* shared : {"divx2pass.log", "video.log"}) {
        // The numbered file must exist and the shared one must not, which catches a tool or a
        // redirection that ignores the job number.
        EXPECT_TRUE(Exists(qm::JobOwnPath(app + "logs/" + shared, "2"))) << shared;
        EXPECT_FALSE(Exists(app + "logs/" + shared)) << shared;
    }
}
