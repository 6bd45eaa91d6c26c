// Program start: the application, the outside world, the seven windows, the event loop.
#include <QApplication>
#include <QEvent>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/MainWindow.h"
#include "gui/create_forms.h"
#include "gui/run_window.h"
#include "gui/secondary_window.h"
#include "platform/app_dir.h"
#include "platform/drives.h"
#include "platform/mediainfo.h"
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
            auto* form = qobject_cast<TForm1*>(watched);
            if (form && !form->MayClose()) {
                event->ignore();
                return true;
            }
            QCoreApplication::quit();
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
#if !defined(_WIN32) && !defined(__APPLE__)
    // Without a display the toolkit would abort with a message that does not say what to do.
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "No display found. Start Quillmark from a desktop session, or under a virtual display:\n"
                     "  xvfb-run -a %s\n",
                     qm::ExecutablePath().c_str());
        return 1;
    }
#endif
    QApplication app(argc, argv);
    SetApplicationTitle();
    app.setQuitOnLastWindowClosed(false);

    Services services;
    services.AppDir = qm::ExecutableDir();
    services.ExePath = qm::ExecutablePath();
    services.conv = qm::BatchConventions::Native();
    const std::unique_ptr<qm::Shell> shell =
        qm::MakePlatformShell(services.AppDir + "quillmark-cmd", services.AppDir + "logs");
    const std::unique_ptr<qm::MediaInfoLibrary> mediaInfo = qm::MakeMediaInfoLibrary();
    const std::unique_ptr<qm::DriveEnumerator> drives = qm::MakePlatformDriveEnumerator();
    const std::unique_ptr<Messages> messages = MakeMessageBoxes();
    const std::unique_ptr<Dialogs> dialogs = MakeModalDialogs();
    services.shell = shell.get();
    services.mediaInfo = mediaInfo.get();
    services.drives = drives.get();
    services.messages = messages.get();
    services.dialogs = dialogs.get();

    // The queue runs in a window of its own; it outlives the other windows.
    RunWindow runWindow(services.AppDir, services.conv);
    services.runner = &runWindow;

    Forms forms;
    CreateForms(forms, services);
    QuitOnClose quitOnClose;
    forms.Form1->installEventFilter(&quitOnClose);
    // Whatever position the settings hold, the main window opens centred.
    qm_gui::CentreOnScreen(forms.Form1);
    forms.Form1->show();
    const int status = app.exec();

    DestroyForms(forms);
    return status;
}
