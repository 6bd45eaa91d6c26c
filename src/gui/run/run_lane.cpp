#include "gui/run/run_lane.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>

namespace {

constexpr int kOutputPipeBytes = 1024 * 1024;
constexpr int kStartWaitMs = 10000;
constexpr int kKillWaitMs = 3000;

}  // namespace

RunLane::RunLane(QObject* parent) : QObject(parent) {}

RunLane::~RunLane() { CloseFds(); }

void RunLane::CloseFds() {
    qm::proc::CloseFd(eventsFd_);
    qm::proc::CloseFd(outFd_);
}

QString RunLane::Start(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    qm::proc::EventPipe events;
    if (qm::proc::OpenEventPipe(events) != 0) return QStringLiteral("no pipe for its events");
    eventsFd_ = events.readEnd;
    int writeEnd = events.writeEnd;
    // The console output comes through a pipe of our own, not the process's channel: what is not read
    // yet stays in the pipe and holds the tool, so a tool that floods its output costs no memory here.
    qm::proc::EventPipe output;
    if (qm::proc::OpenEventPipe(output) != 0) {
        qm::proc::CloseFd(writeEnd);
        done_ = true;
        CloseFds();
        return QStringLiteral("no pipe for its output");
    }
    outFd_ = output.readEnd;
    int outWrite = output.writeEnd;
    qm::proc::EnlargePipe(outFd_, kOutputPipeBytes);

    eventNotifier_ = new QSocketNotifier(eventsFd_, QSocketNotifier::Read, this);
    connect(eventNotifier_, &QSocketNotifier::activated, this, [this] { ReadEvents(); });
    outNotifier_ = new QSocketNotifier(outFd_, QSocketNotifier::Read, this);
    // The run reads the output in turns of its own: until then the pipe holds it.
    connect(outNotifier_, &QSocketNotifier::activated, this, [this] {
        outNotifier_->setEnabled(false);
        if (onOutputWaiting) onOutputWaiting();
    });

    process_ = new QProcess(this);
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    process_->setWorkingDirectory(QDir::currentPath());
    process_->setProcessEnvironment(env);
    // The interpreter gets the event pipe and a process group of its own, so a stop reaches all of it.
    process_->setChildProcessModifier([writeEnd, outWrite] {
        qm::proc::KeepFdInOwnGroup(writeEnd);
        qm::proc::OutputToFd(outWrite);
    });
    connect(process_, &QProcess::finished, this, [this] {
        if (!done_ && onFinished) onFinished();
    });
    QStringList all{QStringLiteral("--events"), QString::number(writeEnd), QStringLiteral("--control")};
    all << args;
    process_->start(program, all);
    const bool started = process_->waitForStarted(kStartWaitMs);
    qm::proc::CloseFd(writeEnd);
    qm::proc::CloseFd(outWrite);
    if (!started) {
        const QString error = process_->errorString();
        process_->disconnect(this);
        eventNotifier_->setEnabled(false);
        outNotifier_->setEnabled(false);
        done_ = true;
        return error;
    }
    pid_ = static_cast<int>(process_->processId());
    return {};
}

qm::proc::ReadState RunLane::Pull(size_t max) {
    if (outFd_ < 0 || outClosed_) return qm::proc::ReadState::Closed;
    const qm::proc::ReadState state = qm::proc::ReadUpTo(outFd_, pending_, max);
    if (state == qm::proc::ReadState::Closed) outClosed_ = true;
    return state;
}

std::vector<qm::LineSplitter::Line> RunLane::TakeLines() {
    if (pending_.empty()) return {};
    std::string bytes;
    bytes.swap(pending_);
    return splitter_.Feed(bytes);
}

void RunLane::EnableOutputNotice() {
    if (outNotifier_) outNotifier_->setEnabled(true);
}

void RunLane::ReadEvents() {
    // What the tools printed before an event is in the output pipe already: it is read first, so the
    // run can take it in before the event it belongs before.
    Pull(kOutputBeforeEvent);
    if (!qm::proc::ReadAvailable(eventsFd_, eventBuffer_) && eventNotifier_) eventNotifier_->setEnabled(false);
    for (size_t nl = eventBuffer_.find('\n'); nl != std::string::npos; nl = eventBuffer_.find('\n')) {
        const std::string line = eventBuffer_.substr(0, nl);
        eventBuffer_.erase(0, nl + 1);
        if (onEvent) onEvent(qm::ParseRunEvent(line));
    }
    // The rest came after them.
    if (onOutput && HasPending()) onOutput();
}

void RunLane::Send(const char* line) {
    if (!process_ || done_) return;
    process_->write(line);
    process_->write("\n");
}

void RunLane::AskToStop() {
    qm::proc::StopProcess(pid_, qm::proc::Stop::Ask);
    qm::proc::StopGroup(toolGroup_, qm::proc::Stop::Ask);
}

void RunLane::ForceStop() {
    qm::proc::StopGroup(pid_, qm::proc::Stop::Force);
    qm::proc::StopGroup(toolGroup_, qm::proc::Stop::Force);
}

void RunLane::Kill(bool paused) {
    if (!done_ && process_) {
        if (paused) qm::proc::StopGroup(toolGroup_, qm::proc::Stop::Force);
        qm::proc::StopGroup(pid_, qm::proc::Stop::Force);
        qm::proc::StopProcess(pid_, qm::proc::Stop::Force);
        qm::proc::StopGroup(toolGroup_, qm::proc::Stop::Force);
        process_->disconnect(this);
        process_->waitForFinished(kKillWaitMs);
        done_ = true;
    }
    CloseFds();
}

void RunLane::Close() {
    done_ = true;
    if (eventNotifier_) eventNotifier_->setEnabled(false);
    if (outNotifier_) outNotifier_->setEnabled(false);
    // Whatever the tool left running in its group goes now.
    qm::proc::StopGroup(toolGroup_, qm::proc::Stop::Force);
    // What the lane held goes with it: a long queue keeps no process or descriptor per finished job.
    if (!file.isEmpty()) QFile::remove(file);
    CloseFds();
    if (eventNotifier_) eventNotifier_->deleteLater();
    if (outNotifier_) outNotifier_->deleteLater();
    if (process_) process_->deleteLater();
    eventNotifier_ = outNotifier_ = nullptr;
    process_ = nullptr;
}
