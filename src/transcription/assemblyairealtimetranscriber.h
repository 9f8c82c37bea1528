#pragma once

#include "settings/preferenceenums.h"
#include "transcription/realtimetranscriber.h"

#include <QMap>
#include <QSet>

#include <variant>

// What a refused relay connection means for the user.
namespace RelayClose {

// `authRequired` for a handshake answered with 401; none otherwise.
[[nodiscard]] std::optional<DictationFailureKind> failureKind(int closeCode, const std::optional<QString>& closeReason,
                                                              std::optional<int> handshakeStatus);

} // namespace RelayClose

// One dictation streamed to AssemblyAI's v3 streaming service ("/v3/ws"), with the user's key,
// a single-use token, or through the cloud proxy's relay. Audio goes out in frames of 100 ms
// (the service closes on frames outside 50-1000 ms); the turns it returns are joined into the
// transcript.
class AssemblyAIRealtimeTranscriber : public RealtimeTranscriber
{
public:
    struct ApiKey { QString key; };
    struct Token { QString token; };
    struct CloudRelay { QString idToken; };
    using Auth = std::variant<ApiKey, Token, CloudRelay>;

    static constexpr int frameBytes = 3200;        // 100 ms at 16 kHz, 16-bit
    static constexpr int minimumFrameBytes = 1600; // 50 ms

    [[nodiscard]] static std::shared_ptr<AssemblyAIRealtimeTranscriber> make();

    // The key terms as the compact text of a JSON array of strings; none when there are none.
    [[nodiscard]] static std::optional<QString> keytermsPrompt(const QStringList& keyterms);

    // `keytermsPrompt`: the key terms as the text of a JSON array, or none.
    void connect(const Auth& auth, const std::optional<QString>& keytermsPrompt, AssemblyAIVoiceFocusMode voiceFocus,
                 double voiceFocusThreshold, bool redactPII);

    void appendBuffer(const AudioBuffer& buffer) override;
    QCoro::Task<RealtimeOutcome> finish(double timeoutSeconds) override;
    void cancel() override;
    [[nodiscard]] QString joinedTranscript() const override;
    [[nodiscard]] std::optional<DictationFailureKind> limitKind() const;

    // The streaming endpoint: MURNAVEL_ASSEMBLYAI_REALTIME_URL with "/v3/ws".
    [[nodiscard]] static QUrl endpoint();
    [[nodiscard]] static QNetworkRequest request(const Auth& auth, const std::optional<QString>& keytermsPrompt,
                                                 AssemblyAIVoiceFocusMode voiceFocus, double voiceFocusThreshold,
                                                 bool redactPII);

private:
    AssemblyAIRealtimeTranscriber();
    void handle(const QByteArray& message);
    void handleTurn(const QJsonObject& message);
    void handleFailure(const QString& error, std::optional<int> handshakeStatus);
    // On the socket thread: coalesces audio into 100 ms frames; `final` sends the rest too.
    void sendAudio(const QByteArray& bytes, bool final);
    void onFinalSuspended() override;
    QString joinedTranscriptLocked() const;

    bool m_relay = false;                 // connected through the cloud relay
    QByteArray m_carry;                   // socket thread only: audio short of a frame
    // Guarded by m_lock.
    QMap<int, QString> m_turnTexts;
    QSet<int> m_formattedTurns;           // orders whose text came from a formatted end of turn
    QMap<int, bool> m_mergeWithNext;
    QMap<int, std::chrono::nanoseconds> m_turnCommittedAt;
    QSet<int> m_seenTurnOrders;
    int m_latestTurnOrderSeen = -1;
    bool m_latestTurnAlreadyEnded = false;
    QString m_latestOpenTurn;             // the latest turn text, ended or not: the fallback
    bool m_endpointRequested = false;
    // The service has had its say on all the audio: the turn that ends the dictation ended
    // (or had already ended, with the socket still alive, when finish began).
    bool m_finalTurnEnded = false;
    std::optional<DictationFailureKind> m_limitKind;
};
