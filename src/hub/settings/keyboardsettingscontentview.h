#pragma once

#include "hub/settings/settingspage.h"
#include "hub/settings/settingsservices.h"
#include "platform/hotkeychord.h"

#include <QList>
#include <QPair>

class HotkeyRecorderView;

// The General page: the letter layout and auto-correct, launch at login, keep running after
// quitting and key sounds, the three global shortcuts with their warnings, and the AI defaults.
class KeyboardSettingsContentView : public SettingsPage
{
    Q_OBJECT
public:
    using NamedChords = QList<QPair<QString, HotkeyChord>>;

    KeyboardSettingsContentView(HubSession& session, SettingsServices& services, QWidget* parent = nullptr);

    // "panel toggle", "scan select", "dictation" with their chords, in that order.
    [[nodiscard]] static NamedChords namedChords(const UserPreferences& preferences);
    // The row description: "Click to rebind", a warning when no modifier is held, and the
    // names of the other shortcuts that an X11 grab could not tell apart from this one.
    [[nodiscard]] static QString description(const HotkeyChord& chord, const QString& name, const NamedChords& chords);
    [[nodiscard]] static QString helpText(const HotkeyChord& chord);
    // Whether two chords are one grab: the same key, character and button, and modifiers that
    // map to the same X11 mask (Command is grabbed as Control).
    [[nodiscard]] static bool sameGrab(const HotkeyChord& a, const HotkeyChord& b);

    [[nodiscard]] LoginItemStatus loginItemStatus() const { return m_loginItemStatus; }
    [[nodiscard]] const std::optional<QString>& loginItemError() const { return m_loginItemError; }
    // The switch's setter.
    void setLaunchAtLogin(bool on);

protected:
    void showEvent(QShowEvent* event) override;

private:
    LoginItemStatus m_loginItemStatus;
    std::optional<QString> m_loginItemError;
};
