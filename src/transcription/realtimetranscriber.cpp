/*
 * Holds what the realtime transcribers share: joining committed text, reading settings, building
 * the URL, and the wait at the end of a dictation. A finish calls prepareFinish on its own thread,
 * suspends in waitForFinal, and calls endFinish once resumed. Socket events or delayed work call
 * resumeFinalIfPending, which hands the stored continuation back to the finish's thread through
 * the context made by prepareFinish. State is changed under m_lock, which is released before
 * callbacks or posted work can need it again.
 */
#include "transcription/realtimetranscriber.h"

#include "platform/clock.h"
#include "platform/defaultsstore.h"
#include "platform/service.h"
#include "platform/threadhandoff.h"

#include <QStringList>

#include <cmath>

namespace RealtimeJoin {

bool isTerminalPunctuation(char32_t scalar)
{
    return scalar == U'.' || scalar == U'?' || scalar == U'!' || scalar == U'\u2026';
}

QString lowercasingLeadingWordIfSafe(const QString& text)
{
    if (text.isEmpty() || !text.front().isUpper())
        return text;
    if (text == u"I" || text.startsWith(u"I ") || text.startsWith(u"I'"))
        return text;
    return text.front().toLower() + text.mid(1);
}

QString join(const QStringList& pieces, const QList<bool>& mergeWithNext, bool lowercaseAfterMerge)
{
    QStringList joined;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString piece = pieces[i];
        // A flag missing from a shorter list counts as no merge. With the first flag set and
        // lower-casing on, "Wait..." and "And go." become "Wait" and "and go.", joined as "Wait
        // and go.".
        if (mergeWithNext.value(i, false)) {
            while (!piece.isEmpty()) {
                // The last scalar, a surrogate pair counted as one.
                const qsizetype width = piece.size() >= 2 && piece.back().isLowSurrogate() ? 2 : 1;
                const char32_t last = QStringView(piece).right(width).toUcs4().value(0);
                if (!isTerminalPunctuation(last))
                    break;
                piece.chop(width);
            }
        }
        if (lowercaseAfterMerge && i > 0 && mergeWithNext.value(i - 1, false))
            piece = lowercasingLeadingWordIfSafe(piece);
        joined.append(piece);
    }
    return joined.join(u' ').trimmed();
}

} // namespace RealtimeJoin

std::chrono::milliseconds realtimeSettleWindow()
{
    const double seconds =
        platform::service<DefaultsStore>().doubleReading(QStringLiteral("murnavel.dictation.committedSettleWindow"));
    // A stored 0.35 gives 350 ms; 0, 12 or NaN gives the default of 200 ms.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 10)
        return std::chrono::milliseconds(200);
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

QUrl realtimeURL(const QUrl& base, const QList<std::pair<QString, QString>>& items)
{
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        // Encoding each part by itself keeps separators inside a value from splitting it: "a+b&c"
        // is sent as "a%2Bb%26c".
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl url = base;
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

std::chrono::milliseconds realtimeFinishTimeout(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // The cap comes before the conversion, so a huge value cannot overflow it: 2.5 gives 2500 ms
    // and 1000 gives 600000 ms.
    return std::chrono::milliseconds(std::llround(std::min(seconds, 600.0) * 1000));
}

RealtimeTranscriber::RealtimeTranscriber(QStringView logCategory) : m_log(logCategory) {}

RealtimeTranscriber::~RealtimeTranscriber() = default;

void RealtimeTranscriber::setOnPartial(std::function<void(const QString&)> callback)
{
    std::lock_guard locker(m_lock);
    m_onPartial = std::move(callback);
}

void RealtimeTranscriber::setOnCommittedTextChanged(std::function<void(const QString&)> callback)
{
    std::lock_guard locker(m_lock);
    m_onCommittedTextChanged = std::move(callback);
}

bool RealtimeTranscriber::sessionStarted() const
{
    std::lock_guard locker(m_lock);
    return m_sessionStarted;
}

bool RealtimeTranscriber::isCancelled() const
{
    std::lock_guard locker(m_lock);
    return m_cancelled;
}

std::optional<QString> RealtimeTranscriber::failureMessage() const
{
    std::lock_guard locker(m_lock);
    return m_failureMessage;
}

// Keeps the first message, as later ones are often only consequences of it. The caller must hold
// m_lock.
void RealtimeTranscriber::recordFailureLocked(const QString& message)
{
    if (!m_failureMessage)
        m_failureMessage = message;
}

bool RealtimeTranscriber::firstBufferLocked()
{
    return !std::exchange(m_loggedInputFormat, true);
}

void RealtimeTranscriber::prepareFinish()
{
    std::lock_guard locker(m_lock);
    // The receiver belongs to the thread that creates it, which is how later work finds the
    // finish's thread. It is freed with deleteLater because the last reference may be dropped on
    // another thread.
    if (!m_finishContext)
        m_finishContext = std::shared_ptr<threadhandoff::Receiver>(new threadhandoff::Receiver, [](QObject* o) { o->deleteLater(); });
}

void RealtimeTranscriber::endFinish()
{
    std::shared_ptr<threadhandoff::Receiver> context;
    {
        std::lock_guard locker(m_lock);
        // Set before the timers are stopped, so work that afterDelay has already queued sees it
        // and starts no new timer.
        m_finishEnded = true;
        context = m_finishContext;
    }
    if (context)
        for (Timer* timer : context->findChildren<Timer*>())
            timer->stop();
}

void RealtimeTranscriber::FinalWait::await_suspend(std::coroutine_handle<> continuation)
{
    {
        std::lock_guard locker(transcriber->m_lock);
        // Stored before onFinalSuspended runs, so a resume from inside it finds the continuation.
        // The lock is released first because that resume takes it again and the mutex is not
        // recursive.
        transcriber->m_finalContinuation = continuation;
    }
    transcriber->onFinalSuspended();
}

void RealtimeTranscriber::resumeFinalIfPending()
{
    std::coroutine_handle<> continuation;
    std::shared_ptr<threadhandoff::Receiver> context;
    {
        std::lock_guard locker(m_lock);
        // Taking the handle and clearing it in one locked step lets only one of several racing
        // callers get it. prepareFinish must have run before the wait, as the handle is resumed
        // through its context.
        continuation = std::exchange(m_finalContinuation, {});
        context = m_finishContext;
    }
    if (!continuation || !context)
        return;
    {
        std::lock_guard guard(m_resumeGuard.lock);
        if (m_resumeGuard.done)
            return;
        m_resumeGuard.done = true;
    }
    // Always queued, so the finish goes on on its own thread and never inside the event that
    // resumed it.
    threadhandoff::post(context.get(), [continuation] { continuation.resume(); });
}

void RealtimeTranscriber::afterDelay(std::function<std::chrono::milliseconds()> delay,
                                     std::function<void(RealtimeTranscriber&)> work)
{
    std::shared_ptr<threadhandoff::Receiver> context;
    {
        std::lock_guard locker(m_lock);
        if (!m_finishEnded)
            context = m_finishContext;
    }
    if (!context)
        return;
    // Held weakly, so a pending delay does not keep the transcriber alive.
    std::weak_ptr<RealtimeTranscriber> weak = weak_from_this();
    threadhandoff::Receiver* target = context.get();
    threadhandoff::post(
        target,
        [weak, delay, target, work = std::move(work)] {
            const auto self = weak.lock();
            if (!self)
                return;
            {
                std::lock_guard locker(self->m_lock);
                // Checked a second time because the finish may have ended while this work was
                // queued.
                if (self->m_finishEnded)
                    return;
            }
            platform::service<Clock>().singleShot(delay(), target, [weak, work] {
                if (const auto self = weak.lock())
                    work(*self);
            });
        });
}
