// Double space to period, smart punctuation and the manual space of keystroke-spacing hosts.
#include "settings/appprofile.h"
#include "settings/userpreferences.h"
#include "prediction/suggestioncasing.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelcontroller_p.h"
#include "typing/spacingrules.h"

using namespace std::chrono_literals;

namespace {
// Shift is left out on purpose: a shifted key can still produce a punctuation mark, whereas the
// other three make a chord.
constexpr quint64 shortcutModifiers = ModifierStateMachine::controlFlag | ModifierStateMachine::optionFlag
    | ModifierStateMachine::commandFlag;
constexpr quint16 deleteCode = 51;
constexpr quint16 forwardDeleteCode = 117;
constexpr quint16 spaceCode = 49;
} // namespace

// An app without a profile counts as suppress, so a space is added only where a profile asks for
// it.
bool MurnavelController::shouldInsertSpaceAfterPunctuation(const QString& bundleID) const
{
    const auto profile = AppProfile::profile(bundleID);
    const bool native = profile && profile->punctuationTrailingSpace;
    compositionLog().debug(u"[composition] app=%1 → %2",
                           {pub(bundleID), pub(native ? QStringLiteral("native") : QStringLiteral("suppress"))});
    return native;
}

// Turns a second Space into a period: "Hello " becomes "Hello." and, where the app wants it,
// "Hello. ". Returns false when the tap should be treated as an ordinary Space.
bool MurnavelController::handleWhitespaceFormattingIfNeeded(const KeyboardKey& key, quint64 flags)
{
    if (key.kind.kind() != KeyKind::Case::space)
        return false;
    const auto now = monotonicNow();
    const auto previous = m_lastSpaceTapAt;
    // Stored before the checks, so a tap that does not convert can still be the first of the next
    // pair.
    m_lastSpaceTapAt = now;
    // Dwell and scan users need longer between taps: 2000 ms apart counts as a pair for them but
    // not otherwise. A gap of exactly the limit still counts.
    const auto window = m_preferences->dwellEnabled() || m_preferences->scanModeEnabled() ? 4000ms : 1500ms;
    if (!previous || now - *previous < 0ns || now - *previous > window)
        return false;
    const auto converts = [](const QString& text) { return SuggestionCasing::shouldConvertDoubleSpaceToPeriod(text); };
    if (!converts(m_localPredictionContextText))
        return false;
    // A space typed or promised by the keyboard itself is not the user's first tap, so pressing
    // Space after it must not make a period.
    if (m_pendingSuggestionSpace
        || (m_compositionState->trailingSpaceOwned() && !m_compositionState->trailingSpaceWasUserInitiated()))
        return false;
    if (flags & shortcutModifiers)
        return false;

    const auto field = readLivePair();
    // The mirror may be stale: a field that reads differently is left alone rather than
    // having a character deleted on the mirror's word.
    if (field && !converts(field->textBeforeCaret()))
        return false;
    // Worked out before the delete, while the field reading still matches the screen. No space is
    // added right before a word.
    const bool addSpace =
        shouldInsertSpaceAfterPunctuation(resolvedTypingTargetBundleID(field)) && !caretIsInFrontOfWordCharacter(field);

    // Takes back the first space. If the key does not go out, the mirror is untouched and the tap
    // stays an ordinary Space.
    if (!pressRawKey(deleteCode, 0, std::nullopt))
        return false;
    removeFromLocalPredictionContext(1);
    pause(20ms);
    if (m_services.target->typeText(QStringLiteral("."), 0))
        appendToLocalPredictionContext(QStringLiteral("."));
    if (addSpace && pressRawKey(spaceCode, 0, std::nullopt)) {
        appendToLocalPredictionContext(QStringLiteral(" "));
        // Owned but not user-initiated, so the next Space is not taken for a double tap, and a
        // following punctuation mark can remove this space.
        m_compositionState->setTrailingSpaceOwned(true, false, QStringLiteral("doubleSpaceToPeriodTrailingSpace"));
    } else {
        m_compositionState->setTrailingSpaceOwned(false, false, QStringLiteral("doubleSpaceToPeriodNoTrailingSpace"));
    }
    // Forgets the tap, so a third quick Space cannot pair with the one just used.
    m_lastSpaceTapAt.reset();
    return true;
}

// Types a punctuation mark, first taking back a space the keyboard owns in front of it and then
// adding one after it where the rules allow. Returns false, with nothing changed, for keys that
// are not such marks.
bool MurnavelController::handleCharacterFormattingIfNeeded(const KeyboardKey& key, quint64 flags)
{
    const auto* character = key.kind.asCharacter();
    // A chord (Option-comma types "≤") is not the punctuation mark.
    if (!character || character->text.isEmpty() || (flags & shortcutModifiers))
        return false;
    const QString glyph = (flags & ModifierStateMachine::shiftFlag) && character->shiftLabel ? *character->shiftLabel
                                                                                            : character->text;
    if (SpacingRules::characterCount(glyph) != 1 || !SpacingRules::smartTighteningPunctuation().contains(glyph))
        return false;

    // Waits before the field is read, so a paste still settling does not give outdated text.
    waitForPasteSettleWindowIfNeeded();
    m_compositionState->logInjectionCheckpoint(QStringLiteral("smartPunct before injectors"));
    // Only taking back a space of ours needs the field's text as it is now.
    const bool ownsSpace = m_compositionState->trailingSpaceOwned() && !m_pendingSuggestionSpace;
    const auto field = ownsSpace ? readLivePair() : fieldBeforeKey();
    const QString bundle = resolvedTypingTargetBundleID(field);
    const bool addSpace = shouldInsertSpaceAfterPunctuation(bundle);
    if (!addSpace)
        compositionLog().debug(u"[composition] suppressing auto-space after punctuation for bundleID=%1", {pub(bundle)});

    // Remembered before the flag is cleared. A deferred space was never typed, so the block below
    // must not delete a character for it.
    const bool hadPendingChipSpace = m_pendingSuggestionSpace;
    if (hadPendingChipSpace)
        setPendingSuggestionSpace(false, QStringLiteral("smartPunctConsumeDeferredSuggestionSpace"));

    if (m_compositionState->trailingSpaceOwned() && !hadPendingChipSpace) {
        m_compositionState->logInjectionCheckpoint(QStringLiteral("smartPunct consuming owned trailing space"));
        SpacingRules::OwnedSpaceFacts facts;
        facts.mirrorEndsWithSpace = m_localPredictionContextText.endsWith(u' ');
        if (field) {
            facts.following = field->characterAfterCaret();
            facts.lastLive = SpacingRules::lastCharacter(field->textBeforeCaret());
        }
        // A non-breaking space before the caret also selects mail mode, even when the compose body
        // is not recognised.
        facts.mailMode = isGmailLikeComposeBody(field) || facts.lastLive == QStringLiteral("\u00A0");
        const HostClass host = hostClass(field);
        facts.pasteHost = host.pasteHost;
        const auto removal = SpacingRules::ownedSpaceRemoval(facts);
        QString reason = QStringLiteral("smartPunctMirrorSpaceNotInField");
        // With mirrorOnly no delete is sent, as the field holds no such space and a real character
        // would be lost. Otherwise the direction depends on which side of the caret the space is.
        if (removal != SpacingRules::OwnedSpaceRemoval::mirrorOnly) {
            const auto target = host.keystrokeSpacingHost ? resolveInjectionTarget(field, false) : std::nullopt;
            const bool forward = removal == SpacingRules::OwnedSpaceRemoval::deleteForward;
            m_services.target->tapKeyCode(forward ? forwardDeleteCode : deleteCode, flags, target);
            reason = forward ? QStringLiteral("smartPunctConsumedFollowingSpace")
                             : QStringLiteral("smartPunctConsumedOwnedSpace");
        }
        // The mirror drops its space in both cases, so it matches the field before the mark is
        // added.
        if (m_localPredictionContextText.endsWith(u' '))
            removeFromLocalPredictionContext(1);
        m_compositionState->setTrailingSpaceOwned(false, false, reason);
    }

    // Read before the mark is typed, so the rule sees what stands in front of it: for "3" followed
    // by ".", the last character is "3", not the period.
    const auto lastMirrorCharacter = SpacingRules::lastCharacter(m_localPredictionContextText);
    const int letterRun = SpacingRules::trailingLetterRunCount(m_localPredictionContextText);
    const bool inFrontOfWord = caretIsInFrontOfWordCharacter(field);
    const bool beforeWhitespace = caretPrecedesWhitespaceNow(field);

    // Still returns true, so the key counts as handled and the mark is not sent a second time. The
    // mirror does not get the mark.
    if (!m_services.target->typeText(glyph, flags)) {
        m_compositionState->setTrailingSpaceOwned(false, false, QStringLiteral("smartPunctNoAutoSpace"));
        return true;
    }
    appendToLocalPredictionContext(glyph);

    bool spaceTyped = false;
    QString reason = QStringLiteral("smartPunctNoAutoSpace");
    switch (SpacingRules::spaceAfterPunctuation(glyph, lastMirrorCharacter, letterRun, addSpace, beforeWhitespace,
                                                inFrontOfWord)) {
    case SpacingRules::PunctuationSpace::none:
        break;
    case SpacingRules::PunctuationSpace::deferredAfterDigit:
        // No space goes out yet; only the pending flag is set, so the mirror gets none and the
        // space is not marked as owned.
        setPendingPunctuationSpace(true, QStringLiteral("smartPunctDeferredAfterDigit"));
        reason = QStringLiteral("smartPunctDeferredAfterDigit");
        break;
    case SpacingRules::PunctuationSpace::typed:
        // The mirror and the owned flag follow only a key that really went out; a failed press
        // leaves the reason at smartPunctNoAutoSpace.
        if (pressRawKey(spaceCode, flags, std::nullopt)) {
            appendToLocalPredictionContext(QStringLiteral(" "));
            spaceTyped = true;
            reason = QStringLiteral("smartPunctTrailingSpace");
        }
        break;
    }
    m_compositionState->setTrailingSpaceOwned(spaceTyped, false, reason);
    logTrailingSpaceOwned(QStringLiteral("handleCharacterFormattingIfNeeded(for:flags:)"));
    return true;
}

// Sends Space as a key press for hosts that need it, and returns false for others so that the
// usual path types it.
bool MurnavelController::injectManualSpaceIfElectronHost(quint64 flags)
{
    const auto field = fieldBeforeKey();
    if (!hostClass(field).keystrokeSpacingHost)
        return false;
    const auto target = resolveInjectionTarget(field, true);
    if (!m_services.target->tapKeyCode(spaceCode, flags, target))
        return true;   // nothing went out: the mirror stays as it was, and no second Space is tried
    appendToLocalPredictionContext(QStringLiteral(" "));
    // Marked as user-initiated, so this space can be the first of a double tap, yet punctuation
    // may still take it back because it is owned.
    m_compositionState->setTrailingSpaceOwned(true, true, QStringLiteral("manualSpaceElectronHost"));
    // The user has typed the space a suggestion had left pending, so the flag is dropped to avoid
    // a second one.
    setPendingSuggestionSpace(false, QStringLiteral("manualSpaceElectronHost"));
    return true;
}
