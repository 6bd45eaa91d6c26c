/*
 * Holds a run's output in two bounded forms. In memory, a list of lines drops its oldest beyond a
 * cap and lets progress lines overwrite each other. On disk, a job's console output goes straight
 * to its file up to a limit, then into a held tail that is written out when flushed, after a note
 * of what was skipped.
 */
#include "gui/run/run_logs.h"

#include "core/run/tool_output.h"
#include "gui/forms_and_services.h"

// ---- LogLines ----

// A progress line gives way to the line after it when that is its own last state (or nothing).
bool LogLines::Replaces(const QString& text, bool progress) {
    return progress || text.trimmed().isEmpty() || qm::ParseProgress(ToStd(text)).has_value();
}

void LogLines::Append(const QString& text, bool progress) {
    if (lastProgress_ && !lines_.empty() && Replaces(text, progress)) lines_.back() = text;
    else lines_.push_back(text);
    // A final state that came as an ordinary line replaces the progress line but clears this flag,
    // so the next line is appended and cannot overwrite it.
    lastProgress_ = progress;
    while (lines_.size() > cap_) {
        lines_.pop_front();
        ++dropped_;
    }
}

QString LogLines::Text() const {
    QString out;
    if (dropped_ > 0)
        out = QStringLiteral("[%1 earlier lines left out here; each job's log file keeps its output]").arg(dropped_);
    for (const QString& l : lines_) {
        if (!out.isEmpty()) out += '\n';
        out += l;
    }
    return out;
}

void LogLines::Clear() {
    lines_.clear();
    dropped_ = 0;
    lastProgress_ = false;
}

// ---- JobOutputFile ----

bool JobOutputFile::Create(const QString& path) {
    file_ = std::make_unique<QFile>(path);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Text)) {
        file_.reset();
        return false;
    }
    // Set only after a successful open, since Reopen appends to whatever path is kept here.
    path_ = path;
    return true;
}

void JobOutputFile::Reopen() {
    if (IsOpen() || path_.isEmpty()) return;
    file_ = std::make_unique<QFile>(path_);
    if (!file_->open(QIODevice::Append | QIODevice::Text)) file_.reset();
}

void JobOutputFile::Close() {
    if (file_) file_->close();
}

void JobOutputFile::Write(const QString& line) {
    if (!IsOpen()) return;
    file_->write(line.toLocal8Bit());
    file_->write("\n");
    file_->flush();
}

void JobOutputFile::Console(const QString& line) {
    if (consoleBytes_ < kHeadBytes) {
        // Counts UTF-16 units plus the newline, not encoded bytes; the line that crosses the limit
        // is still written whole.
        consoleBytes_ += line.size() + 1;
        Write(line);
        return;
    }
    // Past its first part, the file keeps only the last of the output: held here until the job ends.
    tail_.push_back(line);
    tailBytes_ += line.size() + 1;
    // The newest line stays even if it alone exceeds the limit.
    while (tailBytes_ > kTailBytes && tail_.size() > 1) {
        tailBytes_ -= tail_.front().size() + 1;
        leftOutBytes_ += tail_.front().size() + 1;
        ++leftOutLines_;
        tail_.pop_front();
    }
}

// Call this before Close: Write skips lines while the file is not open, yet the tail is cleared
// regardless. The KiB figure rounds up, so 1025 gives 2.
void JobOutputFile::FlushTail() {
    if (leftOutLines_ > 0)
        Write(QStringLiteral("[%1 lines (%2 KiB) of its output are left out here]")
                  .arg(leftOutLines_)
                  .arg((leftOutBytes_ + 1023) / 1024));
    for (const QString& l : tail_) Write(l);
    tail_.clear();
    tailBytes_ = 0;
    leftOutLines_ = leftOutBytes_ = 0;
    // Later console output gets a fresh first part.
    consoleBytes_ = 0;
}
