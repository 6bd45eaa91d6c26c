#pragma once
// Where the program keeps what it writes: the work files (logs) and the settings file. A copy in a
// folder the user can write keeps both beside the executable; an installed copy in a folder the user
// cannot write keeps them in the user's own folders. The tools (apps/) stay beside the executable.
#include <functional>
#include <string>

namespace qm {

struct DataPlaces {
    std::string LogsDir;       // the work files' folder, with a trailing separator
    std::string SettingsStem;  // the settings file is this path with its extension replaced by ".ini"
    bool besideProgram = true;
};

// Reads an environment variable; empty text when unset.
using EnvReader = std::function<std::string(const char*)>;

// Decided once at start from the executable's path (exeDir is its folder with a trailing separator).
// When exeDir can be written: LogsDir = exeDir + "logs/", SettingsStem = exePath. Otherwise:
// LogsDir = $XDG_DATA_HOME/quillmark/logs/ (default ~/.local/share), SettingsStem =
// $XDG_CONFIG_HOME/quillmark/ + the executable's name (default ~/.config). Relative XDG values are
// ignored, as the XDG rules say. Creates nothing.
DataPlaces DecideDataPlaces(const std::string& exePath, const std::string& exeDir, const EnvReader& env);
// The same with the process's environment.
DataPlaces DecideDataPlaces(const std::string& exePath, const std::string& exeDir);

}  // namespace qm
