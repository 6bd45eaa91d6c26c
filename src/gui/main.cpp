// Program start: the application, the outside world, the seven windows, the event loop.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QSpinBox>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/command_line.h"
#include "gui/advanced_options_window.h"
#include "gui/create_forms.h"
#include "gui/main_window/main_window.h"
#include "gui/run/run_window.h"
#include "gui/window_style.h"
#include "gui/single_instance.h"
#include "platform/app_dir.h"
#include "platform/data_places.h"
#include "platform/drives.h"
#include "platform/mediainfo.h"
#include "core/settings.h"
#include "platform/processors.h"
#include "platform/shell.h"

namespace {

#if !defined(_WIN32) && !defined(__APPLE__)
bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
#endif

// The program ends when the main window closes, even while other windows are still open; while a
// queue runs, only when the user agrees to stop it.
class QuitOnClose : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            auto* form = qobject_cast<MainWindow*>(watched);
            if (form && !form->MayClose()) {
                event->ignore();
                return true;
            }
            QCoreApplication::quit();
        }
        return QObject::eventFilter(watched, event);
    }
};

// Runs `work` once, the first time the event loop runs out of work with the main window exposed: the
// first window is then up and drawn.
template <class Work>
void WhenFirstIdle(QWidget* mainWindow, Work work) {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, mainWindow,
                                   [mainWindow, work, connection] {
                                       if (!mainWindow->windowHandle() || !mainWindow->windowHandle()->isExposed())
                                           return;
                                       QObject::disconnect(*connection);
                                       work();
                                   });
}

// For measuring the start-up (bench/): with QUILLMARK_QUIT_WHEN_IDLE=1 the program prints "idle" on
// standard output and ends the first time its event loop runs out of work with the main window exposed.
bool QuitWhenIdle() {
    const char* v = std::getenv("QUILLMARK_QUIT_WHEN_IDLE");
    return v && std::string(v) == "1";
}

// The command line first: help, version and a wrong option need no display. The exit status when the
// program ends here; else nothing, with the file to open (if any) in startFile.
std::optional<int> TakeCommandLine(int argc, char* argv[], std::string& startFile) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    const qm_gui::CommandLine line = qm_gui::ParseCommandLine(args, cwd);
    const std::string program = std::filesystem::path(argc > 0 ? argv[0] : "quillmark").filename().string();
    switch (line.action) {
    case qm_gui::CommandLine::Action::Help:
        std::fputs(qm_gui::UsageText(program).c_str(), stdout);
        return 0;
    case qm_gui::CommandLine::Action::Version:
        std::fputs(qm_gui::VersionText().c_str(), stdout);
        return 0;
    case qm_gui::CommandLine::Action::Usage:
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), line.error.c_str(), qm_gui::UsageText(program).c_str());
        return 2;
    case qm_gui::CommandLine::Action::Check:
        return qm_gui::RunCheck(line.checkFiles, stdout);
    case qm_gui::CommandLine::Action::Run:
        break;
    }
    if (!line.file.empty() && !std::filesystem::is_regular_file(line.file, ec)) {
        std::fprintf(stderr, "%s: %s: no such file\n", program.c_str(), line.file.c_str());
        return 2;
    }
    startFile = line.file;
    return std::nullopt;
}

// Without a display the toolkit would abort with a message that does not say what to do.
bool DisplayFound() {
#if !defined(_WIN32) && !defined(__APPLE__)
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "No display found. Start Quillmark from a desktop session, or under a virtual display:\n"
                     "  xvfb-run -a %s\n",
                     qm::ExecutablePath().c_str());
        return false;
    }
#endif
    return true;
}

// What the run window asks of the rest of the program, and what it tells the main window.
void ConnectRunWindow(LazyRunWindow& runWindow, Forms& forms, qm::MediaInfoLibrary* mediaInfo) {
    runWindow.jobsAtOnce = [&forms] { return forms.advanced->JobsAtOnce->value(); };
    runWindow.sourceLength = [lib = mediaInfo](const std::string& path) {
        auto handle = lib->New();
        handle->Open(path);
        const double ms = std::atof(handle->Get(qm::StreamKind::General, "PlayTime").c_str());
        handle->Close();
        return ms / 1000.0;
    };
    // While a queue runs, the main window's title and a link beside the Queue box's caption say how far
    // it is; the link brings the run window back.
    runWindow.onMade = [main = forms.main](RunWindow& w) {
        ShowRunOn(main, main->GroupBox5, QRect(56, 0, 289, 14), w);
    };
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string startFile;
    if (const std::optional<int> status = TakeCommandLine(argc, argv, startFile)) return *status;
    if (!DisplayFound()) return 1;
    QApplication app(argc, argv);
    SetApplicationTitle();
    app.setQuitOnLastWindowClosed(false);

    Services services;
    services.AppDir = qm::ExecutableDir();
    services.ExePath = qm::ExecutablePath();
    // Beside the program when its folder can be written, else in the user's folders.
    const qm::DataPlaces places = qm::DecideDataPlaces(services.ExePath, services.AppDir);
    services.LogsDir = places.LogsDir;
    services.SettingsStem = places.SettingsStem;
    services.conv = qm::BatchConventions::Native();
    // Jobs at once and each job's threads are shared out over the cores this process may use.
    const qm::UsableMachine machine = qm::UsableMachineNow();
    qm::SetUsableMachine(machine.cores, machine.memoryBytes);

    // One program per queue file: a program already running on these logs takes the file and this
    // start ends, before any window is made.
    qm_gui::SingleInstance instance;
    switch (instance.Claim(qm_gui::InstanceSocketName(LogsFolder(services)), startFile)) {
    case qm_gui::SingleInstance::Outcome::HandedOver:
        return 0;
    case qm_gui::SingleInstance::Outcome::NoAnswer:
        std::fprintf(stderr, "Quillmark is already running on %s but does not answer.\n", LogsFolder(services).c_str());
        return 1;
    case qm_gui::SingleInstance::Outcome::First:
        break;
    }
    const std::unique_ptr<qm::Shell> shell =
        qm::MakePlatformShell(services.AppDir + "quillmark-cmd", LogsFolder(services));
    const std::unique_ptr<qm::MediaInfoLibrary> mediaInfo = qm::MakeMediaInfoLibrary();
    const std::unique_ptr<qm::DriveEnumerator> drives = qm::MakePlatformDriveEnumerator();
    const std::unique_ptr<Messages> messages = MakeMessageBoxes();
    const std::unique_ptr<Dialogs> dialogs = MakeModalDialogs();
    services.shell = shell.get();
    services.mediaInfo = mediaInfo.get();
    services.drives = drives.get();
    services.messages = messages.get();
    services.dialogs = dialogs.get();

    // The queue runs in a window of its own, made at the first run; it outlives the other windows.
    LazyRunWindow runWindow(services.AppDir, services.conv);
    services.runner = &runWindow;

    Forms forms;
    CreateForms(forms, services);
    ConnectRunWindow(runWindow, forms, mediaInfo.get());
    QuitOnClose quitOnClose;
    forms.main->installEventFilter(&quitOnClose);
    PlaceMainWindow(forms);
    forms.main->show();
    // A file handed over on the command line (a desktop entry's %f, "Open with") opens as "Open File" would.
    if (!startFile.empty()) forms.main->OpenSourceFile(FromStd(startFile));
    // The same for a later start's file; the window comes to the front either way.
    QObject::connect(&instance, &qm_gui::SingleInstance::FileHandedOver, forms.main, [&forms](const std::string& file) {
        if (forms.main->isMinimized()) forms.main->showNormal();
        qm_gui::ShowInFront(forms.main);
        if (!file.empty()) forms.main->OpenSourceFile(FromStd(file));
    });
    // The information library's warm-up waits until the first window is up.
    WhenFirstIdle(forms.main, [lib = mediaInfo.get()] {
        if (QuitWhenIdle()) {
            std::fputs("idle\n", stdout);
            std::fflush(stdout);
            QCoreApplication::quit();
            return;
        }
        lib->StartPendingWarmUp();
    });
    const int status = app.exec();

    DestroyForms(forms);
    return status;
}
