// Accepting a word or correction chip: the plan, its channel, the spaces around the word, and
// what the model and the counters learn from it.
#include "history/usageanalyticsstore.h"
#include "prediction/modelfallback.h"
#include "settings/appprofile.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelcontroller_p.h"
#include "typing/murnavelcontrollerinput_p.h"
#include "typing/spacingrules.h"

using namespace std::chrono_literals;
using namespace typingkeys;
using Plan = SuggestionInsertionPlan;

namespace {
// Turns a channel into text for the debug log in executeSuggestionInsertion; the insertion itself
// switches on the enum.
QString channelName(Plan::Channel channel)
{
    switch (channel) {
    case Plan::Channel::axReplace: return QStringLiteral("axReplace");
    case Plan::Channel::pasteWord: return QStringLiteral("pasteWord");
    case Plan::Channel::pasteWithSpaces: return QStringLiteral("pasteWithSpaces");
    case Plan::Channel::keystrokes: return QStringLiteral("keystrokes");
    }
    // Reached only by a value that matches no case, which then logs as an empty name.
    return {};
}

// Folds an empty trailing partial into "no partial", so callers can test has_value() alone.
// acceptWord feeds the plan with it, and executeSuggestionInsertion uses it to tell whether a word
// is still open after the accept.
std::optional<QString> partialOf(const QString& text)
{
    auto p = TypingContext::trailingPartialWordRaw(text, 64);
    if (p && p->isEmpty())
        return std::nullopt;
    return p;
}
} // namespace

// Decides whether the chip counts as accepted right after a line break. The field and the mirror
// can disagree, so one source saying yes is enough: with a mirror of "Hi" and live text of "Hi\n"
// the result is true, and so it is the other way round. With no flag and both texts empty or
// absent it is false. The result picks between a Unicode space and a raw Space key, and between a
// deferred space and a no-break space.
bool MurnavelController::chipAcceptArmedOnLineBreak(bool liveFollowingIsNewline, const QString& localMirrorTail,
                                                    const std::optional<QString>& livePreceding)
{
    if (liveFollowingIsNewline)
        return true;
    if (const auto last = SpacingRules::lastCharacter(localMirrorTail); last && SpacingRules::isLineBreak(*last))
        return true;
    if (livePreceding && !livePreceding->isEmpty()) {
        const auto last = SpacingRules::lastCharacter(*livePreceding);
        return last && SpacingRules::isLineBreak(*last);
    }
    return false;
}

// Works in a fixed order: clear the old space state, read the field, send a space still owed from
// the previous chip, build the plan, then carry out its outcome. The field is read once, before
// that owed space goes out, so everything taken from the live pair describes the text without it,
// while the mirror already has it.
void MurnavelController::acceptWord(const QString& word, bool isCorrection)
{
    // A refusal here leaves the mirror, the space flags and the field as they were.
    if (!beginTypedInput())
        return;
    setPendingPunctuationSpace(false, QStringLiteral("suggestionAccepted"));
    // Must be read before the next line clears ownership; the plan needs to know whether the
    // separator now before the caret was one the controller had put there.
    const bool reliableTrailingSeparator = m_compositionState->trailingSpaceOwned();
    m_compositionState->setTrailingSpaceOwned(false, false, QStringLiteral("acceptCompletionStart"));
    // Comes before the field read, so that a paste still settling is not missing from the text the
    // plan is built on.
    waitForPasteSettleWindowIfNeeded();

    // A field still behind our last keys would count a stale partial word and space: the plan
    // then goes by the mirror alone.
    const auto readStarted = monotonicNow();
    std::optional<LiveField> pair = readLivePair();
    if (pair && fieldReadIsBehindOwnEdits(*pair, readStarted))
        pair.reset();
    const QString bundleID = resolvedTypingTargetBundleID(pair);
    const HostClass host = hostClass(pair);
    const bool liveLineBreak = caretFollowsLineBreakNow(pair);
    const std::optional<QString> livePreceding =
        pair ? std::optional<QString>(TypingContext::atEnd(pair->textBeforeCaret()).precedingWindowAtCaret()) : std::nullopt;
    const bool followsLineBreak = chipAcceptArmedOnLineBreak(liveLineBreak, m_localPredictionContextText, livePreceding);

    bool flushed = false;
    // A deferred space from the previous chip has to go out before the new word, or the two words
    // would run together. A host that is not a paste host gets it through accessibility or as a
    // Unicode key. A paste host gets it as a key, but only if it takes keystroke spacing;
    // otherwise the flag is just dropped and the plan decides about the leading space.
    if (m_pendingSuggestionSpace) {
        if (host.pasteHost) {
            if (host.keystrokeSpacingHost) {
                const auto target = resolveInjectionTarget(pair, true);
                // The arming flag is consulted before setPendingSuggestionSpace(false) below,
                // because clearing the pending flag also forgets the arming.
                if (m_pendingSuggestionSpaceArmedOnLineBreak || followsLineBreak || isGmailLikeComposeBody(pair))
                    m_services.target->postUnicodeString(QStringLiteral(" "), 0, target);
                else
                    pressRawKey(spaceCode, 0, target);
                appendToLocalPredictionContext(QStringLiteral(" "));
                m_compositionState->setTrailingSpaceOwned(true, false, QStringLiteral("flushedPendingSpaceBeforePasteKeystroke"));
            }
            setPendingSuggestionSpace(false, QStringLiteral("clearedBeforeClipboardPaste"));
            // True only where a space was really sent, since the plan relies on it when it weighs
            // a leading space.
            flushed = host.keystrokeSpacingHost;
        } else {
            // Without a live field or a writer, or when the accessibility insert reports failure,
            // the space goes out as a Unicode key. Either way exactly one space is added to the
            // mirror.
            const bool viaAX = pair && writer() && writer()->insertPlainTextAtCaretVerified(QStringLiteral(" "));
            if (!viaAX)
                m_services.target->postUnicodeString(QStringLiteral(" "), 0, std::nullopt);
            appendToLocalPredictionContext(QStringLiteral(" "));
            const QString reason = QStringLiteral("flushedPendingSpaceBeforeNewSuggestion");
            setPendingSuggestionSpace(false, reason);
            m_compositionState->setTrailingSpaceOwned(true, false, reason);
            compositionLog().debug(u"[composition] flushedPendingSpaceBeforeNewSuggestion viaAX=%1", {pub(viaAX)});
            flushed = true;
        }
    }

    Plan::Context context;
    context.word = word;
    context.bundleID = bundleID;
    context.localMirrorTail = m_localPredictionContextText;
    context.livePartial = pair ? partialOf(pair->textBeforeCaret()) : std::nullopt;
    context.localPartial = partialOf(m_localPredictionContextText);
    context.livePrecedingTail = livePreceding;
    // Tells the plan that livePartial and livePrecedingTail date from before the flushed space,
    // whereas localMirrorTail and localPartial include it.
    context.flushedPendingSpaceBeforeNewSuggestion = flushed;
    context.reliableTrailingSeparator = reliableTrailingSeparator;
    context.localMirrorIsProvisional = m_restoredMirrorPendingReconcile;
    context.isCorrection = isCorrection;
    context.caretPrecedesWhitespace = caretPrecedesWhitespaceNow(pair);
    const Plan plan = Plan::build(context);

    // No word goes in, but the tap still uses up sticky modifiers and refreshes the predictions. A
    // space flushed above stays in the field and in the mirror.
    if (std::holds_alternative<Plan::EmptyWord>(plan.outcome)) {
        m_modifiers->clearStickiesAfterTyping();
        refreshPredictionsNow();
        return;
    }
    if (const auto* insert = std::get_if<Plan::Insert>(&plan.outcome)) {
        Plan::Insert i = *insert;
        // With whitespace already after the caret, a further trailing space would double it:
        // accepting "big" at "a | dog" would leave two spaces before "dog". This overrides
        // whatever trailing space the plan chose.
        if (context.caretPrecedesWhitespace)
            i.trailingSpace = Plan::TrailingSpace::none;
        executeSuggestionInsertion(i, pair, host.pasteHost, host.keystrokeSpacingHost, 0, followsLineBreak);
        return;
    }
    // The returns above have dealt with the empty word and the insert, so SameWord is expected
    // here; std::get throws on any other alternative. The word already stands in the field, so
    // only its trailing space is left to settle.
    auto trailing = std::get<Plan::SameWord>(plan.outcome).trailingSpace;
    if (context.caretPrecedesWhitespace)
        trailing = Plan::TrailingSpace::none;
    // After a line break or in a Gmail-like body the space is not deferred but pasted at once as a
    // no-break space, with an HTML form beside the plain one. The mirror records an ordinary
    // space, because code such as verifyTrailingSpaceAfterPaste looks for u' ' at its end.
    if (trailing == Plan::TrailingSpace::deferred && (followsLineBreak || isGmailLikeComposeBody(pair))) {
        pasteIntoTypingTarget(QStringLiteral("\u00A0"), QStringLiteral("<span>&nbsp;</span>"), pair, host.pasteHost);
        appendToLocalPredictionContext(QStringLiteral(" "));
        setPendingSuggestionSpace(false, QStringLiteral("gmailNBSPSameWord"));
        m_compositionState->setTrailingSpaceOwned(true, false, QStringLiteral("gmailNBSPSameWord"));
    } else {
        // The return value can be ignored: for a deferred space the call itself sets the pending
        // flag and the line-break arming.
        injectSuggestionTrailingSpace(trailing, pair, host.pasteHost, 0, QStringLiteral("acceptCompletionSameWord"), true,
                                      followsLineBreak);
    }
    m_modifiers->clearStickiesAfterTyping();
    refreshPredictionsNow();
    logTrailingSpaceOwned(QStringLiteral("acceptWord(_:isCorrection:)"));
}

// Trims the mirror and presses Delete the same number of times, so the two stay in step. Callers
// must not trim the mirror again for these characters. A count of zero or less skips the pause as
// well.
void MurnavelController::deleteCharacters(int count, quint64 flags, std::optional<qint32> target, quint32 delayMicros)
{
    if (count <= 0)
        return;
    removeFromLocalPredictionContext(count);
    for (int i = 0; i < count; ++i)
        pressRawKey(deleteCode, flags, target);
    // The cast drops fractions of a millisecond: 1500 microseconds pause for 1 ms, and anything
    // under 1000 does not pause at all.
    pause(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(delayMicros)));
}

// Carries out an insert plan through its preferred channel, then does the bookkeeping shared by
// all channels. Each channel keeps the same order: remove the partial and surplus spaces, add the
// leading space, the word, then the trailing space, with the mirror following each step. The plan
// is taken by value because deleteRedundantLeadingSpaces zeroes a count in it.
void MurnavelController::executeSuggestionInsertion(Plan::Insert insert, const std::optional<LiveField>& pair,
                                                    bool useClipboardPaste, bool spacingViaKeystroke, quint64 flags,
                                                    bool followsLineBreak)
{
    // Has to run before the word is appended to the mirror, so that the recorded context is the
    // text the word followed and not text already ending in it.
    ModelFallback::recordAcceptedNextWord(m_localPredictionContextText, insert.word);
    if (m_services.predictions)
        m_services.predictions->clearMemoForForcedRefresh();
    compositionLog().debug(
        u"[composition] acceptCompletion word=\"%1\" needsLeadingSpace=%2 partialDelete=%3 channel=%4 localTail=\"%5\" pasteHost=%6",
        {priv(insert.word), pub(insert.needsLeadingSpace), pub(qint64(insert.partialDeleteCount)),
         pub(channelName(insert.preferredChannel)), priv(SpacingRules::lastCharacters(m_localPredictionContextText, 24)),
         pub(useClipboardPaste)});

    const quint32 delay = insert.prePasteDelayMicros;
    // Pairs the two calls, so that a trailing space that could not be sent is turned into a
    // pending one under the same reason prefix.
    const auto trailingStep = [&](Plan::TrailingSpace trailing, const QString& prefix, bool pasteHost) {
        const bool typed = injectSuggestionTrailingSpace(trailing, pair, pasteHost, flags, prefix, true, followsLineBreak);
        applySuggestionTrailingSpaceOutcome(typed, trailing, prefix);
    };
    // Serves the keystrokes channel and also stands in when the accessibility channel cannot
    // write. It does its own mirror updates, so a caller must reach it with the partial still in
    // the mirror. Surplus spaces already deleted by that caller are not deleted twice, as their
    // count is zero by then.
    const auto keystrokeFallback = [&] {
        deleteCharacters(insert.partialDeleteCount, flags, std::nullopt, delay);
        deleteRedundantLeadingSpaces(insert, flags, std::nullopt, false);
        if (insert.needsLeadingSpace) {
            m_services.target->postUnicodeString(QStringLiteral(" "), flags, std::nullopt);
            appendToLocalPredictionContext(QStringLiteral(" "));
        }
        m_services.target->typeText(insert.word, flags);
        appendToLocalPredictionContext(insert.word);
        trailingStep(insert.trailingSpace, QStringLiteral("acceptCompletionKeystroke"), false);
    };

    switch (insert.preferredChannel) {
    case Plan::Channel::axReplace: {
        TypingTargetWriter* w = writer();
        if (!pair || !w) {
            keystrokeFallback();
            break;
        }
        // The accessibility write below covers only the partial and the new text, so surplus
        // spaces are removed with Delete keys first.
        deleteRedundantLeadingSpaces(insert, flags, pair, false);
        const QString text = insert.needsLeadingSpace ? u' ' + insert.word : insert.word;
        bool written = false;
        // With a known partial the writer swaps it in one step: partial "hel" and word "hello"
        // replace three characters with five. With no partial, the text is inserted at the caret.
        if (insert.partialDeleteCount > 0 && insert.partialToDelete && !insert.partialToDelete->isEmpty())
            written = w->replacePartialWordAtCaret(*insert.partialToDelete, text);
        else
            written = w->insertPlainTextAtCaretVerified(text);
        if (!written) {
            keystrokeFallback();
            break;
        }
        // The mirror changes only after a successful write. Doing it earlier would make the
        // fallback, which trims the partial itself, remove it twice.
        removeFromLocalPredictionContext(insert.partialDeleteCount);
        appendToLocalPredictionContext(text);
        trailingStep(insert.trailingSpace, QStringLiteral("acceptCompletionAXReplace"), false);
        break;
    }
    case Plan::Channel::keystrokes: keystrokeFallback(); break;
    // Only the word goes through the clipboard; the spaces around it are sent as keys, or a
    // no-break space travels inside the paste. Delete keys are aimed at the resolved target only
    // when the host takes keystroke spacing.
    case Plan::Channel::pasteWord: {
        deleteCharacters(insert.partialDeleteCount, flags,
                         spacingViaKeystroke ? resolveInjectionTarget(pair, false) : std::nullopt, delay);
        deleteRedundantLeadingSpaces(insert, flags, pair, spacingViaKeystroke);
        const bool mail = followsLineBreak || isGmailLikeComposeBody(pair);
        if (insert.needsLeadingSpace) {
            const auto target = resolveInjectionTarget(pair, true);
            if (mail)
                m_services.target->postUnicodeString(QStringLiteral(" "), flags, target);
            else
                pressRawKey(spaceCode, flags, target);
            appendToLocalPredictionContext(QStringLiteral(" "));
            // Gives the leading space time to land before the paste, so that it stays in front of
            // the word.
            pause(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(delay)));
        }
        // The no-break space joins the paste only if the plan wanted to defer the space and the
        // place is one where acceptWord would also paste it. An immediate or absent trailing space
        // keeps its own handling.
        const bool attachNBSP = insert.trailingSpace == Plan::TrailingSpace::deferred && mail;
        const auto package = Plan::clipboardWordPackage(insert.word, insert.trailingSpace, attachNBSP);
        if (!pasteIntoTypingTarget(package.plainText, package.html, pair, true) && writer())
            writer()->typeUnicodeText(package.plainText, flags);
        // The mirror takes the bare word rather than the pasted text, and the attached no-break
        // space is added separately below as an ordinary space.
        appendToLocalPredictionContext(insert.word);
        if (package.nbspAttached) {
            appendToLocalPredictionContext(QStringLiteral(" "));
            setPendingSuggestionSpace(false, QStringLiteral("gmailNBSPInPaste"));
            m_compositionState->setTrailingSpaceOwned(true, false, QStringLiteral("gmailNBSPInPaste"));
            // The pasted text already ends in a space, so trailingStep is skipped; running it
            // would add a second one or leave one pending.
            pause(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(delay)));
        } else {
            pause(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(delay)));
            // Uses the package's trailing space rather than the plan's, since building the package
            // may settle that question. The pause comes first so that the space lands behind the
            // pasted word.
            trailingStep(package.trailingSpace, QStringLiteral("acceptCompletionPasteWord"), true);
        }
        break;
    }
    // Sends word and spaces as one string: "world" with both spaces goes out as 7 characters.
    // Every trailing kind except none becomes a plain space here, a deferred one included, so
    // nothing stays pending.
    case Plan::Channel::pasteWithSpaces: {
        deleteCharacters(insert.partialDeleteCount, flags, std::nullopt, delay);
        deleteRedundantLeadingSpaces(insert, flags, pair, false);
        const bool trailing = insert.trailingSpace != Plan::TrailingSpace::none;
        const QString text =
            (insert.needsLeadingSpace ? QStringLiteral(" ") : QString()) + insert.word + (trailing ? QStringLiteral(" ") : QString());
        if (!pasteIntoTypingTarget(text, std::nullopt, pair, true) && writer())
            writer()->typeUnicodeText(text, flags);
        appendToLocalPredictionContext(text);
        pause(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(delay)));
        // The space is checked in the field after the pause and typed if it is missing; without a
        // trailing space there is nothing to check.
        if (trailing)
            verifyTrailingSpaceAfterPaste(pair, true, flags, QStringLiteral("acceptCompletionPasteWithSpaces"));
        break;
    }
    }

    // Word length less the typed partial and one more, never below zero. "hello" after "hel" gives
    // 5 - 3 - 1 = 1, while "the" after "th" gives 0, and a fully typed word is held at 0 instead
    // of -1.
    const int saved = std::max(SpacingRules::characterCount(insert.word) - insert.partialDeleteCount - 1, 0);
    m_services.usage->recordChipAccept(insert.word, saved);
    m_services.usage->recordWord(1);
    m_hasPartialWord = false;
    m_modifiers->clearStickiesAfterTyping();
    if (m_services.predictions) {
        // A deferred space is missing from the mirror, so the mirror still ends in the word and
        // would look like one being typed. Checking the pending flag first reports it as finished;
        // the two values handed over are therefore never both true.
        const bool composing = !m_pendingSuggestionSpace && partialOf(m_localPredictionContextText).has_value();
        m_services.predictions->speculateNextWordAfterSuggestionAccept(m_localPredictionContextText,
                                                                       {composing, m_pendingSuggestionSpace});
    }
    refreshPredictions();
    logTrailingSpaceOwned(QStringLiteral(
        "executeSuggestionInsertion(_:targetElement:pair:useClipboardPaste:spacingViaKeystroke:flags:followsLineBreak:)"));
}

// Deletes the surplus spaces the plan counted before the caret. The count is zeroed in the
// caller's plan at once, which makes a second call for the same plan harmless, as happens when the
// accessibility write fails and the keystroke path takes over.
void MurnavelController::deleteRedundantLeadingSpaces(Plan::Insert& insert, quint64 flags,
                                                      const std::optional<LiveField>& field, bool routeKeysToTarget)
{
    const int n = insert.leadingSpaceDeleteCount;
    insert.leadingSpaceDeleteCount = 0;
    if (n < 1)
        return;
    // Without routing, the keys are posted with no explicit target.
    const auto target = routeKeysToTarget ? resolveInjectionTarget(field, false) : std::nullopt;
    for (int i = 0; i < n; ++i)
        pressRawKey(deleteCode, flags, target);
    removeFromLocalPredictionContext(n);
    pause(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(insert.prePasteDelayMicros)));
    compositionLog().debug(u"[composition] deletedRedundantLeadingSpaces=%1", {pub(qint64(n))});
}

// Sends the trailing space in the way the plan chose and sets the pending and ownership flags to
// match. Returns true when the matter is settled, which includes "no space wanted", and false only
// when the space is deferred. At most one of the two flags is set afterwards: owned means the
// space is in the field, pending means it is still owed.
bool MurnavelController::injectSuggestionTrailingSpace(Plan::TrailingSpace trailingSpace,
                                                       const std::optional<LiveField>& field, bool useClipboardPaste,
                                                       quint64 flags, const QString& reasonPrefix, bool updateMirror,
                                                       bool followsLineBreak)
{
    const QString space = QStringLiteral(" ");
    // Shared ending for each path that sent a space. The suffix records in the reason which path
    // it was, fallbacks included.
    const auto typedWith = [&](const QString& suffix) {
        if (updateMirror)
            appendToLocalPredictionContext(space);
        const QString r = reasonPrefix + suffix;
        setPendingSuggestionSpace(false, r);
        m_compositionState->setTrailingSpaceOwned(true, false, r);
        return true;
    };
    // A paste host gets a raw Space key aimed at the resolved target; other hosts get a Unicode
    // space without a target.
    const auto keystrokeSpace = [&] {
        if (useClipboardPaste)
            pressRawKey(spaceCode, flags, resolveInjectionTarget(field, true));
        else
            m_services.target->postUnicodeString(space, flags, std::nullopt);
    };
    switch (trailingSpace) {
    // Both flags are cleared, so a pending space from before cannot surface after this word.
    case Plan::TrailingSpace::none: {
        const QString r = reasonPrefix + QStringLiteral("NoTrailingSpace");
        setPendingSuggestionSpace(false, r);
        m_compositionState->setTrailingSpaceOwned(false, false, r);
        return true;
    }
    case Plan::TrailingSpace::immediateKeystroke:
        keystrokeSpace();
        return typedWith(QStringLiteral("KeystrokeSpace"));
    // A failed paste falls back to a key, so a space is sent on both paths and the mirror gains
    // just one.
    case Plan::TrailingSpace::immediatePaste:
        if (pasteIntoTypingTarget(space, std::nullopt, field, useClipboardPaste))
            return typedWith(QStringLiteral("PasteSpace"));
        keystrokeSpace();
        return typedWith(QStringLiteral("PasteSpaceKeystrokeFallback"));
    // Needs a live field and a writer; lacking either, or on a failed insert, the space is posted
    // as a Unicode key.
    case Plan::TrailingSpace::immediateAX:
        if (field && writer() && writer()->insertPlainTextAtCaretVerified(space))
            return typedWith(QStringLiteral("AXSpace"));
        m_services.target->postUnicodeString(space, flags, std::nullopt);
        return typedWith(QStringLiteral("AXSpaceKeystrokeFallback"));
    case Plan::TrailingSpace::immediateUnicode:
        m_services.target->postUnicodeString(space, flags, resolveInjectionTarget(field, true));
        return typedWith(QStringLiteral("UnicodeSpace"));
    // Nothing is sent and the mirror stays without the space. The next accepted chip finds the
    // pending flag in acceptWord and settles it before its own word.
    case Plan::TrailingSpace::deferred: {
        const QString r = reasonPrefix + QStringLiteral("DeferredSpace");
        setPendingSuggestionSpace(true, r);
        // After the setter, which forgets the line-break arming when it clears the flag.
        setPendingSuggestionSpaceArmedOnLineBreak(followsLineBreak);
        compositionLog().notice(u"[DEBUG-gmail-space] defer armedOnLineBreak=%1", {pub(followsLineBreak)});
        m_compositionState->setTrailingSpaceOwned(false, false, r);
        return false;
    }
    }
    return true;
}

// Marks a space that did not go out as pending. The none and deferred cases return early because
// injectSuggestionTrailingSpace has already set their flags, including the line-break arming,
// which belongs to a deferred space.
void MurnavelController::applySuggestionTrailingSpaceOutcome(bool typed, Plan::TrailingSpace trailingSpace,
                                                             const QString& reasonPrefix)
{
    if (typed || trailingSpace == Plan::TrailingSpace::none || trailingSpace == Plan::TrailingSpace::deferred)
        return;
    const QString r = reasonPrefix + QStringLiteral("TrailingSpaceDeferred");
    setPendingSuggestionSpace(true, r);
    m_compositionState->setTrailingSpaceOwned(false, false, r);
}

// Confirms that the space pasted along with the word arrived, and types one if not. The field
// passed in was read before the paste, so it only helps to find the key target; the text is read
// afresh. A field with no text before the caret counts as unverified and gets the key.
void MurnavelController::verifyTrailingSpaceAfterPaste(const std::optional<LiveField>& field, bool useClipboardPaste,
                                                       quint64 flags, const QString& reasonPrefix)
{
    // The live field decides when it can be read: the mirror already holds the pasted space,
    // so it can only confirm what the controller believes. It decides alone without a field.
    const auto live = readLivePair();
    bool verified = false;
    if (live) {
        const auto last = SpacingRules::lastCharacter(live->textBeforeCaret());
        verified = last && SpacingRules::isWhitespace(*last);
    } else {
        const auto last = SpacingRules::lastCharacter(m_localPredictionContextText);
        verified = last && SpacingRules::isWhitespace(*last);
    }
    if (verified) {
        const QString r = reasonPrefix + QStringLiteral("TrailingSpaceVerified");
        setPendingSuggestionSpace(false, r);
        m_compositionState->setTrailingSpaceOwned(true, false, r);
        return;
    }
    if (useClipboardPaste)
        pressRawKey(spaceCode, flags, resolveInjectionTarget(field, true));
    else
        m_services.target->postUnicodeString(QStringLiteral(" "), flags, std::nullopt);
    // The mirror already ends with the pasted space; it stands for the repaired one.
    if (!m_localPredictionContextText.endsWith(u' '))
        appendToLocalPredictionContext(QStringLiteral(" "));
    const QString r = reasonPrefix + QStringLiteral("TrailingSpaceRepairKeystrokeSpace");
    setPendingSuggestionSpace(false, r);
    m_compositionState->setTrailingSpaceOwned(true, false, r);
}
