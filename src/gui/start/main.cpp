// Program start. It links no toolkit: the command line (--help, --version, --check) and the hand-over to
// a program already running on the same logs folder are done here, at the cost of a small program's
// start; only a start that shows a window loads the window library (window_main.cpp) with the toolkit.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/batch/conventions.h"
#include "core/batch/work_files.h"
#include "gui/start/command_line.h"
#include "gui/start/window_start.h"
#include "platform/app_dir.h"
#include "platform/data_places.h"
#include "platform/instance_socket.h"

namespace {

#if !defined(_WIN32) && !defined(__APPLE__)
bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
#endif

// The command line first: help, version and a wrong option need no display. The exit status when the
// program ends here; else nothing, with the file to open (if any) in startFile.
std::optional<int> TakeCommandLine(int argc, char* argv[], std::string& startFile) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    const qm_gui::CommandLine line = qm_gui::ParseCommandLine(args, cwd);
    const std::string program = std::filesystem::path(argc > 0 ? argv[0] : "quillmark").filename().string();
    switch (line.action) {
        case qm_gui::CommandLine::Action::Help: std::fputs(qm_gui::UsageText(program).c_str(), stdout); return 0;
        case qm_gui::CommandLine::Action::Version: std::fputs(qm_gui::VersionText().c_str(), stdout); return 0;
        case qm_gui::CommandLine::Action::Usage:
            std::fprintf(stderr, "%s: %s\n%s", program.c_str(), line.error.c_str(), qm_gui::UsageText(program).c_str());
            return 2;
        case qm_gui::CommandLine::Action::Check: return qm_gui::RunCheck(line.checkFiles, stdout);
        case qm_gui::CommandLine::Action::Run: break;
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

}  // namespace

int main(int argc, char* argv[]) {
    std::string startFile, socketPath, refusal;
    if (const std::optional<int> status = TakeCommandLine(argc, argv, startFile)) return *status;
    if (!DisplayFound()) return 1;

    const std::string appDir = qm::ExecutableDir();
    const qm::DataPlaces places = qm::DecideDataPlaces(qm::ExecutablePath(), appDir);
    const std::string logs = qm::LogsFolder(appDir, places.LogsDir, qm::BatchConventions::Native());

    // One program per queue file: a program already running on these logs takes the file and this
    // start ends.
    std::string problem;
    socketPath = qm::InstanceSocketPath(logs, problem);
    qm::InstanceClaim claim;
    if (!socketPath.empty()) {
        claim = qm::ClaimInstance(socketPath, startFile, 5000);
        problem = claim.problem;
    }
    switch (claim.outcome) {
        case qm::InstanceClaim::Outcome::HandedOver: return 0;
        case qm::InstanceClaim::Outcome::NoAnswer:
            std::fprintf(stderr, "Quillmark is already running on %s but does not answer.\n", logs.c_str());
            return 1;
        case qm::InstanceClaim::Outcome::Refused:
            // Another user's socket, lock or folder: neither handed a file nor kept from starting.
            refusal = "Quillmark cannot use its hand-over socket: " + problem +
                      ". It starts on its own; a later start will not hand its file to this window.";
            std::fprintf(stderr, "%s\n", refusal.c_str());
            break;
        case qm::InstanceClaim::Outcome::First: break;
    }

    const std::string library = appDir + qm_gui::kWindowLibrary;
    void* window = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
    auto* windowMain =
        window ? reinterpret_cast<qm_gui::WindowMain>(dlsym(window, qm_gui::kWindowMainSymbol)) : nullptr;
    if (!windowMain) {
        std::fprintf(stderr, "Quillmark cannot load its windows (%s): %s\n", library.c_str(), dlerror());
        return 1;
    }
    qm_gui::WindowStart start;
    start.argc = argc;
    start.argv = argv;
    start.startFile = startFile.c_str();
    start.listenFd = claim.outcome == qm::InstanceClaim::Outcome::First ? claim.listenFd : -1;
    start.socketPath = socketPath.c_str();
    start.refusal = refusal.c_str();
    return windowMain(start);
}
