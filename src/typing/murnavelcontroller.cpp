/*
 * Wires the typing controller to its services and keeps a local mirror of the text before the
 * caret, from which word completion, automatic capitals and insert suggestions are worked out.
 * Typed and deleted text edits the mirror, an app switch empties it, and each change recomputes
 * the partial-word flag and the capital preview, then schedules a delayed write so that the tail
 * survives a restart. Changes of child objects are funnelled into changed(). Pastes and injected
 * keys look for their target in the live field first, then in the last activated application, and
 * a paste sets a deadline that the next key tap has to wait for.
 */
#include "typing/controllercustomkeys.h"
#include "typing/controllerdictationinsert.h"
#include "dwell/dwellcontroller.h"
#include "panels/custompanelstore.h"
#include "prediction/suggestioncasing.h"
#include "typing/murnavelcontroller.h"
#include "prediction/suggestionrow.h"

#include "history/usageanalyticsstore.h"
#include "platform/clock.h"
#include "prediction/modelfallback.h"
#include "prediction/typingcontext.h"
#include "platform/defaultsstore.h"
#include "focusedfield/focusedappreader.h"
#include "platform/eventtaps.h"
#include "keys/modifiermousetap.h"
#include "platform/pasteboard.h"
#include "platform/service.h"
#include "settings/devenvfile.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller_p.h"
#include "typing/murnavelcontrollerinput_p.h"
#include "typing/spacingrules.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <QPointer>
#include <QThread>

using namespace std::chrono_literals;

const Log& compositionLog()
{
    static const Log log(u"composition");
    return log;
}

const Log& errorsLog()
{
    static const Log log(u"errors");
    return log;
}

namespace {
// Each missing flag triggers one wipe of the personal vocabulary in runFirstLaunchMigrations().
// Adding an entry here therefore wipes it once more for every existing user, and renaming one does
// the same.
const QStringList firstLaunchMigrationFlags{
    QStringLiteral("vocabulary.didClearTypingCodePollution.v1"),
    QStringLiteral("vocabulary.didClearTypingOvercount.v2"),
    QStringLiteral("vocabulary.didClearTypingPartialPollution.v3"),
};
}

MurnavelController::MurnavelController(Services services, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()), m_services(std::move(services))
{
    m_input = std::make_unique<InputState>();
    // The target is the one service here without a fallback or a null test, so the caller has to
    // supply it. Q_ASSERT checks that in debug builds only.
    Q_ASSERT(m_services.target);
    if (!m_services.usage)
        m_services.usage = &UsageAnalyticsStore::shared();
    if (!m_services.vocabulary)
        m_services.vocabulary = &VocabularyStore::shared();
    if (!m_services.inserts)
        m_services.inserts = &InsertsStore::shared();

    m_preferences = m_services.preferences ? m_services.preferences : std::make_shared<UserPreferences>();
    m_modifiers = new ModifierStateMachine(this);
    m_compositionState = new MurnavelCompositionState(this);

    auto& defaults = platform::service<DefaultsStore>();
    if (const auto words = defaults.stringArrayReading(rejectedSpellAutoFixWordsKey.toString()))
        d->rejectedSpellAutoFixWords = QSet<QString>(words->begin(), words->end());
    // Looked up once and kept as a bool, so a key added to the environment later is noticed only
    // by a new controller.
    d->elevenLabsKeyPresent =
        DevEnvFile::resolve({QStringLiteral("MURNAVEL_ELEVENLABS_KEY"), QStringLiteral("ELEVENLABS_API_KEY")}).has_value();

    ModelFallback::setLearningEnabled(true);
    if (!ModelFallback::hasCachedSeeds())
        ModelFallback::warmBundledSeeds();
    ModelFallback::applyTimeDecayIfDue();
    (void)ModelFallback::reconcileCasingConflicts();
    runFirstLaunchMigrations();
    startDictationLearning();

    auto& clock = platform::service<Clock>();
    d->idleRefreshTimer = clock.createTimer(this);
    d->idleRefreshTimer->setSingleShot(true);
    connect(d->idleRefreshTimer.get(), &Timer::timeout, this, &MurnavelController::refreshPredictions);
    d->refreshDebounceTimer = clock.createTimer(this);
    d->refreshDebounceTimer->setSingleShot(true);
    connect(d->refreshDebounceTimer.get(), &Timer::timeout, this, &MurnavelController::refreshPredictionsNow);
    d->mirrorPersistTimer = clock.createTimer(this);
    d->mirrorPersistTimer->setSingleShot(true);
    connect(d->mirrorPersistTimer.get(), &Timer::timeout, this, &MurnavelController::persistTypingMirrorNow);
    d->customText = std::make_unique<PacedTextTyping>();

    // Children whose changes are re-sent as the controller's own: one line each.
    using Delivery = ChangeRelay::Delivery;
    const auto resend = [this] { Q_EMIT changed(); };
    const auto forward = [this](QObject* child, std::function<void()> handler, Delivery delivery = Delivery::immediate,
                                std::chrono::milliseconds interval = 0ms) {
        // The relay is kept in d->relays because nothing else owns it; dropped at the end of this
        // lambda, it would forward nothing.
        d->relays.push_back(std::make_unique<ChangeRelay>(child, std::move(handler), delivery, interval));
    };
    if (m_services.predictions)
        forward(m_services.predictions->changeSource(), resend);
    forward(m_preferences.get(), [this] {
        // Dropped before changed() goes out, so that a slot reacting to the new preferences does
        // not work with codes cached under the old ones.
        d->positionCodes.reset();
        Q_EMIT changed();
    });
    forward(m_modifiers, resend);
    forward(m_services.usage, resend, Delivery::throttled, usageChangeThrottle);
    forward(m_services.vocabulary, [this] {
        if (m_services.predictions)
            m_services.predictions->clearMemoForForcedRefresh();
        Q_EMIT changed();
    });
    forward(m_services.inserts, resend);

    // Dictation key terms live in the dictionary; the setting keeps their text for the request.
    m_services.vocabulary->migrateFromKeytermsRawIfNeeded(m_preferences->elevenLabsSTTKeytermsRaw());
    // The migration above has to come first, because this block overwrites the very text it is
    // given. An empty dictionary leaves the setting as it is instead of blanking it.
    if (!m_services.vocabulary->dictationWords().isEmpty()) {
        m_preferences->setElevenLabsSTTKeytermsRaw(m_services.vocabulary->biasedDictationTerms(100).join(u", "));
        m_preferences->persist();
    }

    restoreTypingMirror();

    // Replaces the oneShot default of the state machine, so a second tap inside the double-tap
    // window locks a modifier.
    m_modifiers->setLatchMode(ModifierLatchMode::doubleTapLock);
    // Without event taps m_modifierMouseTap stays null. The flags callback is set only together
    // with it, since handleActiveFlagsChanged() dereferences the tap unchecked.
    if (platform::isInstalled<EventTaps>()) {
        m_modifierMouseTap = std::make_unique<ModifierMouseTap>();
        m_modifiers->onActiveFlagsChanged = [this](quint64 flags) { handleActiveFlagsChanged(flags); };
        m_modifierMouseTap->onStampedClickCompleted = [guard = QPointer<MurnavelController>(this)] {
            if (guard)
                guard->handleModifiedClickCompleted();
        };
    }

    if (!m_services.customPanels)
        m_services.customPanels = &CustomPanelStore::shared();
    m_customKeys = std::make_unique<ControllerCustomKeys>(*this);
    installScanning();
    m_dwell = new DwellController(*m_preferences, this);
    // Connected before applyPreferences(), so that changes the dwell controller reports while
    // applying them are already forwarded.
    forward(m_dwell, resend, Delivery::throttled, dwellChangeThrottle);
    m_dwell->applyPreferences();
}

MurnavelController::~MurnavelController()
{
    // The state machine is a QObject child and is deleted by the base class destructor, after the
    // members of this class are gone. Clearing the callback keeps a late latch change from
    // reaching a destroyed mouse tap.
    m_modifiers->onActiveFlagsChanged = nullptr;
}

void MurnavelController::handleActiveFlagsChanged(quint64 flags)
{
    // Set before install(), so the tap starts with the right flags. Example: latching Shift gives
    // 0x20000 and installs the tap; releasing it gives 0, and the tap goes once no click gesture
    // is open.
    m_modifierMouseTap->stamper.latchedFlags = flags;
    if (flags != 0) {
        m_modifierMouseTap->install();
        if (!m_modifierMouseTap->isInstalled())
            setLastError(accessibilityWaitingMessage.toString());
    } else if (m_modifierMouseTap->stamper.gestures.isEmpty()) {
        m_modifierMouseTap->uninstall();   // a click in progress keeps the tap until it ends
    }
}

void MurnavelController::runFirstLaunchMigrations()
{
    auto& defaults = platform::service<DefaultsStore>();
    for (const QString& flag : firstLaunchMigrationFlags) {
        if (defaults.boolReading(flag))
            continue;
        // The flag is stored after the wipe, so an interrupted run repeats it. A profile with no
        // flags clears three times in a row, which ends in the same state as once.
        ModelFallback::clearPersonalVocabulary();
        defaults.setValue(flag, true);
    }
}

void MurnavelController::restoreTypingMirror()
{
    const auto stored = platform::service<DefaultsStore>().stringReading(typingMirrorTailKey.toString());
    if (!stored || stored->isEmpty())
        return;
    // Taken over directly and not through adoptIncomingMirror(), which would clear the
    // pending-reconcile mark and schedule a write of text that is already stored.
    m_localPredictionContextText = *stored;
    const auto partial = TypingContext::trailingPartialWordRaw(*stored, TypingContext::partialWordScanChars);
    m_hasPartialWord = partial && !partial->isEmpty();
    m_restoredMirrorPendingReconcile = true;
    updateAutoCapitalizePreview();
}

// --- Published state --------------------------------------------------------------------------

void MurnavelController::setLastError(const std::optional<QString>& message)
{
    if (message && !message->isEmpty())
        errorsLog().error(u"lastError: %1", {pub(*message)});
    if (message && !message->isEmpty()) {
        // Restarted by every new report, so each stays long enough to be read.
        if (!d->lastErrorTimer) {
            d->lastErrorTimer = platform::service<Clock>().createTimer(this);
            d->lastErrorTimer->setSingleShot(true);
            // The timeout comes back through this method with nullopt, so clearing takes the same
            // path as reporting and the signals go out for it too.
            connect(d->lastErrorTimer.get(), &Timer::timeout, this, [this] { setLastError(std::nullopt); });
        }
        d->lastErrorTimer->start(lastErrorDuration);
    } else if (d->lastErrorTimer) {
        d->lastErrorTimer->stop();
    }
    // The same message again has already restarted the timer above, so it stays visible longer,
    // but no signal is sent for it.
    if (m_lastError == message)
        return;
    // changed() is sent before the member is written, here and in the setters below. A slot that
    // reads the value directly still sees the old one; the specific signal that follows carries
    // the new one.
    Q_EMIT changed();
    m_lastError = message;
    Q_EMIT lastErrorChanged(m_lastError);
}

void MurnavelController::setFunctionLayerActive(bool active)
{
    if (m_functionLayerActive == active)
        return;
    Q_EMIT changed();
    m_functionLayerActive = active;
    Q_EMIT functionLayerActiveChanged(active);
}

void MurnavelController::setAutoShiftSentenceStartDismissed(bool dismissed)
{
    if (m_autoShiftSentenceStartDismissed == dismissed)
        return;
    Q_EMIT changed();
    m_autoShiftSentenceStartDismissed = dismissed;
    Q_EMIT autoShiftSentenceStartDismissedChanged(dismissed);
}

bool MurnavelController::elevenLabsKeyPresent() const
{
    return d->elevenLabsKeyPresent;
}

QStringList MurnavelController::suggestedWords() const
{
    return m_services.predictions ? m_services.predictions->words() : QStringList();
}

QList<TextInsert> MurnavelController::insertSuggestions() const
{
    // Compared in lower case on both sides: with the partial word "Ad", the trigger "addr" is
    // offered and "road" is not. An empty partial word has to return early, since every trigger
    // starts with the empty string.
    const QString partial = SpacingRules::trailingPartialWord(m_localPredictionContextText).toLower();
    if (partial.isEmpty())
        return {};
    QList<TextInsert> offered;
    for (const TextInsert& insert : m_services.inserts->inserts()) {
        if (!insert.appliesToTyping)
            continue;
        // A partial word holds no space, so a trigger of several words could not be completed from
        // it.
        if (std::any_of(insert.trigger.begin(), insert.trigger.end(), [](QChar c) { return c.isSpace(); }))
            continue;
        if (!insert.trigger.toLower().startsWith(partial))
            continue;
        offered.append(insert);
        // Stops at the first three matches in store order; there is no ranking.
        if (offered.size() == 3)
            break;
    }
    return offered;
}

QList<SuggestionRowItem> MurnavelController::currentSuggestionRowItems() const
{
    if (!m_services.predictions)
        return SuggestionRow::compose({}, insertSuggestions(), {});
    return SuggestionRow::compose(m_services.predictions->spellCorrections(), insertSuggestions(),
                                  m_services.predictions->words());
}

// --- Typing target --------------------------------------------------------------------------

bool MurnavelController::isHostApplicationBundleID(const QString& bundleID) const
{
    // An unknown own identifier matches nothing. Without the isEmpty() test it would equal an
    // empty bundleID and pass for the host.
    const QString own = m_services.target->ownBundleID();
    return !own.isEmpty() && bundleID.toLower() == own.toLower();
}

QString MurnavelController::resolvedTypingTargetBundleID(const std::optional<LiveField>& field) const
{
    // A candidate that is missing, empty or the host itself is passed over and the search goes on:
    // field process, last activated application, frontmost application. An empty result means that
    // none qualified.
    const auto qualifies = [this](const std::optional<QString>& id) {
        return id && !id->isEmpty() && !isHostApplicationBundleID(*id);
    };
    if (field && field->processID) {
        if (auto id = m_services.target->bundleIDOfProcess(*field->processID); qualifies(id))
            return *id;
    }
    if (m_lastActivatedPID) {
        if (auto id = m_services.target->bundleIDOfProcess(*m_lastActivatedPID); qualifies(id))
            return *id;
    }
    if (auto id = m_services.target->frontmostBundleID(); qualifies(id))
        return *id;
    return {};
}

std::optional<qint32> MurnavelController::resolveInjectionTarget(const std::optional<LiveField>& field, bool activate)
{
    // An empty result stands for the session-wide path. Example: process 500 was activated as one
    // application and now belongs to another; the bundle identifiers differ, so 500 is not used.
    std::optional<qint32> target;
    if (field && field->processID && *field->processID != 0) {
        target = field->processID;
    } else if (m_lastActivatedPID) {
        // A process identifier can be reused: aim at it only while it is still the
        // application that was activated, else take the session-wide path.
        const auto bundle = m_services.target->bundleIDOfProcess(*m_lastActivatedPID);
        if (bundle && bundle == m_lastActivatedBundleID)
            target = m_lastActivatedPID;
    }
    if (activate && target) {
        m_services.target->activateProcess(*target);
        // Gives the application time to come to the front before the caller sends anything.
        // pause() blocks, so pass activate only where a 50 ms stall is acceptable.
        pause(50ms);
    }
    return target;
}

void MurnavelController::applicationActivated(qint32 pid)
{
    // The controller's own process is ignored, or a click on its panel would replace the
    // application being typed into.
    if (pid == m_services.target->ownProcessID())
        return;
    m_lastActivatedPID = pid;
    // Stored together with the process identifier, because the pair is what later reveals a reused
    // identifier.
    m_lastActivatedBundleID = m_services.target->bundleIDOfProcess(pid);
    // The reader's last candidate when the focused element cannot be found another way.
    if (m_services.reader)
        m_services.reader->lastActivatedNonHostAppPID = pid;
    if (m_services.predictions)
        m_services.predictions->clearMemoForForcedRefresh();
    // Also ends an auto-fix's revert: the next field's Delete is its own.
    noteExternalCaretMove();
    // The old application's text says nothing about the new field, so the mirror starts empty and
    // the sentence-start latch is reset. If it is still empty when the persist timer fires, the
    // stored tail is removed as well.
    adoptIncomingMirror(QString(), true);
    m_input->mirrorAwaitsField = true;
    m_input->lastReadField.reset();
    startContextReconciliationTimer();
    m_customKeys->coordinator.appActivated(m_lastActivatedBundleID);
}

void MurnavelController::globalMouseDown()
{
    // A click ends the chance to revert an auto-fix with Delete, and a held dead key.
    m_input->pendingSpellAutoFixUndo.reset();
    m_input->pendingDeadKeyAccent.reset();
    if (!m_pendingSuggestionSpace || !m_services.target->isTrusted())
        return;
    const auto field = readLivePair();
    // The flag is tested again because readLivePair() ran in between. With no readable field the
    // space simply stays pending.
    if (!field || !m_pendingSuggestionSpace)
        return;
    if (m_services.target->isTrusted()) {
        injectPendingSuggestionSpaceIfNeeded(0, std::nullopt);
        return;
    }
    const QString reason = QStringLiteral("globalMouseDownInFocusedTextFieldNoAXTrustCleared");
    setPendingSuggestionSpace(false, reason);
    m_compositionState->setTrailingSpaceOwned(false, false, reason);
}

// --- Activity, refresh, paste settle ------------------------------------------------------------

void MurnavelController::noteMurnavelActivity()
{
    m_services.usage->flushIdleSessionsIfNeeded();
    // Each activity starts the timer again, so the refresh comes only once input has been quiet
    // for idleRefreshDelay.
    d->idleRefreshTimer->start(idleRefreshDelay);
}

void MurnavelController::refreshPredictions()
{
    if (!isKeyboardPanelVisible())
        return;
    ++m_input->fieldReadGeneration;   // a read still out answers for an older state
    startContextReconciliationTimer();
    // Shows something from the mirror at once, while the full refresh waits for the debounce timer
    // and so runs once for a burst of calls.
    mirrorPaint();
    d->refreshDebounceTimer->start(refreshDebounce);
}

void MurnavelController::refreshPredictionsNow()
{
    // Cancels a debounced refresh that is still due, which would otherwise repeat this one shortly
    // afterwards.
    d->refreshDebounceTimer->stop();
    if (!isKeyboardPanelVisible())
        return;
    runPredictionRefresh();
}

void MurnavelController::armPasteSettleWindow(std::chrono::milliseconds duration)
{
    const auto deadline = monotonicNow() + duration;
    // The deadline only moves later. With 400 ms armed at time 0, arming 100 ms at time 200 gives
    // 300 and is ignored, so the wait still ends at 400.
    if (!m_pasteSettleDeadline || *m_pasteSettleDeadline < deadline)
        m_pasteSettleDeadline = deadline;
}

void MurnavelController::waitForPasteSettleWindowIfNeeded()
{
    if (!m_pasteSettleDeadline)
        return;
    const auto remaining = *m_pasteSettleDeadline - monotonicNow();
    // Cleared before the wait, even when already past, so one paste holds back at most one key
    // tap.
    m_pasteSettleDeadline.reset();
    if (remaining <= 0ns)
        return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(remaining);
    compositionLog().debug(u"[composition] [paste-settle] holding next key tap for %1ms", {pub(qint64(ms.count()))});
    pause(ms);
}

void MurnavelController::pause(std::chrono::milliseconds duration)
{
    if (m_services.pause)
        m_services.pause(duration);
    else
        QThread::msleep(static_cast<unsigned long>(duration.count()));
}

std::chrono::nanoseconds MurnavelController::monotonicNow() const
{
    return platform::service<Clock>().monotonic();
}

// --- Typing mirror --------------------------------------------------------------------------

void MurnavelController::appendToLocalPredictionContext(const QString& text)
{
    if (text.isEmpty())
        return;
    // Text typed after a launch never continues the restored tail.
    discardRestoredTail();
    // Only ever raised here. One piece of text from an unknown field taints the whole mirror until
    // adoptIncomingMirror() replaces it, and it has to be raised before scheduleMirrorPersist()
    // tests it.
    if (!m_services.target->focusedFieldIsKnownPlain())
        setMirrorHoldsUnknownFieldText(true);
    m_caretFollowingCharacter.reset();
    noteOwnMirrorEdit();
    m_localPredictionContextText += text;
    // size() counts UTF-16 units and is cheap, so the character count runs only for text that may
    // really be too long. Cutting down to mirrorTailLength, not to the threshold, avoids a cut on
    // each key.
    if (m_localPredictionContextText.size() > mirrorCutThreshold
        && SpacingRules::characterCount(m_localPredictionContextText) > mirrorCutThreshold) {
        // Keep a tail that starts at a word, so the first word is never a fragment.
        m_localPredictionContextText = TypingContext::alignedLocalMirrorTail(
            SpacingRules::lastCharacters(m_localPredictionContextText, mirrorTailLength));
    }
    // Derived from the whole mirror and not from text, because the new piece may continue a word
    // begun earlier.
    m_hasPartialWord = !SpacingRules::trailingPartialWord(m_localPredictionContextText).isEmpty();
    if (const auto last = SpacingRules::lastCharacter(text);
        last && (SpacingRules::isLineBreak(*last) || *last == u"." || *last == u"!" || *last == u"?"))
        m_autoShiftSentenceStartConsumed = false;
    updateAutoCapitalizePreview();
    scheduleMirrorPersist();
    // A new line changes the context too much for a paint from the mirror.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return SpacingRules::isLineBreak(QStringView(&c, 1)); }))
        refreshPredictionsNow();
}

void MurnavelController::removeFromLocalPredictionContext(int count)
{
    if (count <= 0)
        return;
    discardRestoredTail();
    m_caretFollowingCharacter.reset();
    noteOwnMirrorEdit();
    // An emptied restored tail still reaches the capitals and the store below.
    if (!m_localPredictionContextText.isEmpty())
        m_localPredictionContextText = SpacingRules::droppingLastCharacters(m_localPredictionContextText, count);
    m_hasPartialWord = !SpacingRules::trailingPartialWord(m_localPredictionContextText).isEmpty();
    updateAutoCapitalizePreview();
    scheduleMirrorPersist();
}

void MurnavelController::adoptIncomingMirror(const QString& incoming, bool resetSentenceStartLatch)
{
    QString text = incoming;
    // A field that shows a shortcut hint ("⌘K to search") as its value holds no typed text.
    if (looksLikeKeyboardShortcutHint(text) && !m_localPredictionContextText.contains(text)) {
        text.clear();
        compositionLog().debug(u"[composition] dropped keyboard-hint field value from mirror");
    }
    if (resetSentenceStartLatch)
        m_autoShiftSentenceStartConsumed = false;
    m_restoredMirrorPendingReconcile = false;
    m_localPredictionContextText = text;
    // Has to precede scheduleMirrorPersist(), which refuses to start the timer while the flag is
    // up.
    setMirrorHoldsUnknownFieldText(false);
    const QString partial = SpacingRules::trailingPartialWord(text);
    // Partial words of one or two characters are not handed on: "he" gives nullopt, "Hel" gives
    // "hel".
    ModelFallback::setAdoptedContextPartial(SpacingRules::characterCount(partial) > 2 ? std::optional(partial.toLower())
                                                                                      : std::nullopt);
    // A pending space means the last word is finished although its space is not typed yet, so
    // "hello" then does not count as partial. Callers have to settle the pending flag before
    // adopting text.
    m_hasPartialWord = !m_pendingSuggestionSpace && !partial.isEmpty();
    updateAutoCapitalizePreview();
    scheduleMirrorPersist();
}

void MurnavelController::updateAutoCapitalizePreview()
{
    const bool atStart = SuggestionCasing::isAtSentenceStart(m_localPredictionContextText);
    // A letter equal to its own lower case counts as lowercase. With the caret at a sentence
    // start, a following "w" suppresses the preview and a following "W" does not.
    const bool lowercaseFollows = m_caretFollowingCharacter && SpacingRules::isLetter(*m_caretFollowingCharacter)
        && m_caretFollowingCharacter->toLower() == *m_caretFollowingCharacter;
    const bool preview = atStart && !lowercaseFollows;
    // A dismissal lasts for one sentence start: it is lifted as soon as the caret has left it, so
    // the next one is capitalized again.
    if (!atStart)
        setAutoShiftSentenceStartDismissed(false);
    if (preview == m_autoCapitalizePreview)
        return;
    Q_EMIT changed();
    m_autoCapitalizePreview = preview;
    Q_EMIT autoCapitalizePreviewChanged(preview);
}

void MurnavelController::scheduleMirrorPersist()
{
    // Nothing typed into a password field, or into one that may be, schedules a write of its own.
    if (m_mirrorHoldsUnknownFieldText || secureEventInput())
        return;
    // Each edit starts the delay again, so a burst of typing ends in one write 1.5 s after its
    // last key.
    d->mirrorPersistTimer->start(1500ms);
}

void MurnavelController::setMirrorHoldsUnknownFieldText(bool holds)
{
    // Change the flag only through this method: it also limits learning to dictionary words, and
    // the two have to agree.
    m_mirrorHoldsUnknownFieldText = holds;
    ModelFallback::setLearnsOnlyDictionaryWords(holds);
}

void MurnavelController::persistTypingMirrorNow()
{
    // A direct call makes the scheduled write needless. The flag is tested again below because
    // text from an unknown field can arrive after the timer was started.
    d->mirrorPersistTimer->stop();
    // The tail stored earlier stays; the text since may hold a password.
    if (m_mirrorHoldsUnknownFieldText)
        return;
    auto& defaults = platform::service<DefaultsStore>();
    if (m_localPredictionContextText.isEmpty())
        defaults.remove(typingMirrorTailKey.toString());
    else
        defaults.setValue(typingMirrorTailKey.toString(),
                          SpacingRules::lastCharacters(m_localPredictionContextText, mirrorTailLength));
}

// --- Composition state ------------------------------------------------------------------------

void MurnavelController::setPendingSuggestionSpace(bool pending, const QString& reason)
{
    m_pendingSuggestionSpace = pending;
    // The line-break mark describes the pending space and must not outlive it. Arming leaves the
    // mark untouched, so the caller sets it separately.
    if (!pending)
        m_pendingSuggestionSpaceArmedOnLineBreak = false;
    compositionLog().debug(u"[composition] pendingSuggestionSpace=%1 — %2", {pub(pending), pub(reason)});
}

void MurnavelController::setPendingPunctuationSpace(bool pending, const QString& reason)
{
    m_pendingPunctuationSpace = pending;
    compositionLog().debug(u"[composition] pendingPunctuationSpace=%1 — %2", {pub(pending), pub(reason)});
}

void MurnavelController::dropDeferredSpaces(const QString& reason)
{
    // Only the bookkeeping is dropped: an owned space stays in the field, and the two pending ones
    // are forgotten without being typed.
    m_compositionState->setTrailingSpaceOwned(false, false, reason);
    setPendingSuggestionSpace(false, reason);
    setPendingPunctuationSpace(false, reason);
}

void MurnavelController::logTrailingSpaceOwned(const QString& functionName) const
{
    compositionLog().debug(u"[composition] trailingSpaceOwned=%1 — %2",
                           {pub(m_compositionState->trailingSpaceOwned()), pub(functionName)});
}

// --- Paste ---------------------------------------------------------------------------------------

bool MurnavelController::pasteIntoTypingTarget(const QString& text, const std::optional<QString>& html,
                                               const std::optional<LiveField>& field, bool axResistant)
{
    std::optional<qint32> targetPID;
    if (field && field->processID && *field->processID != 0) {
        targetPID = field->processID;
    } else if (m_lastActivatedPID
               && m_services.target->bundleIDOfProcess(*m_lastActivatedPID) == m_lastActivatedBundleID) {
        // Only while that process is still the application that was activated.
        targetPID = m_lastActivatedPID;
    }
    const auto restoreDelay = axResistant ? 2000ms : 450ms;
    // Refuses before the pasteboard or any application is touched, so after false from here the
    // caller can try another way.
    if (!m_services.reader || !m_services.target->isTrusted() || text.isEmpty())
        return false;
    if (axResistant && targetPID) {
        m_services.target->activateProcess(*targetPID);
        // Together with the 80 ms before the paste keystroke, this path blocks for at least 160
        // ms.
        pause(80ms);
    }
    auto& pasteboard = platform::service<Pasteboard>();
    PasteboardItem item = PasteboardItem::fromText(text);
    // Added beside the plain text, so a target that does not take HTML can still paste.
    if (html)
        item.setData(QStringLiteral("text/html"), html->toUtf8());
    if (!m_services.reader->writeOwnedPasteboard(pasteboard, {item}))
        return false;   // the user's contents are already back
    // The order matters: the contents have to be in place before Command-V, and the restore is
    // scheduled only after it, or the target could paste the user's old contents.
    pause(80ms);
    m_services.reader->synthesizeCommandV(targetPID);
    m_services.reader->scheduleOwnedPasteboardRestore(pasteboard, restoreDelay);
    // The next key tap is held for up to 400 ms, so it does not overtake the pasted text. The
    // restore follows at 450 ms, or at 2000 ms for resistant fields.
    armPasteSettleWindow(400ms);
    // Means that the keystroke was sent, not that the text was seen to arrive.
    return true;
}
