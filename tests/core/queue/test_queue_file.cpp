// The queue file as one document: every kind of block the job writer appends read back (source,
// output, title), the changes made in place (erase, move, replace) against the file written that way,
// the closing lines, which files may run job by job, and reading again only what changed.
#include <gtest/gtest.h>

#include <functional>

#include "core/dvd/dvd_report.h"
#include "core/job/job_writer.h"
#include "core/queue/queue_file.h"
#include "temp_folder.h"

namespace {

using qmtest::GetFile;
using JobSetup = std::function<void(qm::JobContext&, qm::JobRequest&)>;

// What a job is, as a fresh reading of the file gives it: compared after a change made in place.
std::string Shape(const qm::QueueJob& j) {
    std::string s = std::to_string(j.first) + "-" + std::to_string(j.last) + " err " + std::to_string(j.errLabel) +
                    " " + j.source + " > " + j.outputPath + " from " + j.sourcePath + " steps";
    for (const qm::QueueStep& step : j.steps) s += " " + std::to_string(step.line) + ":" + qm::StepWord(step.kind);
    for (const std::string& t : j.temporaries) s += " del " + t;
    return s;
}

std::vector<std::string> Shapes(const std::vector<qm::QueueJob>& jobs) {
    std::vector<std::string> out;
    for (const qm::QueueJob& j : jobs) out.push_back(Shape(j));
    return out;
}

class QueueFileTest : public qmtest::TempFolderTest {
protected:
    // A context of the given form whose work files are in the test's folder.
    qm::JobContext Context(const qm::BatchConventions& conv) const {
        qm::JobContext ctx;
        ctx.AppDir = conv.separator == '/' ? "/opt/q/" : "C:\\Q\\";
        ctx.LogsDir = dir_.string() + "/";
        ctx.conv = conv;
        ctx.geometry = {640, 480, 480, 272, 0, 0, {}};
        ctx.options.audioEncoder = qm::AudioEncoder::Mencoder;
        ctx.options.abr = false;
        ctx.options.hybridGain = false;
        return ctx;
    }
    std::string In(const qm::BatchConventions& conv) const { return conv.separator == '/' ? "/in/" : "D:\\in\\"; }
    std::string Out(const qm::BatchConventions& conv) const { return conv.separator == '/' ? "/out/" : "E:\\out\\"; }

    // A queue file as the program makes it: "@echo off", the writer's blocks, then the closing lines.
    // Returns its bytes.
    std::string WriteQueue(const std::vector<std::pair<qm::JobContext, qm::JobRequest>>& jobs,
                           const std::vector<std::string>& closing = {}) {
        const std::string path = (dir_ / "encode.bat").string();
        EXPECT_EQ(qm::CreateBatchFile(path), "");
        for (const auto& [ctx, req] : jobs) {
            EXPECT_EQ(qm::BatchFileFor(ctx, req.Mode), path);
            EXPECT_EQ(qm::WriteJobCommands(ctx, req).status, qm::WriteStatus::Ok);
        }
        for (const std::string& line : closing) EXPECT_EQ(qm::AppendBatchLine(path, line), "");
        return GetFile(path);
    }
};

// Each codec and audio route of a file job, a DVD title, a fragment, a chosen track, in one queue with
// its closing line, in both forms: each block's source, output and title as the block tells them.
TEST_F(QueueFileTest, ReadsBackEveryKindOfBlockTheWriterMakes) {
    struct Case {
        const char* what;
        JobSetup setup;
        bool dvd;
    };
    const auto besweet = [](qm::JobContext& c) { c.options.audioEncoder = qm::AudioEncoder::BeSweet; };
    const Case cases[] = {
        {"DivX, two passes, mencoder's audio", [](auto&, auto&) {}, false},
        {"XviD, one pass, BeSweet",
         [&](auto& c, auto&) {
             c.options.codec = "XviD";
             c.options.onePass = true;
             besweet(c);
         },
         false},
        {"x264, two passes, BeSweet",
         [&](auto& c, auto&) {
             c.options.codec = "x264 (AVC)";
             besweet(c);
         },
         false},
        {"x264, constant quality",
         [](auto& c, auto&) {
             c.options.codec = "x264 (AVC)";
             c.options.rateMode = qm::RateMode::ConstantQuality;
         },
         false},
        {"third audio track, mencoder", [](auto& c, auto&) { c.options.audioTrack = 2; }, false},
        {"second audio track, BeSweet with gain",
         [&](auto& c, auto&) {
             besweet(c);
             c.options.audioTrack = 1;
             c.options.hybridGain = true;
         },
         false},
        {"fragment",
         [](auto&, auto& r) {
             r.Split = true;
             r.SplitStart = "00:01:00";
             r.SplitLength = "00:00:20";
         },
         false},
        {"stream copy", [](auto& c, auto&) { c.options.streamCopy = true; }, false},
        {"DVD title, one pass",
         [](auto& c, auto&) {
             c.options.onePass = true;
             c.options.dvdAudioStream = "aid: 129";
         },
         true},
        {"DVD title, BeSweet chosen", [&](auto& c, auto&) { besweet(c); }, true},
    };
    for (const qm::BatchConventions& conv : {qm::BatchConventions::Windows(), qm::BatchConventions::Posix()}) {
        SCOPED_TRACE(conv.separator);
        std::vector<std::pair<qm::JobContext, qm::JobRequest>> jobs;
        for (size_t i = 0; i < std::size(cases); ++i) {
            qm::JobContext ctx = Context(conv);
            qm::JobRequest req;
            const std::string n = std::to_string(i + 1);
            if (cases[i].dvd) {
                ctx.options.source = qm::SourceKind::Dvd;
                req.SourcePath = qm::DvdSourceText(In(conv) + "disc " + n, "2", "1", "3");
            } else {
                req.SourcePath = In(conv) + "clip" + n + ".avi";
            }
            req.OutputPath = Out(conv) + "clip" + n + ".pmp";
            cases[i].setup(ctx, req);
            jobs.emplace_back(ctx, req);
        }
        for (const char* closing : {qm::kQueuePause, qm::kQueueShutdown}) {
            const std::string bytes = WriteQueue(jobs, {closing});
            const qm::QueueFile q = qm::QueueFile::Parse(bytes, conv);
            ASSERT_EQ(q.Jobs().size(), std::size(cases));
            EXPECT_EQ(q.LineEnd(), "\r\n");
            for (size_t i = 0; i < std::size(cases); ++i) {
                SCOPED_TRACE(cases[i].what);
                const qm::QueueJob& job = q.Jobs()[i];
                const qm::JobRequest& req = jobs[i].second;
                const std::string n = std::to_string(i + 1);
                EXPECT_EQ(job.source, cases[i].dvd ? "disc " + n + " dvd://2" : "clip" + n + ".avi");
                EXPECT_EQ(job.sourcePath, cases[i].dvd ? "" : req.SourcePath);
                EXPECT_EQ(job.outputPath, req.OutputPath);
                EXPECT_EQ(job.output, "clip" + n + ".pmp");
                const qm::JobName name = qm::NameOf(job);
                EXPECT_EQ(name.source + " > " + name.output, job.source + " > clip" + n + ".pmp");
                EXPECT_EQ(job.fragmentStart, req.Split ? req.SplitStart : "");
                EXPECT_EQ(job.audioTrack, cases[i].dvd ? -1 : jobs[i].first.options.audioTrack);
                // A block is its lines from the blank line before it: the key names them alone.
                EXPECT_TRUE(q.Lines()[q.Block(i).at].empty());
                EXPECT_EQ(q.Lines()[q.Block(i).at + 1], "rem Encoding starts here...");
                EXPECT_EQ(q.Key(i), qm::QueueFile(q.BlockLines(i), conv).Key(0));
            }
            EXPECT_EQ(q.ClosingLines(), 1u);
            EXPECT_TRUE(q.JobsRunApart());
            EXPECT_EQ(q.Text(), bytes);
        }
    }
}

// A preview body is one job that runs to the file's end and makes the preview file in place; a job
// without a muxer makes the last file a step writes.
TEST_F(QueueFileTest, TheFileAJobWritesIsOneRule) {
    const qm::BatchConventions conv = qm::BatchConventions::Posix();
    qm::JobContext ctx = Context(conv);
    qm::JobRequest req;
    req.SourcePath = "/in/clip.avi";
    req.OutputPath = "/out/clip.pmp";
    req.Mode = qm::JobMode::Preview;
    ASSERT_EQ(qm::CreateBatchFile(qm::BatchFileFor(ctx, qm::JobMode::Preview)), "");
    ASSERT_EQ(qm::WriteJobCommands(ctx, req).status, qm::WriteStatus::Ok);
    const qm::QueueFile preview = qm::QueueFile::Parse(GetFile(qm::BatchFileFor(ctx, qm::JobMode::Preview)), conv);
    ASSERT_EQ(preview.Jobs().size(), 1u);
    EXPECT_EQ(preview.Jobs()[0].last, static_cast<int>(preview.Lines().size()) - 1);
    EXPECT_EQ(preview.Jobs()[0].outputPath, ctx.LogsDir + "preview.avi");
    EXPECT_EQ(preview.Jobs()[0].output, "preview.avi");
    EXPECT_EQ(preview.Jobs()[0].sourcePath, req.SourcePath);
    EXPECT_EQ(preview.ClosingLines(), 0u);

    req.Mode = qm::JobMode::Queue;
    qm::QueueFile q = qm::QueueFile::Parse(WriteQueue({{ctx, req}}), conv);
    ASSERT_EQ(q.Jobs().size(), 1u);
    EXPECT_EQ(q.Jobs()[0].outputPath, "/out/clip.pmp");
    EXPECT_EQ(qm::MuxedFileOf(q.Jobs()[0]), "/out/clip.pmp");
    // Without its muxer line the job's last file is the sound mencoder writes.
    const qm::QueueStep mux = q.Jobs()[0].steps.back();
    ASSERT_EQ(mux.kind, qm::StepKind::Mux);
    q.EraseLines({size_t(mux.line), 1});
    EXPECT_EQ(q.Jobs()[0].outputPath, "/out/clip_tmp.mp3");
    EXPECT_EQ(q.Jobs()[0].output, "clip_tmp.mp3");
    EXPECT_EQ(qm::MuxedFileOf(q.Jobs()[0]), "");  // no PMP file to check
}

// Erasing, moving and replacing blocks gives the file the writer would have written so, and the jobs
// a fresh reading finds, though only the lines changed were split again.
TEST_F(QueueFileTest, ChangesInPlaceReadAsTheFileWrittenSo) {
    const qm::BatchConventions conv = qm::BatchConventions::Windows();
    std::vector<std::pair<qm::JobContext, qm::JobRequest>> j(3);
    for (size_t i = 0; i < j.size(); ++i) {
        j[i].first = Context(conv);
        j[i].second.SourcePath = In(conv) + "c" + std::to_string(i) + ".avi";
        j[i].second.OutputPath = Out(conv) + "c" + std::to_string(i) + ".pmp";
    }
    j[1].first.options.codec = "x264 (AVC)";
    j[1].first.options.onePass = true;
    const std::string all = WriteQueue({j[0], j[1], j[2]}, {qm::kQueuePause});
    struct Case {
        const char* what;
        std::function<void(qm::QueueFile&)> change;
        std::vector<std::pair<qm::JobContext, qm::JobRequest>> written;
        std::vector<std::string> closing;
    };
    const Case cases[] = {
        {"erase the middle one", [](qm::QueueFile& q) { q.EraseJob(1); }, {j[0], j[2]}, {qm::kQueuePause}},
        {"erase the last one", [](qm::QueueFile& q) { q.EraseJob(2); }, {j[0], j[1]}, {qm::kQueuePause}},
        {"erase all",
         [](qm::QueueFile& q) {
             for (int k = 2; k >= 0; --k) q.EraseJob(size_t(k));
         },
         {},
         {qm::kQueuePause}},
        {"move the first down",
         [](qm::QueueFile& q) { q.SwapLines(q.Piece(0), q.Piece(1)); },
         {j[1], j[0], j[2]},
         {qm::kQueuePause}},
        {"move the last up",
         [](qm::QueueFile& q) { q.SwapLines(q.Piece(2), q.Piece(1)); },
         {j[0], j[2], j[1]},
         {qm::kQueuePause}},
        {"replace the first by the last",
         [](qm::QueueFile& q) { q.ReplaceLines(q.Block(0), q.BlockLines(2)); },
         {j[2], j[1], j[2]},
         {qm::kQueuePause}},
        {"drop the closing line", [](qm::QueueFile& q) { EXPECT_TRUE(q.DropClosingLines()); }, {j[0], j[1], j[2]}, {}},
        {"erase by key, the middle one",
         [](qm::QueueFile& q) { EXPECT_TRUE(q.EraseJobsByKey({q.Key(1)}).empty()); },
         {j[0], j[2]},
         {qm::kQueuePause}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qm::QueueFile q = qm::QueueFile::Parse(all, conv);
        c.change(q);
        const std::string expected = WriteQueue(c.written, c.closing);
        EXPECT_EQ(q.Text(), expected);
        const qm::QueueFile fresh = qm::QueueFile::Parse(expected, conv);
        EXPECT_EQ(Shapes(q.Jobs()), Shapes(fresh.Jobs()));
        EXPECT_EQ(q.Keys(), fresh.Keys());
        // The file changed so by someone else: only the lines that differ are split again.
        qm::QueueFile updated = qm::QueueFile::Parse(all, conv);
        for (size_t k = 0; k < updated.Jobs().size(); ++k) updated.Summary(k);  // made before the change
        EXPECT_TRUE(updated.Update(expected));
        EXPECT_EQ(updated.Text(), expected);
        EXPECT_EQ(Shapes(updated.Jobs()), Shapes(fresh.Jobs()));
        EXPECT_EQ(updated.Keys(), fresh.Keys());
        for (size_t k = 0; k < fresh.Jobs().size(); ++k) EXPECT_EQ(updated.Summary(k), fresh.Summary(k)) << k;
    }
}

// A block the user cut short (no "goto next") runs to the next block: when that one goes, it runs to
// the one after, as a fresh reading says.
TEST_F(QueueFileTest, AnEraseSplitsTheJobBeforeItAgain) {
    const qm::BatchConventions conv = qm::BatchConventions::Posix();
    std::vector<std::pair<qm::JobContext, qm::JobRequest>> j(3, {Context(conv), {}});
    for (size_t i = 0; i < j.size(); ++i) {
        j[i].second.SourcePath = "/in/c" + std::to_string(i) + ".avi";
        j[i].second.OutputPath = "/out/c" + std::to_string(i) + ".pmp";
    }
    qm::QueueFile q = qm::QueueFile::Parse(WriteQueue(j), conv);
    std::vector<std::string> lines = q.Lines();
    const auto cut = std::find(lines.begin(), lines.end(), "goto next");
    ASSERT_NE(cut, lines.end());
    lines.erase(cut, lines.begin() + q.Jobs()[0].last + 1);
    q = qm::QueueFile(lines, conv);
    ASSERT_EQ(size_t(q.Jobs()[0].last), q.Block(1).at);
    q.EraseJob(1);
    EXPECT_EQ(Shapes(q.Jobs()), Shapes(qm::QueueFile(q.Lines(), conv).Jobs()));
    EXPECT_EQ(size_t(q.Jobs()[0].last), q.Block(1).at);
}

// The closing lines are the "pause" and "shutdown -s" after the last job, whatever their case; they go
// and nothing else does.
TEST_F(QueueFileTest, ClosingLinesAfterTheLastJobGo) {
    const qm::BatchConventions conv = qm::BatchConventions::Posix();
    qm::JobRequest req;
    req.SourcePath = "/in/c.avi";
    req.OutputPath = "/out/c.pmp";
    const std::string plain = WriteQueue({{Context(conv), req}});
    const std::string closed = WriteQueue({{Context(conv), req}}, {"echo kept", "  PAUSE ", qm::kQueueShutdown});
    qm::QueueFile q = qm::QueueFile::Parse(closed, conv);
    EXPECT_EQ(q.ClosingLines(), 2u);
    EXPECT_TRUE(q.DropClosingLines());
    EXPECT_EQ(q.Text(), plain + "echo kept\r\n");
    EXPECT_FALSE(q.DropClosingLines());
    // A file without jobs: every closing line is after its last job.
    qm::QueueFile empty = qm::QueueFile::Parse("@echo off\npause\n", conv);
    EXPECT_EQ(empty.LineEnd(), "\n");
    EXPECT_TRUE(empty.DropClosingLines());
    EXPECT_EQ(empty.Text(), "@echo off\n");
    EXPECT_FALSE(empty.JobsRunApart());
}

// A file runs job by job only when the lines outside its jobs start nothing and jump nowhere; any
// other line there makes it run whole, as written.
TEST_F(QueueFileTest, OnlyQuietLinesOutsideTheJobsLetThemRunApart) {
    const qm::BatchConventions conv = qm::BatchConventions::Posix();
    qm::JobRequest req;
    req.SourcePath = "/in/c.avi";
    req.OutputPath = "/out/c.pmp";
    const qm::QueueFile written =
        qm::QueueFile::Parse(WriteQueue({{Context(conv), req}, {Context(conv), req}}, {"pause"}), conv);
    ASSERT_EQ(written.Jobs().size(), 2u);
    const struct {
        const char* line;
        bool quiet;
    } cases[] = {
        {"", true},
        {"@echo off", true},
        {"echo.", true},
        {"ECHO: x", true},
        {"rem note", true},
        {"cls", true},
        {"pause", true},
        {"shutdown -s", true},
        {"goto next", false},
        {"\"/usr/bin/true\" x", false},
        {"call other.bat", false},
        {"set X=1", false},
        {"cd /d /out", false},
        {"echoer x", false},
        {":label", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(qm::QuietLine(c.line), c.quiet);
        // Before the first job, between the two, and after the last.
        for (size_t at : {size_t(1), written.Block(1).at, written.Lines().size()}) {
            std::vector<std::string> lines = written.Lines();
            lines.insert(lines.begin() + long(at), c.line);
            const qm::QueueFile q(lines, conv);
            ASSERT_EQ(q.Jobs().size(), 2u);
            EXPECT_EQ(q.JobsRunApart(), c.quiet) << at;
        }
    }
    // A job's own lane: the lines before the first job and its own.
    const std::vector<bool> lane = qm::JobLaneLines(written.Lines().size(), written.Jobs(), 1);
    for (size_t i = 0; i < lane.size(); ++i) {
        const bool own = int(i) >= written.Jobs()[1].first && int(i) <= written.Jobs()[1].last;
        EXPECT_EQ(lane[i], i < size_t(written.Jobs()[0].first) || own) << i;
    }
}

// The file as it is now is split again only when it is not what the document holds.
TEST_F(QueueFileTest, UpdateSplitsOnlyAnotherText) {
    const qm::BatchConventions conv = qm::BatchConventions::Posix();
    qm::JobRequest req;
    req.SourcePath = "/in/c.avi";
    req.OutputPath = "/out/c.pmp";
    const std::string bytes = WriteQueue({{Context(conv), req}}, {"pause"});
    qm::QueueFile q = qm::QueueFile::Parse(bytes, conv);
    EXPECT_FALSE(q.Update(bytes));
    q.EraseJob(0);
    EXPECT_FALSE(q.Update(q.Text()));
    EXPECT_TRUE(q.Update(bytes));
    EXPECT_EQ(q.Jobs().size(), 1u);
    // The same lines with LF ends are another file: written back as it ends its lines.
    std::string lf = bytes;
    for (size_t p = lf.find("\r\n"); p != std::string::npos; p = lf.find("\r\n", p)) lf.erase(p, 1);
    EXPECT_TRUE(q.Update(lf));
    EXPECT_EQ(q.Text(), lf);
    EXPECT_TRUE(q.Update(bytes.substr(0, bytes.size() - 2)));  // the last line without its end
}

}  // namespace
