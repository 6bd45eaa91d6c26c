#pragma once
// One interpreter of a run, a lane: quillmark-cmd started with "--events FD --control" in a process
// group of its own, its event pipe, its console output (and its tools') through a pipe of our own, cut
// into lines, and the control lines sent to it. What the events and lines mean is the run's: the lane
// tells them through its callbacks.
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run/run_events.h"
#include "core/run/tool_output.h"
#include "platform/process.h"

class QProcess;
class QSocketNotifier;

class RunLane : public QObject {
    Q_OBJECT
public:
    // How the console output is read: a chunk at a time, a pipe's worth before an event.
    static constexpr size_t kOutputChunk = 256 * 1024;
    static constexpr size_t kOutputBeforeEvent = 1024 * 1024;
    static constexpr size_t kOutputAtEnd = 4 * 1024 * 1024;
    static constexpr size_t kFloodBytes = 32 * 1024;

    explicit RunLane(QObject* parent = nullptr);
    ~RunLane() override;

    // Starts `program --events FD --control args...`; an empty text when it started, else why not.
    QString Start(const QString& program, const QStringList& args, const QProcessEnvironment& env);

    // Told by the lane. onEvent: an event line of the interpreter; the output read before the events
    // waits (HasPending) for the run to take it in before the event it belongs before, and onOutput
    // is told after the last of them for the rest. onOutputWaiting: output came and waits to be read
    // (the lane stops watching until EnableOutputNotice). onFinished: the process ended (what it left
    // unread is still there).
    std::function<void(const qm::RunEvent&)> onEvent;
    std::function<void()> onOutput;
    std::function<void()> onOutputWaiting;
    std::function<void()> onFinished;

    // ---- The console output ----
    // Reads at most `max` bytes more from the output pipe.
    qm::proc::ReadState Pull(size_t max);
    // The whole lines read so far (progress lines apart); the unfinished rest waits.
    std::vector<qm::LineSplitter::Line> TakeLines();
    bool HasPending() const { return !pending_.empty(); }
    size_t PendingBytes() const { return pending_.size(); }
    // A progress line held back because its CR came last: its text (empty when none).
    std::string_view HeldProgress() const { return splitter_.HeldProgress(); }
    // The unfinished last line, once the process ended.
    std::vector<qm::LineSplitter::Line> FinishLines() { return splitter_.Finish(); }
    void EnableOutputNotice();
    size_t lastTurnBytes = 0;  // read in the run's last turn: a lane that filled its pipe is flooding

    // ---- The events and the control lines ----
    // Reads the events that came (taking the output before them first) and tells each.
    void ReadEvents();
    void Send(const char* line);

    // ---- Its processes ----
    int Pid() const { return pid_; }
    // The process group of the tool the interpreter started last (the run reads it from the events).
    int ToolGroup() const { return toolGroup_; }
    void SetToolGroup(int group) { toolGroup_ = group; }
    void AskToStop();  // the interpreter and its last tool
    void ForceStop();  // their groups, at once
    // The program is ending: nothing of the lane may outlive it. `paused`: its tool is stopped.
    void Kill(bool paused);
    // The process ended and all it sent was read: its descriptors, notifiers and process go, and so
    // does whatever its tool left running in its group.
    void Close();
    bool Done() const { return done_; }

    // A file of its own it runs (removed when it closes), empty when it runs the queue file.
    QString file;

private:
    void CloseFds();

    QProcess* process_ = nullptr;
    int eventsFd_ = -1;
    int outFd_ = -1;
    QSocketNotifier* eventNotifier_ = nullptr;
    QSocketNotifier* outNotifier_ = nullptr;
    std::string eventBuffer_;
    std::string pending_;  // read from the output pipe, not yet taken apart into lines
    qm::LineSplitter splitter_;
    bool outClosed_ = false;
    int pid_ = 0;
    int toolGroup_ = 0;
    bool done_ = false;
};
