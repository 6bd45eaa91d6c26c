#pragma once
// The POSIX shell with its parts made explicit, so tests can name the opener and the terminals.
#include <memory>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace qm {

struct PosixShellConfig {
    std::string interpreterPath;                  // quillmark-cmd
    std::string logDir;                           // a batch run without a terminal writes <logDir>/<batch name>.log
    bool hasDisplay = false;                      // a desktop session: batch files run in a terminal window
    std::vector<std::string> opener{"xdg-open"};  // files and web addresses, the target added last
    // Terminal programs tried in order, each with the options that come before the command to run.
    std::vector<std::vector<std::string>> terminals = DefaultTerminals();

    static std::vector<std::vector<std::string>> DefaultTerminals();
};

std::unique_ptr<Shell> MakePosixShell(PosixShellConfig config);

}  // namespace qm
