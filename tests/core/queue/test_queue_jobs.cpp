// The jobs of a queue file: blocks, steps, the work files they name, and one batch line taken apart.
#include <gtest/gtest.h>

#include <functional>

#include "core/job/job_writer.h"
#include "core/queue/queue_jobs.h"
#include "windows_queue.h"

namespace {

// Writer and splitter must be given the same conventions, since paths are cut at the delimiters
// these hold; the read-back test below passes one ctx.conv to both.
const qm::BatchConventions kWin = qm::BatchConventions::Windows();
const qm::BatchConventions kPosix = qm::BatchConventions::Posix();
using qmtest::WindowsQueue;

// Each number expected here is an index into the vector of lines, counted from 0, so editing the
// sample queue by one line shifts first, errLabel and last for every job after the edit. The lists
// are compared as whole vectors, so their order counts as well as their contents.
TEST(SplitQueueJobs, BlocksNamesStepsAndTemporaries) {
    const auto jobs = qm::SplitQueueJobs(WindowsQueue(), kWin);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].first, 2);
    EXPECT_EQ(jobs[0].errLabel, 16);
    EXPECT_EQ(jobs[0].last, 18);  // ":next": the user's line after it and "pause" belong to no job
    EXPECT_EQ(jobs[1].first, 21);
    EXPECT_EQ(jobs[1].last, 35);
    EXPECT_EQ(jobs[0].source, "clip.avi");
    // One percent sign is expected, the plain file name: a batch file writes a literal percent as
    // two, and SplitBatchWords turns "50%%" into "50%".
    EXPECT_EQ(jobs[0].output, "100%.pmp");
    EXPECT_EQ(jobs[1].source, "my disc dvd://2");
    EXPECT_EQ(jobs[1].output, "t.pmp");

    // Only the kinds are pulled out, so a wrong, missing or reordered step shows up in one
    // comparison of the whole sequence.
    std::vector<qm::StepKind> kinds;
    for (const auto& s : jobs[0].steps) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<qm::StepKind>{qm::StepKind::VideoPass1, qm::StepKind::VideoPass2, qm::StepKind::Audio,
                                                qm::StepKind::Mux}));
    EXPECT_EQ(jobs[0].steps[0].errorLog, R"(C:\Q\logs\video.log)");
    EXPECT_TRUE(jobs[0].steps[0].writes.empty());  // "-o NUL:" writes nothing
    // A step's files go into two lists: the second video pass has its output in writes, while the
    // audio and mux steps have theirs in atomic.
    EXPECT_EQ(jobs[0].steps[1].writes, std::vector<std::string>{R"(E:\out\100%_tmp.avi)"});
    EXPECT_EQ(jobs[0].steps[2].atomic, std::vector<std::string>{R"(E:\out\100%_tmp.mp3)"});
    EXPECT_EQ(jobs[0].steps[3].atomic, std::vector<std::string>{R"(E:\out\100%.pmp)"});
    EXPECT_EQ(jobs[0].temporaries,
              (std::vector<std::string>{R"(E:\out\100%_tmp.mp3)", R"(E:\out\100%_tmp.avi)", R"(E:\out\100%.pmp.log)"}));
    // With three steps the audio stands at index 1; in the two-pass job above it stands at index
    // 2.
    EXPECT_EQ(jobs[1].steps.size(), 3u);
    EXPECT_EQ(jobs[1].steps[1].kind, qm::StepKind::Audio);
}

// Hand-edited queues: "goto :next" ends a job as "goto next" does, and a "del" switch is no file
// while a short POSIX path is one.
TEST(SplitQueueJobs, HandEditedGotoAndDelForms) {
    // The untouched queue serves as the baseline: the edits below replace lines without adding or
    // removing any, so the bounds and labels must come out equal to it.
    const auto written = qm::SplitQueueJobs(WindowsQueue(), kWin);
    for (const char* jump : {"goto :next", "GOTO :Next", "  goto  next"}) {
        // A fresh copy for each spelling keeps one round's edits out of the next.
        std::vector<std::string> lines = WindowsQueue();
        // Index 15 is the line just before the ":err" label, which the first test finds at 16. The
        // spellings vary the colon, the letter case and the spaces around the words.
        lines[15] = jump;
        // This takes the place of the line that deleted the log, so "100%.pmp.log" leaves the
        // temporaries and "/o" comes in its place. "/Q" and "/f" must be dropped as switches,
        // although the quoted "/o" has the same shape.
        lines[13] = "del /Q \"/o\" /f";
        const auto jobs = qm::SplitQueueJobs(lines, kWin);
        ASSERT_EQ(jobs.size(), 2u) << jump;
        EXPECT_EQ(jobs[0].last, written[0].last) << jump;
        EXPECT_EQ(jobs[0].errLabel, written[0].errLabel) << jump;
        EXPECT_EQ(jobs[1].first, written[1].first) << jump;
        EXPECT_EQ(jobs[0].temporaries,
                  (std::vector<std::string>{R"(E:\out\100%_tmp.mp3)", R"(E:\out\100%_tmp.avi)", "/o"}))
            << jump;
    }
}

// A preview block has neither ":err" nor ":next", so no label can close the job and it reaches to
// the end of the file.
TEST(SplitQueueJobs, PreviewRunsToTheEndAndAFileWithoutBlocksHasNoJob) {
    const std::vector<std::string> preview = {
        "@echo off",
        "",
        "rem Encoding starts here...",
        R"("/q/apps/mencoder/mencoder.exe" -sws 9 -ovc lavc -lavcopts vcodec=mpeg4 -nosound "/in/a.avi" -o "/o/a_tmp.avi" 2> "/q/logs/video.log")",
        R"("/q/apps/mencoder/mencoder.exe"  "/in/a.avi" -srate 44100 -oac mp3lame -ovc frameno -of rawaudio -o "/o/a_tmp.mp3" 2> "/q/logs/sound.log")",
        R"("/q/apps/mencoder/mencoder.exe" "/o/a_tmp.avi" -ovc copy -audiofile "/o/a_tmp.mp3" -oac copy -o "/q/logs/preview.avi")",
        R"(del "/o/a_tmp.mp3")",
        R"("/q/logs/preview.avi")",
        R"(del "/q/logs/preview.avi")"};
    const auto jobs = qm::SplitQueueJobs(preview, kPosix);
    ASSERT_EQ(jobs.size(), 1u);
    // Nine lines give a last index of 8, the closing "del", which still belongs to the job
    // although it is not a step.
    EXPECT_EQ(jobs[0].last, 8);
    // No ":err" label is reported as -1, so errLabel has to be tested before it is used as an
    // index.
    EXPECT_EQ(jobs[0].errLabel, -1);
    // The two "del" lines and the "rem" count as no step, which leaves video, audio, mux and play.
    // The assertion stops the test here because the checks below index up to steps[3].
    ASSERT_EQ(jobs[0].steps.size(), 4u);
    // The lavc options hold no "pass=" entry, so this is a plain Video step and not the first of
    // two passes.
    EXPECT_EQ(jobs[0].steps[0].kind, qm::StepKind::Video);
    EXPECT_EQ(jobs[0].steps[2].kind, qm::StepKind::Mux);
    EXPECT_EQ(jobs[0].steps[3].kind, qm::StepKind::Play);
    // The line that plays the result consists of a quoted media file alone; program holds its name
    // without the directory.
    EXPECT_EQ(jobs[0].steps[3].program, "preview.avi");
    EXPECT_EQ(jobs[0].output, "preview.avi");

    // Commands such as "echo" and "pause" do not open a job, so the result is an empty list and
    // not one empty job.
    EXPECT_TRUE(qm::SplitQueueJobs({"@echo off", "echo hi", "pause"}, kPosix).empty());
}

// Every kind of block the job writer makes, read back: the splitter finds the job, one step for each
// tool line written (in order, of the right kind and program), the labels, and the work files.
TEST(SplitQueueJobs, ReadsBackEveryKindOfBlockTheWriterMakes) {
    using K = qm::StepKind;
    using Setup = std::function<void(qm::JobContext&, qm::JobRequest&)>;
    // One job to write and what must be read back from it. Setup is a std::function and not a
    // plain function pointer because the DVD cases capture the dvd string, and it takes the
    // request too, since paths, fragment and mode are set there.
    struct Case {
        const char* what;
        Setup setup;
        std::vector<K> kinds;
        // Compared with the program of each audio step. It can differ from the encoder chosen in
        // the options, as the DVD and fragment cases show.
        const char* audioProgram;
        const char* muxer;   // the program of the last mux step
        const char* source;  // as the splitter names it
    };
    const std::string dvd = R"(-dvd-device "F:\my disc" dvd://2 -chapter 1-3)";
    const Case cases[] = {
        {"DivX, two passes",
         [](auto&, auto&) {},
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux},
         "mencoder.exe",
         "pmp_muxer.exe",
         "clip.avi"},
        {"XviD, one pass",
         [](auto& c, auto&) {
             c.options.codec = "XviD";
             c.options.onePass = true;
         },
         {K::Video, K::Audio, K::Mux},
         "mencoder.exe",
         "pmp_muxer.exe",
         "clip.avi"},
        {"x264, constant quality",
         [](auto& c, auto&) {
             c.options.codec = "x264 (AVC)";
             // Constant quality alone brings the video down to one step: onePass keeps its default
             // here, which in the first case yields two passes.
             c.options.rateMode = qm::RateMode::ConstantQuality;
         },
         {K::Video, K::Audio, K::Mux},
         "mencoder.exe",
         "pmp_muxer_avc.exe",
         "clip.avi"},
        {"x264, two passes, BeSweet",
         [](auto& c, auto&) {
             // Codec and audio encoder act on different steps: x264 selects pmp_muxer_avc.exe for
             // the mux, BeSweet changes only the audio program.
             c.options.codec = "x264 (AVC)";
             c.options.audioEncoder = qm::AudioEncoder::BeSweet;
         },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux},
         "BeSweet.exe",
         "pmp_muxer_avc.exe",
         "clip.avi"},
        {"BeSweet with hybrid gain and ABR",
         [](auto& c, auto&) {
             c.options.audioEncoder = qm::AudioEncoder::BeSweet;
             // Hybrid gain and ABR alter how BeSweet is run, yet the block must still read back as
             // a single audio step.
             c.options.hybridGain = true;
             c.options.abr = true;
         },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux},
         "BeSweet.exe",
         "pmp_muxer.exe",
         "clip.avi"},
        {"DVD title, one pass, audio stream",
         [&dvd](auto& c, auto& r) {
             // The source kind and the request's path are set together: the kind tells the writer
             // to treat the path as DVD arguments and not as a file name.
             c.options.source = qm::SourceKind::Dvd;
             c.options.onePass = true;
             c.options.dvdAudioStream = "aid: 129";
             r.SourcePath = dvd;
         },
         {K::Video, K::Audio, K::Mux},
         "mencoder.exe",
         "pmp_muxer.exe",
         "my disc dvd://2"},
        {"DVD title, two passes, BeSweet chosen",
         [&dvd](auto& c, auto& r) {
             c.options.source = qm::SourceKind::Dvd;
             // BeSweet is chosen, but the expected audio program is mencoder.exe: for a DVD title
             // the writer does not follow that choice.
             c.options.audioEncoder = qm::AudioEncoder::BeSweet;
             r.SourcePath = dvd;
         },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux},
         "mencoder.exe",
         "pmp_muxer.exe",
         "my disc dvd://2"},
        {"fragment, BeSweet chosen",
         [](auto& c, auto& r) {
             // As with a DVD, a fragment has its audio made by mencoder although BeSweet is
             // selected.
             c.options.audioEncoder = qm::AudioEncoder::BeSweet;
             r.Split = true;
             r.SplitStart = "00:01:00";
             r.SplitLength = "00:00:20";
         },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux},
         "mencoder.exe",
         "pmp_muxer.exe",
         "clip.avi"},
        // A chosen audio track is the one the comparison with the source listens to.
        {"audio track chosen, mencoder",
         [](auto& c, auto&) { c.options.audioTrack = 2; },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux},
         "mencoder.exe",
         "pmp_muxer.exe",
         "clip.avi"},
        {"audio track chosen, BeSweet",
         [](auto& c, auto&) {
             c.options.audioEncoder = qm::AudioEncoder::BeSweet;
             // Track 1 must survive the trip through a BeSweet command line; the case before it
             // does the same with track 2 through mencoder.
             c.options.audioTrack = 1;
         },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux},
         "BeSweet.exe",
         "pmp_muxer.exe",
         "clip.avi"},
        {"subtitles",
         [](auto& c, auto&) {
             // Subtitles add no step of their own, so the kinds stay those of the plain two-pass
             // job.
             c.options.subtitles = true;
             c.options.subtitleFile = R"(D:\in\clip.srt)";
             c.options.subtitleBgColor = true;
         },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux},
         "mencoder.exe",
         "pmp_muxer.exe",
         "clip.avi"},
        {"stream copy",
         [](auto& c, auto&) { c.options.streamCopy = true; },
         {K::Video, K::Audio, K::Mux},
         "mencoder.exe",
         "pmp_muxer.exe",
         "clip.avi"},
        {"preview",
         [](auto&, auto& r) { r.Mode = qm::JobMode::Preview; },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux, K::Play},
         "mencoder.exe",
         "mencoder.exe",
         "clip.avi"},
        {"POSIX form",
         [](auto& c, auto& r) {
             // All four values change together, because the loop has already filled in the Windows
             // form. The tools keep their ".exe" names even in POSIX form.
             c.AppDir = "/opt/q/";
             c.conv = kPosix;
             r.SourcePath = "/in/clip.avi";
             r.OutputPath = "/out/clip.pmp";
         },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux},
         "mencoder.exe",
         "pmp_muxer.exe",
         "clip.avi"},
    };
    for (const Case& c : cases) {
        // Names the case in any failure of this round. A failed ASSERT still leaves the whole
        // test, so the cases after it do not run.
        SCOPED_TRACE(c.what);
        qm::JobContext ctx;
        ctx.AppDir = R"(C:\Q\)";
        ctx.conv = kWin;
        ctx.geometry = {640, 480, 480, 272, 0, 0, {}};
        // mencoder audio at a constant bitrate unless a case says otherwise, not the first start's choice
        ctx.options.audioEncoder = qm::AudioEncoder::Mencoder;
        ctx.options.abr = false;
        ctx.options.hybridGain = false;
        qm::JobRequest req;
        req.SourcePath = R"(D:\in\clip.avi)";
        req.OutputPath = R"(E:\out\clip.pmp)";
        // Runs after the defaults, so a case states only what differs, and before BuildJobLines,
        // which reads the result.
        c.setup(ctx, req);
        const std::vector<std::string> block = qm::BuildJobLines(ctx, req);
        std::vector<std::string> file{"@echo off"};
        file.insert(file.end(), block.begin(), block.end());
        // Only a queue gets a closing line after its block, which is why the expected last index
        // differs between the two modes further down.
        if (req.Mode == qm::JobMode::Queue) file.push_back("pause");

        const auto jobs = qm::SplitQueueJobs(file, ctx.conv);
        ASSERT_EQ(jobs.size(), 1u);
        const qm::QueueJob& job = jobs[0];
        // "@echo off" is index 0 and the block's own first line index 1, so the job is counted
        // from the block's second line.
        EXPECT_EQ(job.first, 2);
        // Each tool line stands with its program in quotes; those and no others are the steps.
        std::vector<int> toolLines;
        for (int i = 0; i < static_cast<int>(file.size()); ++i)
            if (!file[i].empty() && file[i][0] == '"') toolLines.push_back(i);
        std::vector<int> stepLines;
        std::vector<K> kinds;
        for (const qm::QueueStep& s : job.steps) {
            stepLines.push_back(s.line);
            kinds.push_back(s.kind);
        }
        // Comparing indexes and not just counts catches a step tied to the wrong line, a tool line
        // passed over and a command wrongly taken for a step.
        EXPECT_EQ(stepLines, toolLines);
        EXPECT_EQ(kinds, c.kinds);
        for (const qm::QueueStep& s : job.steps) {
            if (s.kind == K::Audio) {
                EXPECT_EQ(s.program, c.audioProgram);
            }
        }
        // Searching from the back finds the mux that makes the final file. The check against
        // rend() must come before the dereference, since rend() means the job has no mux step at
        // all.
        const auto lastMux =
            std::find_if(job.steps.rbegin(), job.steps.rend(), [](const qm::QueueStep& s) { return s.kind == K::Mux; });
        ASSERT_NE(lastMux, job.steps.rend());
        EXPECT_EQ(lastMux->program, c.muxer);
        EXPECT_EQ(job.source, c.source);
        // What the run compares the finished file with: the source file itself and the fragment.
        const bool dvdTitle = ctx.options.source == qm::SourceKind::Dvd;
        // A DVD title has no single source file, so the path is empty; for a file it is the full
        // path, unlike job.source, which holds only the name.
        EXPECT_EQ(job.sourcePath, dvdTitle ? std::string() : req.SourcePath);
        // Without Split both fragment fields must be empty; with it they return the texts
        // unchanged, such as "00:01:00" and "00:00:20".
        EXPECT_EQ(job.fragmentStart, req.Split ? req.SplitStart : std::string());
        EXPECT_EQ(job.fragmentLength, req.Split ? req.SplitLength : std::string());
        // A DVD's "-aid 129" is the disc's stream, no track of a file.
        EXPECT_EQ(job.audioTrack, dvdTitle ? -1 : ctx.options.audioTrack);

        // Picks the directory matching the OutputPath in use, so a case that sets another output
        // path needs a change here too. In POSIX form the work files are "/out/clip_tmp.avi" and
        // "/out/clip_tmp.mp3".
        const std::string out = ctx.conv.pathDelimiters == kPosix.pathDelimiters ? "/out/" : R"(E:\out\)";
        const std::vector<std::string>& t = job.temporaries;
        // Only presence is checked here, as the temporaries may hold more than these two; their
        // exact order is pinned by the first test.
        for (const std::string& tmp : {out + "clip_tmp.avi", out + "clip_tmp.mp3"})
            EXPECT_NE(std::find(t.begin(), t.end(), tmp), t.end()) << tmp;
        if (req.Mode == qm::JobMode::Queue) {
            EXPECT_EQ(job.output, "clip.pmp");
            // "pause" occupies index size - 1, so ":next" stands at size - 2. In a file of 20
            // lines that is 18.
            EXPECT_EQ(job.last, static_cast<int>(file.size()) - 2);  // ":next", before the closing line
            EXPECT_EQ(file[job.last], ":next");
            // Guards the lookup below: a job without the label has -1 here, which would index
            // outside the vector.
            ASSERT_GE(job.errLabel, 0);
            EXPECT_EQ(file[job.errLabel], ":err");
            EXPECT_NE(std::find(t.begin(), t.end(), out + "clip.pmp.log"), t.end());
        } else {
            // A preview has no closing line and no labels, so the job ends with the last line of
            // the file.
            EXPECT_EQ(job.last, static_cast<int>(file.size()) - 1);
            EXPECT_EQ(job.errLabel, -1);
        }
    }
}

// The kind follows from the program's file name first and, for mencoder, from its arguments: "-ovc
// frameno" means audio, "-ovc copy" with "-audiofile" means mux, and a "pass=" entry inside a
// codec's option string tells the pass. That entry may stand anywhere between the colons, so
// "bitrate=700:pass=2" is pass 2. With no arguments, a ".avi" counts as Play but a ".cmd" as
// Other.
TEST(StepOf, ProgramsAndPasses) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        qm::StepKind kind;
    } cases[] = {
        {"/q/apps/BeSweet/BeSweet.exe", {"-core("}, qm::StepKind::Audio},
        {"/q/apps/pmp_muxer/pmp_muxer_avc.exe", {"-v", "a"}, qm::StepKind::Mux},
        {"/q/apps/mencoder/mencoder.exe", {"-ovc", "xvid", "-xvidencopts", "pass=1:turbo"}, qm::StepKind::VideoPass1},
        {"/q/apps/mencoder/mencoder.exe",
         {"-ovc", "x264", "-x264encopts", "bitrate=700:pass=2"},
         qm::StepKind::VideoPass2},
        {"/q/apps/mencoder/mencoder.exe",
         {"-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vbitrate=700"},
         qm::StepKind::Video},
        // "vpass=10" is no pass of two; "-passlogfile" is no pass either.
        {"/q/apps/mencoder/mencoder.exe", {"-passlogfile", "p.log", "-lavcopts", "vpass=10"}, qm::StepKind::Video},
        {"/q/apps/mencoder/mencoder.exe",
         {"in.avi", "-oac", "mp3lame", "-ovc", "frameno", "-of", "rawaudio"},
         qm::StepKind::Audio},
        {"/q/apps/mencoder/mencoder.exe", {"a.avi", "-ovc", "copy", "-audiofile", "a.mp3"}, qm::StepKind::Mux},
        {"/usr/bin/sox", {"a"}, qm::StepKind::Other},
        {"/q/logs/preview.avi", {}, qm::StepKind::Play},
        {"/q/apps/tool.cmd", {}, qm::StepKind::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::StepOf(c.program, c.args, kPosix), c.kind) << c.program;
    // The program name is matched without regard to case, and BeSweet needs no arguments to be
    // recognised as audio.
    EXPECT_EQ(qm::StepOf(R"(C:\Q\apps\BeSweet\besweet.EXE)", {}, kWin), qm::StepKind::Audio);
    // StepWord gives a C string, so the text is compared with STREQ; EXPECT_EQ could compare the
    // pointers instead.
    EXPECT_STREQ(qm::StepWord(qm::StepKind::VideoPass1), "video pass 1 of 2");
    EXPECT_STREQ(qm::StepWord(qm::StepKind::VideoPass2), "video pass 2 of 2");
    EXPECT_STREQ(qm::StepWord(qm::StepKind::Play), "play");
}

TEST(SplitBatchWords, QuotesRedirectionsAndPercent) {
    // Traced from the left: the "@" is dropped, the quoted path stays one word with its space, and
    // doubled quotes inside quotes become one, so "q ""r""" reads as q "r". The "2>>" target
    // becomes errorLog, while ">NUL" and "2>&1" vanish without becoming arguments or replacing it.
    const auto w = qm::SplitBatchWords(R"(@ "C:\a b\t.exe" -x "q ""r""" 2>>"C:\l og.txt" >NUL 2>&1 50%% x)");
    EXPECT_EQ(w.program, R"(C:\a b\t.exe)");
    EXPECT_EQ(w.args, (std::vector<std::string>{"-x", R"(q "r")", "50%", "x"}));
    EXPECT_EQ(w.errorLog, R"(C:\l og.txt)");
    // The overwriting "2>" counts like "2>>", and a space may stand before the file name.
    EXPECT_EQ(qm::SplitBatchWords(R"(t.exe a 2> "x.log")").errorLog, "x.log");

    // None of these may become a step. The command word is found in any letter case, with a
    // redirection attached ("CLS>NUL") or in front ("2> NUL cls"), and with "." or ":" directly
    // after it. Labels and the empty line are refused too, and so is "shutdown".
    for (const char* builtin :
         {"rem x",     "echo.",     "ECHO All done", "goto next", "if NOT %ERRORLEVEL% == 0 goto err",
          "del \"a\"", "pause",     "shutdown -s",   ":err",      "",
          "@echo off", "cls",       "CLS>NUL",       "set X=1",   "cd /d ..",
          "chdir x",   "exit /b 1", "erase x",       "echo:x",    "rem > x",
          "2> NUL cls"})
        EXPECT_FALSE(qm::IsProgramLine(builtin)) << builtin;
    // The near misses: a built-in's name must match as a whole word, so "echoer" and "cls.exe" are
    // programs, and quotes make even "cd" one. A leading redirection is skipped before the word is
    // judged.
    for (const char* program : {R"("C:\x.exe" a)", "mencoder a", R"("/q/logs/preview.avi")", "echoer x", "cls.exe",
                                R"("cd" x)", "> log mencoder a"})
        EXPECT_TRUE(qm::IsProgramLine(program)) << program;
}

}  // namespace
