/*
 * Works out how an accepted suggestion enters the field: how much to delete, which spaces to add
 * and which channel to use. It carries nothing out itself; the result is a plan with one of three
 * outcomes: empty word, word already present, or insertion. `build` lets the numbered steps decide
 * as if nothing followed the caret, then corrects the trailing space. The steps weigh two views of
 * the text before the caret, the live reading and the local mirror, and drop whichever the context
 * marks as unusable. `clipboardWordPackage` separately shapes a word for pasting.
 */
#include "focusedfield/suggestioninsertionplan.h"

#include "settings/graphemes.h"

#include "prediction/typingcontext.h"
#include "settings/appprofile.h"

#include <QTextBoundaryFinder>

namespace {

using Plan = SuggestionInsertionPlan;

// Kept in lower case because step 9 compares it with a lower-cased identifier.
const QString messagesBundleID = QStringLiteral("com.apple.mobilesms");

bool endsWithWhitespace(const QString& text)
{
    return !text.isEmpty() && text.back().isSpace();
}

QString trimmed(const QString& text)
{
    // Unicode whitespace and newlines at both ends, as QString::trimmed() does.
    return text.trimmed();
}

// Folds "present but empty" into "absent", so later code needs a single test.
std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (text && !text->isEmpty())
        return text;
    return std::nullopt;
}

} // namespace

Plan Plan::build(const Context& context)
{
    Plan plan = buildIgnoringFollowingWhitespace(context);
    // Whitespace after the caret already separates the word from what follows, so a further space
    // would double it. An `EmptyWord` outcome has no trailing space to change.
    if (context.caretPrecedesWhitespace) {
        if (auto* same = std::get_if<SameWord>(&plan.outcome))
            same->trailingSpace = TrailingSpace::none;
        else if (auto* insert = std::get_if<Insert>(&plan.outcome))
            insert->trailingSpace = TrailingSpace::none;
    }
    return plan;
}

Plan Plan::buildIgnoringFollowingWhitespace(const Context& context)
{
    // 1. What the application's profile says.
    const auto profile = AppProfile::profile(context.bundleID);
    const InsertionMethod method = profile ? profile->insertionMethod : InsertionMethod::standard;
    const bool nonStandard = method != InsertionMethod::standard;
    const bool messagesRow = profile && profile->bundleID == messagesBundleID;
    // Also true for paste profiles, not just for `InsertionMethod::keystrokes`: it covers each
    // non-standard method outside the Messages row.
    const bool keystrokeHost = nonStandard && !messagesRow;

    // 2. The word.
    const QString word = trimmed(context.word);
    if (word.isEmpty())
        return {EmptyWord{}};

    // 3. The inputs that can be trusted.
    const std::optional<QString> livePartial =
        context.flushedPendingSpaceBeforeNewSuggestion ? std::nullopt : nonEmpty(context.livePartial);
    const std::optional<QString> localPartial =
        context.localMirrorIsProvisional ? std::nullopt : nonEmpty(context.localPartial);
    const QString mirrorTail = context.localMirrorIsProvisional ? QString() : context.localMirrorTail;

    // 4. The partial word to replace.
    const std::optional<QString> partial =
        TypingContext::reconciledPartialForAcceptDeletion(livePartial, localPartial, word, context.isCorrection);

    // 5. The word is already there: at most a space to add.
    if (partial && *partial == word) {
        TrailingSpace trailing = TrailingSpace::immediateAX;
        if ((context.livePrecedingTail && endsWithWhitespace(*context.livePrecedingTail)) || endsWithWhitespace(mirrorTail))
            trailing = TrailingSpace::none;
        else if (keystrokeHost)
            trailing = TrailingSpace::deferred;
        else if (nonStandard)
            trailing = TrailingSpace::immediatePaste;
        return {SameWord{trailing}};
    }

    // 6. Deletion.
    Insert insert;
    insert.word = word;
    insert.partialToDelete = partial;
    // Step 7 drops this same count from the tails through `Graphemes`, so the two must stay in the
    // same unit.
    insert.partialDeleteCount = partial ? Graphemes::count(*partial) : 0;
    insert.isCorrection = context.isCorrection;

    // 7. The space before the word.
    std::optional<QString> liveTail;
    bool canDelete = false;
    // In these cases the live tail is not used for measuring: `liveTail` stays unset and the
    // spaces are counted in the mirror. Removing them then needs a flushed space or a reliable
    // separator as evidence.
    if (context.flushedPendingSpaceBeforeNewSuggestion || (nonStandard && !context.localMirrorIsProvisional)) {
        canDelete = context.flushedPendingSpaceBeforeNewSuggestion || context.reliableTrailingSeparator;
    } else if (!context.livePrecedingTail) {
        canDelete = context.reliableTrailingSeparator;
    } else if (context.livePrecedingTail->isEmpty()) {
        liveTail = QString();
        canDelete = context.reliableTrailingSeparator;
    } else {
        liveTail = context.livePrecedingTail;
        // A non-empty live reading shows the spaces themselves, so no further evidence is needed
        // to delete them.
        canDelete = true;
    }
    const auto adjustment =
        leadingSpaceAdjustment(insert.partialDeleteCount, liveTail, mirrorTail, canDelete, context.livePrecedingTail);
    insert.leadingSpaceDeleteCount = adjustment.deleteCount;
    insert.needsLeadingSpace = adjustment.needsLeadingSpace;

    // 8. Channel and trailing space.
    switch (method) {
    case InsertionMethod::standard:
        insert.preferredChannel = Channel::axReplace;
        insert.trailingSpace = TrailingSpace::immediateAX;
        break;
    case InsertionMethod::clipboardPaste:
        insert.preferredChannel = messagesRow ? Channel::pasteWithSpaces : Channel::pasteWord;
        insert.trailingSpace = messagesRow ? TrailingSpace::immediatePaste : TrailingSpace::deferred;
        break;
    case InsertionMethod::keystrokes:
        insert.preferredChannel = Channel::keystrokes;
        insert.trailingSpace = messagesRow ? TrailingSpace::immediateKeystroke : TrailingSpace::deferred;
        break;
    }

    // 9. The pause around Backspace presses and pastes.
    insert.prePasteDelayMicros = context.bundleID.toLower() == messagesBundleID || keystrokeHost ? 50'000 : 20'000;
    return {insert};
}

// Finds the text that will stand before the word and decides whether to trim its spaces or add
// one. With tail "say hel" and 3 characters to delete, "say " remains and nothing is needed; with
// "say:hel", "say:" remains and a space is added. An empty remainder counts as the start of the
// text and gets no space.
Plan::LeadingSpaceAdjustment Plan::leadingSpaceAdjustment(int partialCharacterDeleteCount,
                                                          const std::optional<QString>& livePrecedingTail,
                                                          const QString& localMirrorTail, bool canDeleteExistingSpaces,
                                                          const std::optional<QString>& rawLivePrecedingTailForExistenceCheck)
{
    const QString base = livePrecedingTail && !livePrecedingTail->isEmpty() ? *livePrecedingTail : localMirrorTail;
    int dropped = 0;
    if (partialCharacterDeleteCount > 0) {
        const QString rest = Graphemes::droppingLast(base, partialCharacterDeleteCount);
        if (rest.isEmpty() || endsWithWhitespace(rest))
            return {0, false};
        dropped = partialCharacterDeleteCount;
    } else {
        if (base.isEmpty())
            return {0, false};
        if (endsWithWhitespace(base)) {
            // Only plain spaces are counted. "hi" plus three spaces deletes two; "hi", a newline
            // and two spaces is left alone, because what precedes the spaces is itself whitespace.
            int spaces = 0;
            while (spaces < base.size() && base.at(base.size() - 1 - spaces) == QLatin1Char(' '))
                ++spaces;
            const QString rest = base.left(base.size() - spaces);
            if (rest.isEmpty() || endsWithWhitespace(rest))
                return {0, false};
            if (canDeleteExistingSpaces)
                return {std::max(spaces - 1, 0), false};   // leave exactly one space
        }
    }
    // Does the field itself still need the space?
    if (!rawLivePrecedingTailForExistenceCheck)
        return {0, true};
    // Drops the same partial as above, so the check looks at what remains after deletion.
    const QString raw = Graphemes::droppingLast(*rawLivePrecedingTailForExistenceCheck, dropped);
    if (raw.isEmpty())
        return {0, true};
    return {0, !endsWithWhitespace(raw)};
}

Plan::ClipboardWordPackage Plan::clipboardWordPackage(const QString& word, TrailingSpace trailingSpace, bool attachNBSP)
{
    // The no-break space travels inside the paste and stands in for the deferred space, hence the
    // returned `TrailingSpace::none`. Any other combination passes through unchanged, without
    // HTML.
    if (attachNBSP && trailingSpace == TrailingSpace::deferred) {
        QString escaped = word;
        // The ampersand must be replaced first, or the ampersands introduced by the other two
        // replacements would be escaped again.
        escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
            .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
        return {word + QChar(0x00A0), TrailingSpace::none,
                QStringLiteral("<span>") + escaped + QStringLiteral("&nbsp;</span>"), true};
    }
    return {word, trailingSpace, std::nullopt, false};
}
