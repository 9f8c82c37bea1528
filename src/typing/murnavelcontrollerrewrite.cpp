// The AI rewrite command: pins the focused field, picks the source text for the kind, runs the
// rewrite engine and puts the result back where its source came from.
#include "typing/murnavelcontroller.h"

#include "ai/rewriteengine.h"
#include "ai/rewriteengineerror.h"
#include "dictation/dictationtext.h"
#include "history/usageanalyticsstore.h"
#include "focusedfield/focusedappreader.h"
#include "platform/log.h"
#include "platform/pasteboard.h"
#include "platform/service.h"
#include "settings/appprofile.h"
#include "account/cloudclienterror.h"

#include <QPointer>

#include <QCoroTask>

using namespace std::chrono_literals;

namespace {

const Log& rewriteLog()
{
    // A function-local static is built on the first call, so the log does not depend on the order
    // in which globals are initialised.
    static const Log log(u"rewrite");
    return log;
}

const QString selectFirstMessage = QStringLiteral("Select some text in the field first.");
const QString copyFirstMessage = QStringLiteral("Copy a message to the clipboard first, then tap Reply.");
const QString staleCopyMessage = QStringLiteral("That copy is a while old. Copy the message again, then tap Reply.");
const QString noTextMessage = QStringLiteral("No text to send.");
const QString applyFailurePrefix =
    QStringLiteral("The model responded, but Murnavel could not apply the text in the focused app: ");
const QString fieldChangedMessage = QStringLiteral(
    "The text changed while the AI was working, so Murnavel left it as it is. The result is on the clipboard — "
    "paste it where you want it.");

// A failure to put the output into the field, with the text the user is shown after the prefix.
struct ApplyFailure
{
    // Appended to applyFailurePrefix as it stands, so it has to read well after the colon.
    QString description;
};

// The text the rewrite was made from is no longer where the output would go: the user edited the
// field while the model worked.
struct FieldChanged
{
};

// Turns a reader error into the ApplyFailure that the coroutine in performRewrite catches. Being
// noreturn, it lets the code after a failed check rely on that check having passed.
[[noreturn]] void fail(const FocusedAppReaderError& error)
{
    throw ApplyFailure{error.description()};
}

// The kinds that work on a selection and nothing else: without one, performRewrite stops with
// selectFirstMessage. A kind that lands in default gets its source from its own branch there or,
// failing a selection, from the whole field.
bool isSelectionKind(RewriteKind kind)
{
    switch (kind) {
    case RewriteKind::rewrite:
    case RewriteKind::shorten:
    case RewriteKind::fix:
    case RewriteKind::toneFormal:
    case RewriteKind::toneCasual:
    case RewriteKind::toneWarm:
    case RewriteKind::toneDirect: return true;
    default: return false;
    }
}

// A selection with a length, its location never negative.
std::optional<TextRange> nonEmpty(const std::optional<TextRange>& range)
{
    // A missing range and a bare caret both give nullopt. The length is kept when the location is
    // raised, so {-1, 5} becomes {0, 5}.
    if (range && range->length > 0)
        return TextRange{std::max<qint64>(range->location, 0), range->length};
    return std::nullopt;
}

} // namespace

struct MurnavelController::RewriteState
{
    std::shared_ptr<RewriteEngine> engine;
    bool busy = false;
};

// Creates the state on first use, so the const getters work before an engine has been set.
MurnavelController::RewriteState& MurnavelController::rewriteState() const
{
    if (!m_rewrite)
        m_rewrite = std::make_shared<RewriteState>();
    return *m_rewrite;
}

void MurnavelController::setRewriteEngine(std::shared_ptr<RewriteEngine> engine)
{
    rewriteState().engine = std::move(engine);
}

RewriteEngine* MurnavelController::rewriter() const
{
    return rewriteState().engine.get();
}

// Shares ownership, unlike rewriter(), whose raw pointer is good only while the state still holds
// that engine.
std::shared_ptr<RewriteEngine> MurnavelController::sharedRewriter() const
{
    return rewriteState().engine;
}

bool MurnavelController::rewriteBusy() const
{
    return rewriteState().busy;
}

// Setting the value it already has emits nothing. A real change emits both the specific signal and
// the general changed(), in that order, after the new value is stored.
void MurnavelController::setRewriteBusy(bool busy)
{
    if (rewriteState().busy == busy)
        return;
    rewriteState().busy = busy;
    Q_EMIT rewriteBusyChanged(busy);
    Q_EMIT changed();
}

std::pair<TypingContext, QString> MurnavelController::dictationReplaceContext(const TypingContext& pinnedContext,
                                                                              const QString& transcript)
{
    return DictationText::replaceContext(pinnedContext, transcript);
}

// Runs the checks that need no text, pins the focused element with its context and selection, and
// hands over to performRewrite. The busy check comes before setLastError, so a second tap during a
// run does not clear or replace the message on show.
void MurnavelController::runRewrite(RewriteKind kind)
{
    noteMurnavelActivity();
    if (refreshPermissions)
        refreshPermissions();
    if (rewriteBusy()) {
        rewriteLog().info(u"rewrite %1 ignored: one is running", {pub(toRaw(kind))});
        return;
    }
    if (!m_services.target->isTrusted()) {
        setLastError(accessibilityWaitingMessage.toString());
        return;
    }
    setLastError(std::nullopt);
    // Ends with a log entry only; the previous error has already been cleared. performRewrite uses
    // both the reader and the engine without checking them, so this test has to come first.
    if (!rewriter() || !m_services.reader) {
        rewriteLog().error(u"rewrite %1 ignored: no rewrite engine", {pub(toRaw(kind))});
        return;
    }
    // Linux has no system-wide secure input: the focused element's password role decides.
    if (m_services.target->focusedFieldIsSecure()) {
        setLastError(passwordFieldMessage.toString());
        return;
    }
    const auto pair = m_services.reader->bestTypingContextPair();
    if (const auto* error = std::get_if<FocusedAppReaderError>(&pair)) {
        setLastError(error->description());
        return;
    }
    const auto& pinned = std::get<TypingContextPair>(pair);
    // The second password test looks at the element that was really pinned, which is the one the
    // text would be read from and written to.
    if (FocusedAppReader::isSecureTextElement(pinned.element)) {
        setLastError(passwordFieldMessage.toString());
        return;
    }
    // The context may be just a window of a long document, so the selection is also kept as the
    // element itself reports it. Here a zero length is kept, because a bare caret still tells the
    // insert-at-cursor kinds where to write.
    RewritePin pin{pinned.context, pinned.element, std::nullopt};
    if (const auto range = pinned.element->selectedTextRange())
        pin.absoluteSelection = TextRange{std::max<qint64>(range->location, 0), std::max<qint64>(range->length, 0)};
    performRewrite(kind, std::move(pin), std::nullopt);
}

// Picks the source and its range, then starts the engine call and returns before the answer is
// applied. It needs a reader and an engine to be set, and it does not test rewriteBusy() itself;
// runRewrite does both beforehand.
void MurnavelController::performRewrite(RewriteKind kind, RewritePin pin, std::optional<QString> customAsk)
{
    if (refreshPermissions)
        refreshPermissions();
    if (!m_services.target->isTrusted()) {
        setLastError(accessibilityWaitingMessage.toString());
        return;
    }
    setLastError(std::nullopt);
    // From here on every way out must clear the busy flag, through stop or at the end of the
    // coroutine. A path that forgets it would make runRewrite ignore all later requests.
    setRewriteBusy(true);
    const auto stop = [this](const QString& message) {
        setLastError(message);
        setRewriteBusy(false);
    };

    FocusedAppReader& reader = *m_services.reader;
    // Read again from the pinned element, because the selection may have moved since the pin.
    // Selection kinds prefer this live text and fall back on the pinned one.
    const QString liveSelection = reader.liveSelectedPlainText(pin.element).trimmed();
    // The range of the live selection, read from the element with its text.
    const std::optional<TextRange> liveRange =
        liveSelection.isEmpty() ? std::nullopt : nonEmpty(pin.element->selectedTextRange());
    const std::optional<TextRange> pinnedRange = nonEmpty(pin.absoluteSelection);

    QString source;
    // Where the output goes: a range of the document; an empty range for the selection where
    // it stands when the element does not say where that is; none for the whole field.
    std::optional<TextRange> sourceRange;
    if (isSelectionKind(kind)) {
        if (!liveSelection.isEmpty()) {
            source = liveSelection;
            // Text and range must come from the same reading: live text goes with the live range,
            // pinned text with the pinned one. An empty TextRange means that there was a selection
            // but its place is unknown, which differs from nullopt, the whole field.
            sourceRange = liveRange.value_or(TextRange{});
        } else {
            source = pin.context.selectedText().trimmed();
            sourceRange = pinnedRange.value_or(TextRange{});
        }
        if (source.isEmpty())
            return stop(selectFirstMessage);
    } else if (kind == RewriteKind::askAI) {
        // runRewrite passes no customAsk, so askAI started from there has an empty source and ends
        // with noTextMessage below.
        source = customAsk.value_or(QString()).trimmed();
    } else if (kind == RewriteKind::reply) {
        // Refreshed before the text and its age are looked at. An empty clipboard is reported
        // first, since the advice for a stale copy would make no sense there.
        refreshClipboardAvailability();
        source = pasteboard().string().value_or(QString()).trimmed();
        if (source.isEmpty())
            return stop(copyFirstMessage);
        if (clipboardIsStale())
            return stop(staleCopyMessage);
    } else if (!pin.context.selectedText().isEmpty()) {
        // Kept untrimmed for the engine; the check before writing trims both sides, so outer
        // blanks do not count as an edit.
        source = pin.context.selectedText();
        sourceRange = pinnedRange.value_or(TextRange{});
    } else {
        // The whole field, never only the window a long document was pinned with.
        const auto whole = reader.readWholeFieldText(pin.element);
        if (!whole)
            return stop(FocusedAppReaderError::notTextField().description());
        // With sourceRange left unset, applyRewriteReplacement later compares the entire field
        // with this string exactly, so it must stay untrimmed.
        source = whole->fullText;
    }
    if (source.isEmpty())
        return stop(noTextMessage);

    // The lambda captures nothing because the closure is gone once this statement ends, while the
    // coroutine may still be suspended. Everything it needs is a by-value parameter, which lives
    // in the coroutine frame. The QPointer turns null if the controller is destroyed meanwhile.
    [](QPointer<MurnavelController> self, RewriteKind kind, RewritePin pin, QString source,
       std::optional<TextRange> sourceRange) -> QCoro::Task<> {
        // The local shared_ptr keeps the engine alive for the whole call, even if setRewriteEngine
        // swaps it or the controller goes away.
        const std::shared_ptr<RewriteEngine> engine = self->rewriteState().engine;
        const auto started = self->monotonicNow();
        std::optional<QString> output;
        QString failure;
        try {
            QString answer = co_await engine->rewrite(source, kind);
            output = answer;
        } catch (const RewriteEngineError& error) {
            failure = error.description();
        } catch (const AITransportError& error) {
            failure = error.description();
        } catch (const std::exception&) {
            failure = QString::fromUtf16(u"The operation couldn’t be completed.");
        }
        // Must stay ahead of any use of self after the co_await. The catch blocks above touch only
        // locals for the same reason.
        if (!self)
            co_return;
        if (!output) {
            self->setLastError(failure);
            self->setRewriteBusy(false);
            co_return;
        }
        // Taken before the text is applied, so the pauses and clipboard work of pasting do not
        // count towards the latency.
        const qint64 latencyMs = std::chrono::duration_cast<std::chrono::milliseconds>(self->monotonicNow() - started).count();
        try {
            self->applyRewriteReplacement(*output, kind, pin, source, sourceRange);
        } catch (const FieldChanged&) {
            // Writing now would overwrite what the user typed; the result stays theirs to paste.
            self->pasteboard().writeItems({PasteboardItem::fromText(output->trimmed())});
            self->setLastError(fieldChangedMessage);
            self->setRewriteBusy(false);
            co_return;
        } catch (const ApplyFailure& failed) {
            self->setLastError(applyFailurePrefix + failed.description);
            self->setRewriteBusy(false);
            co_return;
        }
        // Reached only when the output was applied: engine failures, a changed field and failed
        // writes all return earlier and are not recorded.
        self->m_services.usage->recordRewrite(chipLabel(kind), latencyMs, std::nullopt);
        self->refreshPredictions();
        self->setRewriteBusy(false);
    }(QPointer<MurnavelController>(this), kind, std::move(pin), std::move(source), sourceRange);
}

// Returns normally once the text was written or the paste was sent, and throws otherwise:
// FieldChanged when the source has moved or changed, ApplyFailure for everything else. The writes
// run from the most direct to the least: element text, selected text, then clipboard and Ctrl+V.
void MurnavelController::applyRewriteReplacement(const QString& output, RewriteKind kind, const RewritePin& pin,
                                                 const QString& source, const std::optional<TextRange>& sourceRange)
{
    const QString replacement = output.trimmed();
    if (replacement.isEmpty())
        throw ApplyFailure{RewriteEngineError::of(RewriteEngineError::Kind::emptyOutput).description()};
    endDictationEditObservation(false);

    FocusedAppReader& reader = *m_services.reader;
    LiveField field;
    field.processID = pin.element->processID();
    const auto profile = AppProfile::profile(resolvedTypingTargetBundleID(field));
    // True for apps whose profile names another insertion method. For them direct writes are
    // skipped, and the clipboard is restored later, after 2000 ms instead of 450 ms.
    const bool pastes = profile && profile->insertionMethod != InsertionMethod::standard;
    const std::optional<qint32> targetPID = pin.element->processID();

    const auto pasteFallback = [&](const QString& text) {
        const auto restoreDelay = pastes ? 2000ms : 450ms;
        if (!m_services.target->isTrusted() || text.isEmpty())
            fail(FocusedAppReaderError::axFailure(AXError::cannotComplete));
        // Activation comes before the focus walk because it can change which element has the
        // focus; the pause gives it time to take effect.
        if (pastes && targetPID) {
            m_services.target->activateProcess(*targetPID);
            pause(80ms);
        }
        // Ctrl+V goes to whatever has the focus now: only into the pinned field, and never into
        // a password field that took its place.
        AXElementRef focused = platform::service<Accessibility>().systemWideFocusedElement();
        bool stillPinned = false;
        // Climbs from the focused element through at most 20 levels, so focus on a child of the
        // pinned element counts as well. The password test runs first at each level, so a secure
        // element ends the walk even if it is the pinned one.
        for (int depth = 0; focused && depth < 20 && !stillPinned; ++depth, focused = focused->parent()) {
            if (FocusedAppReader::isSecureTextElement(focused))
                break;
            stillPinned = focused->isSameElement(*pin.element);
        }
        // Thrown before the clipboard is written, so a lost focus leaves the user's copy alone.
        if (!stillPinned)
            fail(FocusedAppReaderError::axFailure(AXError::cannotComplete));
        Pasteboard& board = pasteboard();
        if (!reader.writeOwnedPasteboard(board, {PasteboardItem::fromText(text)}))
            fail(FocusedAppReaderError::axFailure(AXError::cannotComplete));
        // The new contents need a moment to be available before the key chord asks for them. The
        // restore is scheduled last, since restoring too early would paste the user's old
        // clipboard.
        pause(80ms);
        reader.synthesizeCommandV(targetPID);
        reader.scheduleOwnedPasteboardRestore(board, restoreDelay);
    };

    const auto whole = reader.readWholeFieldText(pin.element);

    if (insertsAtCursor(kind)) {
        // The pin in document units: the whole text with the selection read at the start.
        TypingContext pinned = pin.context;
        // Window offsets must not be used as document offsets. With no whole text or no absolute
        // selection, the pinned context is accepted for a selection only if its length equals the
        // document's character count, which means the window is the document.
        if (whole && pin.absoluteSelection)
            pinned = TypingContext{whole->fullText, {pin.absoluteSelection->location, pin.absoluteSelection->length}};
        else if (pin.context.selectedRange.length > 0
                 && FocusedAppReader::documentCharacterCount(pin.element) != std::optional<qint64>(pin.context.fullText.size()))
            fail(FocusedAppReaderError::notTextField());
        const auto [context, text] = dictationReplaceContext(pinned, replacement);
        // A false result from replaceTextPlainTextOnly means no error, so the text is in. Anything
        // else, or an app that pastes, goes on to the clipboard.
        if (!pastes && !reader.replaceTextPlainTextOnly(pin.element, context, text))
            return;
        pasteFallback(text);
        return;
    }

    // The output replaces its source only while the field still holds it where it was read.
    const bool sourceInPlace = [&] {
        if (!sourceRange)
            return !whole || whole->fullText == source;   // an unreadable field fails below
        // Selecting " hello" in "Hey, hello there" gives {4, 6} and the source "hello", which
        // still matches after trimming. If "Oh " is typed in front, the same range holds "ey, he"
        // and the check fails.
        if (sourceRange->length > 0 && whole)
            return whole->fullText.mid(sourceRange->location, sourceRange->length).trimmed() == source.trimmed();
        // Without a usable range or a readable document, the selection itself has to hold the
        // source still. That is also what the paste below would replace.
        return reader.liveSelectedPlainText(pin.element).trimmed() == source.trimmed();
    }();
    // Has to precede every write in the replace path. The coroutine answers it by putting the
    // output on the clipboard and leaving the field alone.
    if (!sourceInPlace)
        throw FieldChanged{};

    if (sourceRange) {
        if (pastes) {
            pasteFallback(replacement);
            return;
        }
        if (sourceRange->length == 0) {
            // Only the element knows where its selection is: write over it as it stands, and
            // take a changed document (or one that cannot be read back) as done.
            if (m_services.target->isTrusted() && pin.element->setSelectedText(replacement) == AXError::success) {
                // A success code alone is not proof of a write, so the text is read back. If it
                // equals the text from before, the paste is tried.
                const auto after = reader.readWholeFieldText(pin.element);
                if (!whole || !after || after->fullText != whole->fullText)
                    return;
            }
            pasteFallback(replacement);
            return;
        }
        if (!whole) {
            pasteFallback(replacement);
            return;
        }
        const TypingContext context{whole->fullText, {sourceRange->location, sourceRange->length}};
        // The range was checked against this same text above, so the offsets fit. A reported error
        // leads to the next method down.
        if (!reader.replaceTextPlainTextOnly(pin.element, context, replacement))
            return;
        const auto selected = reader.replaceTextViaSelectedTextIfPossible(pin.element, context, replacement);
        // Both a false value and an error alternative count as not done and lead to the paste.
        if (const bool* done = std::get_if<bool>(&selected); done && *done)
            return;
        pasteFallback(replacement);
        return;
    }

    // No paste fallback here: Ctrl+V replaces only the current selection, so the output would land
    // beside the old text instead of replacing the field.
    if (pastes || !whole)
        fail(FocusedAppReaderError::notTextField());
    const TypingContext context{whole->fullText, {0, whole->fullText.size()}};
    if (const auto error = reader.replaceText(pin.element, context, replacement))
        fail(*error);
}
