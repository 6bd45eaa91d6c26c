#pragma once
// The settings table's values in the controls that show them: each key's controls are found by their
// objectNames in the key's window and shown or read the way the table says.
#include <QString>
#include <functional>
#include <span>

#include "core/settings/settings.h"

class QComboBox;
class QRadioButton;
class QWidget;

namespace qm_gui {

// Selects a radio button the way its window does, its click rule included.
using SelectRadioButton = std::function<void(QRadioButton*)>;

// Shows one key's value in its controls.
template <class Settings>
void ShowSetting(QWidget& window, const qm::SettingsKey<Settings>& key, const Settings& values,
                 const SelectRadioButton& select);

// The values the controls of the keys hold now; a key whose radio buttons are all clear keeps its default.
template <class Settings>
Settings ReadSettings(const QWidget& window, std::span<const qm::SettingsKey<Settings>> keys);

// An editable list shows an entry's text by choosing the entry; a text that is no entry is just shown.
void SetComboText(QComboBox* box, const QString& text);

}  // namespace qm_gui
