/*
 * Carries settings between their structs and the widgets that show them, in both directions.
 * ShowSetting and ReadSettings visit the member pointer in a key: the member's type picks the Show
 * or Read overload, and the key's shownBy picks the kind of widget inside it. Widgets are looked
 * up by object name on each call, so no state is kept here. A Show and the Read of the same type
 * must agree on how a value maps to its controls, or a setting changes on its way through the
 * window.
 */
#include "gui/settings_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>
#include <cstring>
#include <variant>
#include <vector>

#include "gui/forms_and_services.h"

namespace qm_gui {

namespace {

using qm::SettingControl;

// Null when the window has no child of that name and type; callers test for it and leave the
// setting alone.
template <class W>
W* Control(const QWidget& window, const char* name) {
    return window.findChild<W*>(QString::fromLatin1(name));
}

// A button's position is its meaning, so a name that isn't found stays in the list as null. If B
// is missing from "A / B / C", C is still number 3.
std::vector<QRadioButton*> Radios(const QWidget& window, const char* names) {
    std::vector<QRadioButton*> buttons;
    for (const QString& name : QString::fromLatin1(names).split(QStringLiteral(" / "))) {
        buttons.push_back(window.findChild<QRadioButton*>(name));
    }
    return buttons;
}

bool IsTop(const char* key) { return std::strcmp(key, "Top") == 0; }

void Show(QWidget& window, const char* key, const char* controls, SettingControl kind, int value,
          const SelectRadioButton& select) {
    if (kind == SettingControl::WindowPlace) {
        if (IsTop(key)) window.move(window.x(), value);
        else window.move(value, window.y());
    } else if (kind == SettingControl::Number) {
        if (auto* box = Control<QSpinBox>(window, controls)) box->setValue(value);
    } else if (kind == SettingControl::Radios) {
        // Buttons chosen by 1, 2, 3 ...; another value selects nothing.
        const std::vector<QRadioButton*> buttons = Radios(window, controls);
        // The lower bound is tested first, since a negative value cast to size_t would become
        // huge. With three buttons, 3 selects the last one, while 0 and 4 select nothing.
        if (value >= 1 && size_t(value) <= buttons.size() && buttons[size_t(value - 1)]) {
            select(buttons[size_t(value - 1)]);
        }
    }
}

void Show(QWidget& window, const char*, const char* controls, SettingControl kind, bool value,
          const SelectRadioButton& select) {
    if (kind == SettingControl::Radios) {
        // yes selects the first button, no the second.
        const std::vector<QRadioButton*> buttons = Radios(window, controls);
        // The key has to list two names, the one for yes first.
        if (QRadioButton* b = buttons[value ? 0 : 1]) select(b);
    } else if (auto* box = Control<QCheckBox>(window, controls)) {
        box->setChecked(value);
    }
}

void Show(QWidget& window, const char*, const char* controls, SettingControl kind, const std::string& value,
          const SelectRadioButton&) {
    const QString text = FromStd(value);
    if (kind == SettingControl::Field) {
        if (auto* field = Control<QLineEdit>(window, controls)) field->setText(text);
    } else if (auto* list = Control<QComboBox>(window, controls)) {
        if (kind == SettingControl::ChosenList) SetComboText(list, text);
        else list->setCurrentText(text);
    }
}

void Read(const QWidget& window, const char* key, const char* controls, SettingControl kind, int& value) {
    if (kind == SettingControl::WindowPlace) {
        // pos() is the frame's corner, the same point move() sets in Show, so a stored place comes
        // back without drifting by the title bar's height.
        value = IsTop(key) ? window.pos().y() : window.pos().x();
    } else if (kind == SettingControl::Number) {
        if (const auto* box = Control<QSpinBox>(window, controls)) value = box->value();
    } else if (kind == SettingControl::Radios) {
        // Each button is asked by itself; only a selected one gives its number.
        const std::vector<QRadioButton*> buttons = Radios(window, controls);
        // With no button checked, value keeps what the caller put in it.
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i] && buttons[i]->isChecked()) value = int(i + 1);
        }
    }
}

void Read(const QWidget& window, const char*, const char* controls, SettingControl kind, bool& value) {
    if (kind == SettingControl::Radios) {
        const std::vector<QRadioButton*> buttons = Radios(window, controls);
        // Only the first button counts: with both clear the result is false, whatever the default
        // was.
        value = buttons[0] && buttons[0]->isChecked();
    } else if (const auto* box = Control<QCheckBox>(window, controls)) {
        value = box->isChecked();
    }
}

void Read(const QWidget& window, const char*, const char* controls, SettingControl kind, std::string& value) {
    if (kind == SettingControl::Field) {
        if (const auto* field = Control<QLineEdit>(window, controls)) value = ToStd(field->text());
    } else if (const auto* list = Control<QComboBox>(window, controls)) {
        // In an editable list this is the text in the edit field, so typed text that matches no
        // entry is read too.
        value = ToStd(list->currentText());
    }
}

}  // namespace

template <class Settings>
void ShowSetting(QWidget& window, const qm::SettingsKey<Settings>& k, const Settings& values,
                 const SelectRadioButton& select) {
    // A new member type in the variant needs its own Show and Read overloads.
    std::visit([&](auto member) { Show(window, k.key, k.controls, k.shownBy, values.*member, select); }, k.value);
}

template <class Settings>
Settings ReadSettings(const QWidget& window, std::span<const qm::SettingsKey<Settings>> keys) {
    // Starts from the struct's defaults, which remain wherever Read finds no control to take a
    // value from.
    Settings values;
    for (const auto& k : keys) {
        std::visit([&](auto member) { Read(window, k.key, k.controls, k.shownBy, values.*member); }, k.value);
    }
    return values;
}

// The templates are defined in this source file, so other files can link only to the
// instantiations listed here; another settings struct needs its own pair.
template void ShowSetting(QWidget&, const qm::SettingsKey<qm::MainSettings>&, const qm::MainSettings&,
                          const SelectRadioButton&);
template void ShowSetting(QWidget&, const qm::SettingsKey<qm::AdvancedSettings>&, const qm::AdvancedSettings&,
                          const SelectRadioButton&);
template qm::MainSettings ReadSettings(const QWidget&, std::span<const qm::SettingsKey<qm::MainSettings>>);
template qm::AdvancedSettings ReadSettings(const QWidget&, std::span<const qm::SettingsKey<qm::AdvancedSettings>>);

void SetComboText(QComboBox* box, const QString& text) {
    // Case counts: "abc" does not choose an entry "ABC". With no match the index stays where it
    // was and only the edit text changes, so the index alone doesn't tell the value.
    const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) box->setCurrentIndex(i);
    box->setEditText(text);
}

}  // namespace qm_gui
