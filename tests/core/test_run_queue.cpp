// Watching a queue run: jobs of a queue file, steps, the tools' progress lines, and the interpreter's
// events turned into job states.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/job_writer.h"
#include "core/run_queue.h"
#include "temp_folder.h"

namespace {

const qm::BatchConventions kWin = qm::BatchConventions::Windows();
const qm::BatchConventions kPosix = qm::BatchConventions::Posix();

// A queue file as the program writes it (Windows form): two jobs, a line the user added between them,
// and the closing line.
std::vector<std::string> WindowsQueue() {
    // Tests name these lines by 0-based index: the first job covers 2 to 18, the second 21 to 33.
    // Adding or removing a line shifts those indexes and also the event numbers in the RunTracker
    // tests, which count from 1. The doubled percent sign in 100%%.pmp is the batch form of a
    // single one.
    return {
        "@echo off",
        "",
        "rem Encoding starts here...",
        R"("C:\Q\apps\mencoder\mencoder.exe" -sws 9 -passlogfile "C:\Q\logs\divx2pass.log" -vf scale=320:240,harddup -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:turbo -nosound "D:\in\clip.avi" -o NUL: 2> "C:\Q\logs\video.log")",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"("C:\Q\apps\mencoder\mencoder.exe" -sws 9 -passlogfile "C:\Q\logs\divx2pass.log" -vf scale=320:240,harddup -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=768 -nosound "D:\in\clip.avi" -o "E:\out\clip_tmp.avi" 2>> "C:\Q\logs\video.log")",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"("C:\Q\apps\BeSweet\BeSweet.exe"  -core( -input "D:\in\clip.avi" -output "E:\out\clip_tmp.mp3" -logfile "C:\Q\logs\sound.log" ) -azid( -c normal --maximise -L -3db ) -ota( -d 0 -g 0db ) -lame( --abr 112 --resample 44.1 ))",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"("C:\Q\apps\pmp_muxer\pmp_muxer.exe" -v "E:\out\clip_tmp.avi" -a "E:\out\clip_tmp.mp3" -o "E:\out\100%%.pmp")",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"(del "E:\out\clip_tmp.mp3")",
        R"(del "E:\out\clip_tmp.avi")",
        R"(del "E:\out\100%%.pmp.log")",
        "echo All done",
        "goto next",
        ":err",
        "echo Something went wrong during encoding...",
        ":next",
        "echo the user's own line",
        "",
        "rem Encoding starts here...",
        R"("C:\Q\apps\mencoder\mencoder.exe" -sws 9 -vf scale=480:272,harddup -ovc x264 -x264encopts crf=22 -nosound -dvd-device "F:\my disc" dvd://2 -chapter 1-3 -o "E:\out\t_tmp.avi" 2> "C:\Q\logs\video.log")",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"("C:\Q\apps\mencoder\mencoder.exe"  -dvd-device "F:\my disc" dvd://2 -chapter 1-3 -aid 129 -srate 44100 -oac mp3lame -lameopts vol=0:mode=0:cbr:br=112 -ovc frameno -of rawaudio -o "E:\out\t_tmp.mp3" 2> "C:\Q\logs\sound.log")",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"("C:\Q\apps\pmp_muxer\pmp_muxer_avc.exe" -v "E:\out\t_tmp.avi" -a "E:\out\t_tmp.mp3" -o "E:\out\t.pmp")",
        "if NOT %ERRORLEVEL% == 0 goto err",
        R"(del "E:\out\t_tmp.mp3")",
        "echo All done",
        "goto next",
        ":err",
        "echo Something went wrong during encoding...",
        ":next",
        "pause",
    };
}

// A job opens at its rem line and here closes at its :next label. The names come from the command
// lines: the source from what mencoder reads, the output from what the muxer writes.
TEST(SplitQueueJobs, BlocksNamesStepsAndTemporaries) {
    const auto jobs = qm::SplitQueueJobs(WindowsQueue(), kWin);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].first, 2);
    EXPECT_EQ(jobs[0].errLabel, 16);
    EXPECT_EQ(jobs[0].last, 18);  // ":next": the user's line after it and "pause" belong to no job
    EXPECT_EQ(jobs[1].first, 21);
    EXPECT_EQ(jobs[1].last, 33);
    EXPECT_EQ(jobs[0].source, "clip.avi");
    EXPECT_EQ(jobs[0].output, "100%.pmp");
    EXPECT_EQ(jobs[1].source, "my disc dvd://2");
    EXPECT_EQ(jobs[1].output, "t.pmp");

    std::vector<qm::StepKind> kinds;
    for (const auto& s : jobs[0].steps) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<qm::StepKind>{qm::StepKind::VideoPass1, qm::StepKind::VideoPass2,
                                                qm::StepKind::Audio, qm::StepKind::Mux}));
    EXPECT_EQ(jobs[0].steps[0].errorLog, R"(C:\Q\logs\video.log)");
    EXPECT_TRUE(jobs[0].steps[0].writes.empty());  // "-o NUL:" writes nothing
    EXPECT_EQ(jobs[0].steps[1].writes, std::vector<std::string>{R"(E:\out\clip_tmp.avi)"});
    // Encoder and muxer outputs are listed as atomic, not as writes. RemoveHalfDoneFiles treats
    // the two differently: for an atomic output it removes part files and leaves a whole one
    // alone.
    EXPECT_EQ(jobs[0].steps[2].atomic, std::vector<std::string>{R"(E:\out\clip_tmp.mp3)"});
    EXPECT_EQ(jobs[0].steps[3].atomic, std::vector<std::string>{R"(E:\out\100%.pmp)"});
    EXPECT_EQ(jobs[0].temporaries,
              (std::vector<std::string>{R"(E:\out\clip_tmp.mp3)", R"(E:\out\clip_tmp.avi)", R"(E:\out\100%.pmp.log)"}));
    EXPECT_EQ(jobs[1].steps.size(), 3u);
    EXPECT_EQ(jobs[1].steps[1].kind, qm::StepKind::Audio);
}

// Hand-edited queues: "goto :next" ends a job as "goto next" does, and a "del" switch is no file
// while a short POSIX path is one.
TEST(SplitQueueJobs, HandEditedGotoAndDelForms) {
    const auto written = qm::SplitQueueJobs(WindowsQueue(), kWin);
    for (const char* jump : {"goto :next", "GOTO :Next", "  goto  next"}) {
        std::vector<std::string> lines = WindowsQueue();
        lines[15] = jump;
        lines[13] = "del /Q \"/o\" /f";
        const auto jobs = qm::SplitQueueJobs(lines, kWin);
        ASSERT_EQ(jobs.size(), 2u) << jump;
        EXPECT_EQ(jobs[0].last, written[0].last) << jump;
        EXPECT_EQ(jobs[0].errLabel, written[0].errLabel) << jump;
        EXPECT_EQ(jobs[1].first, written[1].first) << jump;
        EXPECT_EQ(jobs[0].temporaries, (std::vector<std::string>{R"(E:\out\clip_tmp.mp3)", R"(E:\out\clip_tmp.avi)", "/o"}))
            << jump;
    }
}

// The preview queue has no error checks or labels, so errLabel is -1 and the job extends to the
// last line, index 8. Running the finished preview.avi is a fourth step, although its line is only
// a quoted path. Without the rem line that opens a block there is no job at all.
TEST(SplitQueueJobs, PreviewRunsToTheEndAndAFileWithoutBlocksHasNoJob) {
    const std::vector<std::string> preview = {
        "@echo off", "", "rem Encoding starts here...",
        R"("/q/apps/mencoder/mencoder.exe" -sws 9 -ovc lavc -lavcopts vcodec=mpeg4 -nosound "/in/a.avi" -o "/o/a_tmp.avi" 2> "/q/logs/video.log")",
        R"("/q/apps/mencoder/mencoder.exe"  "/in/a.avi" -srate 44100 -oac mp3lame -ovc frameno -of rawaudio -o "/o/a_tmp.mp3" 2> "/q/logs/sound.log")",
        R"("/q/apps/mencoder/mencoder.exe" "/o/a_tmp.avi" -ovc copy -audiofile "/o/a_tmp.mp3" -oac copy -o "/q/logs/preview.avi")",
        R"(del "/o/a_tmp.mp3")", R"("/q/logs/preview.avi")", R"(del "/q/logs/preview.avi")"};
    const auto jobs = qm::SplitQueueJobs(preview, kPosix);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].last, 8);
    EXPECT_EQ(jobs[0].errLabel, -1);
    ASSERT_EQ(jobs[0].steps.size(), 4u);
    EXPECT_EQ(jobs[0].steps[0].kind, qm::StepKind::Video);
    EXPECT_EQ(jobs[0].steps[2].kind, qm::StepKind::Mux);
    EXPECT_EQ(jobs[0].steps[3].kind, qm::StepKind::Play);
    EXPECT_EQ(jobs[0].steps[3].program, "preview.avi");
    EXPECT_EQ(jobs[0].output, "preview.avi");

    EXPECT_TRUE(qm::SplitQueueJobs({"@echo off", "echo hi", "pause"}, kPosix).empty());
}

// Every kind of block the job writer makes, read back: the splitter finds the job, one step for each
// tool line written (in order, of the right kind and program), the labels, and the work files.
TEST(SplitQueueJobs, ReadsBackEveryKindOfBlockTheWriterMakes) {
    using K = qm::StepKind;
    using Setup = std::function<void(qm::JobContext&, qm::JobRequest&)>;
    struct Case {
        const char* what;
        Setup setup;
        std::vector<K> kinds;
        const char* audioProgram;
        const char* muxer;   // the program of the last mux step
        const char* source;  // as the splitter names it
    };
    const std::string dvd = R"(-dvd-device "F:\my disc" dvd://2 -chapter 1-3)";
    const Case cases[] = {
        {"DivX, two passes", [](auto&, auto&) {}, {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux},
         "mencoder.exe", "pmp_muxer.exe", "clip.avi"},
        {"XviD, one pass",
         [](auto& c, auto&) { c.options.codec = "XviD"; c.options.onePass = true; },
         {K::Video, K::Audio, K::Mux}, "mencoder.exe", "pmp_muxer.exe", "clip.avi"},
        {"x264, constant quality",
         [](auto& c, auto&) { c.options.codec = "x264 (AVC)"; c.options.rateMode = qm::RateMode::ConstantQuality; },
         {K::Video, K::Audio, K::Mux}, "mencoder.exe", "pmp_muxer_avc.exe", "clip.avi"},
        {"x264, two passes, BeSweet",
         [](auto& c, auto&) { c.options.codec = "x264 (AVC)"; c.options.audioEncoder = qm::AudioEncoder::BeSweet; },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux}, "BeSweet.exe", "pmp_muxer_avc.exe", "clip.avi"},
        {"BeSweet with hybrid gain and ABR",
         [](auto& c, auto&) {
             c.options.audioEncoder = qm::AudioEncoder::BeSweet;
             c.options.hybridGain = true;
             c.options.abr = true;
         },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux}, "BeSweet.exe", "pmp_muxer.exe", "clip.avi"},
        {"DVD title, one pass, audio stream",
         [&dvd](auto& c, auto& r) {
             c.options.source = qm::SourceKind::Dvd;
             c.options.onePass = true;
             c.options.dvdAudioStream = "aid: 129";
             r.SourcePath = dvd;
         },
         {K::Video, K::Audio, K::Mux}, "mencoder.exe", "pmp_muxer.exe", "my disc dvd://2"},
        {"DVD title, two passes, BeSweet chosen",
         [&dvd](auto& c, auto& r) {
             c.options.source = qm::SourceKind::Dvd;
             c.options.audioEncoder = qm::AudioEncoder::BeSweet;
             r.SourcePath = dvd;
         },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux}, "mencoder.exe", "pmp_muxer.exe", "my disc dvd://2"},
        {"fragment, BeSweet chosen",
         [](auto& c, auto& r) {
             c.options.audioEncoder = qm::AudioEncoder::BeSweet;
             r.Split = true;
             r.SplitStart = "00:01:00";
             r.SplitLength = "00:00:20";
         },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux}, "mencoder.exe", "pmp_muxer.exe", "clip.avi"},
        {"subtitles",
         [](auto& c, auto&) {
             c.options.subtitles = true;
             c.options.subtitleFile = R"(D:\in\clip.srt)";
             c.options.subtitleBgColor = true;
         },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux}, "mencoder.exe", "pmp_muxer.exe", "clip.avi"},
        {"stream copy", [](auto& c, auto&) { c.options.streamCopy = true; }, {K::Video, K::Audio, K::Mux},
         "mencoder.exe", "pmp_muxer.exe", "clip.avi"},
        {"preview", [](auto&, auto& r) { r.Mode = 2; },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux, K::Play}, "mencoder.exe", "mencoder.exe", "clip.avi"},
        {"POSIX form",
         [](auto& c, auto& r) {
             c.AppDir = "/opt/q/";
             c.conv = kPosix;
             r.SourcePath = "/in/clip.avi";
             r.OutputPath = "/out/clip.pmp";
         },
         {K::VideoPass1, K::VideoPass2, K::Audio, K::Mux}, "mencoder.exe", "pmp_muxer.exe", "clip.avi"},
    };
    for (const Case& c : cases) {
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
        c.setup(ctx, req);
        const std::vector<std::string> block = qm::BuildJobLines(ctx, req);
        std::vector<std::string> file{"@echo off"};
        file.insert(file.end(), block.begin(), block.end());
        if (req.Mode == 1) file.push_back("pause");

        const auto jobs = qm::SplitQueueJobs(file, ctx.conv);
        ASSERT_EQ(jobs.size(), 1u);
        const qm::QueueJob& job = jobs[0];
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
        EXPECT_EQ(stepLines, toolLines);
        EXPECT_EQ(kinds, c.kinds);
        for (const qm::QueueStep& s : job.steps) {
            if (s.kind == K::Audio) {
                EXPECT_EQ(s.program, c.audioProgram);
            }
        }
        const auto lastMux = std::find_if(job.steps.rbegin(), job.steps.rend(),
                                          [](const qm::QueueStep& s) { return s.kind == K::Mux; });
        ASSERT_NE(lastMux, job.steps.rend());
        EXPECT_EQ(lastMux->program, c.muxer);
        EXPECT_EQ(job.source, c.source);

        const std::string out = ctx.conv.pathDelimiters == kPosix.pathDelimiters ? "/out/" : R"(E:\out\)";
        const std::vector<std::string>& t = job.temporaries;
        for (const std::string& tmp : {out + "clip_tmp.avi", out + "clip_tmp.mp3"})
            EXPECT_NE(std::find(t.begin(), t.end(), tmp), t.end()) << tmp;
        if (req.Mode == 1) {
            EXPECT_EQ(job.output, "clip.pmp");
            EXPECT_EQ(job.last, static_cast<int>(file.size()) - 2);  // ":next", before the closing line
            EXPECT_EQ(file[job.last], ":next");
            ASSERT_GE(job.errLabel, 0);
            EXPECT_EQ(file[job.errLabel], ":err");
            EXPECT_NE(std::find(t.begin(), t.end(), out + "clip.pmp.log"), t.end());
        } else {
            EXPECT_EQ(job.last, static_cast<int>(file.size()) - 1);
            EXPECT_EQ(job.errLabel, -1);
        }
    }
}

TEST(StepOf, ProgramsAndPasses) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        qm::StepKind kind;
    } cases[] = {
        {"/q/apps/BeSweet/BeSweet.exe", {"-core("}, qm::StepKind::Audio},
        {"/q/apps/pmp_muxer/pmp_muxer_avc.exe", {"-v", "a"}, qm::StepKind::Mux},
        {"/q/apps/mencoder/mencoder.exe", {"-ovc", "xvid", "-xvidencopts", "pass=1:turbo"}, qm::StepKind::VideoPass1},
        {"/q/apps/mencoder/mencoder.exe", {"-ovc", "x264", "-x264encopts", "bitrate=700:pass=2"}, qm::StepKind::VideoPass2},
        {"/q/apps/mencoder/mencoder.exe", {"-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vbitrate=700"}, qm::StepKind::Video},
        // "vpass=10" is no pass of two; "-passlogfile" is no pass either.
        {"/q/apps/mencoder/mencoder.exe", {"-passlogfile", "p.log", "-lavcopts", "vpass=10"}, qm::StepKind::Video},
        {"/q/apps/mencoder/mencoder.exe", {"in.avi", "-oac", "mp3lame", "-ovc", "frameno", "-of", "rawaudio"}, qm::StepKind::Audio},
        {"/q/apps/mencoder/mencoder.exe", {"a.avi", "-ovc", "copy", "-audiofile", "a.mp3"}, qm::StepKind::Mux},
        {"/usr/bin/sox", {"a"}, qm::StepKind::Other},
        {"/q/logs/preview.avi", {}, qm::StepKind::Play},
        {"/q/apps/tool.cmd", {}, qm::StepKind::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::StepOf(c.program, c.args, kPosix), c.kind) << c.program;
    EXPECT_EQ(qm::StepOf(R"(C:\Q\apps\BeSweet\besweet.EXE)", {}, kWin), qm::StepKind::Audio);
    EXPECT_STREQ(qm::StepWord(qm::StepKind::VideoPass1), "video pass 1 of 2");
    EXPECT_STREQ(qm::StepWord(qm::StepKind::VideoPass2), "video pass 2 of 2");
    EXPECT_STREQ(qm::StepWord(qm::StepKind::Play), "play");
}

TEST(SplitBatchWords, QuotesRedirectionsAndPercent) {
    const auto w = qm::SplitBatchWords(R"(@ "C:\a b\t.exe" -x "q ""r""" 2>>"C:\l og.txt" >NUL 2>&1 50%% x)");
    EXPECT_EQ(w.program, R"(C:\a b\t.exe)");
    EXPECT_EQ(w.args, (std::vector<std::string>{"-x", R"(q "r")", "50%", "x"}));
    EXPECT_EQ(w.errorLog, R"(C:\l og.txt)");
    EXPECT_EQ(qm::SplitBatchWords(R"(t.exe a 2> "x.log")").errorLog, "x.log");

    for (const char* builtin : {"rem x", "echo.", "ECHO All done", "goto next", "if NOT %ERRORLEVEL% == 0 goto err",
                                "del \"a\"", "pause", "shutdown -s", ":err", "", "@echo off", "cls", "CLS>NUL",
                                "set X=1", "cd /d ..", "chdir x", "exit /b 1", "erase x", "echo:x", "rem > x",
                                "2> NUL cls"})
        EXPECT_FALSE(qm::IsProgramLine(builtin)) << builtin;
    for (const char* program : {R"("C:\x.exe" a)", "mencoder a", R"("/q/logs/preview.avi")", "echoer x", "cls.exe",
                                R"("cd" x)", "> log mencoder a"})
        EXPECT_TRUE(qm::IsProgramLine(program)) << program;
}

TEST(LineSplitter, CrLfLoneCrAndTails) {
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::pair<std::string, bool>> lines;  // text, progress
    } cases[] = {
        {{"a\r\nb\n"}, {{"a", false}, {"b", false}}},
        {{"Pos: 1s (1%)\rPos: 2s (2%)\r", "done\n"}, {{"Pos: 1s (1%)", true}, {"Pos: 2s (2%)", true}, {"done", false}}},
        // A CR at the end of one read and the LF at the start of the next are one line end.
        {{"a\r", "\nb"}, {{"a", false}, {"b", false}}},
        {{"par", "tial", "\r"}, {{"partial", true}}},
        {{"no end"}, {{"no end", false}}},
        {{"\n\r\n"}, {{"", false}, {"", false}}},
        {{"a\r\r\n", "\r"}, {{"a", true}, {"", false}, {"", true}}},
    };
    for (const Case& c : cases) {
        qm::LineSplitter s;
        std::vector<std::pair<std::string, bool>> got;
        for (const std::string& chunk : c.chunks)
            for (const auto& l : s.Feed(chunk)) got.emplace_back(l.text, l.progress);
        for (const auto& l : s.Finish()) got.emplace_back(l.text, l.progress);
        EXPECT_EQ(got, c.lines) << c.chunks[0];
    }
    // A progress line whose CR came last is held back, but its percent can be read at once.
    qm::LineSplitter s;
    EXPECT_TRUE(s.Feed("Progress: 40%\r").empty());
    EXPECT_EQ(s.HeldProgress(), "Progress: 40%");
    EXPECT_EQ(s.Feed("\n").size(), 1u);
    EXPECT_EQ(s.HeldProgress(), "");
}

// A tool that prints 16 MB without a line end: the splitter holds no more than a line's cap and one
// read, keeps the line's last 64 KiB, and tells of the cut once, by a note line. A long line that
// ends within one read is cut the same way; the lines after it are whole.
TEST(LineSplitter, EndlessLineIsCappedAndToldOnce) {
    const size_t cap = qm::LineSplitter::kMaxLine, read = 64 * 1024;
    auto byte = [](size_t i) { return static_cast<char>('a' + i % 23); };
    std::string chunk(read, 0);
    qm::LineSplitter s;
    std::vector<qm::LineSplitter::Line> out;
    const size_t total = 16u << 20;
    for (size_t done = 0; done < total; done += read) {
        for (size_t k = 0; k < read; ++k) chunk[k] = byte(done + k);
        for (auto& l : s.Feed(chunk)) out.push_back(std::move(l));
        ASSERT_LE(s.HeldSize(), cap + read);
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].note);
    EXPECT_EQ(out[0].text, qm::LineSplitter::kCutNote);
    const auto last = s.Finish();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_TRUE(last[0].cut);
    EXPECT_FALSE(last[0].note);
    ASSERT_EQ(last[0].text.size(), cap);
    for (size_t k = 0; k < cap; k += 4099) ASSERT_EQ(last[0].text[k], byte(total - cap + k)) << k;

    qm::LineSplitter one;
    const std::string longLine = std::string(cap + 10, 'x') + "y";
    const auto lines = one.Feed(longLine + "\nshort\r\n" + std::string(cap, 'z') + "\n" + longLine + "\n");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[0].note);  // once, before the first line that was cut
    EXPECT_TRUE(lines[1].cut);
    EXPECT_EQ(lines[1].text, std::string(cap - 1, 'x') + "y");
    EXPECT_EQ(lines[2].text, "short");
    EXPECT_FALSE(lines[3].cut);  // exactly the cap
    EXPECT_EQ(lines[3].text.size(), cap);
    EXPECT_TRUE(lines[4].cut);
    for (const auto& l : lines) EXPECT_EQ(l.note, &l == &lines[0]);
    // A log's last lines are what the log says, without the note.
    EXPECT_EQ(qm::LastLines(longLine + "\nend\n", 5).size(), 2u);
}

// mencoder's percent stands in brackets, padded to a fixed width, on a line that starts with
// "Pos:", so "( 0%)" must read as 0. A bracketed percent on other lines is ignored, 420 is refused
// as above 100, and text that is no number gives no value rather than 0.
TEST(ParseProgress, MencoderStatusAndOurTools) {
    struct Case {
        const char* line;
        std::optional<int> percent;
    } cases[] = {
        {"Pos:   2.3s     58f (12%) 33.56fps Trem:   0min   0mb  A-V:0.000 [0:0]", 12},
        {"Pos:   0.0s      1f ( 0%)  0.00fps Trem:   0min   0mb  A-V:0.000 [0:0]", 0},
        {"Pos: 300.0s   7500f (100%) 99.0fps Trem:   0min  12mb", 100},
        {"Progress: 42%", 42},
        {"  Progress: 7%", 7},
        {"Progress: 420%", std::nullopt},
        {"Pos: 1.0s 25f (abc)", std::nullopt},
        {"Video stream: 768.000 kbit/s (96000 B/s) (50%)", std::nullopt},
        {"Writing index... (50%", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::ParseProgress(c.line), c.percent) << c.line;
}

TEST(TimeLeft, UnknownAtFirstThenEstimated) {
    EXPECT_EQ(qm::TimeLeft(50, 2), std::nullopt);   // too few seconds
    EXPECT_EQ(qm::TimeLeft(1, 60), std::nullopt);   // too few percent
    // The estimate assumes a steady speed: 25 percent took 30 seconds, so the other 75 percent
    // takes 30 * 75 / 25 = 90.
    EXPECT_EQ(qm::TimeLeft(25, 30), 90.0);
    // Seconds are rounded before they are split into minutes, so 59.6 becomes 60 and shows as
    // 1:00, not 0:60.
    EXPECT_EQ(qm::DurationText(59.6), "1:00");
    EXPECT_EQ(qm::DurationText(3725), "1:02:05");
}

// Blank lines are dropped, and a run of progress lines shrinks to its last one: of three "Pos:"
// updates only the one at 3% is left before "done".
TEST(LastLines, KeepWhatALogSays) {
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        size_t count;
        V expected;
    } cases[] = {
        {"a\nb\nc\n", 2, V{"b", "c"}},
        {"a\r\n\r\n  \nb", 5, V{"a", "b"}},                      // CR LF, blank lines, no final LF
        {"Pos: 1s (1%)\rPos: 2s (2%)\rPos: 3s (3%)\rdone\n", 5, V{"Pos: 3s (3%)", "done"}},
        {"Progress: 50%\r", 5, V{"Progress: 50%"}},                    // a last progress line stays
        {"", 3, V{}},
    };
    for (const auto& c : cases) EXPECT_EQ(qm::LastLines(c.text, c.count), c.expected) << c.text;
}

TEST(ParseRunEvent, FieldsAreUnescaped) {
    // The real line feed at the end terminates the event and is not part of the last field; the
    // escaped one before it is. Fields must be split at real tabs before escapes are undone, or
    // the escaped tab between x and y would cut that field in two.
    const qm::RunEvent e = qm::ParseRunEvent("start\t4\t1234\t/a b/t.exe\tx\\ty\\\\z\\n\n");
    EXPECT_EQ(e.kind, "start");
    EXPECT_EQ(e.Number(0), 4);
    EXPECT_EQ(e.Number(1), 1234);
    EXPECT_EQ(e.fields, (std::vector<std::string>{"4", "1234", "/a b/t.exe", "x\ty\\z\n"}));
    EXPECT_EQ(qm::ParseRunEvent("end\t0").kind, "end");
    EXPECT_EQ(qm::ParseRunEvent("exit\t4\t0").BatchLine(), 3);
    EXPECT_EQ(qm::ParseRunEvent("end\t0").BatchLine(), -1);
}

TEST(ParseRunEvent, GivesBackWhatFormatRunEventWrote) {
    // Each field is a trap for the escaping: an empty one must not vanish, a trailing backslash
    // must not swallow the separator after it, and a backslash and t written as text must not turn
    // into a tab.
    const std::vector<std::string> fields{"7", "", "C:\\out\\", "tab\there", "two\r\nlines", "\\t is not a tab"};
    const std::string line = qm::FormatRunEvent("echo", fields);
    // An event is one line of the stream, so a raw CR or LF inside a field would split it in two.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    const qm::RunEvent e = qm::ParseRunEvent(line);
    EXPECT_EQ(e.kind, "echo");
    EXPECT_EQ(e.fields, fields);
}

// Feeds event lines; the time is the event's index.
void Feed(qm::RunTracker& t, const std::vector<std::string>& events) {
    // The clock restarts at 0 with each call, so times do not run on when a test feeds the same
    // tracker twice.
    double now = 0;
    for (const std::string& e : events) t.OnEvent(qm::ParseRunEvent(e), now++);
}

// Numbers are read with range checks: a sign, an overflow or trailing text is no number, and a
// field that is no line number names no line.
TEST(ParseRunEvent, NumbersAndLinesAreCheckedForRange) {
    const struct {
        const char* line;
        int number;     // Number(0)
        int batchLine;  // BatchLine()
    } cases[] = {
        {"line\t5", 5, 4},
        {"line\t2147483647", 2147483647, 2147483646},
        {"line\t-2147483648", 0, -1},
        {"line\t2147483648", 0, -1},
        {"line\t99999999999999999999", 0, -1},
        {"line\t-1", 0, -1},
        {"line\t0", 0, -1},
        {"line\t12x", 0, -1},
        {"line\t 12", 0, -1},
        {"line\t", 0, -1},
        {"line", 0, -1},
    };
    for (const auto& c : cases) {
        const qm::RunEvent e = qm::ParseRunEvent(c.line);
        EXPECT_EQ(e.Number(0), c.number) << c.line;
        EXPECT_EQ(e.BatchLine(), c.batchLine) << c.line;
    }
    // A jump whose target is no line number does not take the job to its error label.
    for (const char* target : {"17x", "-2147483648", "4294967313"}) {
        qm::RunTracker t(qm::SplitQueueJobs(WindowsQueue(), kWin));
        Feed(t, {"line\t3", std::string("jump\t3\t") + target, "line\t5", "end\t0"});
        t.Finish(9);
        EXPECT_NE(t.View(0).state, qm::JobState::Failed) << target;
    }
}

TEST(RunTracker, JobsRunFailAndAreSummed) {
    qm::RunTracker t(qm::SplitQueueJobs(WindowsQueue(), kWin));
    Feed(t, {"line\t1", "line\t3", "line\t4", "start\t4\t100\tm"});
    EXPECT_EQ(t.RunningJob(), 0);
    EXPECT_EQ(t.View(0).state, qm::JobState::Running);
    EXPECT_EQ(t.View(0).step, 0);
    EXPECT_EQ(t.View(0).toolPid, 100);
    EXPECT_TRUE(t.OnOutput({"Pos: 1.0s 25f (50%) 25fps", true}));
    EXPECT_FALSE(t.OnOutput({"Pos: 1.1s 26f (50%) 25fps", true}));  // the same percent: no update
    // Half of the first pass: video steps weigh 10, audio and mux 1, so 5 of the job's 22 and of the
    // run's 34.
    EXPECT_EQ(t.JobPercent(0), 22);
    EXPECT_EQ(t.RunPercent(), 14);
    Feed(t, {"exit\t4\t0", "line\t5", "line\t6", "start\t6\t101\tm", "exit\t6\t0", "line\t8", "start\t8\t102\tb",
             "exit\t8\t0", "line\t10", "start\t10\t103\tp", "exit\t10\t0", "line\t12", "line\t16", "jump\t16\t19",
             "line\t20"});
    EXPECT_EQ(t.View(0).state, qm::JobState::Done);
    EXPECT_EQ(t.RunningJob(), -1);  // the user's line between the jobs
    EXPECT_EQ(t.View(1).state, qm::JobState::Waiting);

    // The second job's audio step fails; the batch jumps to its error label.
    Feed(t, {"line\t22", "line\t23", "start\t23\t104\tm", "exit\t23\t0", "line\t24", "line\t25",
             "start\t25\t105\tm", "exit\t25\t1", "line\t26", "jump\t26\t32", "line\t33", "line\t35", "end\t0"});
    t.Finish(99);
    EXPECT_EQ(t.View(1).state, qm::JobState::Failed);
    EXPECT_EQ(t.View(1).failedStep, 1);
    EXPECT_EQ(t.View(1).failedStatus, 1);
    EXPECT_EQ(t.JobPercent(1), 83);  // its video step (10 of 12) was done, not its audio
    // Once the run is over a failed job counts in full here, although its own percent stays at 83.
    EXPECT_EQ(t.RunPercent(), 100);
    EXPECT_EQ(t.Summary(), "2 jobs: 1 done, 1 failed");
}

TEST(RunTracker, CancelAndAnInterpreterEndedFromOutside) {
    qm::RunTracker cancelled(qm::SplitQueueJobs(WindowsQueue(), kWin));
    Feed(cancelled, {"line\t3", "line\t4", "start\t4\t100\tm"});
    cancelled.Cancel(5);
    cancelled.OnEvent(qm::ParseRunEvent("exit\t4\t143"), 6);
    cancelled.Finish(7);
    EXPECT_EQ(cancelled.View(0).state, qm::JobState::Cancelled);
    EXPECT_EQ(cancelled.View(1).state, qm::JobState::Waiting);
    EXPECT_EQ(cancelled.Summary(), "cancelled");
    EXPECT_EQ(cancelled.JobPercent(0), 0);
    EXPECT_EQ(cancelled.RunPercent(), 0);  // a cancelled job counts only what it finished

    // No "end": the interpreter was killed by someone else; the job did not finish.
    qm::RunTracker killed(qm::SplitQueueJobs(WindowsQueue(), kWin));
    Feed(killed, {"line\t3", "line\t4", "start\t4\t100\tm"});
    killed.Finish(3);
    EXPECT_EQ(killed.View(0).state, qm::JobState::Failed);
    EXPECT_EQ(killed.Summary(), "2 jobs: 1 failed, 1 waiting");

    // A program that could not be started fails its job through the same error label.
    qm::RunTracker missing(qm::SplitQueueJobs(WindowsQueue(), kWin));
    Feed(missing, {"line\t3", "line\t4", "error\t4\t9009\t'x' could not be started", "line\t5", "jump\t5\t17",
                   "end\t1"});
    missing.Finish(9);
    EXPECT_EQ(missing.View(0).state, qm::JobState::Failed);
    EXPECT_EQ(missing.View(0).failedMessage, "'x' could not be started");
    EXPECT_EQ(missing.View(0).FailedSignal(), 0);  // 9009 is no signal

    // A tool killed by a signal: the window names the signal.
    qm::RunTracker signalled(qm::SplitQueueJobs(WindowsQueue(), kWin));
    Feed(signalled, {"line\t3", "line\t4", "start\t4\t100\tm", "exit\t4\t137", "line\t5", "jump\t5\t17", "end\t1"});
    signalled.Finish(9);
    EXPECT_EQ(signalled.View(0).state, qm::JobState::Failed);
    EXPECT_EQ(signalled.View(0).FailedSignal(), 9);

    // What else went wrong on a failed program's line comes after its exit, and is the reason.
    qm::RunTracker noLog(qm::SplitQueueJobs(WindowsQueue(), kWin));
    Feed(noLog, {"line\t4", "start\t4\t100\tm", "exit\t4\t1",
                 "error\t4\t1\tthe log could not be written: No space left on device", "line\t5", "jump\t5\t17",
                 "end\t1"});
    noLog.Finish(9);
    EXPECT_EQ(noLog.View(0).state, qm::JobState::Failed);
    EXPECT_EQ(noLog.View(0).failedStep, 0);
    EXPECT_EQ(noLog.View(0).failedStatus, 1);
    EXPECT_EQ(noLog.View(0).failedMessage, "the log could not be written: No space left on device");
}

// Each job run by an interpreter of its own, two at once: events go to their job by the caller, the
// first failed step is the one told, and the states a window adds after the tools.
TEST(RunTracker, JobsOfTheirOwnInterpretersRunAtOnce) {
    qm::RunTracker t(qm::SplitQueueJobs(WindowsQueue(), kWin));
    auto feed = [&](size_t job, std::initializer_list<const char*> events) {
        for (const char* e : events) t.OnJobEvent(job, qm::ParseRunEvent(e), 1);
    };
    feed(0, {"line\t1", "line\t3", "line\t4", "start\t4\t100\tm"});
    feed(1, {"line\t1", "line\t22", "line\t23", "start\t23\t200\tm"});
    EXPECT_EQ(t.RunningJobs(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(t.OnJobOutput(1, {"Pos: 1.0s 25f (50%) 25fps", true}));
    EXPECT_EQ(t.View(1).stepPercent, 50);
    EXPECT_EQ(t.View(0).stepPercent, 0);
    // A line outside its job (the file's first line, which every job's interpreter runs) is no event of it.
    feed(0, {"exit\t4\t0", "line\t5", "line\t6", "start\t6\t101\tm", "exit\t6\t0", "line\t8", "start\t8\t102\tb",
             "exit\t8\t0", "line\t10", "start\t10\t103\tp", "exit\t10\t0", "line\t16", "jump\t16\t19", "end\t0"});
    EXPECT_EQ(t.View(0).state, qm::JobState::Done);
    // The video step fails and so does a later one: the first is the job's reason.
    feed(1, {"exit\t23\t1", "line\t25", "start\t25\t201\tm", "exit\t25\t2", "line\t26", "jump\t26\t32", "end\t1"});
    EXPECT_EQ(t.View(1).state, qm::JobState::Failed);
    EXPECT_EQ(t.View(1).failedStep, 0);
    EXPECT_EQ(t.View(1).failedStatus, 1);
    t.MarkWarnings(0);
    t.MarkWarnings(1);  // only a done job has warnings
    EXPECT_EQ(t.View(0).state, qm::JobState::DoneWithWarnings);
    EXPECT_EQ(t.JobPercent(0), 100);
    EXPECT_EQ(t.Summary(), "2 jobs: 1 done with warnings, 1 failed");
    EXPECT_STREQ(qm::JobStateWord(qm::JobState::Paused), "paused");

    // Stopped: the running job is cancelled, and so are those that never started.
    qm::RunTracker stopped(qm::SplitQueueJobs(WindowsQueue(), kWin));
    stopped.OnJobEvent(0, qm::ParseRunEvent("line\t3"), 1);
    stopped.CancelJob(0, 2);
    stopped.CancelWaiting(2);
    stopped.FinishJob(0, 3, false);
    EXPECT_EQ(stopped.View(0).state, qm::JobState::Cancelled);
    EXPECT_EQ(stopped.View(1).state, qm::JobState::Cancelled);
    EXPECT_EQ(stopped.Summary(), "cancelled");
    // An interpreter that ended without its "end" failed its job.
    qm::RunTracker killed(qm::SplitQueueJobs(WindowsQueue(), kWin));
    killed.OnJobEvent(1, qm::ParseRunEvent("line\t22"), 1);
    killed.FinishJob(1, 2, false);
    EXPECT_EQ(killed.View(1).state, qm::JobState::Failed);
}

// A ten-minute film that is done is nearly all of a queue whose other job is six seconds long.
TEST(RunTracker, AJobWeighsByItsSourcesLength) {
    qm::RunTracker t(qm::SplitQueueJobs(WindowsQueue(), kWin));
    Feed(t, {"line\t3", "line\t16", "jump\t16\t19", "line\t20"});
    ASSERT_EQ(t.View(0).state, qm::JobState::Done);
    EXPECT_EQ(t.RunPercent(), 64);  // by its steps alone: 22 of 34
    t.SetJobLength(0, 600);
    t.SetJobLength(1, 6);
    EXPECT_EQ(t.RunPercent(), 99);
    EXPECT_EQ(t.JobPercent(0), 100);  // a job's own percent is its steps'
}

TEST(JobOwnPath, TheJobNumberGoesBeforeTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/q/logs/video.log", "/q/logs/video-job3.log"},
        {R"(C:\Q\logs\divx2pass.log)", R"(C:\Q\logs\divx2pass-job3.log)"},
        {"/q/logs.d/noext", "/q/logs.d/noext-job3"},
        {".hidden", ".hidden-job3"},
        {"a.tar.gz", "a.tar-job3.gz"},
    };
    for (const auto& [path, own] : cases) EXPECT_EQ(qm::JobOwnPath(path, "3"), own) << path;
    EXPECT_EQ(qm::JobOwnPath("/q/video.log", ""), "/q/video.log");
}

class RemoveHalfDone : public qmtest::TempFolderTest {};

TEST_F(RemoveHalfDone, OnlyTheStoppedJobsOwnFiles) {
    const std::string d = dir_.string() + "/";
    // A minimal block without error checks or labels. Its outputs point into the test folder,
    // because the files named here are really deleted.
    const std::vector<std::string> lines = {
        "rem Encoding starts here...",
        "\"/m/mencoder.exe\" -ovc lavc -lavcopts vpass=2 \"in.avi\" -o \"" + d + "a_tmp.avi\"",
        "\"/b/BeSweet.exe\" -core( -input \"in.avi\" -output \"" + d + "a_tmp.mp3\" )",
        "\"/p/pmp_muxer.exe\" -v x -a y -o \"" + d + "a.pmp\"",
        "del \"" + d + "a_tmp.avi\"",
        "goto next",
    };
    const auto jobs = qm::SplitQueueJobs(lines, kPosix);
    ASSERT_EQ(jobs.size(), 1u);
    // The files cover an output written in place, part files with a six-character ending, a whole
    // output, and near misses: another job's names and an ending that is too long.
    for (const char* f : {"a_tmp.avi", "a_tmp.mp3.part-Ab12Cd", "a.pmp", "a.pmp.part-XyZ123", "b.pmp.part-XyZ123",
                          "a.pmp.part-toolong1", "other_tmp.avi"})
        qmtest::PutFile(d + f, "x");

    // Stopped in its audio step: the video's output and the encoder's part file go; the muxer had not
    // started, so its part file (an older run's?) and the earlier whole output stay.
    auto removed = qm::RemoveHalfDoneFiles(jobs[0], 2);
    // The order in which files are found is not part of the check, so the list is sorted before it
    // is compared.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{d + "a_tmp.avi", d + "a_tmp.mp3.part-Ab12Cd"}));

    // Stopped while muxing: the muxer's part file goes, a whole output never does.
    EXPECT_EQ(qm::RemoveHalfDoneFiles(jobs[0], 3), std::vector<std::string>{d + "a.pmp.part-XyZ123"});
    for (const char* kept : {"a.pmp", "b.pmp.part-XyZ123", "a.pmp.part-toolong1", "other_tmp.avi"})
        EXPECT_TRUE(std::filesystem::exists(d + kept)) << kept;
}

// The job writer's own block, in both forms, stopped in each of its steps: the temporary files its
// "del" lines name go whatever the step, a tool's part file once its step had started, a whole
// output never. The work files lie in a real folder (a POSIX path, also in the Windows-form block).
TEST_F(RemoveHalfDone, TheJobWritersBlockInBothFormsStoppedInEachStep) {
    const std::string d = dir_.string() + "/";
    const std::vector<std::string> temporaries = {d + "clip_tmp.mp3", d + "clip_tmp.avi", d + "clip.pmp.log"};
    const std::string audioPart = d + "clip_tmp.mp3.part-Ab12Cd", muxPart = d + "clip.pmp.part-XyZ123";
    struct Case {
        const char* form;
        qm::BatchConventions conv;
        std::string appDir;
    } forms[] = {{"POSIX", kPosix, "/q/"}, {"Windows", kWin, "C:\\Q\\"}};
    for (const Case& c : forms) {
        qm::JobContext ctx;
        ctx.AppDir = c.appDir;
        ctx.conv = c.conv;
        ctx.geometry = {640, 480, 320, 240, 0, 0};
        ctx.options.audioEncoder = qm::AudioEncoder::BeSweet;  // our encoder writes a part file
        qm::JobRequest req;
        req.SourcePath = "/in/clip.avi";
        req.OutputPath = d + "clip.pmp";
        const auto jobs = qm::SplitQueueJobs(qm::BuildJobLines(ctx, req), c.conv);
        ASSERT_EQ(jobs.size(), 1u) << c.form;
        ASSERT_EQ(jobs[0].steps.size(), 4u) << c.form;  // two video passes, audio, mux
        EXPECT_EQ(jobs[0].temporaries, temporaries) << c.form;
        for (int started = 1; started <= 4; ++started) {
            SCOPED_TRACE(std::string(c.form) + ", stopped in step " + std::to_string(started));
            for (const std::string& f : temporaries) qmtest::PutFile(f, "x");
            for (const std::string& f : {audioPart, muxPart, d + "clip.pmp"}) qmtest::PutFile(f, "x");
            std::vector<std::string> expected = temporaries;
            if (started >= 3) expected.push_back(audioPart);
            if (started >= 4) expected.push_back(muxPart);

            EXPECT_EQ(qm::HalfDoneFiles(jobs[0], started), expected);
            for (const std::string& f : expected) EXPECT_TRUE(std::filesystem::exists(f)) << "listing removed " << f;
            EXPECT_EQ(qm::RemoveHalfDoneFiles(jobs[0], started), expected);
            for (const std::string& f : expected) EXPECT_FALSE(std::filesystem::exists(f)) << f;
            EXPECT_TRUE(std::filesystem::exists(d + "clip.pmp"));
            EXPECT_EQ(std::filesystem::exists(muxPart), started < 4);
        }
    }
}

}  // namespace
