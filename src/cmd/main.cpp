// quillmark-cmd: runs one of Quillmark's batch files on a system without the Windows command
// interpreter. Usage: quillmark-cmd [--cd FOLDER] [--events FD] [--control] [--job N] FILE.bat
//   --cd FOLDER         run in FOLDER (a terminal's own working folder may differ)
//   --events FD         write one line per event to the open descriptor FD (see cmd_interpreter.h)
//   --control           standard input is a control channel from a window (see cmd_interpreter.h)
//   --job N             the batch is job N of a run with several jobs at once: the programs get
//                       QUILLMARK_JOB=N, and the logs the lines redirect to get names of the job's
//                       own, so that jobs running at the same time share no file
// SIGTERM, SIGINT and SIGHUP are passed to the running program's process group; the batch then stops
// with 128 + the signal number. A window that goes away (the end of the control input, an event line
// nobody reads) stops it the same way as SIGTERM, and the stopped job's half-done files are removed.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "cmd/cmd_interpreter.h"
#include "platform/process.h"
#include "core/job/job_own_path.h"

namespace {

constexpr const char* kUsage = "Usage: quillmark-cmd [--cd FOLDER] [--events FD] [--control] [--job N] FILE.bat\n";

int Usage() {
    qm::proc::WriteAll(2, kUsage);
    return 2;
}

// Asked for, the usage goes to standard output with the options explained, and is no error.
int Help() {
    qm::proc::WriteAll(1, std::string(kUsage) +
                              "Runs one of Quillmark's batch files (Windows syntax) on this system.\n"
                              "\n"
                              "  --cd FOLDER   run in FOLDER\n"
                              "  --events FD   write one line per event to the open descriptor FD\n"
                              "  --control     read control lines (go, stop-at N, answers) from standard input\n"
                              "  --job N       run as job N of a queue: the programs are told N, redirected logs\n"
                              "                get names of the job's own\n"
                              "  -h, --help    show this help and exit\n"
                              "\n"
                              "SIGTERM, SIGINT and SIGHUP stop the running program and the batch.\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qm::cmd;
    namespace proc = qm::proc;
    std::string file, folder;
    InterpreterIo io;
    bool haveFolder = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return Help();
        if (arg == "--cd" && i + 1 < argc) {
            folder = argv[++i];
            haveFolder = true;
        } else if (arg == "--events" && i + 1 < argc) {
            char* end = nullptr;
            const long fd = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || fd < 3 || fd > 65535 || fcntl(int(fd), F_GETFD) < 0) {
                proc::WriteAll(2, "quillmark-cmd: --events needs an open descriptor number above 2\n");
                return 2;
            }
            io.events = int(fd);
            // The programs of the batch do not get it.
            fcntl(io.events, F_SETFD, FD_CLOEXEC);
        } else if (arg == "--control") {
            io.control = true;
        } else if (arg == "--job" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || n < 1 || n > 1000000) {
                proc::WriteAll(2, "quillmark-cmd: --job needs a job number\n");
                return 2;
            }
            setenv(qm::kJobNumberVariable, argv[i], 1);
        } else if (file.empty() && !arg.empty() && (arg[0] != '-' || arg.size() == 1)) {
            file = arg;
        } else {
            return Usage();
        }
    }
    if (file.empty()) return Usage();
    if (haveFolder && chdir(folder.c_str()) != 0) {
        proc::WriteAll(2,
                       "quillmark-cmd: cannot change to the folder \"" + folder + "\": " + std::strerror(errno) + "\n");
        return 1;
    }
    std::vector<std::string> lines;
    std::string error;
    if (!ReadBatchFile(file, lines, error)) {
        proc::WriteAll(2, "quillmark-cmd: cannot read the batch file \"" + file + "\": " + error + "\n");
        return 1;
    }
    proc::InstallInterruptForwarding();
    // A window that goes away must not kill us in the middle of a write: a failed event write is
    // noticed (EPIPE) and stops the batch in order.
    signal(SIGPIPE, SIG_IGN);
    return Interpreter(std::move(lines), io).Run();
}
