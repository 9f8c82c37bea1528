/*
 * Runs a dictation from the press to the inserted text. The press picks the field to insert into,
 * the pin, refuses password fields and starts the recorder with an optional realtime stream. The
 * release hands pin, recording and speaking time to a coroutine in a Finish object; it tries the
 * stream's transcript first, then a batch upload. A stall timer or the user can abandon that
 * Finish, whose recording must be archived before the coroutine deletes it. Recorder and stream
 * callbacks are queued onto the session's thread, and coroutines hold a QPointer because they can
 * outlive the session.
 */
#include "typing/controllerdictationsession.h"

#include "account/authsession.h"
#include "account/cloudclient.h"
#include "account/cloudconfig.h"
#include "ai/speculativepolishcache.h"
#include "audio/dictationrecorder.h"
#include "audio/systemaudiomuter.h"
#include "history/dictationaudioarchive.h"
#include "platform/accessibility.h"
#include "platform/audiotempfolder.h"
#include "platform/clock.h"
#include "platform/defaultsstore.h"
#include "platform/log.h"
#include "platform/microphoneauthorization.h"
#include "platform/pasteboard.h"
#include "platform/service.h"
#include "platform/workspace.h"
#include "settings/appprofile.h"
#include "settings/devenvfile.h"
#include "settings/userpreferences.h"
#include "transcription/batchhttp.h"
#include "transcription/languagecodes.h"
#include "typing/controllerdictationinsert.h"
#include "typing/murnavelcontroller.h"
#include "vocabulary/vocabularystore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTimer>

#include <cmath>

namespace {

const Log& pathLog()
{
    static const Log log(u"dictation-path");
    return log;
}

const Log& realtimeLog()
{
    static const Log log(u"dictation-realtime");
    return log;
}

// Durations and deadlines here use the monotonic clock, so a change of the system time cannot
// distort them. Token ages and file dates use the wall clock instead.
std::chrono::nanoseconds monotonicNow()
{
    return platform::service<Clock>().monotonic();
}

double secondsBetween(std::chrono::nanoseconds from, std::chrono::nanoseconds to)
{
    return std::chrono::duration<double>(to - from).count();
}

qint64 millisecondsSince(std::chrono::nanoseconds from)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(monotonicNow() - from).count();
}

// A key found under these names makes connectStream use it directly, with neither relay nor token.
const QStringList& assemblyAIKeyNames()
{
    static const QStringList names{QStringLiteral("MURNAVEL_ASSEMBLYAI_KEY"), QStringLiteral("ASSEMBLYAI_API_KEY")};
    return names;
}

const QStringList& elevenLabsKeyNames()
{
    static const QStringList names{QStringLiteral("MURNAVEL_ELEVENLABS_KEY"), QStringLiteral("ELEVENLABS_API_KEY")};
    return names;
}

TranscriptionSource sourceFor(DictationEngine engine)
{
    switch (engine) {
    case DictationEngine::elevenLabs: return TranscriptionSource::elevenLabs;
    case DictationEngine::groq: return TranscriptionSource::groq;
    case DictationEngine::deepinfra: return TranscriptionSource::deepInfra;
    case DictationEngine::assemblyAI: return TranscriptionSource::assemblyAI;
    }
    // Reached only by a value outside the enum; the switch has no default, so the compiler can
    // warn when an engine is added.
    return TranscriptionSource::elevenLabs;
}

// Names the service that produced a realtime text, taken from the stream itself, since the
// selected engine may have changed since the stream was made.
TranscriptionSource sourceFor(const DictationStream& stream)
{
    return stream.kind() == DictationStream::Kind::assemblyAI ? TranscriptionSource::assemblyAI
                                                              : TranscriptionSource::elevenLabs;
}

// A single-shot Clock timer that runs `callback` with the session still alive.
std::unique_ptr<Timer> clockTimer(QObject* owner, std::chrono::milliseconds delay, std::function<void()> callback)
{
    auto timer = platform::service<Clock>().createTimer();
    timer->setSingleShot(true);
    // The owner is the connection's context object, so Qt drops the callback once the owner is
    // destroyed.
    QObject::connect(timer.get(), &Timer::timeout, owner, std::move(callback));
    timer->start(delay);
    // The caller must keep the result: destroying or replacing the pointer cancels the countdown,
    // and the members that hold these timers rely on that.
    return timer;
}

} // namespace

// Services left empty that are filled in here can be called without a check from then on. The
// others, such as the reader, the muter and the insertion callback, may stay empty and are tested
// where they are used.
DictationSession::DictationSession(MurnavelController& controller, Services services, QObject* parent)
    : QObject(parent), m_controller(controller), m_services(std::move(services))
{
    Services& s = m_services;
    if (!s.makeStream)
        s.makeStream = &DictationStream::make;
    if (!s.fetchToken)
        s.fetchToken = &DictationSession::fetchTokenFromProxy;
    if (!s.signedIn)
        s.signedIn = [] { return AuthSession::shared().state().isSignedIn; };
    if (!s.validIDToken)
        s.validIDToken = [] { return AuthSession::shared().validIDToken(); };
    if (!s.transcribeBatch)
        s.transcribeBatch = &TranscriptionDispatch::transcribeBatch;
    if (!s.recordFunnelStep)
        s.recordFunnelStep = [](SignInFunnel::Step step) { SignInFunnel::shared().record(step); };
    if (!s.microphoneStatus)
        s.microphoneStatus = [] { return platform::service<MicrophoneAuthorization>().authorizationStatus(); };
    if (!s.requestMicrophoneAccess) {
        // Nothing on this desktop asks the user: the answer is the grant as it stands, given
        // on a later turn so that the press which asked is over first, as with a real prompt.
        s.requestMicrophoneAccess = [this](std::function<void(bool)> answer) {
            // The status is read now, though the answer is delivered later. 3 is the value
            // continueDictationSetup starts on without asking; 0 counts as a yes here too, and any
            // other value as a no.
            const bool granted = m_services.microphoneStatus() == 3 || m_services.microphoneStatus() == 0;
            QTimer::singleShot(0, this, [answer = std::move(answer), granted] { answer(granted); });
        };
    }
    // A token minted before the sleep is likely stale by the next press.
    if (platform::isInstalled<Workspace>())
        connect(&platform::service<Workspace>(), &Workspace::didWake, this, &DictationSession::systemDidWake);
    // Comes last because it calls fetchToken, which has only just been given its default.
    warmRealtimeTokenPrefetch();
}

// Cancels the stream and the running finish, whose coroutine can outlast this object. A capture
// still under way is stopped without keeping its file, and the muter is undone so that other sound
// does not stay off.
DictationSession::~DictationSession()
{
    if (m_stream)
        m_stream->cancel();
    if (m_finish)
        m_finish->cancel.cancel();
    if (m_captureStarted && m_services.recorder) {
        m_services.recorder->stopDiscardingFile();
        if (m_services.muter)
            m_services.muter->restoreAfterDictation();
    }
}

// The process-wide services are looked up at first use, so that a session costs nothing until
// the user dictates.
DictationRecorder& DictationSession::recorder()
{
    if (!m_services.recorder)
        m_services.recorder = std::make_shared<DictationRecorder>();
    return *m_services.recorder;
}

VocabularyStore& DictationSession::vocabulary()
{
    return m_services.vocabulary ? *m_services.vocabulary : VocabularyStore::shared();
}

Pasteboard& DictationSession::pasteboard()
{
    return m_services.pasteboard ? *m_services.pasteboard : platform::service<Pasteboard>();
}

// --- Published state ----------------------------------------------------------------------------

void DictationSession::setArmed(bool value)
{
    // The setters emit changed() only for a real change, so they can be called freely on every
    // exit path.
    if (m_sessionArmed == value)
        return;
    m_sessionArmed = value;
    Q_EMIT changed();
}

void DictationSession::setRecording(bool value)
{
    if (m_recording == value)
        return;
    m_recording = value;
    Q_EMIT changed();
}

void DictationSession::setTranscribing(bool value)
{
    if (m_transcribing == value)
        return;
    m_transcribing = value;
    // Clearing the flag also stops the stall timer and takes back the offer to cancel, so the
    // exits need not do so themselves.
    if (!value)
        endTranscribingWatch();
    Q_EMIT changed();
}

void DictationSession::setStalled(bool value)
{
    if (m_stalled == value)
        return;
    m_stalled = value;
    Q_EMIT changed();
}

void DictationSession::setAudioLevel(float value)
{
    if (m_audioLevel == value)
        return;
    m_audioLevel = value;
    Q_EMIT changed();
}

void DictationSession::setLastError(const std::optional<QString>& message)
{
    m_controller.setLastError(message);
}

void DictationSession::recordStep(SignInFunnel::Step step)
{
    m_services.recordFunnelStep(step);
}

// Ends the transcribing state without setting an error; a failure to be shown has to be presented
// separately.
void DictationSession::endSessionQuietly()
{
    setTranscribing(false);
    m_pinWasUnavailableAtStart = false;
    m_controller.refreshPredictions();
}

// --- Toggle, begin and pins -----------------------------------------------------------------------

void DictationSession::dictationToggle()
{
    m_controller.noteMurnavelActivity();
    // One key serves for everything: it ends a running capture, is ignored during a transcription
    // unless that has stalled, is ignored during a rewrite, and otherwise starts a dictation.
    if (m_recording || m_sessionArmed) {
        dictationPressEnded();
        return;
    }
    // A press while text is on its way must not start a second recording. Once the stall watch has
    // offered to cancel, the same press takes up that offer.
    if (m_transcribing) {
        if (m_stalled)
            abandonDictationTranscription(AbandonReason::userCancelled);
        return;
    }
    if (m_controller.rewriteBusy())
        return;
    dictationPressBegan();
}

// Decides where the text will go before anything is recorded. A text target of our own wins, then
// the field focused now, then the field last used in another application. Each way ends in
// continueDictationSetup or in a refusal that leaves m_captureCommitted false.
void DictationSession::dictationPressBegan()
{
    m_controller.noteMurnavelActivity();
    // Refreshed before the test below, so that a permission granted since the last look counts for
    // this press.
    if (m_controller.refreshPermissions)
        m_controller.refreshPermissions();
    if (!m_controller.target().isTrusted()) {
        recordStep(SignInFunnel::Step::dictationBlockedAccessibility);
        setLastError(MurnavelController::accessibilityWaitingMessage.toString());
        m_holdArmed = false;
        return;
    }
    // A second begin during a running capture is ignored; going on would reset its pin and its
    // start time.
    if (m_recording || m_sessionArmed)
        return;
    recordStep(SignInFunnel::Step::dictationStarted);
    setLastError(std::nullopt);
    clearDictationFailure();
    dismissLearnedNotice();
    // Refreshes an ID token close to expiry, so the relay and the uploads find it fresh.
    [](QPointer<DictationSession> self) -> QCoro::Task<> {
        // The session is a parameter and not a capture: the lambda is a temporary whose captures
        // die with it, while a coroutine's parameters live on in its frame.
        if (!self)
            co_return;
        const std::optional<QString> ignored = co_await self->m_services.validIDToken();
        (void)ignored;
    }(this);

    // False until the target is settled. A release that finds it false throws the capture away
    // instead of transcribing it.
    m_captureCommitted = false;
    // Stands for a press still in force. The microphone's answer may come after the release, and
    // continueDictationSetup looks here to see whether to start at all.
    m_holdArmed = true;
    // Counted from the press, not from the recorder's start, so time spent on the microphone
    // question is part of it.
    m_speakingStartedAt = monotonicNow();
    m_captureStarted = false;
    setRecording(false);
    m_pinWasUnavailableAtStart = false;

    // Text bound for a view of our own needs no pin, so the search for a field in another
    // application is skipped.
    m_ownTextTarget = m_services.ownTextTarget ? m_services.ownTextTarget() : nullptr;
    if (m_ownTextTarget) {
        m_insertPin.reset();
        continueDictationSetup();
        return;
    }

    // The secure-input state of the focused field decides before any read: a password field
    // whose text cannot be read must not fall through to "no target" and record.
    if (m_controller.target().focusedFieldIsSecure()) {
        presentPasswordFieldFailure();
        return;
    }
    const qint32 ownPID = platform::service<Accessibility>().ownProcessID();
    std::optional<DictationPin> fresh;
    if (m_services.reader) {
        auto read = m_services.reader->bestTypingContextPair();
        if (auto* pair = std::get_if<TypingContextPair>(&read))
            fresh = *pair;
    }
    // The reader never returns a field of ours; focus in our own panel shows as our process
    // being the focused application.
    const AXElementRef focusedApp = platform::service<Accessibility>().focusedApplication();
    const bool ownFocus = !fresh && focusedApp && focusedApp->processID() == ownPID;
    // No field was read and the focus is not ours. Recording still goes ahead without a pin, and
    // m_pinWasUnavailableAtStart tells the insertion so; only a password field stops it.
    if (!fresh && !ownFocus) {
        const PinResolution resolution = cachedExternalDictationPin(ownPID);
        if (resolution.outcome == PinOutcome::secure) {
            presentPasswordFieldFailure();
            return;
        }
        m_insertPin = resolution.pin;
        m_pinWasUnavailableAtStart = resolution.outcome == PinOutcome::unavailable;
        continueDictationSetup();
        return;
    }
    if (fresh && isSecure(fresh->element)) {
        presentPasswordFieldFailure();
        return;
    }
    // A field whose process is unknown is treated as belonging to another application; only a
    // known match with our own process rules it out.
    const std::optional<qint32> pid = fresh && fresh->element ? fresh->element->processID() : std::nullopt;
    if (fresh && (!pid || *pid != ownPID)) {
        // Remembered for a later press that comes while one of our own panels has the focus.
        m_lastExternalPin = fresh;
        m_insertPin = fresh;
        continueDictationSetup();
        return;
    }
    // The focus is in one of our own panels (the keyboard): the field last used elsewhere.
    const PinResolution resolution = cachedExternalDictationPin(ownPID);
    // Stricter than the case above: with the focus in our own panel there is no other field to
    // fall back on, so a missing pin refuses the dictation.
    switch (resolution.outcome) {
    case PinOutcome::unavailable:
        setLastError(noTargetMessage.toString());
        m_holdArmed = false;
        return;
    case PinOutcome::secure:
        presentPasswordFieldFailure();
        return;
    case PinOutcome::pinned:
        m_insertPin = resolution.pin;
        continueDictationSetup();
        return;
    }
}

// Either sign is enough: the state of the focused field, or that of the element itself. The
// element may be null, and then only the first counts.
bool DictationSession::isSecure(const AXElementRef& element)
{
    return m_controller.target().focusedFieldIsSecure() || (element && FocusedAppReader::isSecureTextElement(element));
}

// Nothing has been recorded at this point, so the failure has no audio and no transcript. Clearing
// m_holdArmed ends the press; the release then finds nothing committed.
void DictationSession::presentPasswordFieldFailure()
{
    DictationFailure failure(DictationFailureKind::passwordField, false, false, DictationEngines::current());
    failure.title = passwordFieldMessage.toString();
    failure.detail = failure.title;
    presentDictationFailure(failure, std::nullopt);
    m_holdArmed = false;
}

// Tries a live read of the application last activated, then what is known of its focus, and only
// then the remembered pin. That order keeps an old field from being used while a password field
// has the focus.
DictationSession::PinResolution DictationSession::cachedExternalDictationPin(qint32 ownPID)
{
    const std::optional<qint32> last =
        m_services.reader ? m_services.reader->lastActivatedNonHostAppPID : m_controller.lastActivatedNonHostAppPID();
    // Process 0, our own process and a missing reader all skip the live read and leave only the
    // remembered pin.
    if (m_services.reader && last && *last != 0 && *last != ownPID) {
        auto read = m_services.reader->readTypingContextPair(*last);
        if (auto* pair = std::get_if<TypingContextPair>(&read)) {
            if (isSecure(pair->element))
                return {PinOutcome::secure, std::nullopt};
            m_lastExternalPin = *pair;
            return {PinOutcome::pinned, *pair};
        }
        // A password field is never read, so its read fails like that of a field that cannot
        // be read: what is known of the application's focus tells them apart. The field used
        // earlier is no stand-in for a password field that has the focus now.
        const AXElementRef focused = platform::service<Accessibility>().lastKnownFocusedElement(*last);
        // A focused element whose nature is unknown counts as a password field, so doubt refuses
        // the dictation.
        if (focused && focused->knownIsSecure().value_or(true))
            return {PinOutcome::secure, std::nullopt};
    }
    // There is no fresh pin to pass at this point, so the remembered one is looked up and checked
    // for a password field.
    return resolveExternalDictationPin(
        std::nullopt, [this, ownPID] { return usableCachedExternalDictationPin(ownPID); },
        [this](const AXElementRef& element) { return isSecure(element); });
}

// Returns the remembered pin only if it still fits. With a pin from process 410 and process 522
// activated last, nothing is returned. A pin without a known process passes both tests.
std::optional<DictationPin> DictationSession::usableCachedExternalDictationPin(qint32 ownPID) const
{
    if (!m_lastExternalPin)
        return std::nullopt;
    const std::optional<qint32> pid =
        m_lastExternalPin->element ? m_lastExternalPin->element->processID() : std::nullopt;
    if (pid && *pid == ownPID)
        return std::nullopt;
    const std::optional<qint32> last =
        m_services.reader ? m_services.reader->lastActivatedNonHostAppPID : m_controller.lastActivatedNonHostAppPID();
    // A field of an application that is no longer the last one activated is not used.
    if (last && *last != 0 && pid && *pid != *last)
        return std::nullopt;
    return m_lastExternalPin;
}

DictationSession::PinResolution DictationSession::resolveExternalDictationPin(
    const std::optional<DictationPin>& fresh, const std::function<std::optional<DictationPin>()>& cached,
    const std::function<bool(const AXElementRef&)>& isSecure)
{
    // The lookup runs only when there is no fresh pin. The secure test applies to whichever of the
    // two is used.
    std::optional<DictationPin> pin = fresh ? fresh : cached();
    if (!pin)
        return {PinOutcome::unavailable, std::nullopt};
    if (isSecure && isSecure(pin->element))
        return {PinOutcome::secure, std::nullopt};
    return {PinOutcome::pinned, pin};
}

// Only the process of the pinned element is passed on. Without an element the controller gets no
// field and resolves the target by itself.
QString DictationSession::bundleIDOfPin(const std::optional<DictationPin>& pin) const
{
    std::optional<LiveField> field;
    if (pin && pin->element) {
        field = LiveField{};
        field->processID = pin->element->processID();
    }
    return m_controller.resolvedTypingTargetBundleID(field);
}

// May be null, so callers test it before use.
std::shared_ptr<SpeculativePolishCache> DictationSession::speculativePolish() const
{
    return m_controller.dictationServices().speculativePolish;
}

// The tone follows the application the text goes to, not the one in front; capture start, finish
// and insertion all ask here so that they agree for the same pin.
VibeTone DictationSession::toneForPin(const std::optional<DictationPin>& pin) const
{
    return m_controller.preferences().vibeTone(vibeContext(bundleIDOfPin(pin)));
}

// The first name found wins: the application's profile, then the frontmost application if it is
// the one meant, then the frontmost one's name, and last the word Dictation.
QString DictationSession::transcriptTargetName(const std::optional<QString>& bundleID)
{
    if (bundleID && !bundleID->isEmpty()) {
        if (const auto profile = AppProfile::profile(*bundleID); profile && !profile->displayName.isEmpty())
            return profile->displayName;
        const auto front = platform::service<Workspace>().frontmostApplication();
        if (front && front->bundleIdentifier == *bundleID && !front->localizedName.isEmpty())
            return front->localizedName;
    }
    if (const auto front = platform::service<Workspace>().frontmostApplication(); front && !front->localizedName.isEmpty())
        return front->localizedName;
    return QStringLiteral("Dictation");
}

// Text of nothing but white space counts as no transcript; otherwise the ends are trimmed, so "
// hello " comes back as "hello".
std::optional<QString> DictationSession::salvageableRealtimeTranscript(const std::optional<QString>& committed)
{
    if (!committed)
        return std::nullopt;
    const QString trimmed = trimmedText(*committed);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// --- Capture start and the realtime connection ----------------------------------------------------

void DictationSession::continueDictationSetup()
{
    // From here on the release transcribes what was recorded instead of discarding it.
    m_captureCommitted = true;
    setArmed(true);
    // Also true when there is no token at all, and then nothing is logged. The new request runs
    // while the capture starts, and connectStream awaits its result.
    if (!prefetchedRealtimeTokenIsFresh()) {
        if (m_prefetchMintedAt)
            pathLog().notice(u"realtime token stale (%1s old); re-minting before connect",
                           {pub(m_prefetchMintedAt->secsTo(platform::service<Clock>().now()))});
        warmRealtimeTokenPrefetch();
    }
    // With the grant in place the capture starts within the press itself, so no speech is lost to
    // a detour through the event loop.
    if (m_services.microphoneStatus() == 3) {
        recordStep(SignInFunnel::Step::micGranted);
        startElevenLabsCapture();
        return;
    }
    m_services.requestMicrophoneAccess([self = QPointer<DictationSession>(this)](bool granted) {
        // The answer may come after the session has gone or after the press has ended, so both are
        // checked again here.
        if (!self)
            return;
        if (granted) {
            self->recordStep(SignInFunnel::Step::micGranted);
            // If the press is over, nobody is speaking any more: the user is only told that the
            // microphone is now available.
            if (self->m_holdArmed)
                self->startElevenLabsCapture();
            else
                self->setLastError(micGrantedLaterMessage.toString());
            return;
        }
        self->recordStep(SignInFunnel::Step::micDenied);
        self->setLastError(micDeniedMessage.toString());
        // After a release dictationPressEnded has already cleaned up, so only a press still in
        // force is dropped.
        if (self->m_holdArmed)
            self->dropSession();
    });
}

// Gives up a press that never got as far as recording. The recorder, the muter and the
// transcribing state are left alone, because none has been touched by then.
void DictationSession::dropSession()
{
    m_insertPin.reset();
    m_holdArmed = false;
    m_captureCommitted = false;
    setRecording(false);
    setArmed(false);
}

// An empty setting fits, and so does any code that resolves to "en"; one that resolves to "de"
// does not, and its dictation then goes without a stream.
bool DictationSession::assemblyAIStreamFitsLanguage(const QString& languageCode)
{
    const QString trimmed = languageCode.trimmed();
    if (trimmed.isEmpty())
        return true;
    const std::optional<QString> iso = LanguageCodes::iso6391(trimmed);
    // A setting that names no language is automatic detection.
    return !iso || *iso == u"en";
}

// Starts the capture for whichever engine is selected, despite the name. The recorder comes first,
// then the muter, the callbacks and finally the connection, so a failed microphone leaves nothing
// else to undo but the new stream.
void DictationSession::startElevenLabsCapture()
{
    if (m_stream)
        m_stream->cancel();
    m_stream.reset();
    m_connected.reset();

    UserPreferences& preferences = m_controller.preferences();
    const DictationEngine engine = DictationEngines::current();
    // Left null, it means batch only: the recording is made as usual and the finish uploads the
    // file.
    std::shared_ptr<DictationStream> stream;
    if (engine == DictationEngine::assemblyAI && !assemblyAIStreamFitsLanguage(preferences.elevenLabsSTTLanguageCode()))
        realtimeLog().info(u"AssemblyAI realtime is English-only; the dictation language goes to the batch upload");
    else
        stream = m_services.makeStream(engine);

    VocabularyStore* vocabulary = &this->vocabulary();
    const ElevenLabsSTTRequestOptions options =
        preferences.elevenLabsSTTRequestOptions([vocabulary](int limit) { return vocabulary->biasedDictationTerms(limit); });
    DictationStream::ConnectOptions connectOptions;
    connectOptions.requestOptions = options;
    if (!options.keyterms.isEmpty()) {
        // A compact JSON array in one string: the terms foo and bar become ["foo","bar"]. With no
        // terms the option stays unset.
        const QByteArray json = QJsonDocument(QJsonArray::fromStringList(options.keyterms)).toJson(QJsonDocument::Compact);
        if (!json.isEmpty())
            connectOptions.keytermsPrompt = QString::fromUtf8(json);
    }
    connectOptions.voiceFocus = preferences.assemblyAIVoiceFocus();
    connectOptions.voiceFocusThreshold = preferences.assemblyAIVoiceFocusThreshold();
    connectOptions.redactPII = preferences.assemblyAIRedactPII();

    DictationRecorder& recorder = this->recorder();
    // m_stream is not set yet, so on failure the local stream must be cancelled here; dropSession
    // would not reach it.
    if (const auto error = recorder.start(preferences.dictationInputDeviceUID())) {
        if (stream)
            stream->cancel();
        setLastError(micStartFailedPrefix.toString() + error->description());
        dropSession();
        return;
    }
    // Muted only once the recorder runs, so a failed start never silences other sound.
    // dictationPressEnded and the destructor undo it.
    if (preferences.pauseMediaDuringDictation() && m_services.muter)
        m_services.muter->muteForDictation();
    m_stream = stream;

    if (stream) {
        // Set before the connection is made, so the stream is also handed what is said while its
        // token is still being fetched. The callback shares ownership of the stream.
        recorder.setOnBuffer([stream](const AudioBuffer& buffer) { stream->appendBuffer(buffer); });
        const double timeout = tuningSeconds(polishTimeoutKey, 1.75);
        const VibeTone tone = toneForPin(m_insertPin);
        const PolishIntensity intensity = preferences.polishIntensity();
        // The controller's cache, the one insertion takes from when the dictation ends.
        const std::shared_ptr<SpeculativePolishCache> shared = speculativePolish();
        // Drops what was prepared for the previous dictation, so that this one cannot pick up its
        // text.
        if (shared)
            shared->reset();
        // The committed text arrives on the socket thread; the cache lives on this one.
        std::weak_ptr<SpeculativePolishCache> cache = shared;
        // Terms, tone, intensity and timeout are copied into the callback, which runs on another
        // thread and must not read the preferences there.
        const QStringList keyterms = options.keyterms;
        QPointer<DictationSession> self(this);
        stream->setOnCommittedTextChanged([self, cache, timeout, keyterms, tone, intensity](const QString& text) {
            // With polishing off there is nothing to prepare ahead.
            if (intensity == PolishIntensity::none)
                return;
            QMetaObject::invokeMethod(
                self,
                [cache, text, timeout, keyterms, tone, intensity] {
                    if (const auto polish = cache.lock())
                        polish->prime(text, timeout, keyterms, tone, intensity);
                },
                Qt::QueuedConnection);
        });
    }
    // Level and interruption reports are queued to the session's thread as well. The pointer is
    // tested inside the queued call, where the session can no longer vanish in between.
    QPointer<DictationSession> self(this);
    recorder.setOnLevel([self](float level) {
        QMetaObject::invokeMethod(
            self,
            [self, level] {
                if (self)
                    self->updateDictationAudioLevel(level);
            },
            Qt::QueuedConnection);
    });
    recorder.setOnInterrupted([self] {
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->dictationMicInterrupted();
            },
            Qt::QueuedConnection);
    });
    // Set only when the recorder really runs: the release and the destructor go by it to decide
    // whether there is a recording to stop.
    m_captureStarted = true;
    setRecording(true);

    if (!stream) {
        // No stream will use the prefetched token, so it is let go; the end of the finish asks for
        // a new one.
        m_prefetchTask.reset();
        return;
    }
    connectStream(stream, engine, connectOptions);
}

// Picks the way in: a local key connects at once; AssemblyAI otherwise goes through the relay when
// signed in, or by token when not; ElevenLabs uses the prefetched token.
void DictationSession::connectStream(const std::shared_ptr<DictationStream>& stream, DictationEngine engine,
                                     const DictationStream::ConnectOptions& options)
{
    using Type = DictationStream::Credential::Type;
    // Tells the finish that connecting has been tried or given up. True means only that connect()
    // was called; whether the session has started is asked of the stream separately. Every path
    // must resume it, or the finish would wait for good.
    m_connected = std::make_shared<ResumeOnce<bool>>();
    if (engine == DictationEngine::assemblyAI) {
        if (const auto key = DevEnvFile::resolve(assemblyAIKeyNames())) {
            stream->connect({Type::apiKey, *key}, options);
            m_connected->resume(true);
            return;
        }
        if (m_services.signedIn()) {
            connectThroughRelay(stream, options);
            // Only relayed streams have this time limit.
            scheduleRelayCutoff(stream);
            return;
        }
        connectWithToken(stream, options, assemblyAITokenRoute.toString(), std::nullopt);
        return;
    }
    if (const auto key = DevEnvFile::resolve(elevenLabsKeyNames())) {
        stream->connect({Type::apiKey, *key}, options);
        m_connected->resume(true);
        return;
    }
    // Taken out so that a later press cannot use the same token again. A moved-from optional still
    // holds a value, hence the reset.
    std::optional<ResumeOnce<std::optional<QString>>> prefetched = std::move(m_prefetchTask);
    m_prefetchTask.reset();
    connectWithToken(stream, options, elevenLabsTokenRoute.toString(), std::move(prefetched));
}

QCoro::Task<> DictationSession::connectThroughRelay(std::shared_ptr<DictationStream> stream,
                                                    DictationStream::ConnectOptions options)
{
    QPointer<DictationSession> self(this);
    // Copied before the first await: by the time the token arrives, the release may have taken
    // m_connected out of the session, or the session may be gone.
    const std::shared_ptr<ResumeOnce<bool>> connected = m_connected;
    const std::optional<QString> token = co_await m_services.validIDToken();
    if (!self) {
        connected->resume(false);
        co_return;
    }
    if (token && !token->isEmpty()) {
        realtimeLog().info(u"AssemblyAI realtime connecting (relay)");
        stream->connect({DictationStream::Credential::Type::cloudRelay, *token}, options);
        connected->resume(true);
        co_return;
    }
    realtimeLog().error(u"relay: no ID token; batch fallback on release");
    // The stream is cancelled before the waiter is released, so the finish does not resume on one
    // that could still connect.
    dropStreamIfCurrent(stream);
    connected->resume(false);
}

QCoro::Task<> DictationSession::connectWithToken(std::shared_ptr<DictationStream> stream,
                                                 DictationStream::ConnectOptions options, QString route,
                                                 std::optional<ResumeOnce<std::optional<QString>>> prefetched)
{
    QPointer<DictationSession> self(this);
    const std::shared_ptr<ResumeOnce<bool>> connected = m_connected;
    const bool assemblyAI = route == assemblyAITokenRoute;
    // Copied because it may be needed after the wait for the prefetched token, when the session
    // may no longer exist.
    auto fetch = m_services.fetchToken;
    std::optional<QString> token;
    if (prefetched)
        token = co_await *prefetched;
    // A prefetch that ended without a token gets one more try here. With a token in hand no
    // request is made.
    if (!token) {
        const std::optional<QString> fetched = co_await fetch(route);
        token = fetched;
    }
    // Even without a session the waiter is resumed, so that no finish stays suspended.
    if (!self) {
        connected->resume(false);
        co_return;
    }
    if (token && !token->isEmpty()) {
        realtimeLog().info(assemblyAI ? u"AssemblyAI realtime connecting (token ready)" : u"realtime connecting (token ready)");
        stream->connect({DictationStream::Credential::Type::token, *token}, options);
        connected->resume(true);
        co_return;
    }
    realtimeLog().error(assemblyAI ? u"AssemblyAI realtime token unavailable; batch fallback on release"
                                   : u"realtime token unavailable; batch fallback on release");
    dropStreamIfCurrent(stream);
    connected->resume(false);
}

// The given stream is cancelled in any case, but the member is cleared only if it still holds that
// one. The release may already have taken it, and a later press may have put in another.
void DictationSession::dropStreamIfCurrent(const std::shared_ptr<DictationStream>& stream)
{
    stream->cancel();
    if (m_stream == stream)
        m_stream.reset();
}

void DictationSession::scheduleRelayCutoff(const std::shared_ptr<DictationStream>& stream)
{
    // Held weakly, so the timer does not keep a finished stream alive.
    m_relayCutoffStream = stream;
    m_relayCutoffTimer = clockTimer(this, relayCutoff, [this] {
        const auto stream = m_relayCutoffStream.lock();
        // Only the stream it was made for, and only while the session still holds it.
        if (!stream || stream != m_stream)
            return;
        realtimeLog().info(u"relay: utterance passed %1s; closing stream, batch will transcribe",
                           {pub(qint64(relayCutoff.count()))});
        // Only the stream is closed. The recorder runs on, and the file it writes has the whole
        // dictation for the upload.
        stream->cancel();
    });
}

// --- The end of the press, the stall watch and the abandon --------------------------------------------

void DictationSession::dictationPressEnded()
{
    m_controller.noteMurnavelActivity();
    // The start time is used up here. Without one, the duration measured last still stands.
    if (m_speakingStartedAt) {
        m_lastSpeakingSeconds = secondsBetween(*m_speakingStartedAt, monotonicNow());
        m_speakingStartedAt.reset();
    }
    const double speakingSeconds = m_lastSpeakingSeconds;
    // Copied to a local because the member is shared between dictations, while the finish runs on
    // after this method returns.
    const bool pinWasUnavailable = m_pinWasUnavailableAtStart;
    setArmed(false);
    setAudioLevel(0);
    const bool committed = m_captureCommitted;
    m_captureCommitted = false;
    m_holdArmed = false;
    DictationRecorder& recorder = this->recorder();

    const auto restoreAudio = [this] {
        if (m_services.muter)
            m_services.muter->restoreAfterDictation();
    };

    // The press was refused or dropped before a target was settled. Whatever exists is thrown
    // away, and nothing is transcribed or archived.
    if (!committed) {
        if (m_stream)
            m_stream->cancel();
        m_stream.reset();
        m_connected.reset();
        recorder.stopDiscardingFile();
        restoreAudio();
        m_captureStarted = false;
        setRecording(false);
        setTranscribing(false);
        m_insertPin.reset();
        m_pinWasUnavailableAtStart = false;
        m_controller.refreshPredictions();
        return;
    }

    // Set while the recording flag still stands, so an observer sees no idle gap between recording
    // and transcribing.
    setTranscribing(true);
    // Pin, stream and connection leave the session here and belong to this finish alone, so the
    // next press starts with empty members.
    const std::optional<DictationPin> pin = std::exchange(m_insertPin, std::nullopt);
    const std::shared_ptr<DictationStream> stream = std::exchange(m_stream, nullptr);
    const std::shared_ptr<ResumeOnce<bool>> connected = std::exchange(m_connected, nullptr);

    if (!m_captureStarted) {
        // The press ended while the microphone was being asked for.
        if (stream)
            stream->cancel();
        recorder.stopDiscardingFile();
        restoreAudio();
        setRecording(false);
        setTranscribing(false);
        m_pinWasUnavailableAtStart = false;
        m_controller.refreshPredictions();
        return;
    }

    // The recorder stops before the other sound is restored, so that sound does not get into the
    // end of the recording.
    const std::optional<QString> file = recorder.stopAndTakeFileURL();
    restoreAudio();
    m_captureStarted = false;
    setRecording(false);

    auto finish = std::make_shared<Finish>();
    finish->pin = pin;
    finish->speakingSeconds = speakingSeconds;
    if (file) {
        finish->fileURL = *file;
        // Both the member and the watch are set before the call: the coroutine runs at once up to
        // its first real wait, and an abandon must be able to find the Finish.
        m_finish = finish;
        beginTranscribingWatch();
        finishElevenLabsDictation(finish, stream, connected, pinWasUnavailable);
        return;
    }

    // Without a file there is nothing to upload, so the text the stream has committed so far is
    // all that can be rescued. It is read before the stream is cancelled below.
    const std::optional<QString> salvage =
        salvageableRealtimeTranscript(stream ? std::optional<QString>(stream->committedText()) : std::nullopt);
    const TranscriptionSource source = stream ? sourceFor(*stream) : TranscriptionSource::elevenLabs;
    if (stream)
        stream->cancel();
    if (!salvage) {
        setTranscribing(false);
        m_pinWasUnavailableAtStart = false;
        m_controller.refreshPredictions();
        return;
    }
    realtimeLog().info(u"recording file missing; inserting %1 committed realtime chars", {pub(salvage->size())});
    // No recording to archive: an abandon only resets the state.
    finish->hasContext = false;
    m_finish = finish;
    beginTranscribingWatch();
    [](QPointer<DictationSession> self, std::shared_ptr<Finish> finish, QString raw, TranscriptionSource source,
       bool pinWasUnavailable) -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->insertTranscript(finish, raw, std::nullopt, source, pinWasUnavailable);
        // There is no file to delete, so exitFinish is not needed. The member is cleared only if
        // no abandon or later dictation has replaced it.
        if (self && self->m_finish == finish)
            self->m_finish.reset();
    }(this, finish, *salvage, source, pinWasUnavailable);
}

// One timer serves two stages. After stallDelay it offers to cancel and starts itself again; after
// abandonAfterStall more it gives the transcription up as timed out.
void DictationSession::beginTranscribingWatch()
{
    m_stallPhaseFired = false;
    m_stallTimer = clockTimer(this, stallDelay, [this] {
        if (!m_transcribing)
            return;
        if (!m_stallPhaseFired) {
            m_stallPhaseFired = true;
            setStalled(true);
            pathLog().notice(u"transcription still running after %1s; offering cancel", {pub(qint64(stallDelay.count()))});
            // The timer is single-shot, so the second stage needs this restart; m_stallPhaseFired
            // tells the two firings apart.
            m_stallTimer->start(abandonAfterStall);
            return;
        }
        abandonDictationTranscription(AbandonReason::timedOut);
    });
}

void DictationSession::endTranscribingWatch()
{
    m_stallTimer.reset();
    setStalled(false);
}

// Takes the Finish away from the session and cancels it, then keeps the audio. A timeout shows a
// failure; a cancel by the user archives without one. With no recording to keep, only the state is
// reset.
void DictationSession::abandonDictationTranscription(AbandonReason reason)
{
    if (!m_transcribing)
        return;
    pathLog().notice(u"abandoning transcription (%1)",
                   {pub(reason == AbandonReason::userCancelled ? QStringLiteral("cancelled by user")
                                                               : QStringLiteral("timed out"))});
    // Taken out first, so the cancelled coroutine's exitFinish finds another value in the member
    // and leaves it alone.
    const std::shared_ptr<Finish> finish = std::exchange(m_finish, nullptr);
    if (finish)
        finish->cancel.cancel();
    if (!finish || !finish->hasContext || finish->fileURL.isEmpty()) {
        endSessionQuietly();
        return;
    }
    const DictationEngine engine = DictationEngines::current();
    if (reason == AbandonReason::timedOut) {
        // The cancelled finish deletes the recording only after this has archived it.
        handleDictationTranscriptionFailure(DictationFailureKind::serviceUnavailable,
                                            TranscriptionDispatch::usingPersonalKey(engine), finish->pin,
                                            finish->fileURL, finish->speakingSeconds, sourceFor(engine));
        return;
    }
    if (!archiveFailedRecording(finish->pin, finish->fileURL, finish->speakingSeconds, sourceFor(engine),
                                QStringLiteral("Cancelled")))
        pathLog().error(u"could not archive cancelled dictation audio; recording is lost");
    endSessionQuietly();
}

// Handled like a release, so what was said up to the interruption is still transcribed.
void DictationSession::dictationMicInterrupted()
{
    if (!m_recording && !m_sessionArmed)
        return;
    pathLog().notice(u"microphone stopped by the system mid-dictation; ending it");
    dictationPressEnded();
}

void DictationSession::updateDictationAudioLevel(float level)
{
    // A level queued before the end can arrive after it; dropping it keeps the meter at 0.
    if (!m_recording && !m_sessionArmed)
        return;
    const float current = m_audioLevel;
    // The meter rises fast and falls slowly. From 0, a level of 0.8 gives 0.4; from there, silence
    // gives 0.34 rather than 0.
    const float factor = level > current ? 0.5F : 0.15F;
    setAudioLevel(current + (level - current) * factor);
}

// --- The finish --------------------------------------------------------------------------------------

double DictationSession::tuningSeconds(QStringView key, double fallback)
{
    const double stored = platform::service<DefaultsStore>().doubleReading(key.toString());
    // A stored value counts only if it is finite, above 0 and at most 600 s. A missing or damaged
    // setting therefore cannot produce a zero or endless timeout.
    if (!std::isfinite(stored) || stored <= 0 || stored > 600)
        return fallback;
    return stored;
}

// Turns a released recording into text for whichever engine is selected. A realtime transcript is
// inserted directly, a deferred or failed stream leads to the batch upload, and a relay rejection
// does neither but keeps what was heard. After an await the session and the cancel token must be
// checked before members are touched.
QCoro::Task<> DictationSession::finishElevenLabsDictation(std::shared_ptr<Finish> finish,
                                                          std::shared_ptr<DictationStream> stream,
                                                          std::shared_ptr<ResumeOnce<bool>> connected,
                                                          bool pinWasUnavailableAtStart)
{
    QPointer<DictationSession> self(this);
    UserPreferences& preferences = m_controller.preferences();
    VocabularyStore* vocabulary = &this->vocabulary();
    const ElevenLabsSTTRequestOptions options =
        preferences.elevenLabsSTTRequestOptions([vocabulary](int limit) { return vocabulary->biasedDictationTerms(limit); });
    const double minimum = tuningSeconds(realtimeMinSecondsKey, 0.1);
    const double speakingSeconds = finish->speakingSeconds;
    const DictationEngine engine = DictationEngines::current();
    DictationEngines::logActive(pathLog());

    bool useRealtime = false;
    switch (engine) {
    case DictationEngine::elevenLabs:
    case DictationEngine::assemblyAI:
        // Both bounds are included. With the fallback minimum of 0.1 s, 0.05 s of speech goes to
        // the upload, while 0.1 s still uses the stream.
        useRealtime = !(speakingSeconds > realtimeMaxSeconds) && !(minimum > speakingSeconds);
        break;
    case DictationEngine::groq:
    case DictationEngine::deepinfra:
        break;
    }

    // Separate from engine because a failed stream can move the upload to another service.
    DictationEngine batchEngine = engine;
    std::optional<QString> realtimeText;
    std::optional<DictationFailureKind> relayKind;
    if (!useRealtime) {
        if (stream)
            stream->cancel();
        if (!DictationEngines::hasRealtimeStream(engine))
            pathLog().notice(u"engine %1 selected; skipping realtime entirely", {pub(toRaw(engine))});
        else if (minimum > speakingSeconds)
            pathLog().notice(u"short utterance (%1s < %2s); skipping realtime, using batch for accuracy",
                           {pub(QString::number(speakingSeconds, 'f', 1)), pub(QString::number(minimum, 'f', 1))});
        else
            pathLog().notice(u"long utterance (%1s > %2s); skipping realtime, using batch upload",
                           {pub(qint64(speakingSeconds)), pub(qint64(realtimeMaxSeconds))});
    } else if (!stream) {
        pathLog().notice(u"realtime not attempted (no stream); using batch upload");
    } else {
        const std::chrono::nanoseconds start = monotonicNow();
        const QString committed = stream->committedText();
        const std::shared_ptr<SpeculativePolishCache> cache = speculativePolish();
        // Starts polishing the text committed so far while the stream is still being closed, so
        // the result may be ready by the time of insertion.
        if (cache && !committed.isEmpty() && preferences.polishIntensity() != PolishIntensity::none)
            cache->prime(committed, tuningSeconds(polishTimeoutKey, 1.75), options.keyterms, toneForPin(finish->pin),
                         preferences.polishIntensity());
        // Cancelling the Finish must also cancel the stream, or the wait for its last words would
        // run on after an abandon.
        const auto cancelSubscription = finish->cancel.onCancel([stream] { stream->cancel(); });
        if (connected) {
            // The answer is not needed: if connecting was given up, the stream itself reports that
            // through its outcome below.
            const bool ignored = co_await *connected;
            (void)ignored;
        }
        if (!self || finish->cancel.isCancelled()) {
            if (self)
                exitFinish(finish);
            co_return;
        }
        const qint64 connectWait = millisecondsSince(start);
        // connect() having been called does not mean the session is up. It gets up to 1 s more,
        // looked at every 50 ms, so about 20 times at the most.
        const std::chrono::nanoseconds deadline = monotonicNow() + std::chrono::seconds(1);
        while (monotonicNow() < deadline && !stream->sessionStarted() && !finish->cancel.isCancelled())
            co_await BatchHttp::pause(std::chrono::milliseconds(50), finish->cancel);
        if (!self)
            co_return;
        const RealtimeOutcome outcome = co_await stream->finish(tuningSeconds(realtimeFinishTimeoutKey, 1.5));
        if (!self)
            co_return;
        switch (outcome.kind) {
        case RealtimeOutcome::Kind::transcript:
            realtimeLog().info(u"realtime transcript (%1 chars)", {pub(outcome.text.size())});
            pathLog().notice(u"dictation engine RESULT: %1 realtime (%2) — %3 chars in %4ms (connect-wait %5ms)",
                           {pub(stream->engineLabel()), pub(stream->modelName()), pub(outcome.text.size()),
                            pub(millisecondsSince(start)), pub(connectWait)});
            realtimeText = outcome.text;
            break;
        // realtimeText stays empty here, which is what leads on to the batch upload below.
        case RealtimeOutcome::Kind::deferToBatch:
            realtimeLog().error(u"realtime deferred to batch (%1); same engine", {pub(outcome.text)});
            break;
        case RealtimeOutcome::Kind::failed:
            realtimeLog().error(u"realtime failed (%1); falling back to batch upload", {pub(outcome.text)});
            // Only an engine that is merely the built-in default is swapped for another. One
            // selected in any other way is kept for the upload.
            if (engine == DictationEngine::assemblyAI &&
                DictationEngines::currentSource() == DictationEngines::builtInDefaultSource) {
                batchEngine = DictationEngine::elevenLabs;
                pathLog().notice(u"realtime failure on the default engine — batch goes straight to %1",
                               {pub(DictationEngines::label(batchEngine))});
            }
            break;
        case RealtimeOutcome::Kind::relayRejected:
            realtimeLog().info(u"relay rejected the stream (%1) after %2 chars",
                               {pub(toRaw(outcome.failureKind)), pub(outcome.text.size())});
            // Both values are set in this case only, and the pair selects the branch below that
            // skips the batch upload.
            relayKind = outcome.failureKind;
            realtimeText = outcome.text;
            break;
        }
    }

    if (realtimeText && !relayKind) {
        co_await insertTranscript(finish, *realtimeText, finish->fileURL, sourceFor(*stream), pinWasUnavailableAtStart);
        if (self)
            exitFinish(finish);
        co_return;
    }
    if (relayKind) {
        // Text heard before the rejection is inserted first and the reason shown after it. With no
        // text, the normal failure path runs and archives the recording.
        if (!trimmedText(*realtimeText).isEmpty()) {
            co_await insertTranscript(finish, *realtimeText, finish->fileURL, TranscriptionSource::assemblyAI,
                                      pinWasUnavailableAtStart);
            if (self && !finish->cancel.isCancelled())
                presentDictationFailure(DictationFailure(*relayKind, false, false, engine), std::nullopt);
        } else if (!finish->cancel.isCancelled()) {
            handleDictationTranscriptionFailure(*relayKind, false, finish->pin, finish->fileURL, speakingSeconds,
                                                TranscriptionSource::assemblyAI);
        }
        if (self)
            exitFinish(finish);
        co_return;
    }

    // The batch upload.
    const bool usingPersonalKey = TranscriptionDispatch::usingPersonalKey(batchEngine);
    const std::chrono::nanoseconds batchStart = monotonicNow();
    // The dispatch may be served by another engine than the one asked for, and reports it through
    // onEngineUsed. The log and the history source follow that report. It is shared because the
    // callback may outlive this frame.
    auto served = std::make_shared<DictationEngine>(batchEngine);
    TranscriptionDispatch::Request request;
    request.recording = finish->fileURL;
    request.elevenLabsOptions = options;
    request.engine = batchEngine;
    request.assemblyAIRedactPII = preferences.assemblyAIRedactPII();
    // Filler words stay in only when polishing is off.
    request.assemblyAIKeepFillerWords = preferences.polishIntensity() == PolishIntensity::none;
    request.log = pathLog();
    request.onEngineUsed = [served](DictationEngine used) { *served = used; };
    request.cancel = finish->cancel;
    std::optional<QString> text;
    std::exception_ptr error;
    if (!finish->cancel.isCancelled()) {
        try {
            const QString answer = co_await m_services.transcribeBatch(std::move(request));
            text = answer;
        } catch (...) {
            // Kept rather than handled here, so that the checks for a lost session and an abandon
            // come first; an upload that throws because it was cancelled is then not shown as a
            // failure.
            error = std::current_exception();
        }
    }
    if (!self)
        co_return;
    // The abandon has already archived the audio and reset the state, so only the file and the
    // Finish are left to clear up.
    if (finish->cancel.isCancelled()) {
        exitFinish(finish);
        co_return;
    }
    if (text) {
        pathLog().notice(u"dictation engine RESULT: %1 — %2 chars in %3ms",
                       {pub(DictationEngines::label(*served)), pub(text->size()), pub(millisecondsSince(batchStart))});
        co_await insertTranscript(finish, *text, finish->fileURL, sourceFor(*served), pinWasUnavailableAtStart);
    } else {
        const DictationFailureKind kind = DictationFailure::classify(error);
        QString description;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            description = QString::fromUtf8(e.what());
        } catch (...) {
            description = QStringLiteral("unknown error");
        }
        pathLog().error(u"dictation failed: %1 unavailable (%2) — %3",
                        {pub(DictationEngines::label(batchEngine)), pub(toRaw(kind)), pub(description)});
        // Must come before exitFinish, which deletes the file this archives.
        handleDictationTranscriptionFailure(kind, usingPersonalKey, finish->pin, finish->fileURL, speakingSeconds,
                                            sourceFor(batchEngine));
    }
    if (self)
        exitFinish(finish);
}

// Polishes the raw text and hands it to the insertion callback. It returns early without inserting
// if the Finish was cancelled, the permission has been withdrawn or the session has gone.
QCoro::Task<> DictationSession::insertTranscript(std::shared_ptr<Finish> finish, QString raw,
                                                 std::optional<QString> audioFile, TranscriptionSource source,
                                                 bool pinWasUnavailableAtStart)
{
    QPointer<DictationSession> self(this);
    if (finish->cancel.isCancelled())
        co_return;
    // Asked again because the permission can be withdrawn between the press and the transcript.
    if (m_controller.refreshPermissions)
        m_controller.refreshPermissions();
    if (!m_controller.target().isTrusted()) {
        setTranscribing(false);
        m_pinWasUnavailableAtStart = false;
        // The transcript and its recording go to the history first: the recording is deleted
        // when the finish ends, and the pill's copy lasts only 12 s.
        DictationFailure failure(DictationFailureKind::insertionBlocked, false, false, DictationEngines::current());
        if (!trimmedText(raw).isEmpty()) {
            const std::optional<TranscriptionRecord> record = m_controller.recordDictationHistory(
                {raw, raw, bundleIDOfPin(finish->pin), finish->speakingSeconds, audioFile, source, failure.title});
            failure.audioSaved = record && record->audioFilename;
        }
        // This puts the failure's detail on the error line, which the call below then replaces, so
        // the two must keep this order.
        presentDictationFailure(failure, raw);
        // The error line names what to do, rather than repeat the pill.
        setLastError(MurnavelController::accessibilityWaitingMessage.toString());
        m_controller.refreshPredictions();
        co_return;
    }
    const PolishIntensity intensity = m_controller.preferences().polishIntensity();
    const VibeTone tone = toneForPin(finish->pin);
    const std::optional<QString> preceding =
        m_services.dictationPrecedingText ? m_services.dictationPrecedingText(finish->pin) : std::nullopt;
    // Without a polishing service the raw text is inserted as it stands, marked as not polished.
    PolishedDictationTranscript result{raw, false};
    if (m_services.polishedTranscriptIfEnabled) {
        const PolishedDictationTranscript polished = co_await m_services.polishedTranscriptIfEnabled(raw, tone, intensity);
        result = polished;
    }
    // An abandon during the polishing must win: text arriving in the field after the user
    // cancelled would be a surprise.
    if (!self || finish->cancel.isCancelled())
        co_return;
    DictationTranscriptInsertion insertion;
    insertion.text = result.text;
    insertion.preferredPin = finish->pin;
    insertion.ownTextTarget = m_ownTextTarget;
    insertion.audioFileURL = audioFile;
    insertion.source = source;
    insertion.speakingSeconds = finish->speakingSeconds;
    insertion.pinWasUnavailableAtStart = pinWasUnavailableAtStart;
    insertion.rawText = raw;
    // Capitals are left out only for the very casual tone, and only when polishing really took
    // place. A raw transcript is capitalized in any tone.
    insertion.capitalize = !(tone == VibeTone::veryCasual && result.polished);
    insertion.precedingText = preceding;
    if (m_services.applyDictationTranscript)
        m_services.applyDictationTranscript(insertion);
    else
        pathLog().error(u"no insertion path installed; transcript dropped");
    // Cleared only now, so the stall watch covers the polishing as well as the transcription.
    setTranscribing(false);
    m_pinWasUnavailableAtStart = false;
    m_controller.refreshPredictions();
}

// Every finish that owns a file should end here, after any archiving, because the recording is
// deleted. It also fetches a token for the next press.
void DictationSession::exitFinish(const std::shared_ptr<Finish>& finish)
{
    if (!finish->fileURL.isEmpty())
        QFile::remove(finish->fileURL);
    warmRealtimeTokenPrefetch();
    // After an abandon the member is empty, or it may already hold the next dictation's Finish,
    // which must not be dropped.
    if (m_finish == finish)
        m_finish.reset();
}

// --- Failure and learned pills ----------------------------------------------------------------------

void DictationSession::presentDictationFailure(const DictationFailure& failure, const std::optional<QString>& transcript)
{
    m_failure = failure;
    m_failureTranscript = transcript;
    // The password notice appears only as a pill; the error line keeps what it had.
    if (failure.kind != DictationFailureKind::passwordField)
        setLastError(failure.detail);
    // A failure that carries a transcript stays up for a different time, so the user has a chance
    // to copy it. Assigning the timer also stops the countdown of an earlier failure.
    const auto delay = transcript ? failureWithTranscriptDelay : failureDelay;
    m_failureTimer = clockTimer(this, delay, [this] {
        m_failure.reset();
        m_failureTranscript.reset();
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

void DictationSession::clearDictationFailure()
{
    // The timer goes first, so that it cannot fire later and clear a newer failure.
    m_failureTimer.reset();
    if (!m_failure && !m_failureTranscript)
        return;
    m_failure.reset();
    m_failureTranscript.reset();
    Q_EMIT changed();
}

bool DictationSession::copyDictationFailureText()
{
    // The transcript is preferred to the error text. If neither has anything but white space, the
    // clipboard is left untouched and false is returned.
    std::optional<QString> text = m_failureTranscript;
    if (!text && m_failure)
        text = m_failure->detail;
    if (!text || trimmedText(*text).isEmpty())
        return false;
    pasteboard().writeItems({PasteboardItem::fromText(*text)});
    return true;
}

// Writes a history entry without text, with the reason in its place. A record that was made but
// holds no audio file counts as not saved.
bool DictationSession::archiveFailedRecording(const std::optional<DictationPin>& pin, const QString& fileURL,
                                              double speakingSeconds, TranscriptionSource source,
                                              const QString& reason)
{
    const std::optional<TranscriptionRecord> record = m_controller.recordDictationHistory(
        {{}, {}, bundleIDOfPin(pin), speakingSeconds, fileURL, source, reason});
    return record && record->audioFilename;
}

// Moves recordings left over from an earlier run into the history. Files changed at or after
// launchedAt belong to this run, perhaps to a capture still going on, and are skipped.
void DictationSession::recoverInterruptedRecordings(const QDateTime& launchedAt)
{
    const QString folder = AudioTempFolder::path();
    if (folder.isEmpty())
        return;
    const std::optional<int> retentionDays = DictationAudioArchive::currentRetentionDays();
    // With 7 days the cutoff lies 604,800 s before the launch. With 0 it is the launch itself, so
    // every leftover counts as expired. Without a limit it stays invalid and is not used.
    const QDateTime cutoff = retentionDays ? launchedAt.addSecs(-qint64(*retentionDays) * 86'400) : QDateTime();
    // Oldest first, so that each record lands among the others by its own date.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("murnavel-dict-*.caf")}, QDir::Files,
                                                           QDir::Time | QDir::Reversed);
    for (const QFileInfo& file : files) {
        const QDateTime modified = file.lastModified();
        if (!modified.isValid() || modified >= launchedAt)
            continue;
        const QString path = file.absoluteFilePath();
        const bool expired = retentionDays && modified < cutoff;   // with the archive off, all are
        // Expired and empty files skip the history and go straight to the deletion below.
        if (!expired && file.size() > 0) {
            const std::optional<TranscriptionRecord> record = m_controller.recordDictationHistory(
                {{}, {}, {}, 0, path, sourceFor(DictationEngines::current()), interruptedReason, modified});
            if (!record || !record->audioFilename) {
                // Left where it is: the next launch tries again.
                pathLog().error(u"could not keep an interrupted recording in the history");
                continue;
            }
        }
        if (!QFile::remove(path))
            pathLog().error(u"could not remove an interrupted recording");
    }
}

// Shows a failed transcription and keeps its audio for later, except when no speech was found,
// since such a recording is not worth keeping. The caller must not have deleted the file yet.
void DictationSession::handleDictationTranscriptionFailure(DictationFailureKind kind, bool usingPersonalKey,
                                                           const std::optional<DictationPin>& pin,
                                                           const QString& fileURL, double speakingSeconds,
                                                           TranscriptionSource source)
{
    recordStep(SignInFunnel::Step::dictationFailed);
    const DictationEngine engine = DictationEngines::current();
    bool saved = false;
    if (kind != DictationFailureKind::noSpeech) {
        // Built only for its title, which the history entry needs before it is known whether the
        // audio could be saved. The failure shown to the user is built afterwards with the answer.
        const DictationFailure unsaved(kind, false, usingPersonalKey, engine);
        saved = archiveFailedRecording(pin, fileURL, speakingSeconds, source, unsaved.title);
        if (!saved)
            pathLog().error(u"could not archive failed dictation audio; recording is lost");
    }
    presentDictationFailure(DictationFailure(kind, saved, usingPersonalKey, engine), std::nullopt);
    endSessionQuietly();
}

void DictationSession::presentLearnedNotice(const LearnedNotice& notice)
{
    m_learnedNotice = notice;
    if (m_services.announce)
        m_services.announce(notice.announcement());
    // The timer carries the notice's id, so it removes only the notice it was started for and not
    // one that has taken its place.
    const QUuid id = notice.id;
    m_learnedTimer = clockTimer(this, learnedNoticeDelay, [this, id] {
        if (m_learnedNotice && m_learnedNotice->id == id) {
            m_learnedNotice.reset();
            Q_EMIT changed();
        }
    });
    Q_EMIT changed();
}

void DictationSession::dismissLearnedNotice()
{
    m_learnedTimer.reset();
    if (!m_learnedNotice)
        return;
    m_learnedNotice.reset();
    Q_EMIT changed();
}

void DictationSession::undoLearnedNotice()
{
    if (!m_learnedNotice)
        return;
    // A copy, because the member is cleared by the dismissal at the end while the notice is still
    // needed in between.
    const LearnedNotice notice = *m_learnedNotice;
    UserPreferences& preferences = m_controller.preferences();
    // The vocabulary takes back what the outcome lists; if the key terms change with it, the new
    // raw list is stored in the preferences at once.
    vocabulary().undoDictationCorrection(notice.outcome, [&preferences](const QString& raw) {
        preferences.setElevenLabsSTTKeytermsRaw(raw);
        preferences.persist();
    });
    // The word to forget is the learned word itself, or the replacement side when the notice was
    // about a rule.
    const QString word = std::visit(
        [](const auto& kind) -> QString {
            if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, LearnedNotice::Word>)
                return kind.word;
            else
                return kind.to;
        },
        notice.kind);
    if (m_services.forgetLearnedWord)
        m_services.forgetLearnedWord(word);
    pathLog().notice(u"learned notice: undone");
    dismissLearnedNotice();
}

// --- Realtime tokens ----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> DictationSession::fetchTokenFromProxy(QString route)
{
    // Any error, and also a blank token, becomes an empty result. The caller then drops the stream
    // and relies on the batch upload, so nothing is thrown into the connecting coroutine.
    try {
        const RealtimeTokenResponse response = co_await CloudClient::shared().post<RealtimeTokenResponse>(
            CloudConfig::routeURL(route), QJsonObject{}, std::chrono::seconds(5), std::chrono::seconds(5));
        const QString token = trimmedText(response.token);
        if (token.isEmpty())
            co_return std::nullopt;
        co_return token;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Asks for a token ahead of the next press, since fetching one then would delay the stream. It is
// needed only for ElevenLabs without a local key; in other cases any earlier token is cleared.
void DictationSession::warmRealtimeTokenPrefetch()
{
    if (DictationEngines::current() != DictationEngine::elevenLabs || DevEnvFile::resolve(elevenLabsKeyNames())) {
        m_prefetchTask.reset();
        m_prefetchMintedAt.reset();
        m_prefetchRequestedAt.reset();
        return;
    }
    // Each request gets its own number. If request 4 answers after request 5 was made, the numbers
    // differ and the late answer leaves the newer times alone.
    const qint64 generation = ++m_prefetchGeneration;
    m_prefetchMintedAt.reset();
    m_prefetchRequestedAt = platform::service<Clock>().now();
    ResumeOnce<std::optional<QString>> task;
    // The session and the coroutine share this one result, so a press can take it and wait for a
    // token that is still on its way.
    m_prefetchTask = task;
    [](QPointer<DictationSession> self, ResumeOnce<std::optional<QString>> task, qint64 generation,
       std::function<QCoro::Task<std::optional<QString>>(QString)> fetch) -> QCoro::Task<> {
        const std::optional<QString> token = co_await fetch(elevenLabsTokenRoute.toString());
        if (self && self->m_prefetchGeneration == generation) {
            if (token) {
                self->m_prefetchMintedAt = platform::service<Clock>().now();
            } else {
                // A failed request is forgotten, so the next press sees no fresh token and asks
                // again.
                self->m_prefetchTask.reset();
                self->m_prefetchMintedAt.reset();
                self->m_prefetchRequestedAt.reset();
            }
        }
        // Resumed even when a newer request has replaced this one, because a connection may
        // already have taken this task and be waiting for it.
        task.resume(token);
    }(this, task, generation, m_services.fetchToken);
}

bool DictationSession::prefetchedRealtimeTokenIsFresh() const
{
    if (!m_prefetchTask)
        return false;
    // The age runs from the arrival of the token, or from the request while it is still on its
    // way. A request that hangs too long therefore counts as stale as well.
    const std::optional<QDateTime>& since = m_prefetchMintedAt ? m_prefetchMintedAt : m_prefetchRequestedAt;
    if (!since)
        return false;
    return since->msecsTo(platform::service<Clock>().now()) < qint64(prefetchFreshness.count()) * 1000;
}

// --- The controller's session -----------------------------------------------------------------------

DictationSession& MurnavelController::dictation()
{
    // The session is made at first use with only the reader passed in; its constructor supplies
    // defaults for the services it cannot do without.
    if (!m_dictation) {
        DictationSession::Services services;
        services.reader = m_services.reader;
        installDictationSession(std::make_shared<DictationSession>(*this, std::move(services)));
    }
    return *m_dictation;
}

void MurnavelController::installDictationSession(std::shared_ptr<DictationSession> session)
{
    // The old session may be kept alive by someone else, and its signals must no longer reach the
    // controller.
    if (m_dictation)
        disconnect(m_dictation.get(), nullptr, this, nullptr);
    m_dictation = std::move(session);
    // Observers listen to the controller alone, so the session's changes are passed on as its own.
    connect(m_dictation.get(), &DictationSession::changed, this, &MurnavelController::changed);
}

void MurnavelController::dictationToggle()
{
    dictation().dictationToggle();
}
