#pragma once

#include "keyboard/keyboardsession.h"

#include <array>
#include <tuple>
#include <optional>

class AccessibilityDisplay;
class HotkeyManager;
class MurnavelController;
class PermissionsManager;

// The keyboard's views' window onto the typing controller: every read goes to the controller
// (the suggestion row as it publishes it, the latches, the error line), to the permissions
// manager for the notices and to the display options for the look; every tap and chip goes to
// the controller.
//
// The controller announces every published change of itself and its children through one
// changed() signal, several times per key tap. The views rebuild on each of the session's
// signals, so the changes of one turn of the event loop are compared once, at its end, and
// each signal is sent only when what it stands for really changed: the latches and layers
// for keyStateChanged, the offered chips and what their casing follows for
// suggestionsChanged, the permissions and the error line for noticesChanged. A tap, an
// accepted chip or a blocked word announces its outcome at once. Main thread only.
class ControllerKeyboardSession : public KeyboardSession
{
    Q_OBJECT
public:
    ControllerKeyboardSession(MurnavelController& controller, PermissionsManager& permissions,
                              AccessibilityDisplay& display, QObject* parent = nullptr);
    ~ControllerKeyboardSession() override;

    // The global shortcuts' owner, whose mouse taps the stale-grant notice retries; none yet.
    void setHotkeyManager(HotkeyManager* hotkeys) { m_hotkeys = hotkeys; }
    // Turns the desktop's accessibility setting on when the accessibility bus could not be
    // switched directly; true when it did. By default "gsettings set
    // org.gnome.desktop.interface toolkit-accessibility true".
    std::function<bool()> switchDesktopAccessibilityOn;
    // The line shown when neither switch worked.
    static const QString accessibilitySwitchFailedMessage;

    [[nodiscard]] UserPreferences& preferences() const override;
    [[nodiscard]] DisplayOptions displayOptions() const override;

    [[nodiscard]] bool isModifierActive(ModifierRole role) const override;
    [[nodiscard]] bool isModifierLocked(ModifierRole role) const override;
    [[nodiscard]] bool functionLayerActive() const override;
    [[nodiscard]] bool autoCapitalizePreview() const override;
    [[nodiscard]] bool autoShiftSentenceStartDismissed() const override;
    [[nodiscard]] bool isScanHighlighted(int keyRow, int column) const override;
    [[nodiscard]] bool isSuggestionScanHighlighted(int column) const override;

    void handleKeyTap(const KeyboardKey& key) override;

    [[nodiscard]] SuggestionOffer suggestions() const override;
    [[nodiscard]] QString formattedSuggestion(const QString& word) const override;
    void acceptWord(const QString& word, bool isCorrection) override;
    void acceptInsert(const TextInsert& insert) override;
    void blockSuggestion(const QString& word) override;

    [[nodiscard]] PermissionSnapshot permissions() const override;
    [[nodiscard]] QString lastError() const override;
    [[nodiscard]] QString accessibilityDeniedHelp() const override;
    void refreshPermissions() override;
    void refreshAccessibilityHealth() override;
    void promptForAccessibility() override;
    void openAccessibilitySettings() override;
    // Turns the desktop's accessibility on; the text that says which setting to change when it cannot.
    std::optional<QString> switchAccessibilityOn();
    void resetAccessibilityAuthorization() override;
    void retryMouseTapsIfNeeded() override;

    [[nodiscard]] bool isKeyboardPanelVisible() const override;
    void restartPredictionRefresh() override;

private:
    // What each signal stands for, compared with what was last announced.
    struct KeyState
    {
        std::array<bool, 5> active{};
        std::array<bool, 5> locked{};
        bool functionLayer = false;
        bool preview = false;
        bool previewDismissed = false;
        DisplayOptions display;
        // Scan mode, phase, row and item.
        std::tuple<bool, int, qint64, qint64> scan{};
        friend bool operator==(const KeyState&, const KeyState&) = default;
    };
    struct ShownSuggestions
    {
        QList<ChipCorrection> corrections;
        QList<TextInsert> inserts;
        QStringList words;
        // What the chips' casing follows besides the latches (those repaint the row by
        // keyStateChanged); cheaper to compare than the cased words themselves.
        QString contextTail;
        bool midWord = false;
        friend bool operator==(const ShownSuggestions&, const ShownSuggestions&) = default;
    };
    struct Notices
    {
        PermissionSnapshot permissions;
        QString error;
        friend bool operator==(const Notices&, const Notices&) = default;
    };

    [[nodiscard]] KeyState keyState() const;
    [[nodiscard]] ShownSuggestions shownSuggestions() const;
    [[nodiscard]] Notices notices() const;
    void publishChanges();
    // Publishes once at the end of this turn of the event loop, however often it is called.
    void publishChangesLater();

    MurnavelController& m_controller;
    PermissionsManager& m_permissions;
    AccessibilityDisplay& m_display;
    HotkeyManager* m_hotkeys = nullptr;

    KeyState m_keyState;
    ShownSuggestions m_suggestions;
    Notices m_notices;
    bool m_publishPending = false;
};
