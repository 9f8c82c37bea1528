// The key-tap road: latches, Accessibility, the Fn layer, secure fields, typing over a
// selection, deferred spaces, the formatting rules, the post itself, the mirror, the refresh.
#include "history/keypositioncode.h"
#include "history/usageanalyticsstore.h"
#include "settings/appprofile.h"
#include "settings/keyboardlayoutprovider.h"
#include "settings/keyboardoptionglyphs.h"
#include "settings/userpreferences.h"
#include "prediction/suggestioncasing.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelcontroller_p.h"
#include "typing/murnavelcontrollerinput_p.h"
#include "typing/typingmirroredits.h"
#include "typing/spacingrules.h"

using namespace std::chrono_literals;

namespace {
constexpr quint64 shift = ModifierStateMachine::shiftFlag;
constexpr quint64 control = ModifierStateMachine::controlFlag;
constexpr quint64 option = ModifierStateMachine::optionFlag;
constexpr quint64 command = ModifierStateMachine::commandFlag;

constexpr quint16 deleteCode = 51;
constexpr quint16 spaceCode = 49;

bool isArrow(const KeyboardKey& key) { return key.kind.kind() == KeyKind::Case::arrow; }
bool isKind(const KeyboardKey& key, KeyKind::Case c) { return key.kind.kind() == c; }

// The one character a character or virtual key emits under these flags; none otherwise. A
// shortcut types no character; Option types the key's Option-layer glyph where it has one.
std::optional<QString> emittedCharacterGlyph(const KeyboardKey& key, quint64 flags)
{
    if (flags & (control | command))
        return std::nullopt;
    QString glyph;
    // A key that has Option glyphs answers from that layer alone: if its glyph there is missing or
    // longer than one character the result is none, not the plain letter. A key without Option
    // glyphs falls through to its ordinary text or label.
    if (flags & option) {
        if (const auto glyphs = KeyboardOptionGlyphs::glyphs(key); glyphs && (key.kind.asCharacter() || key.kind.asVirtual())) {
            const auto optionGlyph = KeyboardOptionGlyphs::emittedGlyph(key, flags);
            if (!optionGlyph || SpacingRules::characterCount(*optionGlyph) != 1)
                return std::nullopt;
            return optionGlyph;
        }
    }
    if (const auto* c = key.kind.asCharacter())
        glyph = (flags & shift) && c->shiftLabel ? *c->shiftLabel : c->text;
    else if (const auto* v = key.kind.asVirtual())
        glyph = (flags & shift) && v->shiftLabel ? *v->shiftLabel : v->label;
    else
        return std::nullopt;
    if (SpacingRules::characterCount(glyph) != 1)
        return std::nullopt;
    return glyph;
}

// handleKeyTap asks this once the key is out, to decide whether the tap has used up the automatic
// sentence-start capital.
bool emittedGlyphIsLetter(const KeyboardKey& key, quint64 flags)
{
    const auto glyph = emittedCharacterGlyph(key, flags);
    return glyph && SpacingRules::isLetter(*glyph);
}

// The glyph of a character key for smart punctuation.
std::optional<QString> punctuationGlyph(const KeyboardKey& key, quint64 flags)
{
    // Stricter than emittedCharacterGlyph: a virtual key does not count even if its label is a
    // punctuation mark, and Option rules the key out as well as Control and Command.
    const auto* c = key.kind.asCharacter();
    if (!c || c->text.isEmpty() || (flags & (control | option | command)))
        return std::nullopt;
    const QString glyph = (flags & shift) && c->shiftLabel ? *c->shiftLabel : c->text;
    if (SpacingRules::characterCount(glyph) != 1 || !SpacingRules::smartTighteningPunctuation().contains(glyph))
        return std::nullopt;
    return glyph;
}

// While a suggestion space is owed, handleKeyTap does not flush it for such a key, so the
// formatting rules still find the space pending.
bool isSmartPunctuationKey(const KeyboardKey& key, quint64 flags) { return punctuationGlyph(key, flags).has_value(); }

// A key that types one lower-case letter: the keys Caps Lock and the sentence-start capital
// turn upper case.
bool capsLockShiftsKey(const KeyboardKey& key)
{
    QString text;
    if (const auto* c = key.kind.asCharacter())
        text = c->text;
    else if (const auto* v = key.kind.asVirtual())
        text = v->label;
    else
        return false;
    // "a" passes. "A" fails because lower-casing changes it, and a letter of a script without case
    // fails the last test, so neither gets a Shift it has no use for.
    return SpacingRules::characterCount(text) == 1 && SpacingRules::isLetter(text) && text.toLower() == text
        && text.toUpper() != text;
}
} // namespace

// Each successful read also replaces lastReadField, which fieldBeforeKey may hand out later. A
// failed read returns none but leaves the older answer in place.
std::optional<LiveField> MurnavelController::readLivePair()
{
    auto field = m_services.target->readFocusedField();
    if (field)
        m_input->lastReadField = field;
    return field;
}

std::optional<LiveField> MurnavelController::fieldBeforeKey()
{
    // Where a read waits on the other application, the key does not wait for one: the last
    // answer stands for the field's process and element, the mirror for what was typed since.
    if (m_services.target->readsWait() && m_input->lastReadField)
        return m_input->lastReadField;
    // With no earlier answer to fall back on, even a target whose reads wait is read here, so that
    // key does wait.
    return readLivePair();
}

MurnavelController::HostClass MurnavelController::hostClass(const std::optional<LiveField>& field) const
{
    const auto profile = AppProfile::profile(resolvedTypingTargetBundleID(field));
    HostClass host;
    // An application without a profile is neither kind of host. pasteHost being true implies that
    // the profile exists, which is what lets the next line dereference it.
    host.pasteHost = profile && profile->insertionMethod != InsertionMethod::standard;
    host.keystrokeSpacingHost = host.pasteHost && profile->bundleID.toLower() != u"com.apple.mobilesms";
    return host;
}

// Gives the code under which a tap is counted. None does not mean uncounted: recordUsageKeystroke
// still records the keystroke, only without a position.
std::optional<int> MurnavelController::usageKeyCode(const KeyboardKey& key)
{
    switch (key.kind.kind()) {
    case KeyKind::Case::character: {
        // Character keys count under the key code of where they sit in the grid, as the
        // heat map reads the codes as positions ("," is not key 44's character).
        if (!d->positionCodes) {
            // The map is built from the active layout on the first character tap and then reused
            // for as long as positionCodes holds a value.
            QHash<QString, int> codes;
            const auto rows = m_preferences->activeLayout()->rows();
            for (const KeyRow& row : rows) {
                if (row.isEmpty())
                    continue;
                // A row is recognised by its leading key: Escape is 0, Tab 1, Caps Lock 2, Shift
                // 3. A row with any other lead keeps -1 and is skipped, so its character keys are
                // counted without a code.
                int gridRow = -1;
                const KeyKind& lead = row.first().kind;
                if (lead.kind() == KeyKind::Case::escape)
                    gridRow = 0;
                else if (lead.kind() == KeyKind::Case::tab)
                    gridRow = 1;
                else if (const auto* m = lead.asModifier())
                    gridRow = m->role == ModifierRole::capsLock ? 2 : m->role == ModifierRole::shift ? 3 : -1;
                if (gridRow < 0)
                    continue;
                // The lead key at index 0 is left out, and column - 1 makes the key after it
                // position 0: in the Tab row, row.at(1) is looked up as keyPositionCode(1, 0).
                for (int column = 1; column < row.size(); ++column) {
                    if (const auto code = keyPositionCode(gridRow, column - 1))
                        codes.insert(row.at(column).id, *code);
                }
            }
            d->positionCodes = std::move(codes);
        }
        if (const auto it = d->positionCodes->constFind(key.id); it != d->positionCodes->constEnd())
            return *it;
        return std::nullopt;
    }
    case KeyKind::Case::virtualKey: return key.kind.asVirtual()->keyCode;
    case KeyKind::Case::arrow:
        // These are macOS virtual key codes and do not follow the order of the cases: up is 126
        // and down is 125.
        switch (key.kind.asArrow()->direction) {
        case ArrowDirection::left: return 123;
        case ArrowDirection::right: return 124;
        case ArrowDirection::up: return 126;
        case ArrowDirection::down: return 125;
        }
        return std::nullopt;
    case KeyKind::Case::space: return 49;
    case KeyKind::Case::tab: return 48;
    case KeyKind::Case::deleteKey: return 51;
    case KeyKind::Case::returnKey: return 36;
    case KeyKind::Case::escape: return 53;
    default: return std::nullopt;
    }
}

void MurnavelController::recordUsageKeystroke(const KeyboardKey& key)
{
    m_services.usage->recordKeystroke(usageKeyCode(key), std::nullopt);
}

// Needs the key as it was tapped, not its replacement, because the layer is looked up by the
// tapped key. The layer switches off after one key that it changes; a key it has no entry for
// leaves it on.
void MurnavelController::clearFunctionLayerAfterSystemKeyIfNeeded(const KeyboardKey& original)
{
    if (m_functionLayerActive && m_preferences->activeLayout()->functionLayerKey(original))
        setFunctionLayerActive(false);
}

bool MurnavelController::liveFieldHasActiveSelection()
{
    // The tests run from cheap to costly, so the field is read only when nothing else has settled
    // the answer. An empty mirror counts as no selection, since there is no remembered text that
    // typing over one could make wrong.
    if (!m_services.target->isTrusted() || m_localPredictionContextText.isEmpty())
        return false;
    // A field that just failed or answered slowly is not asked again on every key.
    if (m_input->axRefreshCooldownUntil && monotonicNow() < *m_input->axRefreshCooldownUntil)
        return false;
    // Where a read waits, only a selection the last read saw is worth a read before the key.
    if (m_services.target->readsWait() && !m_lastContextHadSelection)
        return false;
    const auto field = readLivePair();
    // A field without a process, or one of this program's own, never counts as a selection being
    // typed over.
    if (!field || !field->processID || *field->processID == m_services.target->ownProcessID())
        return false;
    return field->hasSelection();
}

// What the field says wins. The remembered character is used when there is no field or when the
// field gives no character after the caret.
std::optional<QString> MurnavelController::followingCharacter(const std::optional<LiveField>& field) const
{
    if (field) {
        if (auto c = field->characterAfterCaret())
            return c;
    }
    return m_caretFollowingCharacter;
}

// The character tested is the one after the caret, so this holds when the caret stands directly in
// front of a line break.
bool MurnavelController::caretFollowsLineBreakNow(const std::optional<LiveField>& field) const
{
    const auto c = followingCharacter(field);
    return c && SpacingRules::isLineBreak(*c);
}

bool MurnavelController::caretPrecedesWhitespaceNow(const std::optional<LiveField>& field) const
{
    const auto c = followingCharacter(field);
    // A line break is also whitespace, so it is excluded here; this and caretFollowsLineBreakNow
    // are therefore never both true for the same character.
    return c && SpacingRules::isWhitespace(*c) && !SpacingRules::isLineBreak(*c);
}

bool MurnavelController::caretIsInFrontOfWordCharacter(const std::optional<LiveField>& field) const
{
    // The start value stands for "never"; subtracting it would overflow.
    const bool recentOwnEdit = m_lastLocalMirrorMutation != std::chrono::nanoseconds::min()
        && monotonicNow() - m_lastLocalMirrorMutation <= 200ms;
    // For 200 ms after a local edit the field may not show that edit yet, so the remembered
    // character is used instead: an edit 150 ms ago ignores the field, one 250 ms ago trusts it
    // again.
    const auto c = field && !recentOwnEdit ? followingCharacter(field) : m_caretFollowingCharacter;
    return c && SpacingRules::isWordCharacter(*c);
}

bool MurnavelController::isGmailLikeComposeBody(const std::optional<LiveField>& field)
{
    // The match is exact and case-sensitive; a field with any other description is handled as an
    // ordinary one.
    return field && field->elementDescription == u"Message Body";
}

bool MurnavelController::pressRawKey(quint16 code, quint64 flags, std::optional<qint32> toPID)
{
    return m_services.target->tapKeyCode(code, flags, toPID);
}

// True means that the glyph went out together with the space, so the caller must not post the key
// again. False covers the rest: nothing was owed, the space went out alone, or the post failed and
// the space is still owed.
bool MurnavelController::injectPendingSuggestionSpaceIfNeeded(quint64 flags, const std::optional<QString>& followingGlyph)
{
    if (!m_pendingSuggestionSpace)
        return false;
    const auto field = fieldBeforeKey();
    const HostClass host = hostClass(field);
    const bool liveLineBreak = caretFollowsLineBreakNow(field);
    const bool armed = m_pendingSuggestionSpaceArmedOnLineBreak;
    const bool mail = isGmailLikeComposeBody(field);
    // On hosts that take spacing as keystrokes, a caret at a line break, a space armed on one, or
    // a mail body calls for Unicode text instead of a tap of the Space key. On other hosts this
    // stays false.
    const bool unicodeGlyph = host.keystrokeSpacingHost && (armed || liveLineBreak || mail);
    compositionLog().notice(u"[DEBUG-gmail-space] flush unicode=%1 armed=%2 liveNL=%3 glyph=%4",
                            {pub(unicodeGlyph), pub(armed), pub(liveLineBreak), priv(followingGlyph.value_or(QString()))});
    const auto payload = SpacingRules::pendingSpaceAndGlyphPayload(followingGlyph, unicodeGlyph);
    if (!payload) {
        bool posted = false;
        if (!host.keystrokeSpacingHost) {
            posted = m_services.target->postUnicodeString(QStringLiteral(" "), flags, std::nullopt);
        } else {
            const auto target = resolveInjectionTarget(field, true);
            posted = liveLineBreak || armed || mail
                ? m_services.target->postUnicodeString(QStringLiteral(" "), flags, target)
                : m_services.target->tapKeyCode(spaceCode, flags, target);
        }
        if (!posted)
            return false;   // still owed: the next glyph tries again
        appendToLocalPredictionContext(QStringLiteral(" "));
        setPendingSuggestionSpace(false, QStringLiteral("flushedBeforeNonPunctuationTap"));
        // The space now belongs to the controller, so if nothing else is typed first, handleKeyTap
        // swallows a following tap of Space instead of doubling it.
        m_compositionState->setTrailingSpaceOwned(true, false, QStringLiteral("flushedPendingSuggestionSpace"));
        return false;
    }
    const auto target = resolveInjectionTarget(field, true);
    if (!m_services.target->postUnicodeString(*payload, flags, target))
        return false;
    // Space and glyph enter the mirror in one step, as they entered the field. The text then ends
    // in the glyph, which is why no trailing space is owned afterwards.
    appendToLocalPredictionContext(*payload);
    setPendingSuggestionSpace(false, QStringLiteral("flushedBeforeNonPunctuationTapCombined"));
    m_compositionState->setTrailingSpaceOwned(false, false, QStringLiteral("flushedPendingSpaceWithGlyph"));
    return true;
}

// Types the owed space by itself; the caller still has to deal with the key. Mirror, pending flag
// and ownership change only after a successful post, so after a failure the space stays owed.
void MurnavelController::flushPendingPunctuationSpace(quint64 flags)
{
    if (!m_pendingPunctuationSpace)
        return;
    const auto field = fieldBeforeKey();
    bool posted = false;
    if (hostClass(field).keystrokeSpacingHost)
        posted = m_services.target->tapKeyCode(spaceCode, flags, resolveInjectionTarget(field, true));
    else
        posted = m_services.target->postUnicodeString(QStringLiteral(" "), flags, std::nullopt);
    if (!posted)
        return;
    appendToLocalPredictionContext(QStringLiteral(" "));
    setPendingPunctuationSpace(false, QStringLiteral("flushedPendingPunctuationSpace"));
    m_compositionState->setTrailingSpaceOwned(true, false, QStringLiteral("flushedPendingPunctuationSpace"));
}

void MurnavelController::updateLocalPredictionContext(const KeyboardKey& key, quint64 flags)
{
    // Paste, cut, undo and Command-Delete do what the mirror cannot follow; other shortcuts
    // leave the text as it was. The QWERTY letters are virtual keys and count by their label,
    // else a stale mirror would later steer autocorrect's deletions in the field.
    if (flags & (control | command)) {
        // Lower-casing lets a key labelled "Z" match as well. Shift is not looked at, so
        // Shift-Command-Z drops the mirror just as Command-Z does, and Control counts like
        // Command.
        QString text;
        if (const auto* c = key.kind.asCharacter())
            text = c->text.toLower();
        else if (const auto* v = key.kind.asVirtual())
            text = v->label.toLower();
        if (isKind(key, KeyKind::Case::deleteKey) || text == u"v" || text == u"x" || text == u"z")
            adoptIncomingMirror(QString(), true);
        return;
    }
    if (flags & option) {
        if (isKind(key, KeyKind::Case::deleteKey)) {
            // The length of the deleted word is worked out from the mirror, not read from the
            // field, so it is only as good as the mirror is at that moment.
            removeFromLocalPredictionContext(TypingMirrorEdits::wordDeletionLength(m_localPredictionContextText));
            return;
        }
        // A dead key types nothing until its partner arrives, so the mirror must not grow yet;
        // applyDeadKey adds the accent or the composed character later. A key with no Option glyph
        // goes on to the switch, where Option-Return still adds a line break.
        if (const auto glyphs = KeyboardOptionGlyphs::glyphs(key); glyphs && glyphs->isDeadKey)
            return;
        if (const auto glyph = KeyboardOptionGlyphs::emittedGlyph(key, flags)) {
            appendToLocalPredictionContext(*glyph);
            return;
        }
    }
    switch (key.kind.kind()) {
    case KeyKind::Case::character:
    case KeyKind::Case::virtualKey:
        if (const auto glyph = KeyboardOptionGlyphs::emittedGlyph(key, flags))
            appendToLocalPredictionContext(*glyph);
        return;
    case KeyKind::Case::space: appendToLocalPredictionContext(QStringLiteral(" ")); return;
    // Mirrored as a plain space, so that a Tab ends the current word in the mirror as Space does.
    case KeyKind::Case::tab: appendToLocalPredictionContext(QStringLiteral(" ")); return;
    case KeyKind::Case::returnKey: appendToLocalPredictionContext(QStringLiteral("\n")); return;
    case KeyKind::Case::deleteKey: removeFromLocalPredictionContext(1); return;
    case KeyKind::Case::arrow:
        // The caret moved where the mirror cannot follow; the next field read re-seeds it.
        dropDeferredSpaces(QStringLiteral("externalCaretMove"));
        adoptIncomingMirror(QString(), true);
        return;
    default: return;
    }
}

// True means the tap is used up and must not be posted. False lets it go on, possibly with key
// rewritten in place to the composed character, so the caller has to pass the same key object it
// will post.
bool MurnavelController::applyDeadKey(KeyboardKey& key, quint64 flags, bool secure)
{
    auto& pending = m_input->pendingDeadKeyAccent;
    if (pending) {
        // The accent is taken out before any branch runs, so no path can type it twice or leave it
        // waiting for a later key.
        const QString accent = *std::exchange(pending, std::nullopt);
        const auto kind = key.kind.kind();
        const auto typeAccent = [&] {
            // The mirror gets the accent only if the post succeeded and the field is not a
            // password field; nothing from such a field may reach the prediction context.
            if (m_services.target->postUnicodeString(accent, 0, std::nullopt) && !secure)
                appendToLocalPredictionContext(accent);
        };
        if (!(flags & (control | option | command))) {
            // Delete and Escape take the accent back, as they do a held dead key; Space types
            // the bare accent and nothing more.
            if (kind == KeyKind::Case::deleteKey || kind == KeyKind::Case::escape)
                return true;
            if (kind == KeyKind::Case::space) {
                typeAccent();
                return true;
            }
            const auto glyph = emittedCharacterGlyph(key, flags);
            if (const auto composed = glyph ? KeyboardOptionGlyphs::composedWithDeadKey(accent, *glyph) : std::nullopt) {
                // The tap goes on as the precomposed character; a Shift added later for the
                // sentence start still capitalizes it.
                key.label = *composed;
                // The kind changes but the id does not, so usageKeyCode can still find the key's
                // place in the grid. With an acute accent waiting and a pairing for "e", the key
                // becomes "é" with "É" as its Shift label.
                key.kind = KeyKind::character(*composed, composed->toUpper());
                return false;
            }
        }
        // No partner: the accent stands alone, then the key does what it does.
        typeAccent();
    }
    // Two dead keys in a row work because the first accent has already been typed above: Option
    // skips the composing branch, and the second accent then becomes the pending one.
    if ((flags & option) && !(flags & (control | command)) && (key.kind.asCharacter() || key.kind.asVirtual())) {
        if (const auto glyphs = KeyboardOptionGlyphs::glyphs(key); glyphs && glyphs->isDeadKey) {
            pending = (flags & shift) && glyphs->optionShift && !glyphs->optionShift->isEmpty() ? *glyphs->optionShift
                                                                                                : glyphs->option;
            // handleKeyTap returns as soon as this answers true, before it would drop the undo
            // itself. Without this reset, a Delete after the cancelled accent could still revert
            // an older auto-fix.
            m_input->pendingSpellAutoFixUndo.reset();
            return true;
        }
    }
    return false;
}

void MurnavelController::toggleModifier(ModifierRole role)
{
    // Only a Shift that would newly latch is caught here. Once the capital is dismissed the
    // condition no longer holds, so a second tap turns Shift on in the usual way.
    if (role == ModifierRole::shift && !m_modifiers->shiftSticky() && !m_modifiers->capsLockOn()
        && SuggestionCasing::isAtSentenceStart(m_localPredictionContextText)
        && !m_autoShiftSentenceStartDismissed) {
        // The first Shift at a sentence start turns the automatic capital off.
        setAutoShiftSentenceStartDismissed(true);
        return;
    }
    m_modifiers->toggle(role);
}

bool MurnavelController::shouldAutoShiftForKey(const KeyboardKey& key, quint64 baseFlags) const
{
    // A Shift already in the flags, whether latched or added for Caps Lock, makes the automatic
    // one pointless, and a shortcut must not gain an extra modifier.
    if (baseFlags & (shift | control | option | command))
        return false;
    // The capital is off once the user has dismissed it, once a letter has used it up, or while
    // the preview does not announce one.
    if (m_autoShiftSentenceStartDismissed || m_autoShiftSentenceStartConsumed || !m_autoCapitalizePreview)
        return false;
    return capsLockShiftsKey(key);
}

QString MurnavelController::formattedSuggestion(const QString& word) const
{
    const QString context = m_services.predictions ? m_services.predictions->contextTail() : QString();
    const bool midWord = m_services.predictions && m_services.predictions->lastIsMidWord();
    const bool shiftOn = m_modifiers->shiftSticky();
    const bool caps = m_modifiers->capsLockOn();
    const bool shiftLock = m_modifiers->shiftLocked();
    const bool dismissed = m_autoShiftSentenceStartDismissed;
    const auto& next = m_caretFollowingCharacter;

    bool sentenceCapitalAllowed = false;
    // In front of a letter the capital follows that letter's case: before "World" it is allowed,
    // before "world" it is not. A dismissed capital with neither Shift nor Caps Lock on forbids it
    // in both cases.
    if (next && SpacingRules::isLetter(*next))
        sentenceCapitalAllowed = dismissed && !shiftOn && !caps ? false : next->toLower() != *next;
    else
        sentenceCapitalAllowed = !dismissed || shiftOn || caps;

    // Mid-word, the partial word is cut off first, so that "Done. wo" is judged as "Done. " and
    // still counts as a sentence start.
    const QString casingContext =
        midWord ? SuggestionCasing::contextBeforeTrailingPartialWord(context) : context;
    if (word.isEmpty())
        return word;
    if (caps || shiftLock)
        return word.toUpper();
    const bool atStart = SuggestionCasing::isAtSentenceStart(casingContext);
    // Latched Shift capitalizes wherever the caret is; the sentence start does so only where the
    // rule above allows it.
    const bool capitalize = sentenceCapitalAllowed ? (shiftOn || atStart) : shiftOn;
    QString result = word;
    if (capitalize) {
        // A first letter outside the basic plane takes two UTF-16 units. Both are taken together,
        // since half a surrogate pair has no upper-case form.
        const QString first = word.left(word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1);
        result = first.toUpper() + word.mid(first.size());
    }
    return SuggestionCasing::normalizeAllowlistedTokens(result);
}

// The click uses up the latched modifiers as a typed key would. It may also have moved the caret,
// so spaces owed at the old place are dropped rather than typed at the new one.
void MurnavelController::handleModifiedClickCompleted()
{
    m_modifiers->clearStickiesAfterTyping();
    const QString reason = QStringLiteral("modifiedClick");
    setPendingSuggestionSpace(false, reason);
    setPendingPunctuationSpace(false, reason);
    m_compositionState->setTrailingSpaceOwned(false, false, reason);
    refreshPredictionsNow();
}

// Steps run in order, and each one either ends the tap or passes it on. A step that returns early
// must itself clear the latched modifiers and, outside password fields, refresh the predictions.
// Here key is what was tapped, and effective is what the Fn layer and dead keys make of it.
void MurnavelController::handleKeyTap(const KeyboardKey& key)
{
    noteMurnavelActivity();
    // Any key, Escape among them, stops a custom key's text that is still going out.
    d->customText->stop();
    if (m_preferences->keySoundsEnabled() && m_services.playKeySound)
        m_services.playKeySound(0.567);

    // Shift at a sentence start and every key after it depend on the text before the caret.
    adoptFieldBeforeFirstKeyIfNeeded();

    // Modifier and Fn taps post nothing, so they work without Accessibility. They also return
    // before a waiting accent or auto-fix undo is touched, which allows a dead key, then Shift,
    // then the letter.
    if (const auto* modifier = key.kind.asModifier()) {
        setLastError(std::nullopt);
        toggleModifier(modifier->role);
        return;
    }
    if (isKind(key, KeyKind::Case::functionLayerToggle)) {
        setLastError(std::nullopt);
        setFunctionLayerActive(!m_functionLayerActive);
        return;
    }
    if (!m_services.target->isTrusted()) {
        setLastError(accessibilityWaitingMessage.toString());
        return;
    }
    setLastError(std::nullopt);

    KeyboardKey effective = key;
    if (m_functionLayerActive) {
        if (auto replacement = m_preferences->activeLayout()->functionLayerKey(key))
            effective = std::move(*replacement);
    }
    quint64 flags = m_modifiers->baseFlags();
    // Caps Lock adds Shift to letters only, so "a" becomes "A" while "1" stays "1".
    if (m_modifiers->capsLockOn() && capsLockShiftsKey(effective))
        flags |= shift;

    const auto finish = [this] {
        m_modifiers->clearStickiesAfterTyping();
        refreshPredictions();
    };

    const bool secure = m_services.target->focusedFieldIsSecure();
    // This desktop has no dead keys to hold: the Option layer's are composed here.
    if (applyDeadKey(effective, flags, secure)) {
        // Dead keys are handled before the password branch so that accents work there too; the key
        // code is withheld so that usage does not show which key was tapped.
        m_services.usage->recordKeystroke(secure ? std::nullopt : usageKeyCode(effective), std::nullopt);
        clearFunctionLayerAfterSystemKeyIfNeeded(key);
        finish();
        return;
    }

    // A password field: the key goes straight through and nothing of it is remembered.
    if (secure) {
        const quint64 secureFlags = isArrow(effective) ? m_modifiers->baseFlags() : flags;
        if (m_services.target->tapKey(effective, secureFlags))
            m_services.usage->recordKeystroke(std::nullopt, std::nullopt);
        m_compositionState->setTrailingSpaceOwned(false, false, QStringLiteral("secureInputKeyTap"));
        setPendingSuggestionSpace(false, QStringLiteral("secureInputKeyTap"));
        setPendingPunctuationSpace(false, QStringLiteral("secureInputKeyTap"));
        clearFunctionLayerAfterSystemKeyIfNeeded(key);
        // finish is not used here because it would also refresh the predictions, which have
        // nothing to learn from a password field.
        m_modifiers->clearStickiesAfterTyping();
        return;
    }

    const auto kind = effective.kind.kind();
    const quint64 base = m_modifiers->baseFlags();
    if (m_lastContextHadSelection
        && (kind == KeyKind::Case::character || kind == KeyKind::Case::virtualKey || kind == KeyKind::Case::space
            || kind == KeyKind::Case::tab || kind == KeyKind::Case::returnKey)
        && !(base & (control | command)) && liveFieldHasActiveSelection()) {
        // The key is about to replace text whose extent the mirror does not know, so the mirror is
        // emptied. Delete is not in the list above because its own case in the switch handles a
        // selection.
        adoptIncomingMirror(QString(), true);
        setPendingSuggestionSpace(false, QStringLiteral("typedOverSelection"));
        setPendingPunctuationSpace(false, QStringLiteral("typedOverSelection"));
        m_compositionState->setTrailingSpaceOwned(false, false, QStringLiteral("typedOverSelection"));
    }

    // Read before anything is posted: the mirror edits that follow can change the preview, and
    // fullFinish needs it as it stood when the key was tapped.
    const bool capitalPreview = m_autoCapitalizePreview;
    const bool autoShift = shouldAutoShiftForKey(key, flags);
    const quint64 tapFlags = isArrow(effective) ? m_modifiers->baseFlags() : (flags | (autoShift ? shift : 0));

    bool posted = true;
    const auto fullFinish = [&] {
        // At a sentence start "a" goes out as "A" and uses up the capital, so the next letter
        // stays small. A digit is no letter and leaves the capital unused, as does a key that
        // could not be posted.
        if (posted && (autoShift || capitalPreview) && emittedGlyphIsLetter(effective, tapFlags))
            m_autoShiftSentenceStartConsumed = true;
        clearFunctionLayerAfterSystemKeyIfNeeded(key);
        finish();
        logTrailingSpaceOwned(QStringLiteral("handleKeyTap(_:)"));
    };
    // Posts the key; true when it went out. A key that could not be posted changes nothing.
    const auto send = [&] {
        if (!m_services.target->tapKey(effective, tapFlags))
            return false;
        m_compositionState->setTrailingSpaceOwned(false, false, QStringLiteral("defaultKeyTap"));
        recordUsageKeystroke(effective);
        return true;
    };

    // A Delete right after a spell auto-fix on Space restores the typed word; any tap ends
    // the chance.
    if (const auto fix = std::exchange(m_input->pendingSpellAutoFixUndo, std::nullopt);
        fix && kind == KeyKind::Case::deleteKey && !(tapFlags & (control | option | command))
        && revertSpellAutoFixIfPossible(*fix)) {
        // The revert has already done this Delete's work in the field. Posting the key as well
        // would take away one more character.
        recordUsageKeystroke(effective);
        m_modifiers->clearStickiesAfterTyping();
        if (m_services.predictions)
            m_services.predictions->clearMemoForForcedRefresh();
        refreshPredictionsNow();
        return;
    }

    // The chip space of the previous acceptance.
    if (m_pendingSuggestionSpace && !isSmartPunctuationKey(effective, tapFlags)) {
        // The owed space is not in the field yet, so forgetting it is enough. The tap then goes
        // on: Delete after an accepted "word" removes the "d", not a space.
        if (isArrow(effective) || kind == KeyKind::Case::deleteKey) {
            const QString reason =
                isArrow(effective) ? QStringLiteral("clearedByArrowTap") : QStringLiteral("clearedByBackspaceTap");
            setPendingSuggestionSpace(false, reason);
            m_compositionState->setTrailingSpaceOwned(false, false, reason);
        } else if (injectPendingSuggestionSpaceIfNeeded(0, emittedCharacterGlyph(effective, tapFlags))) {
            recordUsageKeystroke(effective);
            fullFinish();
            return;
        } else if (kind == KeyKind::Case::space) {
            // The flush in the condition above answers this Space tap; going on to the switch
            // would type a second space.
            finish();
            return;
        }
    }

    // The space owed after "." following a digit.
    if (m_pendingPunctuationSpace) {
        const auto glyph = emittedCharacterGlyph(effective, tapFlags);
        if (isArrow(effective) || kind == KeyKind::Case::deleteKey) {
            setPendingPunctuationSpace(false, QStringLiteral("clearedByNavOrBackspaceTap"));
            m_compositionState->setTrailingSpaceOwned(false, false, QStringLiteral("clearedByNavOrBackspaceTap"));
        } else if (glyph && SpacingRules::isNumber(*glyph)) {
            // After "3." a "1" gives "3.1" with the owed space dropped, while a letter gives "3.
            // a" through the flush below.
            setPendingPunctuationSpace(false, QStringLiteral("digitAfterDeferredPunctuation"));
        } else if (kind == KeyKind::Case::space) {
            flushPendingPunctuationSpace(0);
            finish();
            return;
        } else {
            // Only the space goes out here; the key itself still runs through the steps below and
            // is posted there.
            flushPendingPunctuationSpace(0);
        }
    }

    // The flag is read and cleared only when autocorrect acted. If it acted without pasting the
    // finishing key, the condition is false and the key is still sent below.
    if (applyTypingAutocorrectIfNeeded(effective, tapFlags)
        && std::exchange(m_input->finishingKeyPastedWithExpansion, false)) {
        // This key is already in the field, after the expansion: counted as a typed one.
        if (kind == KeyKind::Case::space) {
            m_lastSpaceTapAt = monotonicNow();
            m_services.usage->recordWord(1);
        }
        recordUsageKeystroke(effective);
        fullFinish();
        return;
    }

    // The character rules are asked only if the whitespace rules decline. A true answer means the
    // key has been dealt with, so it must not reach the switch.
    if (handleWhitespaceFormattingIfNeeded(effective, tapFlags) || handleCharacterFormattingIfNeeded(effective, tapFlags)) {
        finish();
        return;
    }

    switch (kind) {
    case KeyKind::Case::space:
        if (m_compositionState->trailingSpaceOwned() && !m_compositionState->trailingSpaceWasUserInitiated()
            && m_localPredictionContextText.endsWith(u' ')) {
            // The controller's own space already stands before the caret.
            m_compositionState->setTrailingSpaceOwned(false, false, QStringLiteral("swallowedRedundantUserSpace"));
            recordUsageKeystroke(effective);
            finish();
            logTrailingSpaceOwned(QStringLiteral("handleKeyTap(_:)"));
            return;
        }
        if (injectManualSpaceIfElectronHost(tapFlags)) {
            recordUsageKeystroke(effective);
            m_services.usage->recordWord(1);
            finish();
            logTrailingSpaceOwned(QStringLiteral("handleKeyTap(_:)"));
            return;
        }
        posted = send();
        // Leaves for fullFinish with posted false: no word is counted and the mirror stays as it
        // is, but the latched modifiers are still cleared.
        if (!posted)
            break;
        m_services.usage->recordWord(1);
        updateLocalPredictionContext(effective, tapFlags);
        break;
    case KeyKind::Case::deleteKey:
        if (!(tapFlags & (control | command)) && liveFieldHasActiveSelection()) {
            if (!m_services.target->tapKey(effective, tapFlags)) {
                finish();
                return;
            }
            m_compositionState->setTrailingSpaceOwned(false, false, QStringLiteral("backspaceOverSelection"));
            recordUsageKeystroke(effective);
            // Delete removes the whole selection, so taking one character off the mirror would
            // leave it out of step with the field; it is emptied instead.
            adoptIncomingMirror(QString(), true);
            setPendingSuggestionSpace(false, QStringLiteral("backspaceOverSelection"));
            setPendingPunctuationSpace(false, QStringLiteral("backspaceOverSelection"));
            m_modifiers->clearStickiesAfterTyping();
            refreshPredictionsNow();
            logTrailingSpaceOwned(QStringLiteral("handleKeyTap(_:)"));
            return;
        }
        // Without a selection, Delete is an ordinary key, and updateLocalPredictionContext works
        // out how much the mirror loses.
        [[fallthrough]];
    default:
        posted = send();
        // The mirror follows only a key that went out; otherwise it would hold text the field
        // never received.
        if (posted)
            updateLocalPredictionContext(effective, tapFlags);
        break;
    }
    fullFinish();
}
