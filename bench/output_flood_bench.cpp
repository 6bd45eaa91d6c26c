// A tool that floods its console: one job whose step prints N MiB (default 200) of 100-byte lines, run
// through the run window (offscreen unless QT_QPA_PLATFORM says otherwise) and its QueueRun.
//   bench_output_flood [--mib N] [--runs N]
// Measured: the run's time, the longest gap between two ticks of a 10 ms timer on the window's thread
// (how long the window could not answer), this process's peak memory (ru_maxrss), the job's log file
// size and the pane's line count. The batch file runs with QUILLMARK_TEST_GUARD=1.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench_qt_files.h"
#include "core/batch/conventions.h"
#include "gui/run/queue_run.h"
#include "gui/run/run_window.h"

namespace {

using qm::bench::Write;

const QString kBuild = QStringLiteral(QM_BUILD_DIR);

long PeakMib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QUILLMARK_TEST_GUARD", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    long mib = 200;
    int runs = 1;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--mib") mib = args[i + 1].toLong();
        if (args[i] == "--runs") runs = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    const QString a = QDir(dir.path()).absolutePath();
    if (!QFile::link(kBuild + "/quillmark-cmd", a + "/quillmark-cmd")) return 1;
    // 99 characters and a line end, as fast as the system writes them.
    Write(a + "/apps/mencoder/mencoder.exe",
          "#!/bin/sh\nyes 'Pos: 0.0s 1f ( 0%) a line of a tool that prints far too much, over and over again, "
          "without end .' | head -c " +
              QByteArray::number(qint64(mib) << 20) + "\n",
          true);
    const QString batch = a + "/logs/encode.bat";
    Write(batch, QStringList{"@echo off", "", "rem Encoding starts here...",
                             "\"" + a + "/apps/mencoder/mencoder.exe\" \"" + a + "/in/flood.avi\" -o \"" + a +
                                 "/out/flood_tmp.avi\"",
                             "if NOT %ERRORLEVEL% == 0 goto err", "echo All done", "goto next", ":err",
                             "echo Something went wrong during encoding...", ":next", ""}
                     .join("\r\n")
                     .toLocal8Bit());
    for (int r = 0; r < runs; ++r) {
        RunWindow window(a.toStdString() + "/", qm::BatchConventions::Posix());
        QEventLoop loop;
        QObject::connect(&window, &RunWindow::runFinished, &loop, &QEventLoop::quit);
        QElapsedTimer gap, total;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
        total.start();
        gap.start();
        tick.start();
        const std::string error = window.Start(batch.toStdString());
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        loop.exec();
        tick.stop();
        const qint64 logBytes = QFileInfo(window.JobLogFile(0)).size();
        std::printf(
            "%ld MiB of 100-byte lines: %.1f s, longest gap between events %lld ms, peak memory %ld MiB, "
            "job log %.1f MiB, pane %d lines, job %s\n",
            mib, total.elapsed() / 1000.0, static_cast<long long>(longest), PeakMib(), logBytes / 1048576.0,
            window.RunLog->blockCount(), qm::JobStateWord(window.Tracker()->View(0).state));
        QFile::remove(window.JobLogFile(0));
    }
    return 0;
}
