// Where the windows find the work files and the settings file.
#include "gui/app.h"

#include "core/profile_file.h"

std::string LogsFolder(const Services& services) {
    // A set LogsDir is taken as it stands, so it must already end in a separator for LogsPath to
    // append a name.
    return services.LogsDir.empty() ? services.AppDir + services.conv.Rel("logs\\") : services.LogsDir;
}

std::string LogsPath(const Services& services, const char* name) { return LogsFolder(services) + name; }

std::string SettingsFile(const Services& services) {
    return qm::SettingsFileFor(services.SettingsStem.empty() ? services.ExePath : services.SettingsStem);
}
