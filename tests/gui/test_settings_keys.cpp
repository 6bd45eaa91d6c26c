// The settings table names real controls: every key's controls are in its window, of a kind that can
// show the key's value; and the options a job is read with come from those controls.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>
#include <functional>
#include <span>
#include <type_traits>
#include <variant>

#include "core/settings/settings.h"
#include "fakes.h"
#include "gui/main_window/main_window.h"
#include "gui/advanced_options_window.h"

namespace {

// Empty when the key's controls fit its value and the way the table shows it; else what is wrong.
template <class Settings>
QString Misfit(const QWidget& window, const qm::SettingsKey<Settings>& k) {
    using C = qm::SettingControl;
    // The table keeps a key's controls in one string, so radio buttons appear as names joined by "
    // / ". A single name gives a list of one.
    const QStringList names = QString::fromLatin1(k.controls).split(QStringLiteral(" / "));
    // The value is a variant of member pointers, and the alternative it holds tells the option's
    // type. What is neither int nor bool is treated as text further down.
    const bool isInt = std::holds_alternative<int Settings::*>(k.value);
    const bool isBool = std::holds_alternative<bool Settings::*>(k.value);
    // A key that names the window itself stands for its position. This has to be settled before
    // the number branch, which would look for a spin box of that name.
    if (names == QStringList{window.objectName()}) {
        if (k.shownBy != C::WindowPlace) return QStringLiteral("the window shown as a control");
        return isInt ? QString() : QStringLiteral("the window's position is not a number");
    }
    if (names.size() > 1) {
        // Radio buttons chosen by the value: 1, 2, 3 ... or yes / no.
        if (k.shownBy != C::Radios) return QStringLiteral("several controls not shown as radio buttons");
        // A number may have any count of buttons from two up, but a yes/no needs exactly two.
        if (!isInt && !(isBool && names.size() == 2)) return QStringLiteral("radio buttons for a text");
        for (const QString& name : names) {
            // findChild matches object name and type at any depth, so a control that exists but is
            // of another kind is reported as missing as well.
            if (!window.findChild<QRadioButton*>(name)) return QStringLiteral("no radio button ") + name;
        }
        return {};
    }
    const QString& name = names.front();
    if (isBool) {
        if (k.shownBy != C::TickBox) return QStringLiteral("a yes/no not shown by a tick box");
        return window.findChild<QCheckBox*>(name) ? QString() : QStringLiteral("no tick box ") + name;
    }
    if (isInt) {
        if (k.shownBy != C::Number) return QStringLiteral("a number shown in one control but no spin box");
        return window.findChild<QSpinBox*>(name) ? QString() : QStringLiteral("no spin box ") + name;
    }
    if (k.shownBy == C::Field) {
        return window.findChild<QLineEdit*>(name) ? QString() : QStringLiteral("no text field ") + name;
    }
    // Both list kinds must be a QComboBox; whether it can be edited is not tested here.
    if (k.shownBy == C::TypedList || k.shownBy == C::ChosenList) {
        return window.findChild<QComboBox*>(name) ? QString() : QStringLiteral("no editable list ") + name;
    }
    return QStringLiteral("a text not shown by a text field or list");
}

// QVERIFY2 returns from this function alone, so the first misfit ends the check of this window
// while the caller still goes on to the next. The spans must have this exact type, since template
// deduction does not convert other containers.
template <class Settings>
void CheckKeys(const QWidget& window, std::span<const qm::SettingsKey<Settings>> keys) {
    for (const auto& k : keys) {
        const QString misfit = Misfit(window, k);
        // The message names section, key and reason, because the failing line is the same for all
        // keys.
        QVERIFY2(misfit.isEmpty(), qPrintable(QStringLiteral("[%1] %2: %3").arg(k.section, k.key, misfit)));
    }
}

// The options' defaults, but for the DVD window's stream list, which stays empty until a scan fills it.
qm::JobOptions FirstStart() {
    qm::JobOptions o;
    o.dvdAudioStream.clear();
    return o;
}

}  // namespace

class SettingsKeysTest : public QObject {
    Q_OBJECT

private slots:
    void everyKeyNamesControlsOfItsWindow() {
        TestApp app;
        CheckKeys(*app.forms.main, qm::MainSettingsKeys());
        CheckKeys(*app.forms.advanced, qm::AdvancedSettingsKeys());
        // An empty table would pass CheckKeys without a single test, so the total is fixed here.
        // Adding or removing a key means changing this number.
        QCOMPARE(qm::MainSettingsKeys().size() + qm::AdvancedSettingsKeys().size(), std::size_t{44});
    }

    void aFirstStartReadsTheDefaultOptions() {
        TestApp app;
        // The whole structure is compared, so a control whose initial state differs from its
        // option's default fails here. The test below builds on this starting point.
        QVERIFY(app.forms.main->ReadJobOptions() == FirstStart());
    }

    // One control of each way of showing a value, changed alone, changes its option alone.
    void eachKindOfControlReachesItsOption() {
        // Each case holds a change to the windows and the same change to the options, written
        // independently of each other. Both windows are passed in because ReadJobOptions on the
        // main window also reads the advanced one; a case ignores the window it does not need.
        struct Case {
            const char* name;
            std::function<void(MainWindow&, AdvancedOptionsWindow&)> change;
            std::function<void(qm::JobOptions&)> expect;
        } cases[] = {
            {"radio yes/no", [](MainWindow& f, auto&) { f.SelectRadio(f.RadioButton5); },
             [](qm::JobOptions& o) { o.rateMode = qm::RateMode::ConstantQuality; }},
            {"radio 1, 2", [](MainWindow& f, auto&) { f.SelectRadio(f.RadioButton7); },
             [](qm::JobOptions& o) { o.audioEncoder = qm::AudioEncoder::Mencoder; }},
            {"typed list", [](MainWindow& f, auto&) { f.a_bitrateT->setCurrentText(QStringLiteral("97")); },
             [](qm::JobOptions& o) { o.audioBitrate = "97"; }},
            {"tick box", [](MainWindow& f, auto&) { f.CheckBox2->setChecked(true); },
             [](qm::JobOptions& o) { o.sharpen = true; }},
            {"field", [](MainWindow& f, auto&) { f.Edit5->setText(QStringLiteral("2.5")); },
             [](qm::JobOptions& o) { o.subtitleScale = "2.5"; }},
            {"chosen list", [](auto&, AdvancedOptionsWindow& a) { a.CodePage->setEditText(QStringLiteral("koi8-r")); },
             [](qm::JobOptions& o) { o.codePage = "koi8-r"; }},
            {"advanced field", [](auto&, AdvancedOptionsWindow& a) { a.VE->setText(QStringLiteral("bframes=1")); },
             [](qm::JobOptions& o) { o.videoEncoderOptions = "bframes=1"; }},
            {"advanced tick box", [](auto&, AdvancedOptionsWindow& a) { a.SubBGcolor->setChecked(true); },
             [](qm::JobOptions& o) { o.subtitleBgColor = true; }},
        };
        for (const Case& c : cases) {
            // Fresh windows for each case: otherwise the changes would pile up and the comparison
            // with a single changed option would fail from the second case on.
            TestApp app;
            c.change(*app.forms.main, *app.forms.advanced);
            qm::JobOptions want = FirstStart();
            c.expect(want);
            // Comparing all options also catches a control that alters a second option along with
            // its own. The case name is printed, as the line number would not tell the cases
            // apart.
            QVERIFY2(app.forms.main->ReadJobOptions() == want, c.name);
        }
    }
};

QTEST_MAIN(SettingsKeysTest)
#include "test_settings_keys.moc"
