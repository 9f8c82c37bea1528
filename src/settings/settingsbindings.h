#pragma once

#include "settings/vibe.h"
#include "settings/dwelltypes.h"
#include "platform/hotkeychord.h"
#include "settings/userpreferences.h"

#include <QColor>
#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

// A setting as a control holds it: get reads the live value, set changes it the way the
// binding that made it says.
template <typename T>
class SettingBinding
{
public:
    SettingBinding(std::function<T()> get, std::function<void(const T&)> set)
        : m_get(std::move(get)), m_set(std::move(set))
    {
    }

    [[nodiscard]] T get() const { return m_get(); }
    void set(const T& value) const { m_set(value); }

private:
    std::function<T()> m_get;
    std::function<void(const T&)> m_set;
};

// The one road by which a settings control changes a setting.
//
// A set writes the value into UserPreferences, persists every setting, runs the binding's side
// effect (telling a running service) and then announces the change through the session, in
// that order; the named bindings below say where they differ. Bindings read the live setting
// at each get, so a change made elsewhere shows at the control's next redraw. Main thread only.
class SettingsBindings
{
public:
    // What the bindings reach of the typing controller; the controller implements it.
    class Session
    {
    public:
        virtual ~Session() = default;
        [[nodiscard]] virtual UserPreferences& preferences() = 0;
        // The dwell controller re-reads the dwell settings.
        virtual void applyDwellPreferences() = 0;
        virtual void applyScanPreferences() = 0;
        [[nodiscard]] virtual bool isKeyboardPanelVisible() = 0;
        // Drops the pending prediction refresh, if any.
        virtual void cancelPredictionRefresh() = 0;
        virtual void runPredictionRefresh() = 0;
        // The controller's change signal.
        virtual void announceChange() = 0;
    };

    // The defaults key of the crash reports' sent-through mark.
    static constexpr QStringView crashReportsSentThroughKey = u"murnavel.crashReports.sentThrough";

    // `session` must outlive the bindings made from this value.
    explicit SettingsBindings(Session& session) : m_session(&session) {}

    // The core binding: write, persist, `onSet` (when given), announce.
    template <typename R, typename A>
    [[nodiscard]] SettingBinding<std::decay_t<R>> prefBinding(
        R (UserPreferences::*getter)() const, void (UserPreferences::*setter)(A),
        std::function<void(const std::decay_t<R>&)> onSet = {}) const
    {
        using T = std::decay_t<R>;
        Session* session = m_session;
        return SettingBinding<T>(
            [session, getter] { return T((session->preferences().*getter)()); },
            [session, setter, onSet](const T& value) {
                (session->preferences().*setter)(value);
                session->preferences().persist();
                if (onSet)
                    onSet(value);
                session->announceChange();
            });
    }

    // Dwell settings: core, then the dwell controller re-reads them.
    [[nodiscard]] SettingBinding<bool> dwellEnabledBinding() const;
    [[nodiscard]] SettingBinding<DwellScope> dwellScopeBinding() const;
    [[nodiscard]] SettingBinding<double> dwellMsBinding() const;
    [[nodiscard]] SettingBinding<double> dwellScreenMsBinding() const;
    [[nodiscard]] SettingBinding<DwellAction> dwellActionBinding() const;
    [[nodiscard]] SettingBinding<bool> dwellAlwaysInPanelBinding() const;
    [[nodiscard]] SettingBinding<bool> dwellHideIndicatorsBinding() const;
    [[nodiscard]] SettingBinding<double> dwellMovementToleranceBinding() const;
    [[nodiscard]] SettingBinding<double> dwellPostActionToleranceBinding() const;
    [[nodiscard]] SettingBinding<DwellCornerAction> dwellCornerBinding(DwellCorner corner) const;

    // Scanning settings: write, persist, apply the scan settings, announce.
    [[nodiscard]] SettingBinding<bool> scanModeBinding() const;
    [[nodiscard]] SettingBinding<double> scanIntervalBinding() const;
    [[nodiscard]] SettingBinding<double> scanMaxCyclesBinding() const;

    // Write and persist only: nothing else listens to the panels button.
    [[nodiscard]] SettingBinding<bool> showPanelsButtonBinding() const;

    // Kept within 0.05 to 1.0.
    [[nodiscard]] SettingBinding<double> panelOpacityBinding() const;
    [[nodiscard]] SettingBinding<double> panelIdleDimOpacityBinding() const;
    // Rounded to a multiple of 10 (halves away from zero) and kept within 10 to 60.
    [[nodiscard]] SettingBinding<double> panelIdleDimDelayBinding() const;
    // Turning it off leaves the custom theme for Paper & Ink.
    [[nodiscard]] SettingBinding<bool> luxuryThemeEnabledBinding() const;
    // Refreshes the suggestions at once while the keyboard is shown.
    [[nodiscard]] SettingBinding<bool> foundationNextWordEnrichmentBinding() const;
    // Turning it on marks every crash report so far as sent (the current time, seconds since
    // 1970, in the defaults store).
    [[nodiscard]] SettingBinding<bool> sendCrashReportsBinding() const;

    // Each writes its group of four settings; the shell reinstalls the shortcut itself.
    [[nodiscard]] SettingBinding<HotkeyChord> hotkeyChordBinding() const;
    [[nodiscard]] SettingBinding<HotkeyChord> scanSelectChordBinding() const;
    [[nodiscard]] SettingBinding<HotkeyChord> dictationHotkeyChordBinding() const;

    [[nodiscard]] SettingBinding<VibeTone> vibeToneBinding(VibeContext context) const;

    // Colours over 0xRRGGBB settings: get gives the opaque sRGB colour; set stores the rounded
    // 8-bit components (opacity dropped) and ignores an invalid colour.
    [[nodiscard]] SettingBinding<QColor> customPanelColorBinding() const;
    [[nodiscard]] SettingBinding<QColor> customKeyColorBinding() const;
    [[nodiscard]] SettingBinding<QColor> customInkColorBinding() const;
    [[nodiscard]] SettingBinding<QColor> customAccentColorBinding() const;
    [[nodiscard]] SettingBinding<QColor> customColorBinding(std::function<quint32()> getHex,
                                                           std::function<void(quint32)> setHex) const;

    // Short texts of shortcuts, as Linux desktops print them ("Ctrl+Alt+K", "Ctrl+Middle Click").
    // Key codes are the macOS virtual key codes the settings store; a key with no label is "?",
    // except the function and volume keys, named as their caps.
    [[nodiscard]] static QString hotkeyLabel(int keyCode);
    [[nodiscard]] static QString mouseButtonLabel(int button);
    [[nodiscard]] static QString hotkeyChordLabel(int keyCode, quint64 modifiers, const QString& character,
                                                  int mouseButton);

    // The stored forms of the clamped and rounded settings.
    [[nodiscard]] static double clampedOpacity(double value);
    [[nodiscard]] static double roundedIdleDimDelay(double seconds);
    // round(c × 255), halves away from zero, kept within 0...255.
    [[nodiscard]] static quint32 hexFromColor(const QColor& color);

private:
    template <typename T>
    [[nodiscard]] std::function<void(const T&)> applyDwell() const
    {
        Session* session = m_session;
        return [session](const T&) { session->applyDwellPreferences(); };
    }
    [[nodiscard]] SettingBinding<HotkeyChord> chordBinding(
        HotkeyChord (UserPreferences::*getter)() const, void (UserPreferences::*setKeyCode)(qint64),
        void (UserPreferences::*setModifiers)(quint64),
        void (UserPreferences::*setCharacter)(const QString&),
        void (UserPreferences::*setMouseButton)(qint64)) const;
    // Runs `write`, persists and, when `announce`, announces.
    template <typename T>
    [[nodiscard]] SettingBinding<T> binding(std::function<T()> get, std::function<void(const T&)> write,
                                            bool announce = true) const
    {
        Session* session = m_session;
        return SettingBinding<T>(std::move(get), [session, write, announce](const T& value) {
            write(value);
            session->preferences().persist();
            if (announce)
                session->announceChange();
        });
    }

    Session* m_session;
};
