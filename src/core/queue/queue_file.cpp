/*
 * Holds a queue file as lines and keeps three lists in step with them: the jobs, their keys and
 * their summaries, one entry of each per job. Parse fills the document, and Update compares new
 * bytes with it and passes the differing stretch to ReplaceLines. Erasing, swapping and dropping
 * lines also end in ReplaceLines, which alone edits the lines in place and mends the job list
 * around the edit. Job numbers and line numbers taken before a change may therefore be stale after
 * it. Keys and summaries are made on first request and start empty again for a job that is split
 * anew.
 */
#include "core/queue/queue_file.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/batch/batch_parse.h"
#include "core/files/whole_file.h"
#include "core/job/job_block.h"
#include "core/job/job_writer.h"
#include "core/queue/done_jobs.h"
#include "core/queue/queue_summary.h"

namespace qm {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for the negative values a
    // plain char can hold.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsNextLabel(std::string_view line) {
    const std::string label = cmd::LabelOf(line);
    return !label.empty() && cmd::EqualsNoCase(label, block::kNextLabel);
}

// The line numbers in a job count from the start of the file, so its steps and its error label
// must move along with its ends. An errLabel below 0 means there is none and must stay so.
void Shift(QueueJob& job, long by) {
    job.first = static_cast<int>(job.first + by);
    job.last = static_cast<int>(job.last + by);
    if (job.errLabel >= 0) job.errLabel = static_cast<int>(job.errLabel + by);
    for (QueueStep& s : job.steps) s.line = static_cast<int>(s.line + by);
}

}  // namespace

JobName NameOf(const QueueJob& job) {
    return {job.source.empty() ? "?" : job.source, job.output.empty() ? "?" : job.output};
}

std::string MuxedFileOf(const QueueJob& job) {
    // outputPath alone does not prove a muxer: SplitQueueJobs falls back on the last file a step
    // writes, so the steps themselves are asked.
    const bool muxes =
        std::any_of(job.steps.begin(), job.steps.end(), [](const QueueStep& s) { return s.kind == StepKind::Mux; });
    return muxes ? job.outputPath : std::string();
}

bool QuietLine(std::string_view line) {
    std::string_view c = cmd::Trim(line);
    while (!c.empty() && c.front() == '@') c = cmd::Trim(c.substr(1));
    if (c.empty()) return true;
    const std::string word = Lower(c.substr(0, c.find_first_of(" \t")));
    // The word ends at a blank, so "echo." and "echo:text" come here in one piece and need the
    // look at the fifth character; "echoes" is some other command and is not quiet.
    if (word.rfind("echo", 0) == 0 && (word.size() == 4 || word[4] == '.' || word[4] == ':')) return true;
    return word == "rem" || word == "pause" || word == "shutdown" || word == "cls";
}

bool ClosingLine(std::string_view line) {
    // The whole line is compared, so "pause >nul" is no closing line. Only the line is lowered,
    // which means both constants have to be in lower case.
    const std::string c = Lower(cmd::Trim(line));
    return c == kQueuePause || c == kQueueShutdown;
}

std::vector<bool> LinesInJobs(size_t count, const std::vector<QueueJob>& jobs) {
    std::vector<bool> inJob(count, false);
    for (const QueueJob& j : jobs)
        for (int i = j.first; i <= j.last && i < static_cast<int>(count); ++i) inJob[size_t(i)] = true;
    return inJob;
}

std::vector<bool> JobLaneLines(size_t count, const std::vector<QueueJob>& jobs, size_t job) {
    std::vector<bool> runs(count, false);
    if (job >= jobs.size()) return runs;
    // The jobs may stand in another order than the file's (moved in a run): the first line of any.
    int firstLine = static_cast<int>(count);
    for (const QueueJob& j : jobs) firstLine = std::min(firstLine, j.first);
    for (int i = 0; i < firstLine && i < static_cast<int>(count); ++i) runs[size_t(i)] = true;
    for (int i = jobs[job].first; i <= jobs[job].last && i < static_cast<int>(count); ++i) runs[size_t(i)] = true;
    return runs;
}

QueueFile::QueueFile(std::vector<std::string> lines, const BatchConventions& conv, std::string lineEnd)
    : lines_(std::move(lines)), conv_(conv), lineEnd_(std::move(lineEnd)) {
    Split();
}

std::string QueueFile::LineEndOf(std::string_view text) {
    // One CR LF anywhere settles for CR LF, and so does a text without any line end.
    const bool lf = text.find("\r\n") == std::string_view::npos && text.find('\n') != std::string_view::npos;
    return lf ? "\n" : "\r\n";
}

QueueFile QueueFile::Parse(std::string_view text, const BatchConventions& conv) {
    return QueueFile(cmd::SplitBatchText(text), conv, LineEndOf(text));
}

bool QueueFile::Update(std::string_view text) {
    // What this document would write, compared piece by piece: no copy of the file is made.
    std::string_view rest = text;
    bool same = true;
    for (const std::string& line : lines_) {
        // When the rest is shorter than the line, the first test already fails, so the second
        // substr is not reached with a start past the end, where it would throw.
        if (rest.substr(0, line.size()) != line || rest.substr(line.size(), lineEnd_.size()) != lineEnd_) {
            same = false;
            break;
        }
        rest.remove_prefix(line.size() + lineEnd_.size());
    }
    if (same && rest.empty()) return false;
    // The lines do not carry their ends, so a change of line end would not show in the comparison
    // below.
    if (LineEndOf(text) != lineEnd_) {
        *this = Parse(text, conv_);
        return true;
    }
    std::vector<std::string> now = cmd::SplitBatchText(text);
    size_t head = 0;
    while (head < now.size() && head < lines_.size() && now[head] == lines_[head]) ++head;
    size_t tail = 0;
    // The tail may not reach into the head: going from the lines a to a, a, the head is 1 and
    // nothing of the old lines is left for a tail, so one line is inserted at 1.
    while (tail < now.size() - head && tail < lines_.size() - head &&
           now[now.size() - 1 - tail] == lines_[lines_.size() - 1 - tail])
        ++tail;
    ReplaceLines({head, lines_.size() - head - tail},
                 {std::make_move_iterator(now.begin() + long(head)), std::make_move_iterator(now.end() - long(tail))});
    return true;
}

std::string QueueFile::Text() const {
    size_t size = 0;
    for (const std::string& l : lines_) size += l.size() + lineEnd_.size();
    std::string out;
    out.reserve(size);
    for (const std::string& l : lines_) out.append(l).append(lineEnd_);
    return out;
}

std::string QueueFile::Write(const std::string& path) const { return WriteWholeFile(path, Text()); }

void QueueFile::Split() {
    jobs_ = SplitQueueJobs(lines_, conv_);
    keys_.assign(jobs_.size(), {});
    summaries_.assign(jobs_.size(), {});
}

const std::string& QueueFile::Key(size_t job) const {
    // A made key has 16 characters, so an empty string can stand for "not made yet". This const
    // method writes to the cache, so calls from several threads need a lock around them, and the
    // reference returned holds only until the jobs change.
    if (keys_[job].empty()) keys_[job] = JobBlockKey(lines_, jobs_[job]);
    return keys_[job];
}

std::vector<std::string> QueueFile::Keys() const {
    std::vector<std::string> keys;
    for (size_t j = 0; j < jobs_.size(); ++j) keys.push_back(Key(j));
    return keys;
}

LineSpan QueueFile::Block(size_t job) const {
    const QueueJob& j = jobs_[job];
    size_t first = size_t(j.first);
    if (first > 0 && cmd::Trim(lines_[first - 1]).empty()) --first;
    const size_t end = std::min(size_t(j.last + 1), lines_.size());
    return {first, end > first ? end - first : 0};
}

std::vector<std::string> QueueFile::BlockLines(size_t job) const {
    const LineSpan b = Block(job);
    return {lines_.begin() + long(b.at), lines_.begin() + long(b.at + b.size)};
}

// A piece ends where the next job's block begins, so the blank line before that job goes with it
// and neighbouring pieces meet without a gap or an overlap.
LineSpan QueueFile::Piece(size_t job) const {
    const size_t at = Block(job).at;
    const size_t end =
        job + 1 < jobs_.size() ? Block(job + 1).at : std::min(size_t(jobs_[job].last + 1), lines_.size());
    return {at, end - at};
}

const std::string& QueueFile::Summary(size_t job) const {
    if (summaries_[job].empty()) summaries_[job] = QueueSummaryOfBlock(lines_, jobs_[job], conv_);
    return summaries_[job];
}

std::optional<size_t> QueueFile::Find(const std::vector<std::string>& block, size_t hint) const {
    // An empty block would match at any place, so it is refused.
    if (block.empty()) return std::nullopt;
    auto matches = [&](size_t at) {
        return at + block.size() <= lines_.size() && std::equal(block.begin(), block.end(), lines_.begin() + long(at));
    };
    // The hint goes first because a queue may hold the same block twice, and a search from the top
    // would then give the first twin.
    if (matches(hint)) return hint;
    for (size_t i = 0; i + block.size() <= lines_.size(); ++i)
        if (matches(i)) return i;
    return std::nullopt;
}

void QueueFile::ReplaceLines(LineSpan span, std::vector<std::string> with) {
    span.at = std::min(span.at, lines_.size());
    span.size = std::min(span.size, lines_.size() - span.at);
    const long by = static_cast<long>(with.size()) - static_cast<long>(span.size);
    // Split again from the start of the last job that begins before the change (its end may move) up
    // to the first job that begins after it; those after only move.
    size_t keep = 0;  // jobs [0, keep) stay as they are
    while (keep < jobs_.size() && size_t(jobs_[keep].first) < span.at) ++keep;
    // A block closed by its ":next" before the change ends there whatever follows.
    if (keep > 0 && !(size_t(jobs_[keep - 1].last) < span.at && IsNextLabel(lines_[size_t(jobs_[keep - 1].last)])))
        --keep;
    size_t after = keep;
    while (after < jobs_.size() && size_t(jobs_[after].first) < span.at + span.size) ++after;
    // When the jobs before the change are closed, splitting starts at the change itself, so that a
    // job start among the new lines is found.
    const size_t from = keep < jobs_.size() ? std::min(size_t(jobs_[keep].first), span.at) : span.at;
    lines_.erase(lines_.begin() + long(span.at), lines_.begin() + long(span.at + span.size));
    lines_.insert(lines_.begin() + long(span.at), std::make_move_iterator(with.begin()),
                  std::make_move_iterator(with.end()));
    // The later jobs are taken out before jobs_ is cut to its kept part, which would destroy them.
    std::vector<QueueJob> later(std::make_move_iterator(jobs_.begin() + long(after)),
                                std::make_move_iterator(jobs_.end()));
    for (QueueJob& j : later) Shift(j, by);
    // Read after the shift, since the split below works on the new line numbers.
    const size_t to = later.empty() ? lines_.size() : size_t(later.front().first);
    std::vector<QueueJob> split = SplitQueueJobs(lines_, from, to, conv_);
    // The keys and list lines of the jobs that only moved stay theirs.
    auto splice = [&](std::vector<std::string>& v) {
        // Jobs [keep, after) lose their entries and each job found by the split gets an empty one,
        // so that the entries before and after still line up with jobs_.
        v.erase(v.begin() + long(keep), v.begin() + long(after));
        v.insert(v.begin() + long(keep), split.size(), std::string());
    };
    splice(keys_);
    splice(summaries_);
    jobs_.resize(keep);
    for (QueueJob& j : split) jobs_.push_back(std::move(j));
    for (QueueJob& j : later) jobs_.push_back(std::move(j));
}

void QueueFile::SwapLines(LineSpan a, LineSpan b) {
    if (a.at > b.at) std::swap(a, b);
    if (a.at + a.size > b.at) return;
    std::vector<std::string> with(lines_.begin() + long(b.at), lines_.begin() + long(b.at + b.size));
    with.insert(with.end(), lines_.begin() + long(a.at + a.size), lines_.begin() + long(b.at));
    with.insert(with.end(), lines_.begin() + long(a.at), lines_.begin() + long(a.at + a.size));
    ReplaceLines({a.at, b.at + b.size - a.at}, std::move(with));
}

std::vector<std::string> QueueFile::EraseJobsByKey(std::vector<std::string> keys) {
    if (keys.empty()) return keys;
    std::vector<size_t> erase;
    for (size_t j = 0; j < jobs_.size() && !keys.empty(); ++j) {
        const auto it = std::find(keys.begin(), keys.end(), Key(j));
        if (it == keys.end()) continue;
        // A key is used up by the block it finds, so a key given twice takes out two equal blocks.
        keys.erase(it);
        erase.push_back(j);
    }
    // From the last: the blocks before keep their places.
    for (auto it = erase.rbegin(); it != erase.rend(); ++it) EraseJob(*it);
    return keys;
}

bool QueueFile::JobsRunApart() const {
    if (jobs_.empty()) return false;
    const std::vector<bool> inJob = LinesInJobs();
    for (size_t i = 0; i < lines_.size(); ++i)
        if (!inJob[i] && !QuietLine(lines_[i])) return false;
    return true;
}

size_t QueueFile::AfterLastJob() const {
    return jobs_.empty() ? 0 : std::min(size_t(jobs_.back().last + 1), lines_.size());
}

size_t QueueFile::ClosingLines() const {
    return size_t(std::count_if(lines_.begin() + long(AfterLastJob()), lines_.end(),
                                [](const std::string& l) { return ClosingLine(l); }));
}

bool QueueFile::DropClosingLines() {
    const size_t from = AfterLastJob();
    std::vector<std::string> kept;
    // Other lines after the last job stay, in their order; a count that has not changed means
    // there was nothing to drop.
    for (size_t i = from; i < lines_.size(); ++i)
        if (!ClosingLine(lines_[i])) kept.push_back(lines_[i]);
    if (kept.size() == lines_.size() - from) return false;
    ReplaceLines({from, lines_.size() - from}, std::move(kept));
    return true;
}

}  // namespace qm
