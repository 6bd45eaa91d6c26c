// Where the windows find the work files and the settings file.
#include "gui/forms_and_services.h"

#include <filesystem>
#include <system_error>

#include "core/settings/profile_file.h"
#include "core/batch/work_files.h"

std::string LogsFolder(const Services& services) {
    return qm::LogsFolder(services.AppDir, services.LogsDir, services.conv);
}

// Plain joining is enough because the folder already ends in its separator.
std::string LogsPath(const Services& services, const char* name) { return LogsFolder(services) + name; }

std::string MakeLogsFolder(const Services& services) {
    std::error_code ec;
    // Failures land in ec instead of being thrown. A folder that already exists makes the call
    // return false but leaves ec clear, so success is judged by ec.
    std::filesystem::create_directories(std::filesystem::path(LogsFolder(services)), ec);
    return ec ? ec.message() : std::string();
}

std::string SettingsFile(const Services& services) {
    return qm::SettingsFileFor(services.SettingsStem.empty() ? services.ExePath : services.SettingsStem);
}
