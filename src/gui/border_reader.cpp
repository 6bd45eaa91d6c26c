#include "gui/border_reader.h"

#include <cstring>

namespace qm_gui {

namespace {

// A whole report is a few hundred bytes; a reader that prints far more is not believed.
constexpr qint64 kMaxReportBytes = 64 * 1024;
constexpr qsizetype kMaxLineBytes = 1024;

}  // namespace

BorderReader::BorderReader(const QString& tool, const QStringList& arguments, bool disc, std::string where,
                           int silenceMs, QObject* parent)
    : QObject(parent),
      process_(new QProcess),
      tool_(tool),
      arguments_(arguments),
      disc_(disc),
      where_(std::move(where)),
      silenceMs_(silenceMs) {
    silence_.setSingleShot(true);
    connect(&silence_, &QTimer::timeout, this, [this] {
        silent_ = true;
        process_->kill();
    });
    connect(process_, &QProcess::readyReadStandardOutput, this, [this] { TakeOutput(); });
    connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        TakeOutput();
        qm::ReaderEnd end;
        if (silent_) {
            end.how = qm::ReaderEnd::How::Silent;
            end.silenceSeconds = (silenceMs_ + 999) / 1000;
        } else if (overrun_) {
            end.code = code;  // the report is marked as not whole
        } else if (status == QProcess::CrashExit) {
            end.how = qm::ReaderEnd::How::Crashed;
            // On POSIX the code of a crashed process is the signal that ended it.
            if (code > 0) end.signalName = ::strsignal(code);
        } else {
            end.code = code;
        }
        Finish(end);
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;  // the others end in `finished`
        qm::ReaderEnd end;
        end.how = qm::ReaderEnd::How::NotStarted;
        end.startError = (tool_ + ": " + process_->errorString()).toStdString();
        Finish(end);
    });
}

BorderReader::~BorderReader() {
    finished_ = true;
    process_->disconnect(this);
    if (process_->state() == QProcess::NotRunning) {
        delete process_;
        return;
    }
    // A reader stuck on a disc that does not answer may take a while to go even after SIGKILL: the
    // window does not wait for it; the process object goes once the process has ended.
    QObject::connect(process_, &QProcess::finished, process_, &QObject::deleteLater);
    process_->kill();
}

void BorderReader::Start() {
    // glibc tells of a heap corruption on the terminal unless this is set; the reader's error output
    // is not shown, so it goes nowhere with the rest.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LIBC_FATAL_STDERR_"), QStringLiteral("1"));
    process_->setProcessEnvironment(env);
    process_->setStandardErrorFile(QProcess::nullDevice());
    process_->setStandardInputFile(QProcess::nullDevice());
    silence_.start(silenceMs_);
    process_->start(tool_, arguments_);
}

void BorderReader::TakeOutput() {
    const QByteArray bytes = process_->readAllStandardOutput();
    if (bytes.isEmpty()) return;
    if (process_->state() != QProcess::NotRunning) silence_.start(silenceMs_);
    bytesRead_ += bytes.size();
    pending_ += bytes;
    qsizetype from = 0;
    for (qsizetype end; (end = pending_.indexOf('\n', from)) >= 0; from = end + 1)
        qm::ReadBorderLine(pending_.mid(from, end - from).toStdString(), report_);
    pending_.remove(0, from);
    if (bytesRead_ > kMaxReportBytes || pending_.size() > kMaxLineBytes) {
        report_.malformed = true;
        overrun_ = true;
        pending_.clear();
        process_->kill();
    }
}

void BorderReader::Finish(const qm::ReaderEnd& end) {
    if (finished_) return;
    finished_ = true;
    silence_.stop();
    // A last line without its line end is no whole line.
    if (!pending_.isEmpty()) report_.malformed = true;
    emit Finished(qm::JudgeBorderReport(disc_, where_, report_, end));
}

}  // namespace qm_gui
