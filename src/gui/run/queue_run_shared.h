#pragma once
// What the pieces of QueueRun (queue_run*.cpp) share: a row's title and the last lines of a log.
#include <QFile>
#include <QString>
#include <QStringList>

#include "core/queue/queue_file.h"
#include "core/run/tool_output.h"
#include "gui/forms_and_services.h"

namespace queue_run {

inline constexpr size_t kLastLines = 12;  // of a failed tool's console output and of its log file
inline constexpr qint64 kLogTailBytes = 64 * 1024;

// The last lines of a text file (the log a tool writes), at most `count`.
inline QStringList LastLinesOf(const QString& path, size_t count) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    if (f.size() > kLogTailBytes) f.seek(f.size() - kLogTailBytes);
    const QByteArray bytes = f.readAll();
    QStringList lines;
    for (const std::string& line : qm::LastLines(std::string_view(bytes.constData(), size_t(bytes.size())), count))
        lines << FromStd(line);
    return lines;
}

// A job's row: its source and its output as the block names them.
inline QString TitleOf(const qm::QueueJob& job) {
    const qm::JobName name = qm::NameOf(job);
    return FromStd(name.source) + QStringLiteral(" → ") + FromStd(name.output);
}

}  // namespace queue_run
