/*
 * Streams microphone audio to ElevenLabs and gathers the transcript segments the server commits.
 * connect() opens the socket; appendBuffer() converts audio and posts it to the socket thread,
 * where chunks queue until "session_started" and then go out in order. handle() sorts the server's
 * messages, fills the segment list and ends the wait of finish() when the text looks complete.
 * finish() sends the last audio and a commit, waits, and returns the transcript, a failure or a
 * request to use the batch path. m_lock guards the session and segment state; sends and text
 * callbacks run after it is released.
 */
#include "transcription/elevenlabsrealtimetranscriber.h"

#include "account/cloudconfig.h"
#include "platform/clock.h"
#include "platform/service.h"
#include "transcription/elevenlabsspeechtranscriber.h"
#include "transcription/transcriptionsettings.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::chrono::nanoseconds monotonicNow() { return platform::service<Clock>().monotonic(); }

} // namespace

// Instances have to be owned by a shared_ptr, because connect(), appendBuffer() and finish() call
// weak_from_this() or shared_from_this().
std::shared_ptr<ElevenLabsRealtimeTranscriber> ElevenLabsRealtimeTranscriber::make()
{
    return std::shared_ptr<ElevenLabsRealtimeTranscriber>(new ElevenLabsRealtimeTranscriber);
}

ElevenLabsRealtimeTranscriber::ElevenLabsRealtimeTranscriber() : RealtimeTranscriber(u"dictation-realtime") {}

QUrl ElevenLabsRealtimeTranscriber::endpoint()
{
    return CloudConfig::appendingPath(TranscriptionSettings::elevenLabsRealtimeBaseURL(), u"/v1/speech-to-text/realtime");
}

QStringList ElevenLabsRealtimeTranscriber::realtimeKeyterms(const QStringList& terms)
{
    QStringList kept;
    // Terms are cleaned first, then measured, then counted. One that is too long is dropped whole
    // rather than cut and takes no place under the cap, so the first maxKeyterms terms that fit
    // are kept.
    for (const QString& term : ElevenLabsSpeechTranscriber::sanitizeKeyterms(terms)) {
        if (term.size() > maxKeytermLength)
            continue;
        kept.append(term);
        if (kept.size() == maxKeyterms)
            break;
    }
    return kept;
}

QNetworkRequest ElevenLabsRealtimeTranscriber::request(const Auth& auth, const ElevenLabsSTTRequestOptions& options)
{
    // With the "vad" strategy the server commits segments by itself at pauses, so several can be
    // there before finish() asks for the last one.
    QList<std::pair<QString, QString>> items{
        {QStringLiteral("model_id"), QStringLiteral("scribe_v2_realtime")},
        {QStringLiteral("audio_format"), QStringLiteral("pcm_16000")},
        {QStringLiteral("commit_strategy"), QStringLiteral("vad")},
        {QStringLiteral("vad_silence_threshold_secs"), QStringLiteral("0.35")},
        {QStringLiteral("min_silence_duration_ms"), QStringLiteral("250")},
        {QStringLiteral("min_speech_duration_ms"), QStringLiteral("100")},
    };
    if (options.languageCode && !options.languageCode->isEmpty())
        items.append({QStringLiteral("language_code"), *options.languageCode});
    if (!options.enableLogging)
        items.append({QStringLiteral("enable_logging"), QStringLiteral("false")});
    // The key is repeated, with one query item for each term.
    for (const QString& term : realtimeKeyterms(options.keyterms))
        items.append({QStringLiteral("keyterms"), term});
    // The two credentials travel differently: a token as a query item, so it must be added before
    // the URL is built, and a key as a header on the finished request.
    if (const auto* token = std::get_if<Token>(&auth))
        items.append({QStringLiteral("token"), token->token});
    QNetworkRequest request(realtimeURL(endpoint(), items));
    request.setTransferTimeout(60000);
    if (const auto* key = std::get_if<ApiKey>(&auth))
        request.setRawHeader("xi-api-key", key->key.toUtf8());
    return request;
}

// The service wants all four fields in every chunk.
QByteArray ElevenLabsRealtimeTranscriber::audioChunk(const QByteArray& base64)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("message_type"), QStringLiteral("input_audio_chunk")},
                                     {QStringLiteral("audio_base_64"), QString::fromLatin1(base64)},
                                     {QStringLiteral("commit"), false},
                                     {QStringLiteral("sample_rate"), 16000}})
        .toJson(QJsonDocument::Compact);
}

// An ordinary audio chunk without audio and with commit set. A null QString becomes an empty JSON
// string, not a JSON null, so the audio field keeps its type.
QByteArray ElevenLabsRealtimeTranscriber::commitChunk()
{
    return QJsonDocument(QJsonObject{{QStringLiteral("message_type"), QStringLiteral("input_audio_chunk")},
                                     {QStringLiteral("audio_base_64"), QString()},
                                     {QStringLiteral("commit"), true},
                                     {QStringLiteral("sample_rate"), 16000}})
        .toJson(QJsonDocument::Compact);
}

void ElevenLabsRealtimeTranscriber::connect(const Auth& auth, const ElevenLabsSTTRequestOptions& options)
{
    const QNetworkRequest built = request(auth, options);
    {
        std::lock_guard locker(m_lock);
        // The socket is claimed under the lock before it is opened, so a second connect() does
        // nothing. Since m_cancelled is never reset here, neither does one that follows cancel().
        if (m_cancelled || m_hasTask)
            return;
        m_hasTask = true;
    }
    std::weak_ptr<RealtimeTranscriber> weak = weak_from_this();
    // The callbacks are stored in m_socket, a member of this object. A strong pointer in them
    // would form a cycle and keep the transcriber alive.
    auto self = [weak] { return std::static_pointer_cast<ElevenLabsRealtimeTranscriber>(weak.lock()); };
    RealtimeSocket::Callbacks callbacks;
    callbacks.onMessage = [self](const QByteArray& message) {
        if (const auto transcriber = self())
            transcriber->handle(message);
    };
    callbacks.onFailure = [self](const QString& error, std::optional<int>) {
        if (const auto transcriber = self())
            transcriber->handleFailure(error);
    };
    m_socket.open(built, std::move(callbacks));
}

void ElevenLabsRealtimeTranscriber::handleFailure(const QString& error)
{
    m_log.error(u"[realtime] socket receive failed: %1", {pub(error)});
    {
        std::lock_guard locker(m_lock);
        // Recorded before the wait is ended, because finish() reads the failure when it resumes.
        recordFailureLocked(error);
    }
    resumeFinalIfPending();
}

void ElevenLabsRealtimeTranscriber::handle(const QByteArray& message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message);
    // Anything that is not a JSON object with a string "message_type" is dropped without a log
    // line.
    if (!document.isObject() || !document.object().value(u"message_type").isString())
        return;
    const QJsonObject object = document.object();
    const QString type = object.value(u"message_type").toString();
    if (type == u"session_started") {
        m_log.info(u"[realtime] session_started");
        flushPendingOnStart();
    } else if (type == u"partial_transcript") {
        if (object.value(u"text").isString())
            handlePartial(object.value(u"text").toString());
    } else if (type == u"committed_transcript" || type == u"committed_transcript_with_timestamps") {
        handleCommitted(object.value(u"text"));
    } else if (type.contains(u"error", Qt::CaseInsensitive) || type == u"quota_exceeded" || type == u"rate_limited" ||
               object.contains(u"error")) {
        // Reached for a type with "error" in it in either case, for the two limit types, and for
        // any other type whose object has an "error" field. A string in that field becomes the
        // failure text; otherwise the type does, so a bare "rate_limited" is recorded as
        // "rate_limited".
        recordServerError(type, object.value(u"error").isString() ? object.value(u"error").toString() : type);
    } else {
        m_log.info(u"[realtime] ignoring server message: %1", {pub(type)});
    }
}

void ElevenLabsRealtimeTranscriber::recordServerError(const QString& type, const QString& text)
{
    m_log.error(u"[realtime] server error message: %1", {pub(type)});
    {
        std::lock_guard locker(m_lock);
        recordFailureLocked(text);
    }
    resumeFinalIfPending();
}

void ElevenLabsRealtimeTranscriber::appendBuffer(const AudioBuffer& buffer)
{
    const auto bytes = m_converter.convert(buffer);
    {
        std::lock_guard locker(m_lock);
        if (firstBufferLocked())
            m_log.info(u"[realtime] mic input format: %1Hz ch=%2",
                       {pub(buffer.format.sampleRate), pub(buffer.format.channelCount)});
        if (!bytes || bytes->isEmpty()) {
            // The filter's first block may give nothing yet: only a refused buffer counts.
            if (!bytes)
                ++m_converterFailures;
            return;
        }
    }
    // Encoding happens here on the caller's thread, and just the finished text is posted. The weak
    // pointer lets a chunk still waiting in the socket's queue be dropped when the transcriber is
    // gone.
    const QByteArray base64 = bytes->toBase64();
    std::weak_ptr<RealtimeTranscriber> weak = weak_from_this();
    m_socket.post([weak, base64] {
        if (const auto self = std::static_pointer_cast<ElevenLabsRealtimeTranscriber>(weak.lock()))
            self->enqueueOrSend(base64);
    });
}

void ElevenLabsRealtimeTranscriber::enqueueOrSend(const QByteArray& base64)
{
    {
        std::lock_guard locker(m_lock);
        ++m_convertedChunks;
        // Four base64 characters stand for three bytes. Padding is counted too, so 4 bytes encode
        // to 8 characters and add 6; the sum serves the log line in finish().
        m_convertedBytes += base64.size() / 4 * 3;
        if (!(m_sessionStarted && m_hasTask)) {
            // Before "session_started", even while the socket still opens: kept, the oldest
            // dropped beyond the cap.
            m_pending.push_back(base64);
            // What gets lost on a slow start is the beginning of the speech, while the latest
            // maxPendingChunks chunks stay.
            if (m_pending.size() > std::size_t(maxPendingChunks))
                m_pending.pop_front();
            return;
        }
    }
    m_socket.sendText(audioChunk(base64));
}

void ElevenLabsRealtimeTranscriber::flushPendingOnStart()
{
    std::deque<QByteArray> pending;
    bool commit = false;
    {
        std::lock_guard locker(m_lock);
        m_sessionStarted = true;
        if (!m_hasTask)
            return;
        pending.swap(m_pending);
        // Set when the task posted by finish() ran before the session started and left the commit
        // to this method. Both sides read and write these flags under the lock, so the commit is
        // sent by one of them and not by both.
        commit = m_tailQueued;
    }
    // On the socket thread: chunks converted meanwhile wait behind these.
    for (const QByteArray& chunk : pending)
        m_socket.sendText(audioChunk(chunk));
    if (commit)
        m_socket.sendText(commitChunk());
}

void ElevenLabsRealtimeTranscriber::handlePartial(const QString& text)
{
    std::function<void(const QString&)> onPartial;
    {
        std::lock_guard locker(m_lock);
        // The first partial after a commit decides how that segment joins the next one: the flag
        // becomes true when the partial came within mergeGap of the commit. Later partials leave
        // it alone, because m_partialPendingSinceCommit is set by then.
        if (!m_partialPendingSinceCommit && m_lastCommittedAt && !m_mergeWithNext.isEmpty())
            m_mergeWithNext.last() = monotonicNow() - *m_lastCommittedAt < RealtimeJoin::mergeGap;
        m_lastPartial = text;
        m_partialPendingSinceCommit = true;
        // The callback is copied under the lock and called after its release, so it may call back
        // into this object, for example joinedTranscript().
        onPartial = m_onPartial;
    }
    if (onPartial)
        onPartial(text);
}

void ElevenLabsRealtimeTranscriber::handleCommitted(const QJsonValue& value)
{
    const QString text = value.isString() ? value.toString().trimmed() : QString();
    if (!text.isEmpty()) {
        QString joined;
        std::function<void(const QString&)> onCommitted;
        {
            std::lock_guard locker(m_lock);
            m_committed.append(text);
            // Each segment has one flag, so the two lists must grow together. It stays false until
            // a partial follows closely enough.
            m_mergeWithNext.append(false);
            m_lastCommittedAt = monotonicNow();
            m_partialPendingSinceCommit = false;
            joined = joinedCommittedTranscriptLocked();
            onCommitted = m_onCommittedTextChanged;
        }
        m_log.info(u"[realtime] committed_transcript (%1 chars)", {pub(qint64(text.size()))});
        if (onCommitted)
            onCommitted(joined);
    } else {
        m_log.info(u"[realtime] committed_transcript empty");
    }
    // An empty commit is passed on as well. When finish() is waiting and no segment exists, it
    // starts the settle delay, so silence need not use up the whole time-out.
    handleCommittedSegment();
}

QString ElevenLabsRealtimeTranscriber::joinedCommittedTranscriptLocked() const
{
    return RealtimeJoin::join(m_committed, m_mergeWithNext, false);
}

QString ElevenLabsRealtimeTranscriber::joinedTranscript() const
{
    std::lock_guard locker(m_lock);
    return joinedCommittedTranscriptLocked();
}

bool ElevenLabsRealtimeTranscriber::committedCoversUtteranceLocked() const
{
    const QString joined = joinedCommittedTranscriptLocked();
    if (joined.isEmpty())
        return false;
    const QString partial = m_lastPartial.trimmed();
    if (partial.isEmpty())
        return true;
    // Compares lengths, not words: the committed text may be up to 15 percent shorter than the
    // last partial. The product is cut to a whole number, so a partial of 10 characters needs 8
    // (8.5 cut down).
    return joined.size() >= qsizetype(double(partial.size()) * 0.85);
}

// Restarts the settle delay. Each call takes a new generation, and a timer that finds a newer one
// does nothing: after two quick commits timer 1 sees generation 2 and gives up, and timer 2 ends
// the wait.
void ElevenLabsRealtimeTranscriber::armCommittedSettle()
{
    qint64 generation = 0;
    {
        std::lock_guard locker(m_lock);
        generation = ++m_committedSettleGeneration;
    }
    afterDelay(realtimeSettleWindow, [generation](RealtimeTranscriber& base) {
        auto& self = static_cast<ElevenLabsRealtimeTranscriber&>(base);
        bool latest = false;
        {
            std::lock_guard locker(self.m_lock);
            latest = self.m_committedSettleGeneration == generation;
        }
        if (latest)
            self.resumeFinalIfPending();
    });
}

void ElevenLabsRealtimeTranscriber::handleCommittedSegment()
{
    bool requested = false;
    qsizetype atFinal = 0;
    qsizetype count = 0;
    bool covers = false;
    {
        std::lock_guard locker(m_lock);
        requested = m_commitRequested;
        atFinal = m_committedCountAtFinalCommit;
        count = m_committed.size();
        covers = committedCoversUtteranceLocked();
    }
    // Before finish() there is no wait to end. After it, with 3 segments counted at the release, a
    // count still at 3 means nothing new came, and a 4th segment starts the settle delay. With 0
    // counted, a segment that covers the last partial ends the wait at once, and a shorter one
    // starts the delay.
    if (!requested || (atFinal > 0 && atFinal >= count))
        return;
    if (atFinal > 0 || !covers)
        armCommittedSettle();
    else
        resumeFinalIfPending();
}

QCoro::Task<RealtimeOutcome> ElevenLabsRealtimeTranscriber::finish(double timeoutSeconds)
{
    // Holds the object while the coroutine is suspended, even if the caller lets go of its
    // pointer.
    const auto keepAlive = shared_from_this();
    const auto timeout = realtimeFinishTimeout(timeoutSeconds);
    std::optional<QString> failure;
    bool started = false;
    {
        std::lock_guard locker(m_lock);
        if (!m_hasTask || m_cancelled) {
            // Makes a connect() that comes after this do nothing, since the caller has already
            // been told to do without the stream.
            m_cancelled = true;
            m_log.error(u"[realtime] finish: no socket (connect never ran) — batch fallback");
            co_return RealtimeOutcome::failed(QStringLiteral("no socket (connect never ran)"));
        }
        // Taken together under one lock, these values mark the moment of release. Segments beyond
        // this count are the tail, and a partial still open now means that a tail is expected.
        m_commitRequested = true;
        m_committedCountAtFinalCommit = m_committed.size();
        m_tailExpectedAtFinalCommit = m_partialPendingSinceCommit;
        failure = m_failureMessage;
        started = m_sessionStarted;
    }
    if (failure) {
        cancel();
        co_return RealtimeOutcome::failed(*failure);
    }
    // The filter's last milliseconds go out (or wait in the queue) before the final commit.
    const QByteArray rest = m_converter.flush();
    std::weak_ptr<RealtimeTranscriber> weak = weak_from_this();
    m_socket.post([weak, rest = rest.toBase64()] {
        const auto self = std::static_pointer_cast<ElevenLabsRealtimeTranscriber>(weak.lock());
        if (!self)
            return;
        if (!rest.isEmpty())
            self->enqueueOrSend(rest);
        bool startedNow = false;
        {
            std::lock_guard locker(self->m_lock);
            self->m_tailQueued = true;
            startedNow = self->m_sessionStarted && self->m_hasTask;
            self->m_log.info(u"[realtime] finish: audio chunks=%1 bytes=%2 converterFailures=%3 pendingUnflushed=%4 started=%5",
                             {pub(self->m_convertedChunks), pub(self->m_convertedBytes), pub(self->m_converterFailures),
                              pub(qint64(self->m_pending.size())), pub(startedNow)});
        }
        // Unstarted: "session_started" sends the commit behind the queued audio. Decided here,
        // on the socket thread, because the session may have started since finish() was called.
        if (startedNow)
            self->m_socket.sendText(commitChunk());
    });
    // A session that has not started may never do so, so its wait is capped. This goes by the
    // state at the top of finish(), even if the session starts in the meantime.
    m_wait = started ? timeout : std::min<std::chrono::milliseconds>(timeout, unstartedWaitCap);
    prepareFinish();
    const auto wait = m_wait;
    // Armed before the wait begins, so finish() gets to its end even when the server sends nothing
    // more.
    afterDelay([wait] { return wait; },
               [](RealtimeTranscriber& self) { static_cast<ElevenLabsRealtimeTranscriber&>(self).resumeFinalIfPending(); });
    co_await waitForFinal();
    endFinish();

    std::unique_lock locker(m_lock);
    const QString joined = joinedCommittedTranscriptLocked();
    const qsizetype atFinal = m_committedCountAtFinalCommit;
    const qsizetype count = m_committed.size();
    // Speech was still open at the release and no segment followed. With 2 segments then and 2
    // now, returning them would lose the last words, so the batch path gets the whole recording.
    // With 0 segments at the release, the check for empty text below covers the same case.
    if (m_tailExpectedAtFinalCommit && atFinal >= 1 && count <= atFinal) {
        locker.unlock();
        m_log.error(u"[realtime] finish: trailing phrase never committed (segments %1 <= %2, partial pending at release) — "
                    u"batch fallback to avoid a truncated tail",
                    {pub(qint64(count)), pub(qint64(atFinal))});
        cancel();
        co_return RealtimeOutcome::deferToBatch(QStringLiteral("trailing phrase never committed"));
    }
    if (atFinal >= 1)
        m_log.info(u"[realtime] finish: tail %1 — %2 segment(s), %3 chars",
                   {pub(count > atFinal ? QStringLiteral("committed on release") : QStringLiteral("already committed by VAD")), pub(qint64(count)),
                    pub(qint64(joined.size()))});
    // Committed text wins over a failure that arrived during the wait. A failure known before the
    // wait has already ended finish() above.
    if (!joined.isEmpty()) {
        locker.unlock();
        cancel();
        co_return RealtimeOutcome::transcript(joined);
    }
    const std::optional<QString> recorded = m_failureMessage;
    const QString reason = recorded.value_or(QStringLiteral("timeout, no committed transcript"));
    if (!m_lastPartial.trimmed().isEmpty())
        m_log.info(u"[realtime] finish: only a partial available (%1) — deferring to batch for accuracy", {priv(reason)});
    else
        m_log.error(u"[realtime] finish: empty (%1) started=%2 — batch fallback", {priv(reason), pub(m_sessionStarted)});
    // cancel() takes m_lock itself, so the lock is released before it on each way out.
    locker.unlock();
    cancel();
    // A recorded error is reported as a failure; mere lack of a commit defers to batch. A partial
    // is not returned as the transcript in either case.
    if (recorded)
        co_return RealtimeOutcome::failed(*recorded);
    co_return RealtimeOutcome::deferToBatch(reason);
}

void ElevenLabsRealtimeTranscriber::onFinalSuspended()
{
    qsizetype atFinal = 0;
    qsizetype count = 0;
    bool tail = false;
    bool covers = false;
    bool failed = false;
    {
        std::lock_guard locker(m_lock);
        atFinal = m_committedCountAtFinalCommit;
        count = m_committed.size();
        tail = m_tailExpectedAtFinalCommit;
        covers = committedCoversUtteranceLocked();
        failed = m_failureMessage.has_value();
    }
    // Handles what is already known when no later message may come to end the wait. With 2
    // segments at the release and no tail expected, the settle delay leaves room for a late one.
    // With a tail expected and still 2 segments, no delay is started, and the wait lasts until a
    // new segment, a failure or the time-out.
    if (failed)
        resumeFinalIfPending();   // the socket died meanwhile: nothing more will come
    else if (atFinal > 0 && !(tail && atFinal >= count))
        armCommittedSettle();
    else if (atFinal == 0 && covers)
        resumeFinalIfPending();
}

void ElevenLabsRealtimeTranscriber::cancel()
{
    {
        std::lock_guard locker(m_lock);
        m_cancelled = true;
        // The exchange lets one call through to close the socket; repeated calls stop here, as
        // does one without a connect() before it. Committed segments are kept, so
        // joinedTranscript() still answers afterwards.
        if (!std::exchange(m_hasTask, false))
            return;
        m_pending.clear();
        m_onPartial = nullptr;
    }
    m_socket.close();
}
