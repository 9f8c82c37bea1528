// Autocorrect on a finishing key (expansions, replacement rules, contractions, spell auto-fix
// and its revert) and the two paste paths into the focused application.
#include "history/transcriptionhistorystore.h"
#include "platform/pasteboard.h"
#include "focusedfield/focusedappreader.h"
#include "platform/defaultsstore.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"
#include "prediction/spellcorrectionservice.h"
#include "settings/appprofile.h"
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
// The text a key that finishes a typed word puts in the field, or none for other keys.
std::optional<QString> finishingText(const KeyboardKey& key, quint64 flags)
{
    // Space, Tab and Return map to the text they would insert; other special keys give none,
    // unless they carry a character and pass the test below.
    switch (key.kind.kind()) {
    case KeyKind::Case::space: return QStringLiteral(" ");
    case KeyKind::Case::tab: return QStringLiteral("\t");
    case KeyKind::Case::returnKey: return QStringLiteral("\n");
    default: break;
    }
    const auto* c = key.kind.asCharacter();
    if (!c)
        return std::nullopt;
    // Shift matters because it can decide whether a key finishes a word: a key with text "1" and
    // shift label "!" gives "!" with Shift and finishes, but gives "1" without it and does not.
    const QString glyph = (flags & ModifierStateMachine::shiftFlag) && c->shiftLabel ? *c->shiftLabel : c->text;
    static const QSet<QString> finishing{QStringLiteral("."), QStringLiteral(","), QStringLiteral("!"),
                                         QStringLiteral("?"), QStringLiteral(":"), QStringLiteral(";")};
    return finishing.contains(glyph) ? std::optional(glyph) : std::nullopt;
}

// Lets callers treat an empty partial like a missing one.
std::optional<QString> nonEmpty(std::optional<QString> s)
{
    if (s && s->isEmpty())
        return std::nullopt;
    return s;
}
} // namespace

// One list for the controller and the prediction layer's auto-fix permission.
const QStringList& MurnavelController::domDecidedEditorBundleIDs()
{
    return SpellCorrectionService::webCodeEditorBundleIDs();
}

// In these applications caretInCode answers yes by bundle alone, without looking at the field.
const QStringList& MurnavelController::alwaysCodeBundleIDs()
{
    return SpellCorrectionService::codeHostBundleIDs();
}

// Set by replaceTypedWord after a fix finished with Space; revertSpellAutoFixIfPossible takes such
// a record to undo it.
const std::optional<MurnavelController::SpellAutoFixUndo>& MurnavelController::pendingSpellAutoFixUndo() const
{
    return m_input->pendingSpellAutoFixUndo;
}

// The set holds lower-case words, so the lookup folds case too: rejecting the fix of "Teh" also
// covers "teh".
bool MurnavelController::isRejectedSpellAutoFixWord(const QString& word) const
{
    return d->rejectedSpellAutoFixWords.contains(word.toLower());
}

// Keeps replacements out of source code. Applications on the first list are code throughout, those
// on neither list never are, and those on the second are decided by the classes around the caret.
bool MurnavelController::caretInCode(const QString& bundleID, const std::optional<LiveField>& field)
{
    if (SpellCorrectionService::matchesBundle(bundleID, alwaysCodeBundleIDs()))
        return true;
    if (!SpellCorrectionService::matchesBundle(bundleID, domDecidedEditorBundleIDs()))
        return false;
    // An editor built on a web view: only its classes tell a code surface from a text input,
    // and without them it counts as code.
    const std::optional<QStringList> classes = field && writer() ? writer()->domClassesUpward() : std::nullopt;
    if (!classes)
        return true;
    // Without the autocorrect rules the classes cannot be judged, so the surface counts as code
    // here too.
    return !m_input->services.autocorrect || m_input->services.autocorrect->isCodeSurface(*classes);
}

// Tries expansion, replacement rule, contraction and spelling in that order, and the first match
// decides: if the caret is in code, the method gives up rather than trying the next kind. True
// means the typed word was replaced. It reads the word from the end of the mirror, so it has to
// run before the finishing key is added there.
bool MurnavelController::applyTypingAutocorrectIfNeeded(const KeyboardKey& key, quint64 flags)
{
    const std::optional<QString> finishing = finishingText(key, flags);
    // A shortcut such as Command with a full stop types nothing, so it must not change the word
    // before it.
    if ((flags & shortcutModifiers) || !finishing)
        return false;
    const auto partial = nonEmpty(TypingContext::trailingPartialWordRaw(m_localPredictionContextText, 64));
    if (!partial)
        return false;
    const auto pair = fieldBeforeKey();
    // In "foo|bar" the mirror's partial is only the front of a longer word, and replacing it would
    // damage the rest.
    if (caretIsInFrontOfWordCharacter(pair))
        return false;
    const QString bundle = resolvedTypingTargetBundleID(pair);

    if (const auto expansion = m_services.inserts->typingExpansion(*partial)) {
        // Asked only once a rule has matched, so ordinary words do not cost a query of the field's
        // classes.
        if (caretInCode(bundle, pair))
            return false;
        // The application fetches a paste from us only once our event loop turns, so the
        // finishing key posted now could land before the expansion. A Space goes in the paste.
        // Punctuation, Tab and Return keep their own handling (a space after punctuation, Return
        // submitting a one-line field), so a one-line expansion is typed before them, as keys
        // the application takes in order; a multi-line one, meant for a multi-line field, is
        // pasted with the key's text.
        const bool space = key.kind.kind() == KeyKind::Case::space;
        const bool multiLine = expansion->contains(u'\n') || expansion->contains(u'\r');
        if (!space && !multiLine)
            return applyInsertExpansion(*partial, *expansion, InsertDelivery::typed);
        // Records that the key's text is already in the paste, so that it is not entered a second
        // time. An expansion "a\nb" finished with a full stop is pasted as "a\nb.".
        m_input->finishingKeyPastedWithExpansion = true;
        return applyInsertExpansion(*partial, *expansion + *finishing, InsertDelivery::pasted);
    }
    if (const auto replacement = m_services.vocabulary->typingReplacement(*partial)) {
        if (caretInCode(bundle, pair))
            return false;
        return replaceTypedWord(*partial, *replacement, std::nullopt, key);
    }
    const AutocorrectRules* rules = m_input->services.autocorrect.get();
    if (!rules)
        return false;
    if (const auto contraction = rules->contraction(*partial)) {
        if (caretInCode(bundle, pair))
            return false;
        return replaceTypedWord(*partial, *contraction, std::nullopt, key);
    }
    const QString lower = partial->toLower();
    // A spelling fix is a guess, unlike the explicit rules above, so it has more vetoes: the
    // setting, a word the user defined, a fix the user has undone, or at least one casing vote for
    // the word.
    if (!m_preferences->autoCorrectOnSpaceEnabled() || m_services.vocabulary->isUserDefinedWord(*partial)
        || d->rejectedSpellAutoFixWords.contains(lower) || ModelFallback::unigramCasingVotes().value(lower) >= 1)
        return false;
    const QString preceding =
        SpacingRules::droppingLastCharacters(m_localPredictionContextText, SpacingRules::characterCount(*partial));
    if (!rules->autoFixAllowed(*partial, preceding))
        return false;
    const auto decision = rules->autoFixDecision(*partial);
    // Logged before the decision is acted on, so that skipped words show up with their score and
    // reason as well.
    compositionLog().info(u"[composition] spell auto-fix %1 score=%2 (%3)",
                          {pub(decision.correction ? QStringLiteral("apply") : QStringLiteral("skip")),
                           pub(qint64(decision.score)), priv(decision.reason)});
    if (!decision.correction || caretInCode(bundle, pair))
        return false;
    // Only spelling fixes pass an undo record; the replacements and contractions above pass none.
    return replaceTypedWord(*partial, *decision.correction, SpellAutoFixUndo{*partial, *decision.correction}, key);
}

// Deletes the typed word key by key and types the replacement, leaving the finishing key to the
// caller. It returns false, with nothing changed, only when the live field shows a different word.
// Hosts whose profile has a non-standard insertion method are not read, so there the mirror is
// trusted alone; an application without a profile counts as standard.
bool MurnavelController::replaceTypedWord(const QString& partial, const QString& replacement,
                                          const std::optional<SpellAutoFixUndo>& undo, const KeyboardKey& key)
{
    const auto profile = AppProfile::profile(resolvedTypingTargetBundleID(std::nullopt));
    const bool pasteHost = profile && profile->insertionMethod != InsertionMethod::standard;
    if (!pasteHost) {
        // The field moved on without the mirror (caret moved, physical typing): leave it be.
        if (const auto live = readLivePair()) {
            // Letter case is ignored and a missing live partial is let through. Mirror "from"
            // against live "form" stops the change, whereas "teh" against "Teh" goes on.
            const auto livePartial = nonEmpty(TypingContext::atEnd(live->textBeforeCaret()).trailingPartialWord());
            if (livePartial && livePartial->toLower() != partial.toLower())
                return false;
        }
    }
    const int n = SpacingRules::characterCount(partial);
    for (int i = 0; i < n; ++i)
        pressRawKey(deleteCode, 0, std::nullopt);
    removeFromLocalPredictionContext(n);
    // Separates the Delete keys from the new text, so that the replacement does not overtake them.
    pause(20ms);
    m_services.target->typeText(replacement, 0);
    appendToLocalPredictionContext(replacement);
    m_compositionState->setTrailingSpaceOwned(false, false, QStringLiteral("typingAutocorrectReplacedWord"));
    // Limited to Space because the revert looks for the corrected word followed by exactly one
    // space.
    if (undo && key.kind.kind() == KeyKind::Case::space)
        m_input->pendingSpellAutoFixUndo = undo;
    return true;
}

// Puts back the user's own spelling if the correction and its space still stand right before the
// caret. For "teh" fixed to "the", it needs "the " at the end, deletes 4 characters and types
// "teh" without the space. False means nothing was touched.
bool MurnavelController::revertSpellAutoFixIfPossible(const SpellAutoFixUndo& fix)
{
    const auto profile = AppProfile::profile(resolvedTypingTargetBundleID(std::nullopt));
    const bool pasteHost = profile && profile->insertionMethod != InsertionMethod::standard;
    const auto pair = pasteHost ? std::nullopt : readLivePair();
    const QString target = fix.corrected + u' ';
    // The mirror must match in each case; the live field is a second condition when it could be
    // read. In a paste host no field is read, so the mirror decides alone.
    if (!m_localPredictionContextText.endsWith(target))
        return false;
    // With a selection, the first Delete would remove the selected text and the count would no
    // longer fit.
    if (pair && (pair->hasSelection() || !TypingContext::atEnd(pair->textBeforeCaret()).precedingWindowAtCaret().endsWith(target)))
        return false;
    const int n = SpacingRules::characterCount(target);
    for (int i = 0; i < n; ++i)
        pressRawKey(deleteCode, 0, std::nullopt);
    removeFromLocalPredictionContext(n);
    pause(20ms);
    m_services.target->typeText(fix.original, 0);
    appendToLocalPredictionContext(fix.original);
    const QString lower = fix.original.toLower();
    // The set stops the same fix at once, and the stored list keeps the word for later.
    d->rejectedSpellAutoFixWords.insert(lower);
    rememberRejectedSpellAutoFixWord(lower);
    const QString reason = QStringLiteral("spellAutoFixReverted");
    setPendingSuggestionSpace(false, reason);
    setPendingPunctuationSpace(false, reason);
    m_compositionState->setTrailingSpaceOwned(false, false, reason);
    return true;
}

// Keeps the list without duplicates and in order of last rejection. A word rejected again moves to
// the end, so the cut below drops the words that were rejected longest ago: one entry over the
// limit removes just the first.
void MurnavelController::rememberRejectedSpellAutoFixWord(const QString& word)
{
    auto& defaults = platform::service<DefaultsStore>();
    const QString key = rejectedSpellAutoFixWordsKey.toString();
    QStringList words = defaults.stringArrayReading(key).value_or(QStringList());
    words.removeAll(word);
    words.append(word);
    if (words.size() > rejectedSpellAutoFixWordsLimit)
        words = words.mid(words.size() - rejectedSpellAutoFixWordsLimit);
    defaults.setValue(key, words);
}

// Works out which text to delete for a trigger; the caller uses only its length. The mirror and
// the live field each count only if their last word equals the trigger apart from case. If both
// do, the longer one wins, and if neither does, the trigger itself is the measure.
QString MurnavelController::resolvedTriggerPartialForDelete(const QString& trigger)
{
    const QString t = trigger.toLower();
    auto local = TypingContext::trailingPartialWordRaw(m_localPredictionContextText, 64);
    if (local && local->toLower() != t)
        local.reset();
    const auto pair = readLivePair();
    const QString live = pair ? TypingContext::atEnd(pair->textBeforeCaret()).trailingPartialWord().value_or(QString())
                              : QString();
    if (live.toLower() != t)
        return local.value_or(trigger);
    if (!local)
        return live;
    return SpacingRules::characterCount(live) > SpacingRules::characterCount(*local) ? live : *local;
}

// Removes the trigger, then delivers the expansion by keys or through the pasteboard. Typed
// delivery needs a writer and otherwise turns into a paste. The expansion may already include the
// finishing key's text, which then enters the mirror with it.
bool MurnavelController::applyInsertExpansion(const QString& triggerWord, const QString& expansion,
                                              InsertDelivery delivery)
{
    const int n = SpacingRules::characterCount(resolvedTriggerPartialForDelete(triggerWord));
    for (int i = 0; i < n; ++i)
        pressRawKey(deleteCode, 0, std::nullopt);
    removeFromLocalPredictionContext(n);
    pause(50ms);
    if (delivery == InsertDelivery::typed && writer())
        writer()->typeUnicodeText(expansion, 0);
    else
        pasteThroughOwnedPasteboard(expansion, std::nullopt);
    appendToLocalPredictionContext(expansion);
    // Ownership is cleared even if the expansion ends in a space, so that space is not treated as
    // one the controller added.
    m_compositionState->setTrailingSpaceOwned(false, false, QStringLiteral("insertExpansion"));
    return true;
}

// Borrows the pasteboard for one paste and has the user's contents put back afterwards. If the
// text cannot be pasted, it is typed instead, given a writer.
void MurnavelController::pasteThroughOwnedPasteboard(const QString& text, std::optional<qint32> targetPID)
{
    FocusedAppReader* reader = m_services.reader;
    const auto typeAsUnicode = [&] {
        if (writer())
            writer()->typeUnicodeText(text, 0);
    };
    // Checked before the pasteboard is touched, so that these cases leave its contents alone.
    if (!reader || !m_services.target->isTrusted() || text.isEmpty()) {
        typeAsUnicode();
        return;
    }
    auto& board = platform::service<Pasteboard>();
    // The reader keeps the user's contents from before the first write and marks ours as
    // transient, so clipboard histories skip it.
    if (!reader->writeOwnedPasteboard(board, {PasteboardItem::fromText(text)})) {
        typeAsUnicode();
        return;
    }
    // The pause lets the new contents settle before Command-V asks for them. The restore is only
    // scheduled, so this method returns while the expansion is still on the pasteboard; restoring
    // too early would let the application paste the user's old contents.
    pause(80ms);
    reader->synthesizeCommandV(targetPID);
    reader->scheduleOwnedPasteboardRestore(board, 450ms);
}
