/*
 * Makes the bindings through which settings controls read and change preferences, and turns
 * colours, opacities, delays and shortcuts into their stored or displayed form. Plain settings go
 * through prefBinding, with a side effect that runs once the value is written and persisted.
 * Settings that convert the value or need several setters go through binding, and those that fit
 * neither helper spell out the same order by hand. The lambdas capture the session pointer and not
 * this object, so a binding may outlive the SettingsBindings that made it, but not the session.
 */
#include "settings/settingsbindings.h"

#include "platform/clock.h"
#include "platform/defaultsstore.h"
#include "platform/service.h"
#include "platform/x11keytable.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr quint64 shiftFlag = 0x20000;
constexpr quint64 controlFlag = 0x40000;
constexpr quint64 optionFlag = 0x80000;
constexpr quint64 commandFlag = 0x100000;

} // namespace

// The applyDwell callback ignores the value it is handed and only tells the controller to re-read
// the preferences, so it depends on the setter having run first.
SettingBinding<bool> SettingsBindings::dwellEnabledBinding() const
{
    return prefBinding(&UserPreferences::dwellEnabled, &UserPreferences::setDwellEnabled, applyDwell<bool>());
}

SettingBinding<DwellScope> SettingsBindings::dwellScopeBinding() const
{
    return prefBinding(&UserPreferences::dwellScope, &UserPreferences::setDwellScope, applyDwell<DwellScope>());
}

// No range is applied here: the control's number reaches the setter as it is, unlike the opacities
// and the dim delay below.
SettingBinding<double> SettingsBindings::dwellMsBinding() const
{
    return prefBinding(&UserPreferences::dwellMilliseconds, &UserPreferences::setDwellMilliseconds,
                       applyDwell<double>());
}

SettingBinding<double> SettingsBindings::dwellScreenMsBinding() const
{
    return prefBinding(&UserPreferences::dwellScreenMilliseconds, &UserPreferences::setDwellScreenMilliseconds,
                       applyDwell<double>());
}

SettingBinding<DwellAction> SettingsBindings::dwellActionBinding() const
{
    return prefBinding(&UserPreferences::dwellAction, &UserPreferences::setDwellAction, applyDwell<DwellAction>());
}

SettingBinding<bool> SettingsBindings::dwellAlwaysInPanelBinding() const
{
    return prefBinding(&UserPreferences::dwellAlwaysInPanel, &UserPreferences::setDwellAlwaysInPanel,
                       applyDwell<bool>());
}

SettingBinding<bool> SettingsBindings::dwellHideIndicatorsBinding() const
{
    return prefBinding(&UserPreferences::dwellHideIndicators, &UserPreferences::setDwellHideIndicators,
                       applyDwell<bool>());
}

SettingBinding<double> SettingsBindings::dwellMovementToleranceBinding() const
{
    return prefBinding(&UserPreferences::dwellMovementTolerance, &UserPreferences::setDwellMovementTolerance,
                       applyDwell<double>());
}

SettingBinding<double> SettingsBindings::dwellPostActionToleranceBinding() const
{
    return prefBinding(&UserPreferences::dwellPostActionTolerance,
                       &UserPreferences::setDwellPostActionTolerance, applyDwell<double>());
}

SettingBinding<DwellCornerAction> SettingsBindings::dwellCornerBinding(DwellCorner corner) const
{
    // The corner is an extra argument that prefBinding's member pointers have no place for, so
    // this binding is written out. The corner is captured by value, which lets bindings for
    // different corners exist side by side.
    Session* session = m_session;
    return SettingBinding<DwellCornerAction>(
        [session, corner] { return session->preferences().dwellCornerAction(corner); },
        [session, corner](const DwellCornerAction& action) {
            session->preferences().setDwellCornerAction(action, corner);
            // Keep this the same order as prefBinding: the value is stored before the dwell
            // controller re-reads it, and listeners hear of the change last.
            session->preferences().persist();
            session->applyDwellPreferences();
            session->announceChange();
        });
}

SettingBinding<bool> SettingsBindings::scanModeBinding() const
{
    // A local copy of the pointer is captured because naming m_session in the lambda would capture
    // this and tie the binding to the life of this object.
    Session* session = m_session;
    return prefBinding(&UserPreferences::scanModeEnabled, &UserPreferences::setScanModeEnabled,
                       [session](const bool&) { session->applyScanPreferences(); });
}

SettingBinding<double> SettingsBindings::scanIntervalBinding() const
{
    Session* session = m_session;
    return prefBinding(&UserPreferences::scanIntervalMs, &UserPreferences::setScanIntervalMs,
                       [session](const double&) { session->applyScanPreferences(); });
}

SettingBinding<double> SettingsBindings::scanMaxCyclesBinding() const
{
    // As with the other scan settings, the callback drops the new value and has the session apply
    // the scan settings as a whole.
    Session* session = m_session;
    return prefBinding(&UserPreferences::scanMaxCycles, &UserPreferences::setScanMaxCycles,
                       [session](const double&) { session->applyScanPreferences(); });
}

SettingBinding<bool> SettingsBindings::showPanelsButtonBinding() const
{
    // With announce off, a set is saved but sends no change signal, so another view of this
    // setting is not told to redraw.
    Session* session = m_session;
    return binding<bool>([session] { return session->preferences().showPanelsButton(); },
                         [session](const bool& v) { session->preferences().setShowPanelsButton(v); },
                         /*announce=*/false);
}

// Values inside the range pass unchanged, 0 becomes 0.05 and 1.7 becomes 1.0. The lower bound
// keeps a stored opacity from reaching full transparency.
double SettingsBindings::clampedOpacity(double value)
{
    return std::min(std::max(value, 0.05), 1.0);
}

// Rounds first and clamps second. As both limits are multiples of 10, the result stays on a step:
// 25 gives 2.5, then 3, then 30; 4 rounds to 0 and is raised to 10; 95 rounds to 100 and is cut to
// 60.
double SettingsBindings::roundedIdleDimDelay(double seconds)
{
    // std::round rounds halves away from zero.
    return std::min(std::max(std::round(seconds / 10) * 10, 10.0), 60.0);
}

SettingBinding<double> SettingsBindings::panelOpacityBinding() const
{
    // The clamp sits in the write, so a get straight after a set can differ from what was set: a
    // control that sets 0.01 hands the preferences 0.05.
    Session* session = m_session;
    return binding<double>([session] { return session->preferences().panelOpacity(); },
                           [session](const double& v) { session->preferences().setPanelOpacity(clampedOpacity(v)); });
}

SettingBinding<double> SettingsBindings::panelIdleDimOpacityBinding() const
{
    Session* session = m_session;
    return binding<double>(
        [session] { return session->preferences().panelIdleDimOpacity(); },
        [session](const double& v) { session->preferences().setPanelIdleDimOpacity(clampedOpacity(v)); });
}

SettingBinding<double> SettingsBindings::panelIdleDimDelayBinding() const
{
    // The control may send any number of seconds; only the rounded step is handed to the
    // preferences, so a slider can settle on a different value than the one it sent.
    Session* session = m_session;
    return binding<double>(
        [session] { return session->preferences().panelIdleDimDelaySeconds(); },
        [session](const double& v) { session->preferences().setPanelIdleDimDelaySeconds(roundedIdleDimDelay(v)); });
}

SettingBinding<bool> SettingsBindings::luxuryThemeEnabledBinding() const
{
    // Two settings may change here, so the write is a lambda of its own. Both setters run before
    // the single persist and the single announcement, and listeners never see the theme off with
    // the custom preset still chosen.
    Session* session = m_session;
    return binding<bool>([session] { return session->preferences().luxuryThemeEnabled(); },
                         [session](const bool& v) {
                             UserPreferences& p = session->preferences();
                             p.setLuxuryThemeEnabled(v);
                             // Only turning the theme off touches the preset, and only when it is
                             // the custom one. Turning the theme on again does not bring the
                             // custom preset back.
                             if (!v && p.themePreset() == ThemePreset::custom)
                                 p.setThemePreset(ThemePreset::paperInk);
                         });
}

SettingBinding<bool> SettingsBindings::foundationNextWordEnrichmentBinding() const
{
    Session* session = m_session;
    return prefBinding(&UserPreferences::foundationNextWordEnrichmentEnabled,
                       &UserPreferences::setFoundationNextWordEnrichmentEnabled, [session](const bool&) {
                           // This return skips the refresh only. The value is already written and
                           // persisted, and prefBinding still announces the change afterwards.
                           if (!session->isKeyboardPanelVisible())
                               return;
                           // The pending refresh is dropped first, so it does not run again right
                           // after the immediate one.
                           session->cancelPredictionRefresh();
                           session->runPredictionRefresh();
                       });
}

SettingBinding<bool> SettingsBindings::sendCrashReportsBinding() const
{
    return prefBinding(&UserPreferences::sendCrashReports, &UserPreferences::setSendCrashReports,
                       [](const bool& on) {
                           // Turning reports off leaves the mark as it was; the next time they are
                           // turned on it moves forward to that moment.
                           if (!on)
                               return;
                           // Dividing by 1000.0 and not by an integer keeps the milliseconds as a
                           // fraction: 1500 ms becomes 1.5 s.
                           const double seconds =
                               platform::service<Clock>().now().toMSecsSinceEpoch() / 1000.0;
                           // The mark goes straight into the defaults store, not through
                           // UserPreferences. Each set to true writes it, even when reports were
                           // on already.
                           platform::service<DefaultsStore>().setValue(crashReportsSentThroughKey.toString(),
                                                                       seconds);
                       });
}

// Joins four separately stored settings into one chord value. The getter returns the chord whole,
// while the write takes it apart through four setters given as member pointers.
SettingBinding<HotkeyChord> SettingsBindings::chordBinding(
    HotkeyChord (UserPreferences::*getter)() const, void (UserPreferences::*setKeyCode)(qint64),
    void (UserPreferences::*setModifiers)(quint64), void (UserPreferences::*setCharacter)(const QString&),
    void (UserPreferences::*setMouseButton)(qint64)) const
{
    Session* session = m_session;
    return binding<HotkeyChord>([session, getter] { return (session->preferences().*getter)(); },
                                [=](const HotkeyChord& chord) {
                                    // All four parts are written before binding persists and
                                    // announces once, so neither the saved settings nor a listener
                                    // meets a new key code with old modifiers.
                                    UserPreferences& p = session->preferences();
                                    (p.*setKeyCode)(chord.keyCode);
                                    (p.*setModifiers)(chord.modifiers);
                                    (p.*setCharacter)(chord.character);
                                    (p.*setMouseButton)(chord.mouseButton);
                                });
}

SettingBinding<HotkeyChord> SettingsBindings::hotkeyChordBinding() const
{
    return chordBinding(&UserPreferences::hotkeyChord, &UserPreferences::setHotkeyKeyCode,
                        &UserPreferences::setHotkeyModifiers, &UserPreferences::setHotkeyCharacter,
                        &UserPreferences::setHotkeyMouseButton);
}

SettingBinding<HotkeyChord> SettingsBindings::scanSelectChordBinding() const
{
    // The three chord bindings differ only in the member pointers they pass. All five must belong
    // to the same shortcut, since the compiler accepts a setter of another one with the same
    // signature.
    return chordBinding(&UserPreferences::scanSelectChord, &UserPreferences::setScanSelectKeyCode,
                        &UserPreferences::setScanSelectModifiers, &UserPreferences::setScanSelectCharacter,
                        &UserPreferences::setScanSelectMouseButton);
}

SettingBinding<HotkeyChord> SettingsBindings::dictationHotkeyChordBinding() const
{
    return chordBinding(&UserPreferences::dictationHotkeyChord, &UserPreferences::setDictationHotkeyKeyCode,
                        &UserPreferences::setDictationHotkeyModifiers,
                        &UserPreferences::setDictationHotkeyCharacter,
                        &UserPreferences::setDictationHotkeyMouseButton);
}

SettingBinding<VibeTone> SettingsBindings::vibeToneBinding(VibeContext context) const
{
    // The context is an extra argument to both getter and setter, so it is captured here and
    // binding is used in place of prefBinding.
    Session* session = m_session;
    return binding<VibeTone>([session, context] { return session->preferences().vibeTone(context); },
                             [session, context](const VibeTone& tone) {
                                 session->preferences().setVibeTone(tone, context);
                             });
}

// Packs a colour into 0xRRGGBB. Colours in other models, such as HSV, are converted to RGB first;
// extended RGB is left alone so that its out-of-range parts reach the clamp.
quint32 SettingsBindings::hexFromColor(const QColor& color)
{
    // Linux has no separate device colour space: the screen's space is sRGB. Extended (out of
    // range) components are read as they are and clamped after rounding.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    const auto component = [](float c) {
        // Converting NaN to an unsigned integer is undefined and clamp lets NaN through, so it is
        // caught first. An infinite component also becomes 0, not 255.
        if (!std::isfinite(c))
            return quint32(0);
        // 0.5 gives 127.5 and rounds to 128; 1.2 gives 306 and is cut to 255; a negative component
        // ends at 0.
        return quint32(std::clamp(std::round(double(c) * 255.0), 0.0, 255.0));
    };
    // The shifts bind tighter than the bitwise or: red 255, green 128 and blue 0 give 0xFF8000.
    return component(rgb.redF()) << 16 | component(rgb.greenF()) << 8 | component(rgb.blueF());
}

// Shared by the four custom colours, which differ only in the accessors they supply. It is written
// out because binding persists and announces after every write, while a rejected colour must do
// neither.
SettingBinding<QColor> SettingsBindings::customColorBinding(std::function<quint32()> getHex,
                                                            std::function<void(quint32)> setHex) const
{
    Session* session = m_session;
    return SettingBinding<QColor>(
        [getHex] {
            // Undoes the packing: 0xFF8000 gives 255, 128 and 0. Bits above the lowest 24 are
            // masked away.
            const quint32 h = getHex();
            return QColor::fromRgb((h >> 16) & 0xFF, (h >> 8) & 0xFF, h & 0xFF);
        },
        [session, setHex](const QColor& color) {
            // An invalid QColor has black's components, so without this test it would be stored as
            // 0x000000.
            if (!color.isValid())
                return;
            setHex(hexFromColor(color));
            session->preferences().persist();
            session->announceChange();
        });
}

SettingBinding<QColor> SettingsBindings::customPanelColorBinding() const
{
    Session* session = m_session;
    return customColorBinding([session] { return session->preferences().customPanelHex(); },
                              [session](quint32 h) { session->preferences().setCustomPanelHex(h); });
}

SettingBinding<QColor> SettingsBindings::customKeyColorBinding() const
{
    Session* session = m_session;
    return customColorBinding([session] { return session->preferences().customKeyHex(); },
                              [session](quint32 h) { session->preferences().setCustomKeyHex(h); });
}

SettingBinding<QColor> SettingsBindings::customInkColorBinding() const
{
    Session* session = m_session;
    return customColorBinding([session] { return session->preferences().customInkHex(); },
                              [session](quint32 h) { session->preferences().setCustomInkHex(h); });
}

SettingBinding<QColor> SettingsBindings::customAccentColorBinding() const
{
    Session* session = m_session;
    return customColorBinding([session] { return session->preferences().customAccentHex(); },
                              [session](quint32 h) { session->preferences().setCustomAccentHex(h); });
}

// Looks the code up as an index, then tries the fixed Enter codes, then the key table. The order
// of the entries is therefore the data: code 0 is A and code 40 is K. The nullptr at index 10
// holds a place without a label; removing it would shift every later key by one.
QString SettingsBindings::hotkeyLabel(int keyCode)
{
    // The keys of the US ANSI positions by macOS virtual key code.
    static constexpr const char16_t* labels[] = {
        u"A", u"S", u"D", u"F", u"H", u"G", u"Z", u"X", u"C", u"V", nullptr, u"B", u"Q", u"W", u"E", u"R",
        u"Y", u"T", u"1", u"2", u"3", u"4", u"6", u"5", u"=", u"9", u"7", u"-", u"8", u"0", u"]", u"O",
        u"U", u"[", u"I", u"P", u"Return", u"L", u"J", u"'", u"K", u";", u"\\", u",", u"/", u"N", u"M",
        u".", u"Tab", u"Space", u"`",
    };
    if (keyCode >= 0 && keyCode < int(std::size(labels)) && labels[keyCode])
        return QString::fromUtf16(labels[keyCode]);
    // These two codes lie past the end of the label array and are settled before the key table is
    // asked, so its name for them is not used.
    if (keyCode == 76 || keyCode == 95)
        return QStringLiteral("Enter");
    // Function and volume keys type nothing, so no stored character can name them either.
    if (keyCode >= 0 && keyCode < X11KeyTable::keyCodeEnd)
        if (QString name = X11KeyTable::keyName(quint16(keyCode)); !name.isEmpty())
            return name;
    // This is also a signal: hotkeyChordLabel takes it to mean that the stored character should
    // name the key. Negative codes end here too, since both range tests turn them away before the
    // cast to quint16 could wrap them.
    return QStringLiteral("?");
}

QString SettingsBindings::mouseButtonLabel(int button)
{
    switch (button) {
    case 0: return QStringLiteral("Left Click");
    case 1: return QStringLiteral("Right Click");
    case 2: return QStringLiteral("Middle Click");
    // Buttons count from 0 but are shown from 1, so button 3 reads "Mouse 4". Widening before the
    // addition keeps the largest int from overflowing.
    default: return QStringLiteral("Mouse %1").arg(qint64(button) + 1);
    }
}

QString SettingsBindings::hotkeyChordLabel(int keyCode, quint64 modifiers, const QString& character,
                                           int mouseButton)
{
    // A button of 0 or more makes this a mouse shortcut, and the key code and character are then
    // ignored. A negative button means a key shortcut.
    if (mouseButton >= 0)
        return X11KeyTable::chordText(modifiers, mouseButtonLabel(mouseButton));
    QString key = hotkeyLabel(keyCode);
    // The position label wins over the stored character, which helps only where no label exists:
    // an unlabelled key that typed "é" is shown as "É". No entry of the label array is "?" itself,
    // so it cannot be mistaken for the marker.
    if (key == u"?" && !character.isEmpty())
        key = character.toUpper();
    return X11KeyTable::chordText(modifiers, key);
}
