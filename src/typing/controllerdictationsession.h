#pragma once

#include "account/resumeonce.h"
#include "account/signinfunnel.h"
#include "settings/vibe.h"
#include "history/transcriptionrecord.h"
#include "focusedfield/focusedappreader.h"
#include "transcription/canceltoken.h"
#include "transcription/dictationengine.h"
#include "transcription/dictationfailure.h"
#include "transcription/transcriptiondispatch.h"
#include "typing/dictationstream.h"
#include "typing/dictationtranscript.h"
#include "vocabulary/learnednotice.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DictationRecorder;
class MurnavelController;
class Pasteboard;
class SpeculativePolishCache;
class SystemAudioMuter;
class Timer;
class VocabularyStore;

// The insertion target pinned when a dictation begins: the text around the caret and the
// field it was read from.
using DictationPin = TypingContextPair;

// A dictation from the press to the hand-over of its transcript: the press that begins it (and
// pins the field it goes to), the microphone and the realtime stream, the press that ends it,
// the finish (realtime result or batch upload), the stall watch and the abandon, and the two
// pills the indicator shows (a failure, a learned correction). Polishing and inserting the
// transcript, and learning from the user's edits, are the insertion side's; they come in
// through the services below.
//
//     idle --toggle--> armed (asking for the microphone) --granted--> recording
//     recording --toggle--> transcribing --8 s--> stalled --toggle or 112 s--> idle (abandoned)
//     transcribing --inserted / failed--> idle
//
// Every wait is on the Clock. One cancel token runs from the abandon into the finish, the
// stream and the upload: after it, no request starts and nothing is inserted. Main thread only.
class DictationSession : public QObject
{
    Q_OBJECT
public:
    enum class AbandonReason { userCancelled, timedOut };

    static constexpr std::chrono::seconds stallDelay{8};
    static constexpr std::chrono::seconds abandonAfterStall{112};
    static constexpr std::chrono::seconds failureWithTranscriptDelay{12};
    static constexpr std::chrono::seconds failureDelay{5};
    static constexpr std::chrono::seconds learnedNoticeDelay{6};
    static constexpr std::chrono::seconds relayCutoff{120};
    static constexpr std::chrono::seconds prefetchFreshness{600};
    static constexpr double realtimeMaxSeconds = 120;

    static constexpr QStringView passwordFieldMessage = u"For privacy, dictation does not work in password fields.";
    static constexpr QStringView noTargetMessage =
        u"Click the text field where you want dictation inserted, then press and hold Dictate again.";
    static constexpr QStringView micGrantedLaterMessage = u"Microphone access is on. Press and hold Dictate to start.";
    static constexpr QStringView micDeniedMessage =
        u"Microphone access denied. Allow it in your desktop's privacy or sound settings, then tap Dictate again.";
    static constexpr QStringView micStartFailedPrefix = u"Could not start microphone: ";

    static constexpr QStringView realtimeMinSecondsKey = u"murnavel.dictation.realtimeMinSeconds";
    static constexpr QStringView polishTimeoutKey = u"murnavel.dictation.polishTimeout";
    static constexpr QStringView realtimeFinishTimeoutKey = u"murnavel.dictation.realtimeFinishTimeout";
    static constexpr QStringView elevenLabsTokenRoute = u"/v1/realtime-token";
    static constexpr QStringView assemblyAITokenRoute = u"/v1/realtime-token-assemblyai";

    // What the session works with. Every member has a default over the process's services,
    // except the insertion side's, which do nothing until installed.
    struct Services
    {
        // Pins the field of another application; none: no field is ever pinned.
        FocusedAppReader* reader = nullptr;
        std::shared_ptr<DictationRecorder> recorder;
        // Mutes the system's output while recording; none: never muted.
        SystemAudioMuter* muter = nullptr;
        std::function<std::shared_ptr<DictationStream>(DictationEngine)> makeStream;
        // POSTs {} to a proxy route and reads its "token"; none on any failure.
        std::function<QCoro::Task<std::optional<QString>>(QString route)> fetchToken;
        std::function<bool()> signedIn;
        std::function<QCoro::Task<std::optional<QString>>()> validIDToken;
        std::function<QCoro::Task<QString>(TranscriptionDispatch::Request)> transcribeBatch;
        std::function<void(SignInFunnel::Step)> recordFunnelStep;
        // Asks the user for the microphone when it is not yet granted; answers once.
        std::function<void(std::function<void(bool granted)>)> requestMicrophoneAccess;
        std::function<int()> microphoneStatus;
        VocabularyStore* vocabulary = nullptr;
        Pasteboard* pasteboard = nullptr;
        // Tells assistive technologies about a learned correction.
        std::function<void(const QString& announcement)> announce;
        // Our own focused, editable, non-secret text widget, when one of our windows is active.
        std::function<QObject*()> ownTextTarget;

        // The insertion side.
        std::function<QCoro::Task<PolishedDictationTranscript>(QString raw, VibeTone tone, PolishIntensity intensity)>
            polishedTranscriptIfEnabled;
        std::function<std::optional<QString>(const std::optional<DictationPin>& pin)> dictationPrecedingText;
        std::function<void(const DictationTranscriptInsertion& insertion)> applyDictationTranscript;
        std::function<void(const QString& word)> forgetLearnedWord;
    };

    DictationSession(MurnavelController& controller, Services services, QObject* parent = nullptr);
    ~DictationSession() override;

    // --- Published state (changed() on every change) ----------------------------------------
    [[nodiscard]] bool dictationSessionArmed() const { return m_sessionArmed; }
    [[nodiscard]] bool elevenLabsDictationRecording() const { return m_recording; }
    [[nodiscard]] bool dictationTranscribing() const { return m_transcribing; }
    [[nodiscard]] bool dictationTranscribingStalled() const { return m_stalled; }
    [[nodiscard]] float dictationAudioLevel() const { return m_audioLevel; }
    [[nodiscard]] const std::optional<DictationFailure>& dictationFailure() const { return m_failure; }
    [[nodiscard]] const std::optional<QString>& dictationFailureTranscript() const { return m_failureTranscript; }
    [[nodiscard]] const std::optional<LearnedNotice>& learnedNotice() const { return m_learnedNotice; }
    // A dictation is under way in any of its phases.
    [[nodiscard]] bool isActive() const { return m_recording || m_sessionArmed || m_transcribing; }

    // --- Session ------------------------------------------------------------------------------
    // The one entry point of the shortcut, the Dictate chip and a scan selection.
    void dictationToggle();
    void dictationPressBegan();
    void dictationPressEnded();
    void abandonDictationTranscription(AbandonReason reason);
    void dictationMicInterrupted();
    void updateDictationAudioLevel(float level);
    // The system woke from sleep: a prefetched token is stale.
    void systemDidWake() { warmRealtimeTokenPrefetch(); }

    [[nodiscard]] static std::optional<QString> salvageableRealtimeTranscript(const std::optional<QString>& committed);
    [[nodiscard]] static QString transcriptTargetName(const std::optional<QString>& bundleID);

    // The pin resolution of the begin, without the own-window step.
    enum class PinOutcome { pinned, secure, unavailable };
    struct PinResolution
    {
        PinOutcome outcome = PinOutcome::unavailable;
        std::optional<DictationPin> pin;
    };
    [[nodiscard]] static PinResolution resolveExternalDictationPin(
        const std::optional<DictationPin>& fresh, const std::function<std::optional<DictationPin>()>& cached,
        const std::function<bool(const AXElementRef&)>& isSecure);
    // The last field read in another application, kept with its element.
    [[nodiscard]] const std::optional<DictationPin>& lastExternalPin() const { return m_lastExternalPin; }
    void rememberExternalPin(const DictationPin& pin) { m_lastExternalPin = pin; }

    // --- Failure and learned pills --------------------------------------------------------------
    void presentDictationFailure(const DictationFailure& failure, const std::optional<QString>& transcript);
    void clearDictationFailure();
    bool copyDictationFailureText();
    // `source`: the engine that was really asked, for the history record.
    void handleDictationTranscriptionFailure(DictationFailureKind kind, bool usingPersonalKey,
                                             const std::optional<DictationPin>& pin, const QString& fileURL,
                                             double speakingSeconds, TranscriptionSource source);
    void presentLearnedNotice(const LearnedNotice& notice);
    void dismissLearnedNotice();
    void undoLearnedNotice();

    // Recordings of dictations that ended with the process (killed, crashed) before this launch
    // become failed records of the history, so that they can be retried or deleted; with the
    // archive off, or when already past the retention, they are deleted. Files changed at or
    // after `launchedAt` belong to this run and are left alone.
    static inline const QString interruptedReason = QStringLiteral("Interrupted");
    void recoverInterruptedRecordings(const QDateTime& launchedAt);

    // --- Realtime tokens -------------------------------------------------------------------------
    void warmRealtimeTokenPrefetch();
    [[nodiscard]] bool prefetchedRealtimeTokenIsFresh() const;
    [[nodiscard]] qint64 realtimeTokenPrefetchGeneration() const { return m_prefetchGeneration; }
    // The token routes over the cloud client (5 s, capped at 5 s); none on any failure.
    static QCoro::Task<std::optional<QString>> fetchTokenFromProxy(QString route);

    // --- Tuning ------------------------------------------------------------------------------------
    // A stored value counts only when finite and within (0, 600] s.
    [[nodiscard]] static double tuningSeconds(QStringView key, double fallback);
    // The AssemblyAI stream sends no language: it is used only for automatic or English dictation.
    [[nodiscard]] static bool assemblyAIStreamFitsLanguage(const QString& languageCode);

    // The finish of the last press, for tests: resolves when it has run its exit step.
    [[nodiscard]] bool finishRunning() const { return m_finish != nullptr; }

Q_SIGNALS:
    void changed();

private:
    struct Finish
    {
        CancelToken cancel;
        QString fileURL;
        std::optional<DictationPin> pin;
        double speakingSeconds = 0;
        bool hasContext = true;
    };

    DictationRecorder& recorder();
    VocabularyStore& vocabulary();
    Pasteboard& pasteboard();
    void setArmed(bool value);
    void setRecording(bool value);
    void setTranscribing(bool value);
    void setStalled(bool value);
    void setAudioLevel(float value);
    void setLastError(const std::optional<QString>& message);
    void recordStep(SignInFunnel::Step step);
    void endSessionQuietly();

    PinResolution cachedExternalDictationPin(qint32 ownPID);
    std::optional<DictationPin> usableCachedExternalDictationPin(qint32 ownPID) const;
    [[nodiscard]] bool isSecure(const AXElementRef& element);
    void presentPasswordFieldFailure();
    [[nodiscard]] QString bundleIDOfPin(const std::optional<DictationPin>& pin) const;
    // The controller's cache: what the stream primes is what insertion takes.
    [[nodiscard]] std::shared_ptr<SpeculativePolishCache> speculativePolish() const;
    [[nodiscard]] VibeTone toneForPin(const std::optional<DictationPin>& pin) const;

    void continueDictationSetup();
    void startElevenLabsCapture();
    void dropSession();
    void connectStream(const std::shared_ptr<DictationStream>& stream, DictationEngine engine,
                       const DictationStream::ConnectOptions& options);
    QCoro::Task<> connectWithToken(std::shared_ptr<DictationStream> stream, DictationStream::ConnectOptions options,
                                   QString route, std::optional<ResumeOnce<std::optional<QString>>> prefetched);
    QCoro::Task<> connectThroughRelay(std::shared_ptr<DictationStream> stream, DictationStream::ConnectOptions options);
    void scheduleRelayCutoff(const std::shared_ptr<DictationStream>& stream);
    void dropStreamIfCurrent(const std::shared_ptr<DictationStream>& stream);

    void beginTranscribingWatch();
    void endTranscribingWatch();

    QCoro::Task<> finishElevenLabsDictation(std::shared_ptr<Finish> finish, std::shared_ptr<DictationStream> stream,
                                            std::shared_ptr<ResumeOnce<bool>> connected,
                                            bool pinWasUnavailableAtStart);
    QCoro::Task<> insertTranscript(std::shared_ptr<Finish> finish, QString raw, std::optional<QString> audioFile,
                                   TranscriptionSource source, bool pinWasUnavailableAtStart);
    void exitFinish(const std::shared_ptr<Finish>& finish);
    // The recording of a dictation that produced no text, kept in the history; false when it
    // could not be archived.
    bool archiveFailedRecording(const std::optional<DictationPin>& pin, const QString& fileURL,
                                double speakingSeconds, TranscriptionSource source, const QString& reason);

    MurnavelController& m_controller;
    Services m_services;

    // Published.
    bool m_sessionArmed = false;
    bool m_recording = false;
    bool m_transcribing = false;
    bool m_stalled = false;
    float m_audioLevel = 0;
    std::optional<DictationFailure> m_failure;
    std::optional<QString> m_failureTranscript;
    std::optional<LearnedNotice> m_learnedNotice;

    // The press.
    bool m_holdArmed = false;
    bool m_captureCommitted = false;
    bool m_captureStarted = false;
    std::optional<std::chrono::nanoseconds> m_speakingStartedAt;
    double m_lastSpeakingSeconds = 0;
    std::optional<DictationPin> m_insertPin;
    QPointer<QObject> m_ownTextTarget;
    bool m_pinWasUnavailableAtStart = false;
    std::optional<DictationPin> m_lastExternalPin;
    std::shared_ptr<DictationStream> m_stream;
    // Settled once the connect work of the current stream has ended (true: it connected).
    std::shared_ptr<ResumeOnce<bool>> m_connected;
    std::unique_ptr<Timer> m_relayCutoffTimer;
    std::weak_ptr<DictationStream> m_relayCutoffStream;

    // The finish and the stall watch.
    std::shared_ptr<Finish> m_finish;
    std::unique_ptr<Timer> m_stallTimer;
    bool m_stallPhaseFired = false;

    // The pills.
    std::unique_ptr<Timer> m_failureTimer;
    std::unique_ptr<Timer> m_learnedTimer;

    // The realtime-token prefetch.
    std::optional<ResumeOnce<std::optional<QString>>> m_prefetchTask;
    std::optional<QDateTime> m_prefetchMintedAt;
    std::optional<QDateTime> m_prefetchRequestedAt;
    qint64 m_prefetchGeneration = 0;
};
