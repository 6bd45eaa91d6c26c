// "Preset" below the design area: named sets of options. Choosing one shows its values in the controls
// it holds, through the settings table as loading does, and leaves every other control alone; a later
// change of one of those controls marks the preset "(modified)". "Save as preset…" keeps the current
// options under a name, as an INI file in the presets folder beside the settings file.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/settings/presets.h"
#include "core/settings/settings.h"
#include "gui/advanced_options_window.h"
#include "gui/main_window/main_window.h"
#include "gui/settings_controls.h"
#include "gui/window_style.h"

namespace {

// Holds one list of presets in step with the combo box: position i in the vector is item i in the
// box. Building the row fills the list and listens to the controls a preset can hold; a choice
// writes the preset's values into them and makes it the active one. Each later signal from those
// controls compares them with the active preset again. Saving writes a file and then rebuilds the
// list from disk. The suffix below goes only into the item's text, so names for searching and
// saving come from the vector or activeName.
const QString kModified = QStringLiteral(" (modified)");

std::string PresetFolder(const Services& services) {
    return (std::filesystem::path(SettingsFile(services)).parent_path() / qm::kPresetFolderName).string();
}

// Compared as string_view because == on two const char* would compare addresses, not letters.
bool IsRateMode(const char* section, const char* key) {
    return std::string_view(section) == "Video" && std::string_view(key) == "mode";
}
bool IsCodec(const char* section, const char* key) {
    return std::string_view(section) == "Video" && std::string_view(key) == "codec";
}

// The preset's values that name a key of this table, with the values as they would stand.
template <class Settings>
std::vector<const qm::SettingsKey<Settings>*> Overlay(const qm::Preset& p,
                                                      std::span<const qm::SettingsKey<Settings>> keys,
                                                      Settings& values) {
    // Keeps the preset's own order. Keys this table doesn't know and texts it refuses are passed
    // over, so one preset can hold values for both windows and each call picks out its share.
    std::vector<const qm::SettingsKey<Settings>*> held;
    for (const qm::PresetValue& v : p.values) {
        const auto* k = qm::FindSettingsKey(keys, v.section, v.key);
        if (k && qm::SetSettingText(*k, values, v.value)) held.push_back(k);
    }
    return held;
}

// True when putting the preset's values over the current ones would change nothing. Both sides are
// compared as the table writes them, so two spellings read as one value count as equal. Unknown
// keys and refused texts are no difference; a preset with no key in this table therefore matches.
template <class Settings>
bool Matches(const qm::Preset& p, std::span<const qm::SettingsKey<Settings>> keys, const Settings& now) {
    for (const qm::PresetValue& v : p.values) {
        const auto* k = qm::FindSettingsKey(keys, v.section, v.key);
        if (!k) continue;
        Settings wanted = now;
        if (qm::SetSettingText(*k, wanted, v.value) && qm::SettingText(*k, wanted) != qm::SettingText(*k, now))
            return false;
    }
    return true;
}

// Asked before touching forms.advanced, since using that window creates it.
bool HoldsAdvanced(const qm::Preset& p) {
    return std::any_of(p.values.begin(), p.values.end(), [](const qm::PresetValue& v) {
        return qm::FindSettingsKey(qm::AdvancedSettingsKeys(), v.section, v.key) != nullptr;
    });
}

}  // namespace

void MainWindow::BuildPresetRow() {
    PresetLabel = new QLabel(QStringLiteral("&Preset:"), this);
    PresetLabel->setObjectName(QStringLiteral("PresetLabel"));
    PresetLabel->setGeometry(9, 638, 47, 15);
    Preset = new QComboBox(this);
    Preset->setObjectName(QStringLiteral("Preset"));
    Preset->setGeometry(57, 635, 190, 21);
    Preset->setPlaceholderText(QStringLiteral("Choose a preset"));
    qm_gui::SetHint(Preset, QStringLiteral("Sets the codec, rate and audio options of a named set at once; the "
                                           "other options stay as they are"));
    // The label's Alt+P needs a buddy: without it the key would have no control to go to.
    PresetLabel->setBuddy(Preset);
    SavePreset = new QPushButton(QStringLiteral("Save as prese&t…"), this);
    SavePreset->setObjectName(QStringLiteral("SavePreset"));
    SavePreset->setGeometry(250, 634, 111, 23);
    qm_gui::SetHint(SavePreset, QStringLiteral("Keeps the current codec, rate and audio options under a name of "
                                               "your own"));
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setGeometry(9, 661, 352, 16);
    // A long note is cut at the window's edge rather than widening it; the whole text is its hint.
    StatusLine->setTextFormat(Qt::PlainText);

    ReloadPresets();
    // activated comes only from the user's choice, also when the same item is picked again, which
    // sets its values anew. The setCurrentIndex in ReloadPresets doesn't fire it, so rebuilding
    // the list never overwrites the controls.
    connect(Preset, &QComboBox::activated, this, [this](int index) { PresetActivated(index); });
    connect(SavePreset, &QAbstractButton::clicked, this, [this] { SavePresetClick(); });
    // Every control a preset can hold marks it modified when it changes.
    for (const auto& k : qm::MainSettingsKeys())
        if (qm::PresetHoldsKey(k.section, k.key)) FollowPresetControls(*this, k.controls);
}

// One table entry can name several controls, joined by " / ": "A / B" connects both A and B. A
// name not found in the window, or a control of another kind, is passed over. Each call adds its
// connections again, so call it once per window.
void MainWindow::FollowPresetControls(QWidget& window, const char* controls) {
    for (const QString& name : QString::fromLatin1(controls).split(QStringLiteral(" / "))) {
        QWidget* w = window.findChild<QWidget*>(name);
        const auto changed = [this] { UpdatePresetState(); };
        if (auto* b = qobject_cast<QAbstractButton*>(w)) connect(b, &QAbstractButton::toggled, this, changed);
        else if (auto* c = qobject_cast<QComboBox*>(w)) connect(c, &QComboBox::currentTextChanged, this, changed);
        else if (auto* e = qobject_cast<QLineEdit*>(w)) connect(e, &QLineEdit::textChanged, this, changed);
        else if (auto* n = qobject_cast<QSpinBox*>(w)) connect(n, &QSpinBox::valueChanged, this, changed);
    }
}

// Rebuilds the vector and the box together, built-in presets first. Afterwards the preset named by
// select is active, or, with select empty, the one active before if it still exists.
void MainWindow::ReloadPresets(const std::string& select) {
    presets.assign(qm::BuiltInPresets().begin(), qm::BuiltInPresets().end());
    std::vector<qm::Preset> own;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(PresetFolder(services), ec)) {
        if (entry.path().extension() != ".ini") continue;
        std::string error;
        // A file that is no preset (or of a later version) is left out of the list, not reported at
        // every start.
        if (auto p = qm::LoadPresetFile(entry.path().string(), error)) own.push_back(std::move(*p));
    }
    // Plain character order: "Zoo" comes before "apple".
    std::sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    presets.insert(presets.end(), own.begin(), own.end());

    // The active preset is carried over by name, because its old index may now point at another
    // one. activeName is used since the item's text may end in the suffix.
    const QString active = activePreset >= 0 ? FromStd(activeName) : QString();
    Preset->clear();
    activePreset = -1;
    for (size_t i = 0; i < presets.size(); ++i) {
        Preset->addItem(FromStd(presets[i].name));
        if (!presets[i].builtIn) Preset->setItemData(int(i), QStringLiteral("Your own preset"), Qt::ToolTipRole);
    }
    const QString wanted = !select.empty() ? FromStd(select) : active;
    // An index of -1 leaves nothing chosen and the placeholder shows.
    const int index = wanted.isEmpty() ? -1 : Preset->findText(wanted);
    Preset->setCurrentIndex(index);
    if (index >= 0) {
        activePreset = index;
        activeName = presets[size_t(index)].name;
        // The items were added with their bare names, so the mark has to be worked out again.
        UpdatePresetState();
    }
}

void MainWindow::PresetActivated(int index) {
    if (index < 0 || size_t(index) >= presets.size()) return;
    ApplyPreset(size_t(index));
}

void MainWindow::ApplyPreset(size_t index) {
    const qm::Preset& p = presets[index];
    // Each control set below signals a change; the flag keeps UpdatePresetState from comparing a
    // half-applied preset.
    applyingPreset = true;
    const auto select = [this](QRadioButton* b) { SelectRadio(b); };

    // The main window's keys in the order loading shows them: the rate mode before the codec, and the
    // codec's rule once the codec stands.
    qm::MainSettings m = qm_gui::ReadSettings(*this, qm::MainSettingsKeys());
    // Starts from what the controls show now, so m is complete although only the held keys are
    // written back.
    std::vector<const qm::SettingsKey<qm::MainSettings>*> held = Overlay(p, qm::MainSettingsKeys(), m);
    // Stable, so the rest keep their order: codec, bitrate, mode becomes mode, codec, bitrate.
    std::stable_partition(held.begin(), held.end(), [](const auto* k) { return IsRateMode(k->section, k->key); });
    for (const auto* k : held) {
        qm_gui::ShowSetting(*this, *k, m, select);
        if (IsCodec(k->section, k->key)) ApplyCodecRule();
    }
    // Keys of the Advanced window (made now if it was not).
    if (HoldsAdvanced(p)) {
        AdvancedOptionsWindow& advanced = *forms.advanced;
        qm::AdvancedSettings a = qm_gui::ReadSettings(advanced, qm::AdvancedSettingsKeys());
        for (const auto* k : Overlay(p, qm::AdvancedSettingsKeys(), a))
            qm_gui::ShowSetting(advanced, *k, a, [](QRadioButton* b) { b->setChecked(true); });
        // Connected once only; doing it for each preset would run the comparison several times per
        // change.
        if (!followsAdvanced) {
            followsAdvanced = true;
            for (const auto& k : qm::AdvancedSettingsKeys())
                if (qm::PresetHoldsKey(k.section, k.key)) FollowPresetControls(advanced, k.controls);
        }
    }
    // Cleared before UpdatePresetState below, which would otherwise return at once.
    applyingPreset = false;
    activePreset = int(index);
    activeName = p.name;
    UpdatePresetState();
    ShowStatus(QStringLiteral("Preset \"%1\" set.").arg(FromStd(p.name)));
}

// Compares everything afresh instead of remembering that something changed, so setting a value
// back by hand takes the mark away again.
void MainWindow::UpdatePresetState() {
    if (applyingPreset || activePreset < 0 || size_t(activePreset) >= presets.size()) return;
    const qm::Preset& p = presets[size_t(activePreset)];
    bool same = Matches(p, qm::MainSettingsKeys(), qm_gui::ReadSettings(*this, qm::MainSettingsKeys()));
    // created() is asked first so that a mere comparison doesn't make the Advanced window; until
    // it exists, its values are left out.
    if (same && HoldsAdvanced(p) && forms.advanced.created())
        same =
            Matches(p, qm::AdvancedSettingsKeys(), qm_gui::ReadSettings(*forms.advanced, qm::AdvancedSettingsKeys()));
    const QString name = FromStd(p.name);
    Preset->setItemText(activePreset, same ? name : name + kModified);
}

// Offers the active name only for a user's own preset, as a built-in name would be refused below.
// A blank name ends the save silently.
void MainWindow::SavePresetClick() {
    const QString typed =
        services.dialogs->AskText(this, QStringLiteral("Save as preset"), QStringLiteral("Name of the preset:"),
                                  activePreset >= 0 && !presets[size_t(activePreset)].builtIn ? FromStd(activeName)
                                                                                              : QString());
    const std::string name = ToStd(typed.trimmed());
    if (name.empty()) return;
    // Built-in presets stand first in the vector, so a name shared with one finds the built-in. A
    // match with the user's own preset goes on to the file check.
    const auto same = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.name == name; });
    if (same != presets.end() && same->builtIn) {
        services.messages->Show(this, QStringLiteral("\"%1\" is one of the program's own presets. Choose another "
                                                     "name.")
                                          .arg(FromStd(name)));
        return;
    }
    const std::string folder = PresetFolder(services);
    const std::string path = (std::filesystem::path(folder) / qm::PresetFileName(name)).string();
    // Another name can come to the same file name ("a/b" and "a_b"): that one is replaced too, so ask.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::string error;
        // The question shows the name inside the file, which is what would be lost; if the file
        // can't be read as a preset, its file name stands in.
        const auto old = qm::LoadPresetFile(path, error);
        const QString oldName = FromStd(old ? old->name : qm::PresetFileName(name));
        if (services.messages->Ask(this, QStringLiteral("Replace the preset \"%1\"?").arg(oldName),
                                   {QStringLiteral("Replace"), QStringLiteral("Cancel")}) != 0)
            return;
    }
    // Takes the values of both windows, making the Advanced one if needed.
    qm::Preset p;
    p.name = name;
    p.values = qm::PresetValuesOf(qm_gui::ReadSettings(*this, qm::MainSettingsKeys()),
                                  qm_gui::ReadSettings(*forms.advanced, qm::AdvancedSettingsKeys()));
    // A failure here isn't reported by itself; the write that follows returns the error shown to
    // the user.
    std::filesystem::create_directories(folder, ec);
    const std::string error = qm::SavePresetFile(path, p);
    if (!error.empty()) {
        services.messages->Error(this, FromStd(error));
        return;
    }
    // Read back from disk, so a preset replaced under another name drops out of the list and the
    // new one becomes active.
    ReloadPresets(name);
    ShowStatus(QStringLiteral("Preset \"%1\" saved to %2").arg(FromStd(name), FromStd(path)));
}
