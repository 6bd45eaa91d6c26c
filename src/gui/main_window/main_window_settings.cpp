// The main window's start-up (its settings load) and "Save Settings", which writes both the main
// window's and the Advanced window's values.
#include <QRadioButton>
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/settings/profile_file.h"
#include "core/settings/settings.h"
#include "gui/advanced_options_window.h"
#include "gui/main_window/main_window.h"
#include "gui/settings_controls.h"

void MainWindow::FormCreate() {
    // AppDir is fixed before any window exists (services.AppDir), and every hint was given its
    // 10-second display time when the controls were built.
    const qm::ProfileFile file(SettingsFile(services));
    const qm::MainSettings s = qm::LoadMainSettings(file);

    // Selecting a button that is already selected runs nothing, so restoring the design choice is quiet.
    // The keys are shown in table order, but the rate mode goes first, while the codec still shows its
    // design text; the codec rule then adjusts the quality fields for the loaded codec. The position is
    // restored without visible effect: the window opens centred on the screen.
    const auto keys = qm::MainSettingsKeys();
    const auto key = [&](const char* section, const char* name) {
        return std::find_if(keys.begin(), keys.end(), [&](const auto& k) {
            return std::string_view(k.section) == section && std::string_view(k.key) == name;
        });
    };
    const auto codec = key("Video", "codec"), mode = key("Video", "mode");
    const auto select = [this](QRadioButton* b) { SelectRadio(b); };
    for (auto k = keys.begin(); k != keys.end(); ++k) {
        if (k == mode) continue;
        if (k == codec) qm_gui::ShowSetting(*this, *mode, s, select);
        qm_gui::ShowSetting(*this, *k, s, select);
        if (k == codec) ApplyCodecRule();
    }

    SetUpQueueListActions();
    RestoreQueue();
    MediaInfoWarmUp();
}

void MainWindow::PDJXPSpeedButton2Click() {
    // The Advanced window's controls hold what was loaded at start or edited since, opened or not.
    qm::MainSettings m = qm_gui::ReadSettings(*this, qm::MainSettingsKeys());
    // What DVD mode forced is not the user's choice: the file keeps the user's own.
    if (dvdHoldsChoices) {
        if (userAspect) m.Aspect = userAspect == RadioButton1 ? 1 : userAspect == RadioButton2 ? 2 : 3;
        if (userAudio) m.audioMode = userAudio == RadioButton6 ? 1 : 2;
    }
    const qm::AdvancedSettings a = qm_gui::ReadSettings(*forms.advanced, qm::AdvancedSettingsKeys());

    // In the user's folders the settings folder may not exist yet; beside the program it always does.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(SettingsFile(services)).parent_path(), ec);
    qm::ProfileFile file(SettingsFile(services));
    const std::string error = qm::SaveSettings(file, m, a);
    if (!error.empty()) {
        services.messages->Error(this, FromStd(error));
        return;
    }
    ShowStatus(QStringLiteral("Settings saved to %1").arg(FromStd(file.Path())));
}
