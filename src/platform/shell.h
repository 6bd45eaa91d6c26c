#pragma once
// The desktop shell as the program uses it: hand over a file and let the system decide what runs it.
// Nothing here waits, except RunBatchAndWait.
#include <memory>
#include <string>

namespace qm {

class Shell {
public:
    virtual ~Shell() = default;

    // The default action for a file: a batch file (".bat", any letter case) runs in the command
    // interpreter, in a terminal window when the desktop has one; a program starts; any other file
    // opens with the desktop's program for its type. The working folder is the current folder.
    virtual void Open(const std::string& path) = 0;

    // Runs a batch file in the command interpreter without a window and waits for it to end, at most
    // timeoutMs. True when it ended in time (whatever its exit status); otherwise the run, with every
    // program it started, has been stopped.
    virtual bool RunBatchAndWait(const std::string& path, int timeoutMs) = 0;

    // Opens a web address in the user's browser.
    virtual void OpenUrl(const std::string& url) = 0;
};

// The shell of this platform. interpreterPath: the command interpreter program; logDir: where a batch
// run without a terminal keeps its output.
std::unique_ptr<Shell> MakePlatformShell(const std::string& interpreterPath, const std::string& logDir);

}  // namespace qm
