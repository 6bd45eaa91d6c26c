// The settings table names real controls: every key's controls are in its window, of a kind that can
// show the key's value.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>
#include <span>
#include <type_traits>
#include <variant>

#include "core/settings.h"
#include "fakes.h"
#include "gui/main_window.h"
#include "gui/advanced_options_window.h"

namespace {

// Empty when the key's controls fit its value; else what is wrong.
template <class Settings>
QString Misfit(const QWidget& window, const qm::SettingsKey<Settings>& k) {
    const QStringList names = QString::fromLatin1(k.controls).split(QStringLiteral(" / "));
    const bool isInt = std::holds_alternative<int Settings::*>(k.value);
    const bool isBool = std::holds_alternative<bool Settings::*>(k.value);
    if (names == QStringList{window.objectName()}) {
        return isInt ? QString() : QStringLiteral("the window's position is not a number");
    }
    if (names.size() > 1) {
        // Radio buttons chosen by the value: 1, 2, 3 ... or yes / no.
        if (!isInt && !(isBool && names.size() == 2)) return QStringLiteral("radio buttons for a text");
        for (const QString& name : names) {
            if (!window.findChild<QRadioButton*>(name)) return QStringLiteral("no radio button ") + name;
        }
        return {};
    }
    const QString& name = names.front();
    if (isBool) return window.findChild<QCheckBox*>(name) ? QString() : QStringLiteral("no tick box ") + name;
    if (isInt) return window.findChild<QSpinBox*>(name) ? QString() : QStringLiteral("no spin box ") + name;
    const bool text = window.findChild<QLineEdit*>(name) || window.findChild<QComboBox*>(name);
    return text ? QString() : QStringLiteral("no text field ") + name;
}

template <class Settings>
void CheckKeys(const QWidget& window, std::span<const qm::SettingsKey<Settings>> keys) {
    for (const auto& k : keys) {
        const QString misfit = Misfit(window, k);
        QVERIFY2(misfit.isEmpty(), qPrintable(QStringLiteral("[%1] %2: %3").arg(k.section, k.key, misfit)));
    }
}

}  // namespace

class SettingsKeysTest : public QObject {
    Q_OBJECT

private slots:
    void everyKeyNamesControlsOfItsWindow() {
        TestApp app;
        CheckKeys(*app.forms.main, qm::MainSettingsKeys());
        CheckKeys(*app.forms.advanced, qm::AdvancedSettingsKeys());
        QCOMPARE(qm::MainSettingsKeys().size() + qm::AdvancedSettingsKeys().size(), std::size_t{43});
    }
};

QTEST_MAIN(SettingsKeysTest)
#include "test_settings_keys.moc"
