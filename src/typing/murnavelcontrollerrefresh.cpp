// The full prediction refresh (paint from the mirror, read the field, reconcile, paint
// again), the 2 s reconciliation tick, and the selection and clipboard flags.
#include "history/usageanalyticsstore.h"
#include "platform/clock.h"
#include "platform/pasteboard.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"
#include "settings/appprofile.h"
#include "typing/controllerdictationsession.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelcontroller_p.h"
#include "typing/murnavelcontrollerinput_p.h"
#include "typing/spacingrules.h"

#include <QPointer>

using namespace std::chrono_literals;

const Log& predictPerfLog()
{
    static const Log log(u"predict-perf");
    return log;
}

namespace {
constexpr qint64 windowChars = 512;
constexpr auto quietAfterLocalEdit = 200ms;
constexpr auto slowReadThreshold = 300ms;
// How long the mirror's own recent states are remembered: a field that shows one of them this
// soon after the edit is still catching up with the keys (web engines answer from a copy of the
// page that trails it).
constexpr auto ownEditsSettle = 1500ms;
constexpr std::size_t ownStatesKept = 32;

qint64 wholeMs(std::chrono::nanoseconds d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

QString strippedOfWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}

// The last 512 characters of the text before the caret.
QString windowOf(const LiveField& field)
{
    return SpacingRules::lastCharacters(TypingContext::atEnd(field.textBeforeCaret()).precedingWindowAtCaret(), windowChars);
}
} // namespace

void MurnavelController::setInputServices(InputServices services)
{
    m_input->services = std::move(services);
    if (!m_input->observingPasteboard)
        m_input->observingPasteboard = pasteboard().observeChanges(this, [this] { refreshClipboardAvailability(); });
    refreshClipboardAvailability();
    startContextReconciliationTimer();
}

TypingTargetWriter* MurnavelController::writer() const
{
    return m_input->services.writer.get();
}

Pasteboard& MurnavelController::pasteboard() const
{
    return m_input->services.pasteboard ? *m_input->services.pasteboard : platform::service<Pasteboard>();
}

bool MurnavelController::secureEventInput()
{
    return m_services.target->focusedFieldIsSecure();
}

const std::optional<LiveField>& MurnavelController::lastExternalRewritePin() const
{
    return m_input->lastExternalRewritePin;
}

void MurnavelController::mirrorPaint(const QString& tail, bool partial, bool pendingSpace)
{
    if (m_services.predictions)
        m_services.predictions->refresh(TypingContext::atEnd(SpacingRules::lastCharacters(tail, windowChars)),
                                        {!pendingSpace && partial, pendingSpace});
}

void MurnavelController::mirrorPaint()
{
    mirrorPaint(m_localPredictionContextText, m_hasPartialWord, m_pendingSuggestionSpace);
}

void MurnavelController::paintMirrorFallback(QStringView source, std::chrono::nanoseconds t0, qint64 axReadMs)
{
    clearContextHeader();
    const auto p0 = monotonicNow();
    mirrorPaint();
    const qint64 predictMs = wholeMs(monotonicNow() - p0);
    predictPerfLog().debug(u"[predict] refresh source=%1 total=%2ms ax_read=%3ms predict=%4ms",
                           {pub(source.toString()), pub(wholeMs(monotonicNow() - t0)), pub(axReadMs), pub(predictMs)});
    updateAutoCapitalizePreview();
}

void MurnavelController::runPredictionRefresh()
{
    const auto t0 = monotonicNow();
    if (refreshPermissions)
        refreshPermissions();
    if (!m_services.target->isTrusted()) {
        paintMirrorFallback(u"fallback", t0, 0);
        return;
    }
    if (m_input->axRefreshCooldownUntil && monotonicNow() < *m_input->axRefreshCooldownUntil) {
        paintMirrorFallback(u"fallback_ax_cooldown", t0, 0);
        return;
    }
    // The mirror painted with the key; the field reconciles it when its answer comes.
    readFieldThenApply([this, t0](const std::optional<LiveField>& field, std::chrono::nanoseconds readTime) {
        applyPredictionRefreshRead(field, readTime, t0);
    });
}

void MurnavelController::applyPredictionRefreshRead(const std::optional<LiveField>& field,
                                                    std::chrono::nanoseconds readTime, std::chrono::nanoseconds t0)
{
    if (!isKeyboardPanelVisible())
        return;
    if (!field) {
        m_input->axRefreshCooldownUntil = monotonicNow() + 1s;
        paintMirrorFallback(u"fallback_after_ax_fail", t0, wholeMs(readTime));
        return;
    }
    m_input->axRefreshCooldownUntil = readTime < slowReadThreshold ? std::nullopt
                                                                   : std::optional(monotonicNow() + 2s);
    // A read only answers the wait for the grant; other errors stay until a key or their time.
    if (m_lastError == accessibilityWaitingMessage)
        setLastError(std::nullopt);
    if (field->isSecure || secureEventInput()) {
        // Nothing of a password field reaches the mirror, the pin or the suggestions.
        paintMirrorFallback(u"secure_field_fallback", t0, wholeMs(readTime));
        return;
    }
    if (field->processID && *field->processID == m_services.target->ownProcessID()) {
        applyContextHeader(*field);
        m_hasPartialWord = !m_pendingSuggestionSpace && !SpacingRules::trailingPartialWord(m_localPredictionContextText).isEmpty();
        updateAutoCapitalizePreview();
    } else if (!fieldReadIsBehindOwnEdits(*field, monotonicNow() - readTime)) {
        m_input->lastExternalRewritePin = field;
        if (m_dictation && field->element)
            m_dictation->rememberExternalPin(
                {TypingContext{field->fullText, {field->selectionLocation, field->selectionLength}}, field->element});
        applyContextHeader(*field);
        syncLocalPredictionContext(*field);
    }
    const auto p0 = monotonicNow();
    mirrorPaint();
    const qint64 predictMs = wholeMs(monotonicNow() - p0);
    const qint64 words = m_services.predictions ? m_services.predictions->words().size() : 0;
    if (words > 0)
        m_services.usage->recordChipOffers(words);
    predictPerfLog().debug(u"[predict] refresh source=ax total=%1ms ax_read=%2ms predict=%3ms words=%4",
                           {pub(wholeMs(monotonicNow() - t0)), pub(wholeMs(readTime)), pub(predictMs), pub(words)});
}

void MurnavelController::readFieldThenApply(FieldReadApply apply)
{
    const quint64 generation = ++m_input->fieldReadGeneration;
    if (m_input->fieldReadInFlight) {
        m_input->queuedFieldRead = std::move(apply);
        return;
    }
    m_input->fieldReadInFlight = true;
    const auto started = monotonicNow();
    m_services.target->readFocusedFieldLater(
        [this, self = QPointer<MurnavelController>(this), generation, started,
         apply = std::move(apply)](std::optional<LiveField> field) {
            if (!self)
                return;
            m_input->fieldReadInFlight = false;
            // What a key goes by where reads wait: never a field that has not caught up.
            if (field && !fieldReadIsBehindOwnEdits(*field, started))
                m_input->lastReadField = field;
            if (generation == m_input->fieldReadGeneration)
                apply(field, monotonicNow() - started);
            if (auto next = std::exchange(m_input->queuedFieldRead, nullptr))
                readFieldThenApply(std::move(next));
        });
}

void MurnavelController::startContextReconciliationTimer()
{
    if (!m_input->reconciliationTimer) {
        m_input->reconciliationTimer = platform::service<Clock>().createTimer(this);
        m_input->reconciliationTimer->setSingleShot(true);
        connect(m_input->reconciliationTimer.get(), &Timer::timeout, this, &MurnavelController::reconcileContextTick);
    }
    m_input->reconciliationTimer->start(reconciliationInterval);
}

void MurnavelController::reconcileContextTick()
{
    refreshClipboardAvailability();
    if (!isKeyboardPanelVisible() || !m_services.target->isTrusted())
        return;
    readFieldThenApply([this](const std::optional<LiveField>& field, std::chrono::nanoseconds readTime) {
        if (!field || field->isSecure || !isKeyboardPanelVisible()
            || fieldReadIsBehindOwnEdits(*field, monotonicNow() - readTime))
            return;
        updateSelectionState(*field);
        if (field->processID && *field->processID != m_services.target->ownProcessID()) {
            syncLocalPredictionContext(*field);
            updateAutoCapitalizePreview();
        }
    });
}

void MurnavelController::noteOwnMirrorEdit()
{
    const auto now = monotonicNow();
    auto& states = m_input->recentOwnMirrorStates;
    while (!states.empty() && (states.size() >= ownStatesKept || now - states.front().editedAt > ownEditsSettle))
        states.pop_front();
    states.push_back({now, SpacingRules::lastCharacters(m_localPredictionContextText, windowChars)});
    m_lastLocalMirrorMutation = now;
}

bool MurnavelController::fieldReadIsBehindOwnEdits(const LiveField& field, std::chrono::nanoseconds readStartedAt) const
{
    if (m_lastLocalMirrorMutation == std::chrono::nanoseconds::min())
        return false;
    // Asked before the last key went out: it cannot show it.
    if (readStartedAt < m_lastLocalMirrorMutation)
        return true;
    const auto now = monotonicNow();
    if (now - m_lastLocalMirrorMutation > ownEditsSettle)
        return false;
    const QString window = windowOf(field);
    // The field before the caret holds `state` (the mirror may start mid-field).
    const auto shows = [&window](const QString& state) {
        return state.isEmpty() ? window.isEmpty() : window.endsWith(state);
    };
    const QString mirror = SpacingRules::lastCharacters(m_localPredictionContextText, windowChars);
    if (shows(mirror))
        return false;
    // Soon after our own edits, a field that shows what stood before one of them, or the mirror
    // short of its last characters, has not taken those keys yet (web engines answer from a copy
    // of the page that trails it, text and caret apart). Taken for a move of the user's, it would
    // undo the capital, the owed space or the mirror.
    constexpr qsizetype lagLimit = 64;
    for (qsizetype lag = 1; lag <= std::min(mirror.size(), lagLimit); ++lag) {
        const QStringView shorter = QStringView(mirror).left(mirror.size() - lag);
        if (shorter.isEmpty() ? window.isEmpty() : (window.size() > shorter.size() ? window.endsWith(shorter) : window == shorter))
            return true;
    }
    return std::any_of(m_input->recentOwnMirrorStates.begin(), m_input->recentOwnMirrorStates.end(),
                       [&](const InputState::OwnMirrorState& state) {
                           return now - state.editedAt <= ownEditsSettle && shows(state.window);
                       });
}

MurnavelController::ExternalCaretMotion MurnavelController::classifyExternalCaretMotion(const LiveField& field)
{
    const QString window = windowOf(field);
    const qint64 length = field.fullText.size();
    const auto previousWindow = std::exchange(m_input->lastSeenPrecedingWindow, window);
    const auto previousLength = std::exchange(m_input->lastSeenFieldLength, length);
    if (!previousWindow || !previousLength)
        return ExternalCaretMotion::unchanged;
    if (length == 0 && *previousLength > 0)
        return ExternalCaretMotion::fieldCleared;
    return window != *previousWindow ? ExternalCaretMotion::windowChanged : ExternalCaretMotion::unchanged;
}

void MurnavelController::resolveCaretFollowingCharacter(const LiveField& field)
{
    m_caretFollowingCharacter = field.hasSelection() ? std::nullopt : field.characterAfterCaret();
}

void MurnavelController::syncLocalPredictionContext(const LiveField& field)
{
    m_input->mirrorAwaitsField = false;
    const auto motion = classifyExternalCaretMotion(field);
    const auto profile = AppProfile::profile(resolvedTypingTargetBundleID(field));
    // No local edit yet counts as long ago (the start value must not be subtracted from).
    const bool quiet = m_lastLocalMirrorMutation == std::chrono::nanoseconds::min()
        || monotonicNow() - m_lastLocalMirrorMutation > quietAfterLocalEdit;
    const QString window = windowOf(field);
    // A field that was read, is no password field and holds the whole mirror: none of the
    // mirror came from a field of unknown kind, so it may be stored again.
    if (m_mirrorHoldsUnknownFieldText && !field.isSecure && field.textBeforeCaret().endsWith(m_localPredictionContextText)) {
        setMirrorHoldsUnknownFieldText(false);
        scheduleMirrorPersist();
    }

    if (profile && profile->insertionMethod != InsertionMethod::standard) {
        // Paste hosts report their field late: the mirror wins unless the field clearly moved on.
        if (quiet)
            resolveCaretFollowingCharacter(field);
        if (quiet && motion != ExternalCaretMotion::unchanged) {
            const QString incoming = motion == ExternalCaretMotion::fieldCleared ? QString() : window;
            const QString tail = SpacingRules::lastCharacters(m_localPredictionContextText,
                                                              SpacingRules::characterCount(incoming));
            if (motion == ExternalCaretMotion::windowChanged) {
                const bool lagging = !incoming.isEmpty()
                    && SpacingRules::characterCount(incoming) < SpacingRules::characterCount(m_localPredictionContextText)
                    && m_localPredictionContextText.startsWith(incoming);
                if (!lagging && !TypingContext::shouldRetainLocalMirrorOverAX(tail, incoming))
                    adoptExternalCaretContext(field, motion);
            } else {
                adoptExternalCaretContext(field, motion);
            }
        }
        m_hasPartialWord = !m_pendingSuggestionSpace && !SpacingRules::trailingPartialWord(m_localPredictionContextText).isEmpty();
        updateAutoCapitalizePreview();
        return;
    }

    m_restoredMirrorPendingReconcile = false;
    resolveCaretFollowingCharacter(field);
    if (quiet && motion != ExternalCaretMotion::unchanged) {
        adoptExternalCaretContext(field, motion);
        return;
    }
    if (window.isEmpty()) {
        // Even over an empty mirror: deleting the field's only letter spent the capital.
        if (field.fullText.isEmpty())
            adoptIncomingMirror(QString(), true);
        return;
    }
    const QString tail = SpacingRules::lastCharacters(m_localPredictionContextText, SpacingRules::characterCount(window));
    if (tail == window || TypingContext::shouldRetainLocalMirrorOverAX(tail, window)) {
        m_hasPartialWord = !m_pendingSuggestionSpace && !SpacingRules::trailingPartialWord(m_localPredictionContextText).isEmpty();
        updateAutoCapitalizePreview();
        return;
    }
    const bool grewAtEnd = tail.isEmpty() || window.startsWith(tail);
    adoptIncomingMirror(window, !grewAtEnd);
}

void MurnavelController::adoptFieldBeforeFirstKeyIfNeeded()
{
    // Only full refreshes and the 2 s tick reconcile the mirror. A first key that comes before
    // either reached the field (right after launch or an application switch, or while a failed
    // read at the panel's showing holds reads back) would otherwise be cased and spaced for an
    // empty mirror: "so " + h gave "so H". One read per such spell, whatever its outcome.
    if (!m_input->mirrorAwaitsField || !m_services.target->isTrusted() || m_services.target->focusedFieldIsSecure())
        return;
    m_input->mirrorAwaitsField = false;
    // Where a read waits on the field's application, the key never waits for one: it goes by the
    // answer already in (a read starts at each application switch and focus change).
    const auto field = m_services.target->readsWait() ? m_input->lastReadField : readLivePair();
    if (!field || field->isSecure || (field->processID && *field->processID == m_services.target->ownProcessID()))
        return;
    // A paste host's reconciliation trusts the mirror over a field that lags behind it, and
    // so never adopts a field it has not seen change; with nothing typed yet there is nothing
    // for the field to lag behind.
    const bool nothingTypedYet = m_localPredictionContextText.isEmpty() || m_restoredMirrorPendingReconcile;
    if (nothingTypedYet && hostClass(field).pasteHost) {
        (void)classifyExternalCaretMotion(*field);
        resolveCaretFollowingCharacter(*field);
        adoptIncomingMirror(windowOf(*field), true);
        return;
    }
    syncLocalPredictionContext(*field);
}

void MurnavelController::adoptExternalCaretContext(const LiveField& field, ExternalCaretMotion motion)
{
    const QString incoming = motion == ExternalCaretMotion::fieldCleared ? QString() : windowOf(field);
    if (motion != ExternalCaretMotion::fieldCleared && incoming.isEmpty())
        return;
    // Spacing differences alone never replace the mirror.
    if (strippedOfWhitespace(incoming) == strippedOfWhitespace(m_localPredictionContextText))
        return;
    noteExternalCaretMove();
    adoptIncomingMirror(incoming, true);
}

void MurnavelController::noteExternalCaretMove()
{
    m_input->pendingSpellAutoFixUndo.reset();
    m_input->pendingDeadKeyAccent.reset();
    m_autoShiftSentenceStartConsumed = false;
    setAutoShiftSentenceStartDismissed(false);
    const QString reason = QStringLiteral("externalCaretMove");
    setPendingSuggestionSpace(false, reason);
    setPendingPunctuationSpace(false, reason);
    m_compositionState->setTrailingSpaceOwned(false, false, reason);
}

bool MurnavelController::looksLikeKeyboardShortcutHint(const QString& text)
{
    // 120 user-perceived characters, not UTF-16 units (an emoji is two units).
    if (text.isEmpty() || (text.size() > 120 && SpacingRules::characterCount(text) > 120))
        return false;
    static const QString glyphs = QStringLiteral("\u2318\u2325\u2303\u21E7\u238B\u23CE\u21A9\u232B\u2326\u21E5");
    return std::any_of(text.begin(), text.end(), [](QChar c) { return glyphs.contains(c); });
}

// --- Selection and clipboard ------------------------------------------------------------------

bool MurnavelController::clipboardHasText() const { return m_input->clipboardHasText; }
QString MurnavelController::clipboardPreview() const { return m_input->clipboardPreview; }
bool MurnavelController::clipboardIsStale() const { return m_input->clipboardIsStale; }

void MurnavelController::updateSelectionState(const LiveField& field)
{
    // The read that gave the field gave its selection: the element is not asked again.
    const bool had = field.hasSelection()
        && !field.fullText.mid(field.selectionLocation, field.selectionLength).trimmed().isEmpty();
    if (had == m_lastContextHadSelection)
        return;
    m_lastContextHadSelection = had;
    Q_EMIT changed();
}

void MurnavelController::refreshSelectionAvailability()
{
    if (!isKeyboardPanelVisible())
        return;
    refreshClipboardAvailability();
    if (!m_services.target->isTrusted()) {
        clearContextHeader();
        return;
    }
    readFieldThenApply([this](const std::optional<LiveField>& field, std::chrono::nanoseconds) {
        if (field)
            updateSelectionState(*field);
    });
}

void MurnavelController::clearContextHeader()
{
    if (!m_lastContextHadSelection)
        return;
    m_lastContextHadSelection = false;
    Q_EMIT changed();
}

void MurnavelController::applyContextHeader(const LiveField& field)
{
    refreshClipboardAvailability();
    updateSelectionState(field);
}

void MurnavelController::refreshClipboardAvailability()
{
    Pasteboard& board = pasteboard();
    const qint64 count = board.changeCount();
    if (count != m_input->lastPasteboardChangeCount) {
        const qint64 previous = std::exchange(m_input->lastPasteboardChangeCount, count);
        // Concealed, transient and generated contents (passwords, one-time codes, pastes of
        // our own) are never shown or answered.
        const QStringList types = board.typesWithMarkers();
        const bool hidden = types.contains(Pasteboard::concealedType.toString())
            || types.contains(Pasteboard::transientType.toString())
            || types.contains(Pasteboard::autoGeneratedType.toString());
        const QString text = hidden ? QString() : board.string().value_or(QString()).trimmed();
        const bool hasText = !text.isEmpty();
        const QString preview = clipboardPreviewLine(text, clipboardPreviewMaxChars);
        m_input->clipboardCapturedAt = hasText && previous >= 0 ? std::optional(platform::service<Clock>().now())
                                                                : std::nullopt;
        if (hasText != m_input->clipboardHasText || preview != m_input->clipboardPreview) {
            m_input->clipboardHasText = hasText;
            m_input->clipboardPreview = preview;
            Q_EMIT changed();
        }
    }
    refreshClipboardFreshness();
}

QString MurnavelController::clipboardPreviewLine(const QString& text, int maxChars)
{
    QStringList pieces;
    QString current;
    for (const QChar c : text) {
        if (SpacingRules::isLineBreak(QStringView(&c, 1))) {
            if (!current.isEmpty())
                pieces.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    const auto trimSpacesAndTabs = [](const QString& s) {
        qsizetype start = 0;
        qsizetype end = s.size();
        while (start < end && (s.at(start) == u' ' || s.at(start) == u'\t'))
            ++start;
        while (end > start && (s.at(end - 1) == u' ' || s.at(end - 1) == u'\t'))
            --end;
        return s.mid(start, end - start);
    };
    const QString joined = trimSpacesAndTabs(pieces.join(u' '));
    if (SpacingRules::characterCount(joined) <= maxChars)
        return joined;
    const QString head = SpacingRules::droppingLastCharacters(joined, SpacingRules::characterCount(joined) - maxChars);
    return trimSpacesAndTabs(head) + QChar(0x2026);
}

void MurnavelController::refreshClipboardFreshness()
{
    constexpr qint64 freshMs = 300'000;
    bool stale = true;
    if (m_input->clipboardHasText && m_input->clipboardCapturedAt) {
        const qint64 age = m_input->clipboardCapturedAt->msecsTo(platform::service<Clock>().now());
        stale = age > freshMs;
        if (!stale) {   // look again the moment it turns stale
            if (!m_input->clipboardStaleTimer) {
                m_input->clipboardStaleTimer = platform::service<Clock>().createTimer(this);
                m_input->clipboardStaleTimer->setSingleShot(true);
                connect(m_input->clipboardStaleTimer.get(), &Timer::timeout, this,
                        &MurnavelController::refreshClipboardFreshness);
            }
            m_input->clipboardStaleTimer->start(std::chrono::milliseconds(freshMs - age + 1));
        }
    }
    if (stale == m_input->clipboardIsStale)
        return;
    m_input->clipboardIsStale = stale;
    Q_EMIT changed();
}
