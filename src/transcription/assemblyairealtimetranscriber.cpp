/*
 * Streams one dictation's audio over a socket and builds one transcript from the turn messages
 * that come back. connect() opens the socket, appendBuffer() feeds it converted audio, and
 * finish() sends the rest, asks for an endpoint, waits for the last turn and picks an outcome.
 * Socket callbacks write the turn and failure state under m_lock, and finish() reads it from
 * there. Audio short of a frame lives in m_carry instead, which only work posted to the socket
 * touches. Audio that arrives before connect() is dropped, and an instance that was cancelled
 * cannot be connected again.
 */
#include "transcription/assemblyairealtimetranscriber.h"

#include "account/cloudconfig.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/service.h"
#include "settings/installid.h"
#include "transcription/transcriptionsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace RelayClose {

// The close code and reason take no part in the decision. A failure without a handshake status
// compares unequal to 401 and so gives none.
std::optional<DictationFailureKind> failureKind(int, const std::optional<QString>&, std::optional<int> handshakeStatus)
{
    if (handshakeStatus == 401)
        return DictationFailureKind::authRequired;
    return std::nullopt;
}

} // namespace RelayClose

namespace {

const Log rawLog(u"dictation-realtime-pilot-aai-raw");

bool pilotDebug()
{
    // Only presence counts, so setting the variable to "0" turns the raw log on as well.
    return platform::service<Environment>().value(QStringLiteral("AAI_PILOT_DEBUG")).has_value();
}

// The shortest decimal that reads back to the same number, with at least one decimal ("1.0").
QString shortestDecimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 'g' writes 1.0 as "1", which becomes "1.0" here, while 0.5 passes unchanged. A text with an
    // exponent is left alone, since "1e-05.0" would not be a number.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"inf") && !text.contains(u"nan"))
        text += QStringLiteral(".0");
    return text;
}

std::chrono::nanoseconds monotonicNow() { return platform::service<Clock>().monotonic(); }

} // namespace

std::shared_ptr<AssemblyAIRealtimeTranscriber> AssemblyAIRealtimeTranscriber::make()
{
    // The constructor is private, so std::make_shared cannot reach it. Shared ownership is
    // required: the callbacks take weak_from_this() and finish() takes shared_from_this().
    return std::shared_ptr<AssemblyAIRealtimeTranscriber>(new AssemblyAIRealtimeTranscriber);
}

AssemblyAIRealtimeTranscriber::AssemblyAIRealtimeTranscriber() : RealtimeTranscriber(u"dictation-realtime-pilot-aai") {}

QUrl AssemblyAIRealtimeTranscriber::endpoint()
{
    return CloudConfig::appendingPath(TranscriptionSettings::assemblyAIRealtimeBaseURL(), u"/v3/ws");
}

// The kind of auth decides where the credential travels: a token goes into the query, a key goes
// bare into the Authorization header, and the relay gets a bearer token plus the install id. Only
// the relay changes the host; the query items are otherwise the same for all three.
QNetworkRequest AssemblyAIRealtimeTranscriber::request(const Auth& auth, const std::optional<QString>& keytermsPrompt,
                                                       AssemblyAIVoiceFocusMode voiceFocus, double voiceFocusThreshold,
                                                       bool redactPII)
{
    // Rate and encoding must agree with frameBytes: 16000 samples × 2 bytes × 0.1 s = 3200 bytes.
    // Changing one alone would change how long a frame lasts.
    QList<std::pair<QString, QString>> items{
        {QStringLiteral("sample_rate"), QStringLiteral("16000")},
        {QStringLiteral("encoding"), QStringLiteral("pcm_s16le")},
        {QStringLiteral("format_turns"), QStringLiteral("true")},
        {QStringLiteral("end_of_turn_confidence_threshold"), QStringLiteral("0.7")},
        {QStringLiteral("min_turn_silence"), QStringLiteral("560")},
        {QStringLiteral("min_end_of_turn_silence_when_confident"), QStringLiteral("560")},
        {QStringLiteral("max_turn_silence"), QStringLiteral("2000")},
    };
    if (keytermsPrompt && !keytermsPrompt->isEmpty())
        items.append({QStringLiteral("keyterms_prompt"), *keytermsPrompt});
    if (voiceFocus != AssemblyAIVoiceFocusMode::off) {
        items.append({QStringLiteral("voice_focus"), toRaw(voiceFocus)});
        items.append({QStringLiteral("voice_focus_threshold"), shortestDecimal(voiceFocusThreshold)});
    }
    if (redactPII)
        items.append({QStringLiteral("redact_pii"), QStringLiteral("true")});
    if (const auto* token = std::get_if<Token>(&auth))
        items.append({QStringLiteral("token"), token->token});

    const bool relay = std::holds_alternative<CloudRelay>(auth);
    QNetworkRequest request(realtimeURL(relay ? CloudConfig::realtimeRelayURL() : endpoint(), items));
    request.setTransferTimeout(60000);
    if (const auto* key = std::get_if<ApiKey>(&auth)) {
        request.setRawHeader("Authorization", key->key.toUtf8());
    } else if (const auto* relayAuth = std::get_if<CloudRelay>(&auth)) {
        request.setRawHeader("x-murnavel-install", InstallID::value().toUtf8());
        request.setRawHeader("Authorization", "Bearer " + relayAuth->idToken.toUtf8());
    }
    return request;
}

std::optional<QString> AssemblyAIRealtimeTranscriber::keytermsPrompt(const QStringList& keyterms)
{
    // None rather than "[]", so that request() leaves the parameter out. Two terms a and b give
    // ["a","b"].
    if (keyterms.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keyterms)).toJson(QJsonDocument::Compact));
}

void AssemblyAIRealtimeTranscriber::connect(const Auth& auth, const std::optional<QString>& keytermsPrompt,
                                            AssemblyAIVoiceFocusMode voiceFocus, double voiceFocusThreshold,
                                            bool redactPII)
{
    // Built before the lock is taken, so the settings and install id lookups do not run under it.
    const QNetworkRequest built = request(auth, keytermsPrompt, voiceFocus, voiceFocusThreshold, redactPII);
    {
        std::lock_guard locker(m_lock);
        // A second connect, or one after cancel(), does nothing. cancel() clears m_hasTask but
        // leaves m_cancelled set, which is what rules out a reconnect.
        if (m_cancelled || m_hasTask)
            return;
        // Both fields are set before the socket opens: appendBuffer() drops audio until m_hasTask
        // is true, and handleFailure() needs m_relay to read a 401 correctly.
        m_hasTask = true;
        m_relay = std::holds_alternative<CloudRelay>(auth);
    }
    // The socket is a member and is given these callbacks, so a strong pointer in them would keep
    // the object alive through itself. With a weak one, a message that arrives after the last
    // owner has gone is dropped.
    std::weak_ptr<RealtimeTranscriber> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<AssemblyAIRealtimeTranscriber>(weak.lock()); };
    RealtimeSocket::Callbacks callbacks;
    callbacks.onMessage = [self](const QByteArray& message) {
        if (const auto transcriber = self())
            transcriber->handle(message);
    };
    callbacks.onFailure = [self](const QString& error, std::optional<int> status) {
        if (const auto transcriber = self())
            transcriber->handleFailure(error, status);
    };
    m_socket.open(built, std::move(callbacks));
}

void AssemblyAIRealtimeTranscriber::handleFailure(const QString& error, std::optional<int> handshakeStatus)
{
    // A refused key or token is not a sign-in the user can give: that failure goes to the batch
    // upload, which classifies it. Only the relay's 401 asks for a sign-in.
    std::optional<DictationFailureKind> kind;
    {
        std::lock_guard locker(m_lock);
        if (m_relay)
            kind = RelayClose::failureKind(0, std::nullopt, handshakeStatus);
        recordFailureLocked(error);
        // The first kind found stays; a later failure cannot replace or clear it.
        if (!m_limitKind)
            m_limitKind = kind;
    }
    m_log.error(u"[aai-pilot] socket failed: %1", {pub(handshakeStatus ? QString::number(*handshakeStatus) : error)});
    resumeFinalIfPending();
}

void AssemblyAIRealtimeTranscriber::handle(const QByteArray& message)
{
    // Text that is not valid JSON gives a null document, which the next check drops like any
    // message without a string "type".
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject() || !document.object().value(u"type").isString())
        return;
    const QJsonObject object = document.object();
    const QString type = object.value(u"type").toString();
    if (pilotDebug())
        rawLog.debug(u"[raw] %1", {priv(QString::fromUtf8(message))});
    if (type == u"Begin") {
        {
            std::lock_guard locker(m_lock);
            m_sessionStarted = true;
        }
        m_log.info(u"[aai-pilot] Begin");
    } else if (type == u"Turn") {
        handleTurn(object);
    } else if (type == u"Termination") {
        // No more turns are expected after this, so a waiting finish() goes on with what it has.
        resumeFinalIfPending();
    } else if (type.contains(u"error", Qt::CaseInsensitive) || object.contains(u"error")) {
        // Takes "error" if it is a string, then "message", then the whole object, so
        // {"type":"Error","code":5} still leaves a readable reason.
        QString text;
        if (object.value(u"error").isString())
            text = object.value(u"error").toString();
        else if (object.value(u"message").isString())
            text = object.value(u"message").toString();
        else
            text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        rawLog.error(u"[aai-pilot] server error message: %1 — %2", {pub(type), priv(text)});
        {
            // Only the failure text is recorded, not a limit kind, so finish() reports a server
            // error as failed and not as a relay rejection.
            std::lock_guard locker(m_lock);
            recordFailureLocked(text);
        }
        resumeFinalIfPending();
    } else {
        m_log.info(u"[aai-pilot] ignoring message: %1", {pub(type)});
    }
}

void AssemblyAIRealtimeTranscriber::handleTurn(const QJsonObject& message)
{
    // Missing fields read as empty text, false and order 0, so a message without "turn_order"
    // counts as part of the first turn.
    const QString transcript = message.value(u"transcript").toString();
    const bool formatted = message.value(u"turn_is_formatted").toBool(false);
    const bool endOfTurn = message.value(u"end_of_turn").toBool(false);
    const int order = message.value(u"turn_order").toInt(0);
    bool committed = false;
    QString joined;
    bool endpointRequested = false;
    std::function<void(const QString&)> onPartial;
    std::function<void(const QString&)> onCommitted;
    {
        std::lock_guard locker(m_lock);
        const auto now = monotonicNow();
        // Whether a turn merges with the one before is settled once, when its first message
        // arrives. If turn 0 was committed at 10.0 s and turn 1 first shows at 10.3 s, the gap
        // compared with mergeGap is 0.3 s, however long turn 1 then lasts. If turn 0 was not yet
        // committed, no entry is made and the join reads false.
        if (!m_seenTurnOrders.contains(order)) {
            m_seenTurnOrders.insert(order);
            if (order > 0 && m_turnCommittedAt.contains(order - 1))
                m_mergeWithNext[order - 1] = now - m_turnCommittedAt.value(order - 1) < RealtimeJoin::mergeGap;
        }
        // A new order clears the ended flag; otherwise onFinalSuspended() would take the end of an
        // earlier turn for the end of the one still open.
        if (order != m_latestTurnOrderSeen) {
            m_latestTurnOrderSeen = order;
            m_latestTurnAlreadyEnded = false;
        }
        if (endOfTurn)
            m_latestTurnAlreadyEnded = true;
        // Only an end of turn that comes after finish() has asked for the endpoint is known here
        // to close the dictation.
        if (endOfTurn && m_endpointRequested)
            m_finalTurnEnded = true;
        m_latestOpenTurn = transcript;
        // With format_turns the service formats open turns too: only an end of turn commits.
        // A formatted end of turn replaces an unformatted one, never the reverse.
        if (endOfTurn && (formatted || !m_formattedTurns.contains(order))) {
            m_turnTexts[order] = transcript;
            if (formatted)
                m_formattedTurns.insert(order);
            // A formatted end that follows an unformatted one moves this time forward. That
            // shortens the measured gap only if the next turn has not been seen yet.
            m_turnCommittedAt[order] = now;
            committed = true;
            joined = joinedTranscriptLocked();
        }
        // The callbacks are copied here and called once the lock is released, since one that calls
        // joinedTranscript() would take m_lock again.
        endpointRequested = m_endpointRequested;
        onPartial = m_onPartial;
        onCommitted = m_onCommittedTextChanged;
    }
    // The partial callback gets this turn's text alone, while the committed one gets the whole
    // transcript joined so far.
    if (onPartial)
        onPartial(transcript);
    if (committed && onCommitted)
        onCommitted(joined);
    if (endOfTurn && endpointRequested)
        resumeFinalIfPending();
}

// The caller holds m_lock. QMap iterates by key, so turns are joined by order even if they were
// committed out of order. Each flag tells whether a piece merges with the one after it: if only
// turn 0 of three does, the list is true, false, false.
QString AssemblyAIRealtimeTranscriber::joinedTranscriptLocked() const
{
    QStringList pieces;
    QList<bool> merge;
    for (auto it = m_turnTexts.cbegin(); it != m_turnTexts.cend(); ++it) {
        pieces.append(it.value());
        merge.append(m_mergeWithNext.value(it.key(), false));
    }
    return RealtimeJoin::join(pieces, merge, true);
}

QString AssemblyAIRealtimeTranscriber::joinedTranscript() const
{
    std::lock_guard locker(m_lock);
    return joinedTranscriptLocked();
}

std::optional<DictationFailureKind> AssemblyAIRealtimeTranscriber::limitKind() const
{
    std::lock_guard locker(m_lock);
    return m_limitKind;
}

void AssemblyAIRealtimeTranscriber::appendBuffer(const AudioBuffer& buffer)
{
    const auto bytes = m_converter.convert(buffer);
    if (!bytes || bytes->isEmpty())
        return;
    {
        std::lock_guard locker(m_lock);
        if (!m_hasTask || m_cancelled)
            return;   // before connect: dropped
    }
    sendAudio(*bytes, false);
}

void AssemblyAIRealtimeTranscriber::sendAudio(const QByteArray& bytes, bool final)
{
    std::weak_ptr<RealtimeTranscriber> weak = weak_from_this();
    // All work on m_carry happens inside this posted call, which is why it needs no lock. The
    // bytes are captured by value because the caller's array may be gone by the time it runs.
    m_socket.post([weak, bytes, final] {
        const auto self = std::static_pointer_cast<AssemblyAIRealtimeTranscriber>(weak.lock());
        if (!self)
            return;
        QByteArray& carry = self->m_carry;
        carry += bytes;
        // With 1000 bytes carried over and 6000 new ones, two frames of 3200 go out and 600 bytes
        // stay for the next call.
        while (carry.size() >= frameBytes) {
            self->m_socket.sendBinary(carry.left(frameBytes));
            carry.remove(0, frameBytes);
        }
        if (final && !carry.isEmpty()) {
            // A tail under 50 ms is padded with silence up to the minimum: 600 bytes get 1000 zero
            // bytes. One of 2000 bytes goes out as it is.
            if (carry.size() < minimumFrameBytes)
                carry.append(QByteArray(minimumFrameBytes - carry.size(), '\0'));
            self->m_socket.sendBinary(carry);
            carry.clear();
        }
    });
}

QCoro::Task<RealtimeOutcome> AssemblyAIRealtimeTranscriber::finish(double timeoutSeconds)
{
    // The coroutine uses its members after the wait, so it holds its own reference in case the
    // caller lets go of the object meanwhile.
    const auto keepAlive = shared_from_this();
    const auto timeout = realtimeFinishTimeout(timeoutSeconds);
    {
        std::lock_guard locker(m_lock);
        if (!m_hasTask || m_cancelled) {
            m_cancelled = true;
            m_log.error(u"[aai-pilot] finish: realtime socket unavailable at finish");
            co_return RealtimeOutcome::failed(QStringLiteral("realtime socket unavailable at finish"));
        }
        // Set before ForceEndpoint is sent, so that handleTurn() recognises the end of turn that
        // answers it.
        m_endpointRequested = true;
    }
    prepareFinish();
    // The filter's last milliseconds and the audio short of a frame go out before the endpoint.
    sendAudio(m_converter.flush(), true);
    m_socket.sendText(R"({"type":"ForceEndpoint"})");
    // The time-out only ends the wait and does not set m_finalTurnEnded. Without a recorded
    // failure, the committed text is still returned.
    afterDelay([timeout] { return timeout; },
               [](RealtimeTranscriber& self) { static_cast<AssemblyAIRealtimeTranscriber&>(self).resumeFinalIfPending(); });
    co_await waitForFinal();
    endFinish();

    QString joined;
    QString openTurn;
    std::optional<QString> failure;
    std::optional<DictationFailureKind> limit;
    bool complete = false;
    {
        // Read before cancel() closes the socket, so that nothing the close may report can change
        // the outcome.
        std::lock_guard locker(m_lock);
        joined = joinedTranscriptLocked();
        openTurn = m_latestOpenTurn.trimmed();
        failure = m_failureMessage;
        limit = m_limitKind;
        complete = m_finalTurnEnded;
    }
    if (failure)
        m_log.info(u"[aai-pilot] finish: %1", {priv(*failure)});
    cancel();
    // An open turn is only the fallback, never joined to the committed ones.
    const QString candidate = joined.isEmpty() ? openTurn : joined;
    // Checked first, so a refused relay is reported even when there is text; the text travels
    // along with the refusal.
    if (limit)
        co_return RealtimeOutcome::relayRejected(*limit, candidate);
    // A stream that broke before its last turn ended has lost the rest of the speech: what it
    // committed is only the start, and the recording goes to the batch upload instead.
    if (failure && !complete)
        co_return RealtimeOutcome::failed(*failure);
    // Reached without a failure, or with one that came after the last turn had ended, so the text
    // is whole as far as the service told us.
    if (!candidate.isEmpty())
        co_return RealtimeOutcome::transcript(candidate);
    // The last turn ended with no text and the socket failed as well.
    if (failure)
        co_return RealtimeOutcome::failed(*failure);
    co_return RealtimeOutcome::deferToBatch(QStringLiteral("no transcript, no socket error"));
}

// Catches what happened before the wait began. A turn that ended before finish() asked for the
// endpoint was neither marked final nor used to resume in handleTurn(), so both are done here.
void AssemblyAIRealtimeTranscriber::onFinalSuspended()
{
    bool now = false;
    {
        std::lock_guard locker(m_lock);
        // A dead socket has nothing more to give: do not sit out the time-out.
        now = m_latestTurnAlreadyEnded || m_limitKind.has_value() || m_failureMessage.has_value();
        // After a failure an ended turn does not count as final, because speech that followed it
        // may be lost; finish() then returns failed.
        if (m_latestTurnAlreadyEnded && !m_failureMessage)
            m_finalTurnEnded = true;
    }
    if (now)
        resumeFinalIfPending();
}

void AssemblyAIRealtimeTranscriber::cancel()
{
    bool wasOpen = false;
    {
        std::lock_guard locker(m_lock);
        // Read before the flags change, so Terminate and the close go out once even when cancel()
        // is called again after finish().
        wasOpen = m_hasTask && !m_cancelled;
        // The turn texts are kept, so joinedTranscript() still answers after a cancel. Clearing
        // the callbacks stops later messages from reporting, but not a handleTurn() that has
        // already copied them.
        m_cancelled = true;
        m_hasTask = false;
        m_onPartial = nullptr;
        m_onCommittedTextChanged = nullptr;
    }
    if (!wasOpen)
        return;
    // The service bills the session until it is told to end it.
    m_socket.sendText(R"({"type":"Terminate"})");
    m_socket.close();
}
