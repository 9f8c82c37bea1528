#pragma once

#include "platform/log.h"
#include "typing/autocorrectrules.h"
#include "typing/murnavelcontroller.h"
#include "typing/typingtargetwriter.h"

#include <QSet>

#include <deque>

class Timer;

// State of autocorrect, insertion, the full refresh and the clipboard flags.
struct MurnavelController::InputState
{
    InputServices services;
    std::optional<SpellAutoFixUndo> pendingSpellAutoFixUndo;
    // The key that finished a typed insert trigger went out inside the expansion's paste.
    bool finishingKeyPastedWithExpansion = false;
    // The accent of an Option-layer dead key waiting for the next key.
    std::optional<QString> pendingDeadKeyAccent;

    // Full refresh and reconciliation.
    std::optional<std::chrono::nanoseconds> axRefreshCooldownUntil;
    std::optional<QString> lastSeenPrecedingWindow;
    std::optional<qint64> lastSeenFieldLength;
    std::optional<LiveField> lastExternalRewritePin;
    std::unique_ptr<Timer> reconciliationTimer;
    // Field reads that do not hold up keys: one at a time; a newer request waits for it and
    // replaces any older waiting one; a result is applied only while no change came since.
    quint64 fieldReadGeneration = 0;
    bool fieldReadInFlight = false;
    std::function<void(const std::optional<LiveField>&, std::chrono::nanoseconds)> queuedFieldRead;
    // Fires when copied text turns stale, so no tick has to watch for it.
    std::unique_ptr<Timer> clipboardStaleTimer;
    bool observingPasteboard = false;
    // No field read has been reconciled with the mirror since launch, the last application
    // switch or an erase: the next key tap reads the field before it is cased and spaced.
    bool mirrorAwaitsField = true;
    // The last field a read found (blocking or not), until the application or the text behind
    // the mirror changes hands; what a key decides before it goes out where reads wait.
    std::optional<LiveField> lastReadField;
    // The mirror as it stood before each of the last local edits, with when the edit came: a
    // field that shows one of them has not caught up with the keys yet.
    struct OwnMirrorState
    {
        std::chrono::nanoseconds editedAt;
        QString window;
    };
    std::deque<OwnMirrorState> recentOwnMirrorStates;

    // Clipboard.
    bool clipboardHasText = false;
    QString clipboardPreview;
    bool clipboardIsStale = true;
    qint64 lastPasteboardChangeCount = -1;
    std::optional<QDateTime> clipboardCapturedAt;
};

const Log& predictPerfLog();

namespace typingkeys {
constexpr quint16 deleteCode = 51;
constexpr quint16 spaceCode = 49;
constexpr quint64 shortcutModifiers = ModifierStateMachine::controlFlag | ModifierStateMachine::optionFlag
    | ModifierStateMachine::commandFlag;
} // namespace typingkeys
