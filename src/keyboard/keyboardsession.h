#pragma once

#include "keyboard/displayoptions.h"
#include "settings/keyboardkey.h"
#include "vocabulary/insertsstore.h"

#include <QList>
#include <QObject>
#include <QString>

class UserPreferences;

// One spelling correction offered for the word being typed.
struct ChipCorrection
{
    QString original;
    QString correction;
    int editDistance = 0;
    friend bool operator==(const ChipCorrection&, const ChipCorrection&) = default;
};

// What the suggestion row offers, as the prediction engine and the controller publish it.
struct SuggestionOffer
{
    QList<ChipCorrection> corrections;
    QList<TextInsert> inserts; // at most three typing inserts whose trigger starts the word
    QStringList words;         // predicted words in rank order
};

// The permission facts that pick the panel's notices.
enum class MicrophoneAccess { granted, denied, undetermined };
struct PermissionSnapshot
{
    bool accessibilityTrusted = true;
    bool accessibilityGrantStale = false;
    MicrophoneAccess microphone = MicrophoneAccess::granted;
    friend bool operator==(const PermissionSnapshot&, const PermissionSnapshot&) = default;
};

// What the keyboard's views read from and call on the typing controller. The views never
// type: every key, chip and button goes through here. The application wires the controller
// to it; tests drive the views through a recording implementation.
class KeyboardSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~KeyboardSession() override = default;

    [[nodiscard]] virtual UserPreferences& preferences() const = 0;
    [[nodiscard]] virtual DisplayOptions displayOptions() const = 0;

    // Modifier latches and the layers that change what keys show.
    [[nodiscard]] virtual bool isModifierActive(ModifierRole role) const = 0;
    [[nodiscard]] virtual bool isModifierLocked(ModifierRole role) const = 0;
    [[nodiscard]] virtual bool functionLayerActive() const = 0;
    [[nodiscard]] virtual bool autoCapitalizePreview() const = 0;
    [[nodiscard]] virtual bool autoShiftSentenceStartDismissed() const = 0;
    // Switch scanning's highlight of a key, and of a chip of the suggestion row.
    [[nodiscard]] virtual bool isScanHighlighted(int keyRow, int column) const = 0;
    [[nodiscard]] virtual bool isSuggestionScanHighlighted(int column) const = 0;

    virtual void handleKeyTap(const KeyboardKey& key) = 0;

    // Suggestions.
    [[nodiscard]] virtual SuggestionOffer suggestions() const = 0;
    // A predicted word as it would be inserted (cased for the caret's context and latches).
    [[nodiscard]] virtual QString formattedSuggestion(const QString& word) const = 0;
    virtual void acceptWord(const QString& word, bool isCorrection) = 0;
    virtual void acceptInsert(const TextInsert& insert) = 0;
    virtual void blockSuggestion(const QString& word) = 0;

    // Notices and their buttons.
    [[nodiscard]] virtual PermissionSnapshot permissions() const = 0;
    [[nodiscard]] virtual QString lastError() const = 0;
    [[nodiscard]] virtual QString accessibilityDeniedHelp() const = 0;
    virtual void refreshPermissions() = 0;
    virtual void refreshAccessibilityHealth() = 0;
    virtual void promptForAccessibility() = 0;
    virtual void openAccessibilitySettings() = 0;
    virtual void resetAccessibilityAuthorization() = 0;
    virtual void retryMouseTapsIfNeeded() = 0;

    // The refresh a panel coming on screen asks for.
    [[nodiscard]] virtual bool isKeyboardPanelVisible() const = 0;
    virtual void restartPredictionRefresh() = 0;

Q_SIGNALS:
    // Latches, function layer, preview, scan step or display options changed: keys repaint.
    void keyStateChanged();
    void suggestionsChanged();
    // Permissions or the error line changed.
    void noticesChanged();
};
