#pragma once
// The program's command line, read before the GUI toolkit starts, so that --help, --version and a
// wrong option need no display.
#include <cstdio>
#include <string>
#include <vector>

namespace qm_gui {

struct CommandLine {
    enum class Action { Run, Help, Version, Usage, Check };
    Action action = Action::Run;
    std::string file;                     // Run: the file to open at start as an absolute path, or empty
    std::vector<std::string> checkFiles;  // Check: the PMP files to check, as given
    std::string error;                    // Usage: what was wrong
};

// args: argv without the program name. cwd: the folder a relative FILE is taken from. The toolkit's
// own options (-platform NAME, -style NAME, -reverse ...) are passed over and left for it.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd);

// --check: for each file, one line per finding ("FILE: text"), or one line saying it is within every
// limit; the exit status is the worst finding's severity (0, 1 or 2).
int RunCheck(const std::vector<std::string>& files, std::FILE* out);

// The text of --help.
std::string UsageText(const std::string& program);
// The text of --version.
std::string VersionText();

}  // namespace qm_gui
