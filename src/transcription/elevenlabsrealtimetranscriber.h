#pragma once

#include "settings/elevenlabssttrequestoptions.h"
#include "transcription/realtimetranscriber.h"

#include <QStringList>

#include <deque>
#include <variant>

// One dictation streamed to ElevenLabs' realtime speech-to-text ("scribe_v2_realtime") with
// the user's key or a single-use token. The service commits segments at pauses; at finish a
// final commit asks for the trailing phrase, and a phrase never committed sends the recording
// to the batch upload rather than insert a truncated text.
class ElevenLabsRealtimeTranscriber : public RealtimeTranscriber
{
public:
    struct ApiKey { QString key; };
    struct Token { QString token; };
    using Auth = std::variant<ApiKey, Token>;

    static constexpr int maxPendingChunks = 1500;
    static constexpr int maxKeyterms = 50;
    static constexpr int maxKeytermLength = 20;
    static constexpr std::chrono::milliseconds unstartedWaitCap{3000};

    [[nodiscard]] static std::shared_ptr<ElevenLabsRealtimeTranscriber> make();

    void connect(const Auth& auth, const ElevenLabsSTTRequestOptions& options);

    void appendBuffer(const AudioBuffer& buffer) override;
    QCoro::Task<RealtimeOutcome> finish(double timeoutSeconds) override;
    void cancel() override;
    [[nodiscard]] QString joinedTranscript() const override;

    // The realtime endpoint: MURNAVEL_ELEVENLABS_REALTIME_URL with "/v1/speech-to-text/realtime".
    [[nodiscard]] static QUrl endpoint();
    [[nodiscard]] static QNetworkRequest request(const Auth& auth, const ElevenLabsSTTRequestOptions& options);
    // The key terms the realtime service takes: of the sanitized terms, those of at most 20
    // characters (longer ones are left out, not cut), then the first 50.
    [[nodiscard]] static QStringList realtimeKeyterms(const QStringList& terms);
    [[nodiscard]] static QByteArray audioChunk(const QByteArray& base64);
    [[nodiscard]] static QByteArray commitChunk();

private:
    ElevenLabsRealtimeTranscriber();
    void handle(const QByteArray& message);
    void handleFailure(const QString& error);
    void recordServerError(const QString& type, const QString& text);
    // On the socket thread, so audio leaves in capture order.
    void enqueueOrSend(const QByteArray& base64);
    void flushPendingOnStart();
    void handlePartial(const QString& text);
    void handleCommitted(const QJsonValue& text);
    void handleCommittedSegment();
    void armCommittedSettle();
    bool committedCoversUtteranceLocked() const;
    QString joinedCommittedTranscriptLocked() const;
    void onFinalSuspended() override;

    // Guarded by m_lock.
    QStringList m_committed;
    QList<bool> m_mergeWithNext;
    std::optional<std::chrono::nanoseconds> m_lastCommittedAt;
    QString m_lastPartial;
    std::deque<QByteArray> m_pending;
    bool m_commitRequested = false;
    // Set on the socket thread once the converter's tail is queued or sent: only then may the
    // final commit go, so no audio follows it.
    bool m_tailQueued = false;
    qint64 m_convertedChunks = 0;
    qint64 m_convertedBytes = 0;
    qint64 m_converterFailures = 0;
    qint64 m_committedSettleGeneration = 0;
    qsizetype m_committedCountAtFinalCommit = 0;
    bool m_tailExpectedAtFinalCommit = false;
    bool m_partialPendingSinceCommit = false;
    std::chrono::milliseconds m_wait{0};
};
