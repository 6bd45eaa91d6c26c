#pragma once
// The queue file as one document: its lines as the interpreter reads them, its jobs (qm::SplitQueueJobs)
// with what each block tells (source, output, title, the choices of its list line, its key), the lines
// outside the jobs (the closing "pause" or "shutdown -s"), whether its jobs can run apart, and the
// changes the program makes to it (a job's block erased, moved or replaced; recorded blocks taken out;
// the closing lines dropped). Every part of the program that reads or changes the queue file's text
// does it here; the file itself is written whole or not at all (core/files/whole_file.h).
//
// The file is split into jobs once; a change splits again only the lines it touched, and the jobs
// after it move by the lines it added or took.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch/conventions.h"
#include "core/queue/queue_jobs.h"

namespace qm {

// A run of lines of the file: [at, at + size).
struct LineSpan {
    size_t at = 0;
    size_t size = 0;
};

// What a job's row names: the file names of its source and its output, "?" for one its block does not tell.
struct JobName {
    std::string source, output;
};
JobName NameOf(const QueueJob& job);
// The file a job's muxer makes (its outputPath), empty for a block without a muxer: what the run checks.
std::string MuxedFileOf(const QueueJob& job);

// A line outside every job that a run of one job at a time may leave out or run at the end: it
// starts no program and jumps nowhere (a remark, "echo", "pause", "shutdown", "cls", an empty line).
bool QuietLine(std::string_view line);
// The closing line "Run Encoding" appends: "pause" or "shutdown -s", in any case.
bool ClosingLine(std::string_view line);

// Which of `count` lines belong to one of `jobs`.
std::vector<bool> LinesInJobs(size_t count, const std::vector<QueueJob>& jobs);
// The lines one job's own interpreter runs: those before the first of `jobs` and the job's own.
std::vector<bool> JobLaneLines(size_t count, const std::vector<QueueJob>& jobs, size_t job);

class QueueFile {
public:
    QueueFile() = default;
    // Lines as the interpreter splits them (cmd::SplitBatchText); written back ended by `lineEnd`.
    QueueFile(std::vector<std::string> lines, const BatchConventions& conv, std::string lineEnd = "\r\n");
    // The file's bytes: 8-bit text, lines end at LF and every CR is dropped, as the interpreter reads
    // them; written back with CR LF, or LF when the file ends its lines so and has no CR LF.
    static QueueFile Parse(std::string_view text, const BatchConventions& conv);
    // The line end a file's bytes use: "\n" when they end lines so and hold no CR LF, else CR LF.
    static std::string LineEndOf(std::string_view text);
    // The file's bytes as they are now. Only the lines between the first and the last that differ from
    // this document's are split again (a run that took blocks out changed only those); a file whose
    // line ends changed is read anew. False when the bytes are what this document would write.
    bool Update(std::string_view text);

    const std::vector<std::string>& Lines() const { return lines_; }
    const std::vector<QueueJob>& Jobs() const { return jobs_; }
    const std::string& LineEnd() const { return lineEnd_; }
    const BatchConventions& Conventions() const { return conv_; }
    // The bytes to write: each line and its line end.
    std::string Text() const;
    // Replaces the file at `path` whole or not at all; the system's error text, empty when written.
    std::string Write(const std::string& path) const;

    // ---- One job ----
    // Its key in the record of finished jobs (qm::JobBlockKey); kept with the job as the file changes.
    const std::string& Key(size_t job) const;
    std::vector<std::string> Keys() const;
    // Its block: from the blank line the job writer puts before it (when there is one) to its last line.
    LineSpan Block(size_t job) const;
    std::vector<std::string> BlockLines(size_t job) const;
    // Its block with whatever stands after it up to the next job's block (a line the user put there),
    // the last job's up to its own last line: the piece that goes with the job when it moves.
    LineSpan Piece(size_t job) const;
    // Its list line as far as the block tells the choices (qm::QueueSummaryOfBlock); kept likewise.
    const std::string& Summary(size_t job) const;
    // Where these lines (a block as read before) stand: at `hint` when they are there, else the first
    // place that holds them.
    std::optional<size_t> Find(const std::vector<std::string>& block, size_t hint) const;

    // ---- Changes ----
    // Lines [span) become `with`; the jobs they touch are split again, the later ones move.
    void ReplaceLines(LineSpan span, std::vector<std::string> with);
    void EraseLines(LineSpan span) { ReplaceLines(span, {}); }
    void EraseJob(size_t job) { EraseLines(Block(job)); }
    // Two spans change places (they do not overlap).
    void SwapLines(LineSpan a, LineSpan b);
    // Takes the blocks the keys name out (each key once, the first block that has it), each with the
    // blank line before it. Returns the keys that named no block.
    std::vector<std::string> EraseJobsByKey(std::vector<std::string> keys);

    // ---- The lines outside the jobs ----
    std::vector<bool> LinesInJobs() const { return qm::LinesInJobs(lines_.size(), jobs_); }
    // Whether the jobs can run in interpreters of their own: there are some, and every line outside
    // them is quiet.
    bool JobsRunApart() const;
    // The closing lines: "pause" and "shutdown -s" after the last job (anywhere in a file without jobs).
    size_t ClosingLines() const;
    // Takes them out; true when there were any.
    bool DropClosingLines();

private:
    void Split();
    size_t AfterLastJob() const;

    std::vector<std::string> lines_;
    std::vector<QueueJob> jobs_;
    // Per job, made when first asked (empty until then): they depend on the block's lines alone.
    mutable std::vector<std::string> keys_, summaries_;
    BatchConventions conv_ = BatchConventions::Native();
    std::string lineEnd_ = "\r\n";
};

}  // namespace qm
