// quillmark-cmd: runs one of Quillmark's batch files on a system without the Windows command
// interpreter. Usage: quillmark-cmd [--cd FOLDER] [--events FD] [--control] [--job N] FILE.bat
//   --cd FOLDER         run in FOLDER (a terminal's own working folder may differ)
//   --events FD         write one line per event to the open descriptor FD (see cmd_interpreter.h)
//   --control           standard input is a control channel from a window (see cmd_interpreter.h)
//   --job N             the batch is job N of a run with several jobs at once: the programs get
//                       QUILLMARK_JOB=N, and the logs the lines redirect to get names of the job's
//                       own, so that jobs running at the same time share no file
// SIGTERM, SIGINT and SIGHUP are passed to the running program's process group; the batch then stops
// with 128 + the signal number.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/cmd/cmd_interpreter.h"
#include "platform/cmd/cmd_process.h"

namespace {

int Usage() {
    qm::cmd::WriteAll(2, "Usage: quillmark-cmd [--cd FOLDER] [--events FD] [--control] [--job N] FILE.bat\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qm::cmd;
    std::string file, folder;
    InterpreterIo io;
    bool haveFolder = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--cd" && i + 1 < argc) {
            folder = argv[++i];
            haveFolder = true;
        } else if (arg == "--events" && i + 1 < argc) {
            char* end = nullptr;
            const long fd = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || fd < 3 || fd > 65535 || fcntl(int(fd), F_GETFD) < 0) {
                WriteAll(2, "quillmark-cmd: --events needs an open descriptor number above 2\n");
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
                WriteAll(2, "quillmark-cmd: --job needs a job number\n");
                return 2;
            }
            setenv("QUILLMARK_JOB", argv[i], 1);
        } else if (file.empty() && !arg.empty() && (arg[0] != '-' || arg.size() == 1)) {
            file = arg;
        } else {
            return Usage();
        }
    }
    if (file.empty()) return Usage();
    if (haveFolder && chdir(folder.c_str()) != 0) {
        WriteAll(2, "quillmark-cmd: cannot change to the folder \"" + folder + "\": " + std::strerror(errno) + "\n");
        return 1;
    }
    std::vector<std::string> lines;
    std::string error;
    if (!ReadBatchFile(file, lines, error)) {
        WriteAll(2, "quillmark-cmd: cannot read the batch file \"" + file + "\": " + error + "\n");
        return 1;
    }
    InstallInterruptForwarding();
    return Interpreter(std::move(lines), io).Run();
}
