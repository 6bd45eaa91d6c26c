#pragma once
// What a run keeps of its output: the last lines as a window shows them (LogLines, in memory) and a
// job's log file (JobOutputFile), which keeps the start and the end of a flood of output.
#include <QFile>
#include <QString>
#include <deque>
#include <memory>

// The last lines of a log as a window shows them: a progress line (ended by a lone CR) is replaced
// by the line after it, so only its last state stays.
class LogLines {
public:
    explicit LogLines(size_t cap = 5000) : cap_(cap) {}
    void Append(const QString& text, bool progress);
    const std::deque<QString>& Lines() const { return lines_; }
    bool LastIsProgress() const { return lastProgress_; }
    // How many lines went out at the front to keep to the cap.
    long long Dropped() const { return dropped_; }
    QString Text() const;
    void Clear();
    // Whether `text` takes the place of a progress line before it: it is that line's last state.
    static bool Replaces(const QString& text, bool progress);

private:
    size_t cap_;
    std::deque<QString> lines_;
    bool lastProgress_ = false;
    long long dropped_ = 0;
};

// The file that keeps one job's whole output: the run's lines about the job, and its console output,
// of which it keeps the first kHeadBytes and the last kTailBytes with a line that says how much was
// left out between (the last part is held here until FlushTail).
class JobOutputFile {
public:
    static constexpr qint64 kHeadBytes = 4 * 1024 * 1024;
    static constexpr qint64 kTailBytes = 1024 * 1024;

    // Makes the file anew; false when it cannot (Path() then stays as it was).
    bool Create(const QString& path);
    // Opens it again to append (a check's answer that came after the job's end); nothing when it is open.
    void Reopen();
    void Close();
    void Forget() { file_.reset(); }  // the job runs again: its next start makes a new file
    bool IsOpen() const { return file_ && file_->isOpen(); }
    const QString& Path() const { return path_; }

    void Write(const QString& line);    // a line of the run's own, at once
    void Console(const QString& line);  // a line of the job's console output
    // The held last part of the console output goes into the file; the next output starts a new head.
    void FlushTail();

private:
    QString path_;
    std::unique_ptr<QFile> file_;
    qint64 consoleBytes_ = 0, tailBytes_ = 0, leftOutLines_ = 0, leftOutBytes_ = 0;
    std::deque<QString> tail_;
};
