// Start-up of the program until its event loop is idle, against a minimal Qt window with as many
// controls of the same kinds (or, with --copy, a plain-Qt copy of the main window: its controls at their
// places with their texts, fonts, colours and states), offscreen, paired run by run. See README.md.
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QFile>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_files.h"
#include "gui/start/create_forms.h"
#include "gui/main_window/main_window.h"
#include "platform/app_dir.h"
#include "platform/drives.h"
#include "platform/mediainfo.h"
#include "platform/shell.h"

extern char** environ;

namespace {

using qm::bench::Median;

using Counts = std::map<std::string, int>;

// The kind of a control, as the minimal window rebuilds it.
std::string Kind(QWidget* w) {
    // These strings are a contract with RunMinimal in the minimal window, which picks the class to
    // create by them. A kind it does not know becomes a plain QWidget there, as "widget" does.
    if (qobject_cast<QGroupBox*>(w)) return "group";
    if (qobject_cast<QLabel*>(w)) return "label";
    if (qobject_cast<QLineEdit*>(w)) return "edit";
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->isEditable() ? "ecombo" : "combo";
    if (qobject_cast<QCheckBox*>(w)) return "check";
    if (qobject_cast<QRadioButton*>(w)) return "radio";
    if (qobject_cast<QPushButton*>(w)) return "button";
    if (qobject_cast<QListWidget*>(w)) return "list";
    if (qobject_cast<QPlainTextEdit*>(w)) return "memo";
    return "widget";
}

// The main window's controls: the named widgets below it (the toolkit's own parts are unnamed or "qt_").
// The program's windows as a start makes them, with the platform's services.
struct ProgramWindows {
    Services services;
    std::unique_ptr<qm::Shell> shell;
    std::unique_ptr<qm::MediaInfoLibrary> mediaInfo;
    std::unique_ptr<qm::DriveEnumerator> drives;
    std::unique_ptr<Messages> messages;
    std::unique_ptr<Dialogs> dialogs;
    Forms forms;
    ProgramWindows() {
        services.AppDir = qm::ExecutableDir();
        services.ExePath = services.AppDir + "quillmark";
        services.conv = qm::BatchConventions::Native();
        shell = qm::MakePlatformShell(services.AppDir + "quillmark-cmd", services.AppDir + "logs");
        mediaInfo = qm::MakeMediaInfoLibrary();
        drives = qm::MakePlatformDriveEnumerator();
        messages = MakeMessageBoxes();
        dialogs = MakeModalDialogs();
        services.shell = shell.get();
        services.mediaInfo = mediaInfo.get();
        services.drives = drives.get();
        services.messages = messages.get();
        services.dialogs = dialogs.get();
        CreateForms(forms, services);
    }
    ~ProgramWindows() { DestroyForms(forms); }
};

Counts CountMainWindowControls() {
    ProgramWindows program;
    Counts counts;
    for (QWidget* w : program.forms.main->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        ++counts[Kind(w)];
    }
    return counts;
}

std::string CountsText(const Counts& counts) {
    std::string text;
    // The map is sorted by kind, so 14 checks and 12 buttons give "button=12,check=14", the form
    // the minimal window takes as its only argument.
    for (const auto& [kind, n] : counts) text += (text.empty() ? "" : ",") + kind + "=" + std::to_string(n);
    return text;
}

// One line per named control of the main window, parents before children: the index of its parent
// (-1: the window), kind, geometry, font, colours, states and text, tab-separated. The window's own line
// comes first. What bench_minimal_window --copy rebuilds with plain widgets.
QString Field(QString text) { return text.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n"); }

std::string DescribeMainWindow(const std::string& file) {
    ProgramWindows program;
    QWidget* main = program.forms.main;
    std::vector<QWidget*> order{main};
    std::map<QWidget*, int> index{{main, -1}};
    int described = 0;
    QString out;
    auto line = [&](QWidget* w, int parent) {
        const QPalette pal = w->palette();
        QString text;
        bool checked = false;
        QStringList items;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
        else if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            checked = b->isChecked();
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i) items << Field(c->itemText(i));
            text = c->currentText();
        } else if (w == main) text = main->windowTitle();
        const QRect r = w->geometry();
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t%10\t%11\t%12\t%13\t%14\n")
                   .arg(parent)
                   .arg(QString::fromStdString(w == main ? "window" : Kind(w)))
                   .arg(r.x())
                   .arg(r.y())
                   .arg(r.width())
                   .arg(r.height())
                   .arg(w->font().toString())
                   .arg(pal.color(QPalette::Window).name(), pal.color(QPalette::Button).name(),
                        pal.color(QPalette::ButtonText).name(), pal.color(QPalette::Base).name())
                   .arg(int(w->isVisibleTo(main)) + 2 * int(w->isEnabled()) + 4 * int(checked))
                   .arg(Field(text))
                   .arg(items.join(QChar(0x1f)));
    };
    line(main, -1);
    // Breadth first, so that a control's parent is described before it.
    for (size_t i = 0; i < order.size(); ++i) {
        for (QObject* o : order[i]->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow()) continue;
            const QString name = w->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) {
                // The toolkit's own parts (a scroll area's viewport) hold named controls too: look through.
                order.push_back(w);
                index[w] = index[order[i]];
                continue;
            }
            index[w] = described++;
            order.push_back(w);
            line(w, index[order[i]]);
        }
    }
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return "cannot write " + file;
    f.write(out.toUtf8());
    return "";
}

// Starts argv with a pipe on its standard output; seconds until it prints "idle", -1 on failure.
double TimeToIdle(const std::vector<std::string>& argv) {
    // The child writes into fds[1] as its stdout and the parent reads fds[0] until the word
    // arrives. The result counts only if the child then also ends with status 0.
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The clock starts before the spawn, so process creation and library loading are part of the
    // figure.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // Unlike posix_spawnp this does not search PATH, so argv[0] has to be a path to the program.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end; otherwise read would never see the end of the pipe
    // when a child quits without printing "idle", and the bench would hang.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    std::string out;
    char buffer[64];
    double seconds = -1;
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        // Output is gathered across reads, because "idle" may follow other text or be split
        // between two of them.
        out.append(buffer, size_t(n));
        if (out.find("idle\n") != std::string::npos) {
            // Taken when the word arrives, so the child's shutdown is left out of the time.
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    // Waiting also keeps the next start from overlapping with this child's shutdown.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return seconds;
}

}  // namespace

int main(int argc, char* argv[]) {
    int runs = 20;
    bool copy = false;
    std::string program = QM_BUILD_DIR "/quillmark";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) program = argv[++i];
        else if (std::strcmp(argv[i], "--copy") == 0) copy = true;
        else {
            std::fprintf(stderr, "usage: bench_startup [--runs N] [--program PATH] [--copy]\n");
            return 2;
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUILLMARK_QUIT_WHEN_IDLE", "1", 1);

    std::string controls;
    const std::string description = "/tmp/bench_startup_main_window." + std::to_string(getpid()) + ".txt";
    {
        QApplication app(argc, argv);
        controls = CountsText(CountMainWindowControls());
        if (copy) {
            if (const std::string error = DescribeMainWindow(description); !error.empty()) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
        }
    }
    std::printf("controls of the main window: %s\n", controls.c_str());
    const std::vector<std::string> programArgs{program};
    // The minimal window is a program of its own that links nothing but the toolkit.
    const std::string self = qm::ExecutablePath();
    const std::string minimal = self.substr(0, self.find_last_of('/') + 1) + "bench_minimal_window";
    const std::vector<std::string> minimalArgs =
        copy ? std::vector<std::string>{minimal, "--copy", description} : std::vector<std::string>{minimal, controls};

    // Two unmeasured rounds bring both into the page cache.
    for (int i = 0; i < 2; ++i) {
        if (TimeToIdle(programArgs) < 0 || TimeToIdle(minimalArgs) < 0) {
            std::fprintf(stderr, "a start failed\n");
            return 1;
        }
    }
    std::vector<double> ratios, programTimes, minimalTimes;
    for (int i = 0; i < runs; ++i) {
        // Alternating order, so neither always runs second on a warmer machine.
        double p, m;
        if (i % 2 == 0) {
            p = TimeToIdle(programArgs);
            m = TimeToIdle(minimalArgs);
        } else {
            m = TimeToIdle(minimalArgs);
            p = TimeToIdle(programArgs);
        }
        if (p < 0 || m < 0) {
            std::fprintf(stderr, "a start failed\n");
            return 1;
        }
        programTimes.push_back(p);
        minimalTimes.push_back(m);
        ratios.push_back(p / m);
        std::printf("run %2d: program %.1f ms, minimal %.1f ms, ratio %.2f\n", i + 1, p * 1000, m * 1000, p / m);
    }
    std::printf("median: program %.1f ms, minimal %.1f ms; median ratio %.2f (min %.2f, max %.2f)\n",
                Median(programTimes) * 1000, Median(minimalTimes) * 1000, Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    // BENCH_KEEP_DESCRIPTION=1 keeps the description, for bench_minimal_window --copy by hand.
    if (copy && !std::getenv("BENCH_KEEP_DESCRIPTION")) unlink(description.c_str());
    return 0;
}
