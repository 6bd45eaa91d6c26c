// Queue-run benchmarks through the run window (offscreen unless QT_QPA_PLATFORM says otherwise) and the
// machinery below it (QueueRun: the interpreters, their events and output, the tracker, the logs):
//   bench_queue_run atonce [--long S] [--short S] [--runs N]
//       four two-pass DivX jobs of generated 720x576 films (two of --long seconds, two of --short) with
//       one job at once and with two, paired run by run; every PMP file is checked afterwards.
//   bench_queue_run real [--length S] [--runs N]
//       one two-pass DivX job of a generated 720x576 film of S seconds (default 60) through the window and
//       through quillmark-cmd alone, paired run by run.
//   bench_queue_run events [--runs N] [--at-once N] [--with-list]
//       queues of 100 and of 300 jobs of quick fake tools through the window, N jobs at once (default
//       1), and the same files through quillmark-cmd alone; --with-list: the main window (with fakes
//       for the world outside) lists the queue meanwhile and follows the file as the jobs leave it.
// Every batch file runs with QUILLMARK_TEST_GUARD=1.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_qt_files.h"
#include "core/batch/conventions.h"
#include "core/pmp/pmp_check.h"
#include "gui/main_window/main_window.h"
#include "gui/run/queue_run.h"
#include "gui/run/run_window.h"
#include "gui/start/create_forms.h"
#include "../tests/gui/fakes.h"
#include "../tests/tool_paths.h"
#include "../tests/written_job.h"

namespace {

using qm::bench::Median;
using qm::bench::Write;

const QString kBuild = QStringLiteral(QM_BUILD_DIR);

// Seconds for one run of `batch` through the run window (offscreen) and its QueueRun; false in `ok`
// when a job did not end done (or done with warnings, where `fakeOutput`: quick fake tools write no
// real PMP file, and the check after each job says so).
double RunThroughQueueRun(const QString& app, const QString& batch, int atOnce, bool& ok, bool fakeOutput = false) {
    RunWindow window(app.toStdString() + "/", qm::BatchConventions::Posix());
    window.jobsAtOnce = [atOnce] { return atOnce; };
    const QueueRun& run = window.Run();
    QEventLoop loop;
    QObject::connect(&window, &RunWindow::runFinished, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    const std::string error = window.Start(batch.toStdString(), qm::RunKind::Queue);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    loop.exec();
    const double seconds = t.elapsed() / 1000.0;
    ok = true;
    for (size_t j = 0; j < run.JobCount(); ++j)
        if (run.StateOf(j) != qm::JobState::Done && !(fakeOutput && run.StateOf(j) == qm::JobState::DoneWithWarnings)) {
            std::fprintf(stderr, "job %zu: %s %s\n", j + 1, qm::JobStateWord(run.StateOf(j)),
                         qPrintable(run.NoteText(j)));
            ok = false;
        }
    return seconds;
}

double RunInterpreterAlone(const QString& app, const QString& batch) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(app + "/quillmark-cmd", {batch});
    p.waitForFinished(-1);
    return t.elapsed() / 1000.0;
}

QString Arg(const QStringList& args, const QString& name, const QString& fallback) {
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// Makes a 720x576 film of `seconds` with sound.
bool MakeFilm(const QString& path, const QString& seconds) {
    return QProcess::execute("ffmpeg", {"-v",   "error",
                                        "-f",   "lavfi",
                                        "-i",   "testsrc2=size=720x576:rate=25",
                                        "-f",   "lavfi",
                                        "-i",   "sine=frequency=440:sample_rate=48000",
                                        "-t",   seconds,
                                        "-c:v", "mpeg4",
                                        "-q:v", "4",
                                        "-c:a", "libmp3lame",
                                        "-ac",  "2",
                                        "-y",   path}) == 0;
}

// A job block as the queue writer lays it out: two DivX passes, mencoder's audio, the muxer.
QString Block(const QString& app, const QString& source, const QString& out) {
    return QString::fromStdString(
        qmtest::WrittenJob(app.toStdString(), source.toStdString(), out.toStdString() + ".pmp"));
}

// The program's folder in `dir`: the built interpreter and tools, the work files' folder, an output folder.
QString ProgramFolder(const QTemporaryDir& dir) {
    const QString app = dir.path();
    QFile::link(kBuild + "/quillmark-cmd", app + "/quillmark-cmd");
    QFile::link(kBuild + "/apps", app + "/apps");
    QDir().mkpath(app + "/logs");
    QDir().mkpath(app + "/out");
    return app;
}

int AtOnce(const QStringList& args) {
    const QString longSeconds = Arg(args, "--long", "600"), shortSeconds = Arg(args, "--short", "60");
    const int runs = Arg(args, "--runs", "2").toInt();
    QTemporaryDir dir;
    const QString app = ProgramFolder(dir);
    QDir().mkpath(app + "/in");
    for (const auto& [name, seconds] :
         {std::pair{QString("long"), longSeconds}, std::pair{QString("short"), shortSeconds}}) {
        if (!MakeFilm(app + "/in/" + name + ".avi", seconds)) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
    }
    QString text = "@echo off\r\n";
    const QStringList sources{"long", "short", "long", "short"};
    for (int i = 0; i < sources.size(); ++i)
        text += Block(app, app + "/in/" + sources[i] + ".avi", app + "/out/job" + QString::number(i + 1));
    text += "pause\r\n";
    const QString batch = app + "/logs/encode.bat";

    std::vector<double> one, two, ratios;
    bool valid = true;
    for (int r = 0; r < runs; ++r) {
        double t[2];
        for (int k = 0; k < 2; ++k) {
            const int atOnce = (r + k) % 2 ? 2 : 1;  // the order alternates
            Write(batch, text.toLocal8Bit());        // done jobs leave the file: each run gets it whole
            bool ok = false;
            t[atOnce - 1] = RunThroughQueueRun(app, batch, atOnce, ok);
            for (int i = 1; i <= 4; ++i) {
                const qm::CheckResult check =
                    qm::CheckPmpFile((app + "/out/job" + QString::number(i) + ".pmp").toStdString());
                if (!check.findings.empty()) {
                    std::fprintf(stderr, "job%d.pmp: %s\n", i, check.findings.front().text.c_str());
                    ok = false;
                }
            }
            valid = valid && ok;
        }
        one.push_back(t[0]);
        two.push_back(t[1]);
        ratios.push_back(t[1] / t[0]);
        std::printf("run %d: one at once %.1f s, two at once %.1f s, ratio %.3f\n", r + 1, t[0], t[1], t[1] / t[0]);
        std::fflush(stdout);
    }
    std::printf("films of %s s and %s s; medians: one %.1f s, two %.1f s, ratio %.3f; every file valid: %s\n",
                qPrintable(longSeconds), qPrintable(shortSeconds), Median(one), Median(two), Median(ratios),
                valid ? "yes" : "NO");
    return valid ? 0 : 1;
}

// One real two-pass DivX job: through the window, and through quillmark-cmd alone, paired run by run.
int Real(const QStringList& args) {
    const QString seconds = Arg(args, "--length", "60");
    const int runs = Arg(args, "--runs", "5").toInt();
    QTemporaryDir dir;
    const QString app = ProgramFolder(dir);
    if (!MakeFilm(app + "/film.avi", seconds)) return 1;
    const QByteArray text =
        ("@echo off\r\n" + Block(app, app + "/film.avi", app + "/out/film") + "pause\r\n").toLocal8Bit();
    const QString batch = app + "/logs/encode.bat";
    std::vector<double> ratios, window, alone;
    for (int r = 0; r < runs; ++r) {
        double t[2];
        for (int k = 0; k < 2; ++k) {
            const bool throughWindow = (r + k) % 2 == 0;  // the order alternates
            Write(batch, text);
            bool ok = true;
            t[throughWindow ? 0 : 1] =
                throughWindow ? RunThroughQueueRun(app, batch, 1, ok) : RunInterpreterAlone(app, batch);
            if (!ok) return 1;
        }
        window.push_back(t[0]);
        alone.push_back(t[1]);
        ratios.push_back(t[0] / t[1]);
        std::printf("run %d: window %.2f s, interpreter alone %.2f s, ratio %.3f\n", r + 1, t[0], t[1], t[0] / t[1]);
        std::fflush(stdout);
    }
    std::printf("film of %s s; medians: window %.2f s, alone %.2f s, ratio %.3f\n", qPrintable(seconds), Median(window),
                Median(alone), Median(ratios));
    return 0;
}

// The program's windows over the folder `app`, the world outside faked: the main window lists the queue
// file it finds there and follows it.
std::unique_ptr<TestApp> ListingProgram(const QString& app) {
    auto program = std::make_unique<TestApp>(qm::BatchConventions::Posix(), false);
    program->services.AppDir = app.toStdString() + "/";
    program->services.ExePath = program->services.AppDir + "quillmark";
    CreateForms(program->forms, program->services);
    return program;
}

int Listed(const TestApp& program) { return program.forms.main->ListBox1->count(); }

int Events(const QStringList& args) {
    const int runs = Arg(args, "--runs", "3").toInt();
    const int atOnce = Arg(args, "--at-once", "1").toInt();
    const bool withList = args.contains("--with-list");
    QTemporaryDir dir;
    const QString app = dir.path();
    QFile::link(kBuild + "/quillmark-cmd", app + "/quillmark-cmd");
    // Quick fake tools: a few progress lines and a file, as fast as they can.
    Write(qm::testing::ToolIn(app, qm::testing::kMencoderTool), R"(#!/bin/sh
out=; prev=
for a in "$@"; do [ "$prev" = -o ] && out=$a; prev=$a; done
printf 'Pos:   1.0s     25f (25%%)\rPos:   2.0s     50f (50%%)\rPos:   4.0s    100f (100%%)\n'
[ -n "$out" ] && [ "$out" != /dev/null ] && : > "$out"
exit 0
)",
          true);
    Write(qm::testing::ToolIn(app, qm::testing::kMuxerTool), R"(#!/bin/sh
out=; prev=
for a in "$@"; do [ "$prev" = -o ] && out=$a; prev=$a; done
printf 'pmpm\001\000\000\000' > "$out"
printf 'Progress: 50%%\rProgress: 100%%\n'
)",
          true);
    QDir().mkpath(app + "/logs");
    QDir().mkpath(app + "/out");
    std::vector<double> window[2], alone[2];
    const int sizes[2] = {100, 300};
    for (int r = 0; r < runs; ++r) {
        for (int s = 0; s < 2; ++s) {
            QString text = "@echo off\r\n";
            for (int i = 0; i < sizes[s]; ++i)
                text += Block(app, app + "/in/clip.avi", app + "/out/j" + QString::number(i));
            text += "pause\r\n";
            const QString batch = app + "/logs/encode.bat";
            Write(batch, text.toLocal8Bit());
            alone[s].push_back(RunInterpreterAlone(app, batch));
            Write(batch, text.toLocal8Bit());
            std::unique_ptr<TestApp> program;
            if (withList) {
                program = ListingProgram(app);
                if (Listed(*program) != sizes[s]) {
                    std::fprintf(stderr, "the main window lists %d jobs, not %d\n", Listed(*program), sizes[s]);
                    return 1;
                }
            }
            bool ok = false;
            window[s].push_back(RunThroughQueueRun(app, batch, atOnce, ok, true));
            if (!ok) return 1;
            if (program) {
                // The last change of the file reaches the list too.
                QElapsedTimer wait;
                wait.start();
                while (Listed(*program) != 0 && wait.elapsed() < 5000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                if (Listed(*program) != 0)
                    std::fprintf(stderr, "the main window still lists %d jobs\n", Listed(*program));
            }
        }
        std::printf("run %d: 100 jobs %.2f s (interpreter alone %.2f s), 300 jobs %.2f s (alone %.2f s)\n", r + 1,
                    window[0].back(), alone[0].back(), window[1].back(), alone[1].back());
        std::fflush(stdout);
    }
    const double w100 = Median(window[0]), w300 = Median(window[1]), a300 = Median(alone[1]);
    std::printf(
        "medians: 100 jobs %.2f s, 300 jobs %.2f s (%.2f times), interpreter alone 300 jobs %.2f s (window %.2f "
        "times)\n",
        w100, w300, w300 / w100, a300, w300 / a300);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QUILLMARK_TEST_GUARD", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == "atonce") return AtOnce(args);
    if (!args.isEmpty() && args[0] == "events") return Events(args);
    if (!args.isEmpty() && args[0] == "real") return Real(args);
    std::fprintf(stderr,
                 "usage: bench_queue_run atonce [--long S] [--short S] [--runs N] | events [--runs N] [--at-once N] |"
                 " real [--length S] [--runs N]\n");
    return 2;
}
