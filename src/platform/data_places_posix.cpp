#include "platform/data_places.h"

#include <cstdlib>
#include <unistd.h>

#include "core/batch/work_files.h"

namespace qm {

namespace {

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir.push_back('/');
    return dir;
}

// An XDG base folder: the variable when it holds an absolute path, else HOME + the default.
std::string BaseFolder(const EnvReader& env, const char* variable, const char* homeDefault) {
    const std::string value = env(variable);
    if (!value.empty() && value.front() == '/') return WithSlash(value);
    const std::string home = env("HOME");
    return WithSlash(home.empty() ? std::string("/") : home) + homeDefault;
}

}  // namespace

DataPlaces DecideDataPlaces(const std::string& exePath, const std::string& exeDir, const EnvReader& env) {
    // access() asks the kernel, so a read-only mount counts as well as missing permissions.
    if (!exeDir.empty() && access(exeDir.c_str(), W_OK | X_OK) == 0)
        return {exeDir + kLogsFolderName + "/", exePath, true};
    const std::string name = exePath.substr(exePath.find_last_of('/') + 1);
    return {BaseFolder(env, "XDG_DATA_HOME", ".local/share/") + "quillmark/" + std::string(kLogsFolderName) + "/",
            BaseFolder(env, "XDG_CONFIG_HOME", ".config/") + "quillmark/" + name, false};
}

DataPlaces DecideDataPlaces(const std::string& exePath, const std::string& exeDir) {
    return DecideDataPlaces(exePath, exeDir, [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    });
}

}  // namespace qm
