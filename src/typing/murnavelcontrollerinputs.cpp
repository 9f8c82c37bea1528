// Insert chips, emoji, custom-key text and chords, clipboard-history entries, blocking a
// suggestion and erasing the user's data.
#include "history/transcriptionhistorystore.h"
#include "history/usageanalyticsstore.h"
#include "panels/panelkeycatalog.h"
#include "platform/clock.h"
#include "platform/defaultsstore.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelcontroller_p.h"
#include "typing/murnavelcontrollerinput_p.h"
#include "typing/spacingrules.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

using namespace std::chrono_literals;
using namespace typingkeys;

namespace {
constexpr double customKeySoundVolume = 0.567;
// A custom key's text goes out this many characters per turn of the event loop.
constexpr int customTextCharactersPerTurn = 16;
} // namespace

void MurnavelController::discardRestoredTail()
{
    if (!m_restoredMirrorPendingReconcile)
        return;
    m_restoredMirrorPendingReconcile = false;
    m_localPredictionContextText.clear();
    m_hasPartialWord = false;
}

void MurnavelController::settleComposition(const QString& reason)
{
    m_compositionState->setTrailingSpaceOwned(false, false, reason);
    setPendingSuggestionSpace(false, reason);
    setPendingPunctuationSpace(false, reason);
}

int MurnavelController::insertTriggerDeleteCount(const QString& trigger, const std::optional<QString>& livePartial,
                                                  const std::optional<QString>& localPartial)
{
    const QString t = trigger.toLower();
    const auto fits = [&](const std::optional<QString>& p) { return p && !p->isEmpty() && t.startsWith(p->toLower()); };
    if (fits(localPartial)) {
        const int local = SpacingRules::characterCount(*localPartial);
        if (fits(livePartial))
            return std::max(local, SpacingRules::characterCount(*livePartial));
        return local;
    }
    if (fits(livePartial))
        return SpacingRules::characterCount(*livePartial);
    return 0;
}

bool MurnavelController::beginTypedInput()
{
    noteMurnavelActivity();
    const bool trusted = m_services.target->isTrusted();
    // The notices follow a grant the user changed since the last look.
    if (refreshPermissions)
        refreshPermissions();
    if (!trusted) {
        setLastError(accessibilityWaitingMessage.toString());
        return false;
    }
    setLastError(std::nullopt);
    return true;
}

void MurnavelController::acceptInsert(const TextInsert& insert)
{
    if (!beginTypedInput())
        return;
    discardRestoredTail();
    const auto pair = readLivePair();
    const std::optional<QString> livePartial =
        pair ? TypingContext::trailingPartialWordRaw(pair->textBeforeCaret(), 64) : std::nullopt;
    const auto localPartial = TypingContext::trailingPartialWordRaw(m_localPredictionContextText, 64);
    const int n = insertTriggerDeleteCount(insert.trigger, livePartial, localPartial);
    for (int i = 0; i < n; ++i)
        pressRawKey(deleteCode, 0, std::nullopt);
    removeFromLocalPredictionContext(n);
    pause(50ms);
    pasteThroughOwnedPasteboard(insert.expansion, std::nullopt);
    appendToLocalPredictionContext(insert.expansion);
    settleComposition(QStringLiteral("insertChipAccepted"));
    m_services.usage->recordChipAccept(insert.trigger,
                                       std::max(SpacingRules::characterCount(insert.expansion) - n - 1, 0));
    m_modifiers->clearStickiesAfterTyping();
    if (m_services.predictions)
        m_services.predictions->clearMemoForForcedRefresh();
    refreshPredictions();
}

void MurnavelController::insertEmoji(const QString& emoji)
{
    const QString trimmed = emoji.trimmed();
    if (trimmed.isEmpty())
        return;
    if (!beginTypedInput())
        return;
    // The keyboard window never takes the focus (a window flag), so nothing is handed back here.
    injectPendingSuggestionSpaceIfNeeded(0, std::nullopt);
    flushPendingPunctuationSpace(0);
    if (writer())
        writer()->typeUnicodeText(trimmed, 0);
    m_preferences->recordRecentEmoji(trimmed);
    m_services.usage->recordKeystroke(std::nullopt, std::nullopt);
    appendToLocalPredictionContext(trimmed);
    const QString reason = QStringLiteral("insertEmoji");
    setPendingSuggestionSpace(false, reason);
    setPendingPunctuationSpace(false, reason);
    m_compositionState->setTrailingSpaceOwned(false, false, reason);
    m_modifiers->clearStickiesAfterTyping();
    if (m_services.predictions)
        m_services.predictions->clearMemoForForcedRefresh();
    refreshPredictionsNow();
}

void MurnavelController::insertCustomKeyText(const QString& text)
{
    noteMurnavelActivity();
    if (m_preferences->keySoundsEnabled() && m_services.playKeySound)
        m_services.playKeySound(customKeySoundVolume);
    // A long text goes out a few characters per turn of the event loop, so that the keyboard
    // keeps answering meanwhile and a key tap (Escape among them) or a quit stops it.
    if (secureEventInput()) {
        // Slowly, a character every 8 ms: some password fields drop keys that come in a burst.
        d->customText->start(text, 1, 8ms, [this](const QString& part) {
            if (writer())
                writer()->typeTextPaced(part, 0, 0us);
        });
        m_services.usage->recordKeystroke(std::nullopt, std::nullopt);
        settleComposition(QStringLiteral("secureInputCustomText"));
        m_modifiers->clearStickiesAfterTyping();
        return;
    }
    discardRestoredTail();
    // Typed, not pasted: an X11 application asks for pasted text only when it handles the
    // paste key, and while it waits for our answer it cannot answer our accessibility reads,
    // which then hold our event loop past the clipboard restore, so the paste came out empty.
    d->customText->start(text, customTextCharactersPerTurn, 0ms, [this](const QString& part) {
        if (writer())
            writer()->typeUnicodeText(part, 0);
        appendToLocalPredictionContext(part);
    });
    settleComposition(QStringLiteral("customKeyText"));
    m_modifiers->clearStickiesAfterTyping();
    const auto refresh = [this] {
        if (m_services.predictions)
            m_services.predictions->clearMemoForForcedRefresh();
        refreshPredictions();
    };
    refresh();
    if (d->customText->isTyping())
        d->customText->whenFinished(refresh);
}

void MurnavelController::pressCustomChords(const QList<KeyChord>& chords)
{
    noteMurnavelActivity();
    if (m_preferences->keySoundsEnabled() && m_services.playKeySound)
        m_services.playKeySound(customKeySoundVolume);
    const quint64 base = m_modifiers->baseFlags();
    bool first = true;
    for (const KeyChord& chord : chords) {
        if (!first)
            pause(30ms);
        first = false;
        quint64 flags = chord.modifiers | base;
        if (chord.keyCode >= 123 && chord.keyCode <= 126)
            flags |= 0xA00000;   // numeric-pad and secondary-function bits of arrow keys
        if (m_modifiers->capsLockOn() && PanelKeyCatalog::letterKeyCodes().contains(chord.keyCode))
            flags |= ModifierStateMachine::shiftFlag;
        pressRawKey(chord.keyCode, flags, std::nullopt);
    }
    m_services.usage->recordKeystroke(std::nullopt, std::nullopt);
    const bool secure = secureEventInput();
    settleComposition(secure ? QStringLiteral("secureInputCustomChord") : QStringLiteral("customKeyChord"));
    m_modifiers->clearStickiesAfterTyping();
    if (secure)
        return;
    if (m_services.predictions)
        m_services.predictions->clearMemoForForcedRefresh();
    refreshPredictions();
}

void MurnavelController::pasteClipboardHistoryEntry(const QString& text)
{
    if (!beginTypedInput())
        return;
    discardRestoredTail();
    const auto target = resolveInjectionTarget(readLivePair(), false);
    pasteThroughOwnedPasteboard(text, target);
    appendToLocalPredictionContext(text);
    settleComposition(QStringLiteral("clipboardHistoryPaste"));
    m_modifiers->clearStickiesAfterTyping();
    if (m_services.predictions)
        m_services.predictions->clearMemoForForcedRefresh();
    refreshPredictions();
}

void MurnavelController::blockSuggestion(const QString& word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return;
    ModelFallback::addToBlocklist(trimmed);
    refreshPredictionsNow();
    Q_EMIT changed();
}

void MurnavelController::eraseAllUserData()
{
    ModelFallback::clearPersonalVocabulary();
    ModelFallback::clearBlocklist();
    m_services.vocabulary->eraseAllData();
    (m_input->services.transcriptions ? *m_input->services.transcriptions : TranscriptionHistoryStore::shared()).clearAll();
    m_services.usage->eraseAllData();
    // Nothing typed may survive an erase: the mirror and its stored tail, and the words the
    // user once refused as fixes, go too.
    d->mirrorPersistTimer->stop();
    noteExternalCaretMove();
    m_localPredictionContextText.clear();
    m_hasPartialWord = false;
    m_restoredMirrorPendingReconcile = false;
    setMirrorHoldsUnknownFieldText(false);
    m_input->lastSeenPrecedingWindow.reset();
    m_input->lastSeenFieldLength.reset();
    m_input->lastExternalRewritePin.reset();
    m_input->mirrorAwaitsField = true;
    m_input->lastReadField.reset();
    auto& defaults = platform::service<DefaultsStore>();
    defaults.remove(typingMirrorTailKey.toString());
    d->rejectedSpellAutoFixWords.clear();
    defaults.remove(rejectedSpellAutoFixWordsKey.toString());
    // A settings file once found unreadable was set aside whole, learned words and all.
    defaults.removeSetAsideCopies();
    ModelFallback::setAdoptedContextPartial(std::nullopt);
    updateAutoCapitalizePreview();
    refreshPredictionsNow();
    Q_EMIT changed();
}
