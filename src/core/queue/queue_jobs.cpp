/*
 * Reads the lines of a queue batch file into jobs and tells what each job runs, reads and writes.
 * SplitQueueJobs finds where the jobs start and end, then goes through each block: delete lines
 * give the temporaries, and program lines pass through IsProgramLine, SplitBatchWords and StepOf
 * to become steps. The steps' targets are kept in two lists, files written in place and files that
 * appear under their name only when complete. The job's output is chosen from these lists, and
 * HalfDoneFiles uses them to find what an interrupted run left behind.
 */
#include "core/queue/queue_jobs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/batch/batch_parse.h"
#include "core/job/int_text.h"
#include "core/job/job_block.h"
#include "core/batch/path_parts.h"

namespace qm {

namespace {

using cmd::EqualsNoCase;

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The line without leading blanks and "@" signs.
std::string_view Command(std::string_view line) {
    // Trimming comes before the loop and again inside it, so that "  @ @del x" also comes down to
    // "del x".
    line = cmd::Trim(line);
    while (!line.empty() && line.front() == '@') line = cmd::Trim(line.substr(1));
    return line;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string FileName(const std::string& path, const BatchConventions& conv) {
    return SplitPath(path, conv.pathDelimiters).name;
}

bool IsNull(const std::string& word) { return IsAnyNullDevice(word); }

// The argument after `option`, or empty.
std::string After(const std::vector<std::string>& args, std::string_view option) {
    // The loop stops one short of the end, so an option that is the last word has no value and
    // reads as empty.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return args[i + 1];
    return {};
}

// A track number as the audio lines write it (counted from 0), or -1.
int TrackNumber(const std::string& text) {
    // Text that is no number and a negative number both give -1, the mark for an unknown track.
    const std::optional<int32_t> n = StrToInt(text);
    return n && *n >= 0 ? static_cast<int>(*n) : -1;
}

bool Has(const std::vector<std::string>& args, std::string_view word) {
    return std::find(args.begin(), args.end(), word) != args.end();
}

bool IsJobStart(std::string_view line) { return EqualsNoCase(Command(line), block::kJobStart); }

// The target may be written with or without its colon. Exactly two words are required, so a goto
// behind a condition does not end a job.
bool IsGotoNext(std::string_view line) {
    const std::vector<std::string> w = cmd::SplitWindowsArgs(Command(line));
    const std::vector<std::string> written = cmd::SplitWindowsArgs(block::kGotoNext);
    return w.size() == 2 && EqualsNoCase(w[0], written[0]) &&
           (EqualsNoCase(w[1], block::kNextLabel) || EqualsNoCase(w[1], ":" + std::string(block::kNextLabel)));
}

bool IsLabel(std::string_view line, std::string_view label) {
    const std::string l = cmd::LabelOf(line);
    return !l.empty() && EqualsNoCase(l, label);
}

}  // namespace

const char* StepWord(StepKind kind) {
    // There is no default label, so a compiler that checks switches over enums can point out a
    // kind added later without a word here.
    switch (kind) {
        case StepKind::VideoPass1: return "video pass 1 of 2";
        case StepKind::VideoPass2: return "video pass 2 of 2";
        case StepKind::Video: return "video";
        case StepKind::Audio: return "audio";
        case StepKind::Mux: return "mux";
        case StepKind::Play: return "play";
        case StepKind::None:
        case StepKind::Other: break;
    }
    return "";
}

namespace {

// The line read exactly as the interpreter reads the line it runs: "%%" is how a batch line spells
// "%", and the redirections are taken apart from the command.
cmd::RedirectedLine AsRun(std::string_view line) {
    std::string text(Command(line));
    // One "%" of the pair is erased and the search goes on behind the one that stays, so "%%%%"
    // becomes "%%" and does not shrink to a single sign.
    for (size_t p = text.find("%%"); p != std::string::npos; p = text.find("%%", p + 1)) text.erase(p, 1);
    return cmd::SplitRedirections(text);
}

}  // namespace

BatchWords SplitBatchWords(std::string_view line) {
    BatchWords out;
    const cmd::RedirectedLine r = AsRun(line);
    // Only an error stream sent to a file names a log, as in "2>err.log"; "2>&1" merely joins
    // another handle. If there are several, the last one counts.
    for (const cmd::Redirection& red : r.redirections)
        if (red.handle == 2 && red.dupHandle < 0) out.errorLog = red.target;
    const cmd::CommandWord first = cmd::TakeCommandWord(cmd::Trim(r.command));
    out.program = first.word;
    out.args = cmd::SplitWindowsArgs(first.rest);
    return out;
}

bool IsProgramLine(std::string_view line) {
    const std::string_view c = Command(line);
    // A label line starts no program.
    if (c.empty() || c.front() == ':') return false;
    // Read as the interpreter reads the line it runs: a remark whole, any other line without its
    // redirections.
    const cmd::CommandWord first = cmd::TakeCommandWord(c);
    if (!first.quoted && cmd::BuiltinOf(first.word) == cmd::Builtin::Rem) return false;
    const cmd::CommandWord command = cmd::TakeCommandWord(cmd::Trim(cmd::SplitRedirections(c).command));
    // Quotes around the first word make it a program even if it is spelled like a built-in
    // command.
    if (command.quoted) return true;
    return !command.word.empty() && cmd::BuiltinOf(command.word) == cmd::Builtin::None;
}

// The order of the tests matters: the fixed tool names go before the extension, and MEncoder's
// joining and audio lines before the search for a pass, so that what remains is a video line.
StepKind StepOf(const std::string& program, const std::vector<std::string>& args, const BatchConventions& conv) {
    const std::string name = Lower(FileName(program, conv));
    if (EqualsNoCase(name, block::kBeSweetFile)) return StepKind::Audio;
    if (StartsNoCase(name, block::kMuxerFilePrefix)) return StepKind::Mux;
    // A file that is no program is opened with the desktop's player (the preview's last line).
    const size_t dot = name.rfind('.');
    // A name without an extension, or with a bare dot at its end, goes on to the next test and is
    // not taken for a file to play.
    if (dot != std::string::npos && dot + 1 < name.size()) {
        const std::string ext = name.substr(dot + 1);
        if (ext != "exe" && ext != "com" && ext != "bat" && ext != "cmd") return StepKind::Play;
    }
    if (!EqualsNoCase(name, block::kMencoderFile)) return StepKind::Other;
    if (Has(args, "-audiofile")) return StepKind::Mux;  // a preview joins its two parts
    // An audio line is known by its output: raw audio, or the "frameno" codec in place of real
    // video. "-oac" alone is not enough.
    if (Has(args, "-oac") && (After(args, "-of") == "rawaudio" || After(args, "-ovc") == "frameno"))
        return StepKind::Audio;
    for (const char* opts : {"-lavcopts", "-xvidencopts", "-x264encopts"}) {
        const std::string value = After(args, opts);
        size_t start = 0;
        // In "a:vpass=2" the first round takes "a" and the second starts at 2 and takes "vpass=2".
        // Items are compared whole, so "vpass=10" is no first pass. The last item has no colon
        // after it, so end is the size and start then passes it, which ends the loop.
        while (start <= value.size()) {
            const size_t end = std::min(value.find(':', start), value.size());
            const std::string item = value.substr(start, end - start);
            if (item == "vpass=1" || item == "pass=1") return StepKind::VideoPass1;
            if (item == "vpass=2" || item == "pass=2") return StepKind::VideoPass2;
            start = end + 1;
        }
    }
    return StepKind::Video;
}

std::vector<QueueJob> SplitQueueJobs(const std::vector<std::string>& lines, const BatchConventions& conv) {
    return SplitQueueJobs(lines, 0, lines.size(), conv);
}

// Only lines [from, to) are read, but the jobs carry line numbers of the whole file, so a caller
// can put the result between jobs it already has. The range must begin at or before a job's first
// line for that job to be found.
std::vector<QueueJob> SplitQueueJobs(const std::vector<std::string>& lines, size_t from, size_t to,
                                     const BatchConventions& conv) {
    to = std::min(to, lines.size());
    std::vector<int> starts;
    for (int i = static_cast<int>(from); i < static_cast<int>(to); ++i)
        if (IsJobStart(lines[i])) starts.push_back(i);
    std::vector<QueueJob> jobs;
    for (size_t n = 0; n < starts.size(); ++n) {
        QueueJob job;
        job.first = starts[n];
        // A job can reach at most to the line before the next job start, or to the end of the
        // range for the last job.
        const int limit = n + 1 < starts.size() ? starts[n + 1] : static_cast<int>(to);
        job.last = limit - 1;
        for (int i = job.first; i < limit; ++i) {
            if (!IsGotoNext(lines[i])) continue;
            job.last = i;
            for (int k = i + 1; k < limit; ++k) {
                if (job.errLabel < 0 && IsLabel(lines[k], block::kErrLabel)) job.errLabel = k;
                if (IsLabel(lines[k], block::kNextLabel)) {
                    job.last = k;
                    break;
                }
            }
            break;
        }
        for (int i = job.first; i <= job.last; ++i) {
            const std::string_view c = Command(lines[i]);
            // The files a block deletes are its temporaries. The line is read as run, so that "%%"
            // in a name becomes the "%" the file really has.
            if (StartsNoCase(c, "del ") || StartsNoCase(c, "erase ")) {
                const cmd::RedirectedLine r = AsRun(lines[i]);
                for (std::string& name : cmd::DelFileNames(cmd::TakeCommandWord(cmd::Trim(r.command)).rest))
                    job.temporaries.push_back(std::move(name));
                continue;
            }
            if (!IsProgramLine(lines[i])) continue;
            BatchWords w = SplitBatchWords(lines[i]);
            QueueStep step;
            step.line = i;
            step.kind = StepOf(w.program, w.args, conv);
            step.program = FileName(w.program, conv);
            step.errorLog = w.errorLog;
            const std::string name = Lower(step.program);
            if (EqualsNoCase(name, block::kMencoderFile)) {
                // MEncoder writes straight into its target, so a broken run leaves a partial file
                // under that very name. A null device is no file and is left out.
                const std::string o = After(w.args, "-o");
                if (!o.empty() && !IsNull(o)) step.writes.push_back(o);
                // The first line that can name the source decides. For a DVD the name is made of
                // the device and the word after it, and sourcePath stays empty because there is no
                // file to point to.
                if (job.source.empty() && !w.args.empty()) {
                    if (w.args[0] == "-dvd-device" && w.args.size() > 2)
                        job.source = FileName(w.args[1], conv) + " " + w.args[2];
                    else if (step.kind == StepKind::Audio && w.args[0][0] != '-') {
                        job.source = FileName(w.args[0], conv);
                        job.sourcePath = w.args[0];
                    }
                }
                const bool video = step.kind == StepKind::Video || step.kind == StepKind::VideoPass1 ||
                                   step.kind == StepKind::VideoPass2;
                if (video && job.sourcePath.empty()) {
                    // The video lines name their source right after "-nosound"; a DVD title comes with its options.
                    const std::string input = After(w.args, "-nosound");
                    if (!input.empty() && input[0] != '-') job.sourcePath = input;
                }
                // "-aid" counts among the audio tracks only with FFmpeg's reader; on a DVD it is the
                // disc's stream id, no track of a file.
                if (step.kind == StepKind::Audio && EqualsNoCase(After(w.args, "-demuxer"), "lavf"))
                    job.audioTrack = TrackNumber(After(w.args, "-aid"));
                // Start and length are taken together from the first video line that has either of
                // them, so the second pass does not mix its values with those of the first.
                if (video && job.fragmentStart.empty() && job.fragmentLength.empty()) {
                    job.fragmentStart = After(w.args, "-ss");
                    job.fragmentLength = After(w.args, "-endpos");
                }
            } else if (step.kind == StepKind::Audio) {
                // MEncoder's audio lines were handled above, so this is a BeSweet line, with
                // options of its own. Its target is listed as atomic, unlike MEncoder's.
                const std::string o = After(w.args, "-output");
                if (!o.empty()) step.atomic.push_back(o);
                // This sets the track even when "-track" is absent, which then gives -1.
                job.audioTrack = TrackNumber(After(w.args, "-track"));
                if (job.source.empty()) {
                    job.sourcePath = After(w.args, "-input");
                    job.source = FileName(job.sourcePath, conv);
                }
            } else if (step.kind == StepKind::Mux) {
                const std::string o = After(w.args, "-o");
                if (!o.empty()) step.atomic.push_back(o);
            }
            job.steps.push_back(std::move(step));
        }
        // The file the job makes: its last muxer's target (ours write atomically, a preview's mencoder
        // in place), else the last file any step writes.
        for (auto it = job.steps.rbegin(); it != job.steps.rend() && job.outputPath.empty(); ++it) {
            // Going backwards, the first muxer met is the job's last one, and the search stops
            // there even if that one names no target.
            if (it->kind != StepKind::Mux) continue;
            if (!it->atomic.empty()) job.outputPath = it->atomic.back();
            else if (!it->writes.empty()) job.outputPath = it->writes.back();
            break;
        }
        // Only files written in place count here, so a BeSweet target does not become the job's
        // output.
        for (auto it = job.steps.rbegin(); it != job.steps.rend() && job.outputPath.empty(); ++it)
            if (!it->writes.empty()) job.outputPath = it->writes.back();
        job.output = FileName(job.outputPath, conv);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// Looks on the disk for what the first startedSteps steps may have left; the temporaries are
// looked for whatever the count. A count above the number of steps is cut down to it, and one
// below 0 looks at no step.
std::vector<std::string> HalfDoneFiles(const QueueJob& job, int startedSteps) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    auto add = [&](const std::string& path) {
        std::error_code ec;
        // symlink_status does not follow links, so a link is not listed even when it points to a
        // regular file. A path named by several steps is listed once.
        if (fs::is_regular_file(fs::symlink_status(path, ec)) &&
            std::find(found.begin(), found.end(), path) == found.end())
            found.push_back(path);
    };
    for (const std::string& t : job.temporaries) add(t);
    const int n = std::min(startedSteps, static_cast<int>(job.steps.size()));
    for (int i = 0; i < n; ++i) {
        for (const std::string& w : job.steps[i].writes) add(w);
        // Our tools write "<target>.part-XXXXXX" and rename it when complete: the target itself is a
        // whole file (perhaps an earlier run's) and stays.
        for (const std::string& target : job.steps[i].atomic) {
            const fs::path p(target);
            // A target without a folder is looked for in the current folder, and its parts are
            // then listed by bare name too, without "./" in front.
            const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
            const std::string prefix = p.filename().string() + ".part-";
            std::error_code ec;
            // A folder that cannot be opened sets ec and ends the loop before it starts; an error
            // on the way ends it with what was found so far.
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                // For "film.pmp" the prefix "film.pmp.part-" has 14 characters, so a name must
                // have exactly 20. The length test keeps out longer names that merely begin the
                // same way.
                if (name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0)
                    add((p.parent_path().empty() ? it->path().filename() : it->path()).string());
            }
        }
    }
    return found;
}

}  // namespace qm
