// quillmark-cmd: runs one of Quillmark's batch files on a system without the Windows command
// interpreter. Usage: quillmark-cmd [--cd FOLDER] FILE.bat
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/cmd/cmd_interpreter.h"
#include "platform/cmd/cmd_process.h"

int main(int argc, char** argv) {
    using namespace qm::cmd;
    std::string file;
    if (argc == 2) {
        file = argv[1];
    } else if (argc == 4 && std::string(argv[1]) == "--cd") {
        // The platform shell starts us inside a terminal, whose own working folder may differ.
        if (chdir(argv[2]) != 0) {
            WriteAll(2, "quillmark-cmd: cannot change to the folder \"" + std::string(argv[2]) + "\": " + std::strerror(errno) + "\n");
            return 1;
        }
        file = argv[3];
    } else {
        WriteAll(2, "Usage: quillmark-cmd [--cd FOLDER] FILE.bat\n");
        return 2;
    }
    std::vector<std::string> lines;
    std::string error;
    if (!ReadBatchFile(file, lines, error)) {
        WriteAll(2, "quillmark-cmd: cannot read the batch file \"" + file + "\": " + error + "\n");
        return 1;
    }
    return Interpreter(std::move(lines)).Run();
}
