#pragma once

#include "platform/audiobuffer.h"
#include "platform/log.h"
#include "transcription/dictationfailure.h"
#include "transcription/realtimeaudioconverter.h"
#include "transcription/realtimesocket.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The result of finishing a realtime stream: the realtime text, or why the recording must be
// transcribed by a batch upload instead, or the relay's refusal.
struct RealtimeOutcome
{
    enum class Kind {
        transcript,      // `text`: the transcript, not empty
        deferToBatch,    // `text`: the reason; batch upload on the same engine
        failed,          // `text`: the reason; batch upload, the default engine may switch
        relayRejected,   // `failureKind`, `text`: whatever was transcribed (may be empty)
    };
    Kind kind = Kind::deferToBatch;
    QString text;
    DictationFailureKind failureKind = DictationFailureKind::unknown;

    static RealtimeOutcome transcript(QString text) { return {Kind::transcript, std::move(text)}; }
    static RealtimeOutcome deferToBatch(QString reason) { return {Kind::deferToBatch, std::move(reason)}; }
    static RealtimeOutcome failed(QString reason) { return {Kind::failed, std::move(reason)}; }
    static RealtimeOutcome relayRejected(DictationFailureKind kind, QString text)
    {
        return {Kind::relayRejected, std::move(text), kind};
    }
    friend bool operator==(const RealtimeOutcome&, const RealtimeOutcome&) = default;
};

// Joins committed pieces (turns, segments): a piece that runs on into the next one (its merge
// flag) loses its trailing ".", "?", "!" and "…"; with `lowercaseAfterMerge` the next piece's
// first letter is lower-cased when that is safe. Pieces are joined by single spaces and the
// result trimmed.
namespace RealtimeJoin {

[[nodiscard]] bool isTerminalPunctuation(char32_t scalar);
[[nodiscard]] QString join(const QStringList& pieces, const QList<bool>& mergeWithNext, bool lowercaseAfterMerge);
// Unchanged when empty, not starting upper case, "I", or starting "I " or "I'".
[[nodiscard]] QString lowercasingLeadingWordIfSafe(const QString& text);

// Merge flag: the next piece started less than this after the previous was committed.
inline constexpr std::chrono::milliseconds mergeGap{1500};

} // namespace RealtimeJoin

// The settle window of "murnavel.dictation.committedSettleWindow": 0.2 s unless the stored
// value is finite and within (0, 10] s.
[[nodiscard]] std::chrono::milliseconds realtimeSettleWindow();
// `base` with its query replaced by `items`, each value fully percent-encoded (a key term with
// "+", "&" or a quote arrives intact).
[[nodiscard]] QUrl realtimeURL(const QUrl& base, const QList<std::pair<QString, QString>>& items);
// A finish time-out: non-finite or negative counts as 0, capped at 600 s.
[[nodiscard]] std::chrono::milliseconds realtimeFinishTimeout(double seconds);

// What both realtime transcribers share: the socket on its own thread, the converter, the lock
// that guards all mutable state, and the waiting finish, resumed exactly once on the thread that
// called it. No callback and no send runs under the lock.
class RealtimeTranscriber : public std::enable_shared_from_this<RealtimeTranscriber>
{
public:
    virtual ~RealtimeTranscriber();

    // Called from the capture thread for every buffer while recording.
    virtual void appendBuffer(const AudioBuffer& buffer) = 0;
    // At most once. Never throws; the socket is closed when it returns.
    virtual QCoro::Task<RealtimeOutcome> finish(double timeoutSeconds) = 0;
    // Any time, any number of times.
    virtual void cancel() = 0;

    // Set before connecting. Called on the socket thread, never under the lock.
    void setOnPartial(std::function<void(const QString&)> callback);
    void setOnCommittedTextChanged(std::function<void(const QString&)> callback);

    [[nodiscard]] bool sessionStarted() const;
    [[nodiscard]] bool isCancelled() const;
    [[nodiscard]] std::optional<QString> failureMessage() const;
    // The joined committed text.
    [[nodiscard]] virtual QString joinedTranscript() const = 0;

    // Resumes a waiting finish, exactly once however many events race to do it; does nothing
    // before finish waits or after it was resumed.
    void resumeFinalIfPending();

protected:
    explicit RealtimeTranscriber(QStringView logCategory);

    // Suspends until resumeFinalIfPending() resumes it on this thread; `onSuspended` runs right
    // after the continuation is stored (it may resume at once).
    struct FinalWait
    {
        RealtimeTranscriber* transcriber;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> continuation);
        void await_resume() const noexcept {}
    };
    [[nodiscard]] FinalWait waitForFinal() { return {this}; }
    virtual void onFinalSuspended() = 0;
    // Called on the caller's thread before waiting: timers of the finish run there.
    void prepareFinish();
    // After the resumption: the finish's timers stop and no new one starts.
    void endFinish();
    // Runs `work` on the finish caller's thread `delay` from now (Clock), unless the
    // transcriber is gone by then.
    // `delay` is read there too (settings are read on that thread).
    void afterDelay(std::function<std::chrono::milliseconds()> delay, std::function<void(RealtimeTranscriber&)> work);

    void recordFailureLocked(const QString& message);
    // Under m_lock; true once when the first buffer's format should be logged.
    bool firstBufferLocked();

    const Log m_log;
    mutable std::mutex m_lock;
    RealtimeSocket m_socket;
    RealtimeAudioConverter m_converter;

    // Guarded by m_lock.
    bool m_hasTask = false;
    bool m_sessionStarted = false;
    bool m_cancelled = false;
    bool m_loggedInputFormat = false;
    std::optional<QString> m_failureMessage;
    std::function<void(const QString&)> m_onPartial;
    std::function<void(const QString&)> m_onCommittedTextChanged;

private:
    std::coroutine_handle<> m_finalContinuation;   // guarded by m_lock
    struct ResumeGuard
    {
        std::mutex lock;
        bool done = false;
    } m_resumeGuard;
    // Lives on the finish caller's thread; made once, freed with the transcriber.
    std::shared_ptr<threadhandoff::Receiver> m_finishContext;
    bool m_finishEnded = false;   // guarded by m_lock
};
