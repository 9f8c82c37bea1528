/*
 * Replaces the keyboard's logic in view tests with plain fields and a text log. A test writes the
 * fields and calls a publish method, the views hear the signal and read the new values through the
 * overridden getters, and what they call in turn is added to the log. Writing a field emits
 * nothing by itself, so a view that waits for a signal needs the publish call.
 */
#pragma once

#include "keyboard/keyboardsession.h"
#include "settings/userpreferences.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

// A keyboard session whose state the test sets and which records every call the views make.
class RecordingSession : public KeyboardSession
{
    Q_OBJECT
public:
    RecordingSession();
    ~RecordingSession() override;

    // State the views read.
    std::unique_ptr<UserPreferences> prefs;
    DisplayOptions display;
    QSet<ModifierRole> active;
    // A role in this set also counts as active, so a test need not add it to both sets.
    QSet<ModifierRole> locked;
    bool functionLayer = false;
    bool preview = false;
    bool previewDismissed = false;
    // Row and column of the lit key. While it is empty no key compares equal to it, so none is
    // lit.
    std::optional<std::pair<int, int>> scanKey;
    std::optional<int> scanChip;
    SuggestionOffer offer;
    // Switches on the upper-casing in formattedSuggestion.
    bool capitalizeWords = false;
    PermissionSnapshot permissionState;
    QString error;
    bool panelVisible = true;

    // Calls the views made, in order, as short texts ("tap:q.q", "acceptWord:hello:0").
    QStringList calls;
    // Runs after each chip call, as the controller's own change announcements would.
    std::function<void()> afterChipCall;

    // Hands out a writable reference from a const method, so tests can change preferences through
    // either path. The constructor fills the pointer, and it has to stay set.
    UserPreferences& preferences() const override { return *prefs; }
    DisplayOptions displayOptions() const override { return display; }
    bool isModifierActive(ModifierRole role) const override { return active.contains(role) || locked.contains(role); }
    bool isModifierLocked(ModifierRole role) const override { return locked.contains(role); }
    bool functionLayerActive() const override { return functionLayer; }
    bool autoCapitalizePreview() const override { return preview; }
    bool autoShiftSentenceStartDismissed() const override { return previewDismissed; }
    bool isScanHighlighted(int row, int column) const override { return scanKey == std::pair{row, column}; }
    bool isSuggestionScanHighlighted(int column) const override { return scanChip == column; }
    // Logs the key's id, not its label, and changes no modifier or layer state.
    void handleKeyTap(const KeyboardKey& key) override { calls << QStringLiteral("tap:") + key.id; }
    SuggestionOffer suggestions() const override { return offer; }
    QString formattedSuggestion(const QString& word) const override;
    void acceptWord(const QString& word, bool isCorrection) override;
    void acceptInsert(const TextInsert& insert) override;
    void blockSuggestion(const QString& word) override;
    PermissionSnapshot permissions() const override { return permissionState; }
    QString lastError() const override { return error; }
    QString accessibilityDeniedHelp() const override { return QStringLiteral("help text"); }
    // This and the permission calls below it just log. They leave permissionState alone and emit
    // nothing, so a test that wants a new permission state sets it itself.
    void refreshPermissions() override { calls << QStringLiteral("refreshPermissions"); }
    void refreshAccessibilityHealth() override { calls << QStringLiteral("refreshAccessibilityHealth"); }
    void promptForAccessibility() override { calls << QStringLiteral("promptForAccessibility"); }
    void openAccessibilitySettings() override { calls << QStringLiteral("openAccessibilitySettings"); }
    void resetAccessibilityAuthorization() override { calls << QStringLiteral("resetAccessibilityAuthorization"); }
    void retryMouseTapsIfNeeded() override { calls << QStringLiteral("retryMouseTapsIfNeeded"); }
    bool isKeyboardPanelVisible() const override { return panelVisible; }
    void restartPredictionRefresh() override { calls << QStringLiteral("restartPredictionRefresh"); }

    // Also used to announce a scan step, after scanChip has been changed.
    void publishKeys() { Q_EMIT keyStateChanged(); }
    // Tests read the chips directly after this call, so they rely on the row having reacted by the
    // time it returns.
    void publishSuggestions() { Q_EMIT suggestionsChanged(); }
    void publishNotices() { Q_EMIT noticesChanged(); }
};
