// The window library's entry (libquillmark-window.so, loaded by main.cpp once the command line and the
// hand-over socket are done): the application, the outside world, the seven windows, the event loop.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QMessageBox>
#include <QSpinBox>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/job/job_block.h"
#include "core/settings/settings.h"
#include "gui/advanced_options_window.h"
#include "gui/start/create_forms.h"
#include "gui/main_window/main_window.h"
#include "gui/run/run_window.h"
#include "gui/window_style.h"
#include "gui/start/single_instance.h"
#include "gui/start/window_start.h"
#include "platform/app_dir.h"
#include "platform/data_places.h"
#include "platform/drives.h"
#include "platform/mediainfo.h"
#include "platform/processors.h"
#include "platform/shell.h"
#include "platform/stream_rate.h"

namespace {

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

// What the run window asks of the rest of the program, and what it tells the main window.
void ConnectRunWindow(LazyRunWindow& runWindow, Forms& forms, qm::MediaInfoLibrary* mediaInfo) {
    runWindow.jobsAtOnce = [&forms] { return forms.advanced->JobsAtOnce->value(); };
    runWindow.sourceLength = [lib = mediaInfo](const std::string& path) { return lib->PlayTimeMs(path) / 1000.0; };
    // While a queue runs, the main window's title and a link beside the Queue box's caption say how far
    // it is; the link brings the run window back.
    runWindow.onMade = [main = forms.main](RunWindow& w) {
        ShowRunOn(main, main->GroupBox5, QRect(56, 0, 289, 14), w);
    };
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int QuillmarkWindowMain(const qm_gui::WindowStart& start) {
    int argc = start.argc;
    QApplication app(argc, start.argv);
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

    // The socket the start claimed: later starts hand their files over through it.
    qm_gui::SingleInstance instance;
    instance.Adopt(start.listenFd, start.socketPath);
    instance.Listen();
    const QString refusal = QString::fromLocal8Bit(start.refusal);
    const std::string startFile = start.startFile;

    const std::unique_ptr<qm::Shell> shell =
        qm::MakePlatformShell(services.AppDir + "quillmark-cmd", LogsFolder(services));
    const std::unique_ptr<qm::MediaInfoLibrary> mediaInfo = qm::MakeMediaInfoLibrary();
    const std::unique_ptr<qm::DriveEnumerator> drives = qm::MakePlatformDriveEnumerator();
    // A few seconds: the tool reads the stream's first packets only.
    const std::unique_ptr<qm::StreamRateReader> streamRate =
        qm::MakeToolRateReader(services.AppDir + services.conv.Rel(qm::block::kMencoderPath), 5000);
    const std::unique_ptr<Messages> messages = MakeMessageBoxes();
    const std::unique_ptr<Dialogs> dialogs = MakeModalDialogs();
    services.shell = shell.get();
    services.mediaInfo = mediaInfo.get();
    services.drives = drives.get();
    services.streamRate = streamRate.get();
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
    if (!refusal.isEmpty()) {
        // Not modal: the window is usable while it is shown.
        auto* box =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillmark"), refusal, QMessageBox::Ok, forms.main);
        box->setObjectName(QStringLiteral("HandOverRefused"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }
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
