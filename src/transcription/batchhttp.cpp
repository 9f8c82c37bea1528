/*
 * Sends HTTP requests through the shared network session, each one racing its reply against a
 * deadline and a cancel token. An HTTP error status comes back as an ordinary Answer; connection
 * failures, a missed deadline and a cancel are thrown as URLError. The remaining functions serve
 * callers that retry or report: reading Retry-After, pausing, and turning an error body into short
 * text.
 */
#include "transcription/batchhttp.h"

#include "account/idtokencache.h"
#include "account/laterdeleter.h"
#include "account/networksession.h"
#include "account/resumeonce.h"
#include "platform/clock.h"
#include "platform/retryafter.h"
#include "platform/service.h"
#include "settings/graphemes.h"
#include "transcription/transcriptionerrors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>

#include <QCoroNetworkReply>

namespace {

// A plain int, so requests must start and end on one thread.
int g_inFlight = 0;

enum class Abort { none, deadline, cancelled };

// Tied to scope, so the count also drops when send() throws. A copy would count down twice for one
// count up, hence no copying.
struct InFlight
{
    InFlight() { ++g_inFlight; }
    ~InFlight() { --g_inFlight; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

} // namespace

namespace BatchHttp {

Instant now() { return platform::service<Clock>().monotonic(); }

QNetworkRequest request(const QUrl& url, std::chrono::seconds timeout)
{
    QNetworkRequest built(url);
    built.setTransferTimeout(int(std::chrono::milliseconds(timeout).count()));
    return built;
}

QCoro::Task<Answer> send(QNetworkRequest request, QByteArray verb, QByteArray body, Instant deadline,
                         CancelToken cancel)
{
    cancel.throwIfCancelled();
    Clock& clock = platform::service<Clock>();
    const auto remaining = deadline - clock.monotonic();
    // A deadline already past throws before any request goes out.
    if (remaining <= std::chrono::nanoseconds::zero())
        throw URLError(URLError::Code::timedOut);

    QNetworkAccessManager& session = NetworkSession::shared();
    QNetworkReply* reply = nullptr;
    if (verb == "GET")
        reply = session.get(request);
    else if (verb == "DELETE")
        reply = session.deleteResource(request);
    else if (verb == "POST")
        reply = session.post(request, body);
    else
        reply = session.sendCustomRequest(request, verb, body);
    const std::unique_ptr<QNetworkReply, LaterDeleter> owner(reply);
    const InFlight counted;

    // Deadline and cancel both end in abort(), which the reply reports in the same way, so the
    // reason is kept here and the first one wins. It is set before the abort because abort() can
    // finish the reply at once.
    auto why = std::make_shared<Abort>(Abort::none);
    const QPointer<QNetworkReply> target(reply);
    // Released later: the reply may finish inside this timer's own signal.
    const std::unique_ptr<Timer, LaterDeleter> sleeper(clock.createTimer().release());
    sleeper->setSingleShot(true);
    QObject::connect(sleeper.get(), &Timer::timeout, [why, target] {
        if (*why == Abort::none)
            *why = Abort::deadline;
        if (target)
            target->abort();
    });
    // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would give 0 and fire before the
    // deadline.
    sleeper->start(std::chrono::ceil<std::chrono::milliseconds>(remaining));
    const auto subscription = cancel.onCancel([why, target] {
        if (*why == Abort::none)
            *why = Abort::cancelled;
        if (target)
            target->abort();
    });

    co_await qCoro(reply).waitForFinished();
    sleeper->stop();

    if (*why == Abort::deadline)
        throw URLError(URLError::Code::timedOut);
    if (*why == Abort::cancelled)
        throw URLError(URLError::Code::cancelled);
    // A 404 carries a status and an error above 200, so it becomes an Answer. A connection cut in
    // mid-body has status 200 but an error below 200, so it throws rather than return half a body.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Errors below 200 are the connection's; the others are only Qt's reading of an HTTP status.
    if ((error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
        (!status.isValid() && error != QNetworkReply::NoError)) {
        URLError::Code code = URLError::codeFor(error);
        // We abort only for the deadline or a cancel, both handled above: this abort is the
        // request's own idle time-out.
        if (code == URLError::Code::cancelled)
            code = URLError::Code::timedOut;
        throw URLError(code);
    }
    // Neither a status nor an error: the caller sees -1, which is no HTTP status.
    if (!status.isValid())
        co_return Answer{-1, {}};
    Answer answer{status.toInt(), reply->readAll()};
    if (reply->hasRawHeader("Retry-After"))
        answer.retryAfter = parseRetryAfter(reply->rawHeader("Retry-After"), clock.now());
    co_return answer;
}

std::optional<std::chrono::milliseconds> parseRetryAfter(const QByteArray& value, const QDateTime& now)
{
    if (const std::optional<std::chrono::seconds> seconds = RetryAfter::deltaSeconds(value))
        return std::chrono::milliseconds(*seconds);
    const QByteArray trimmed = value.trimmed();
    // An HTTP date names its zone "GMT", which the RFC 2822 reading does not take.
    QString text = QString::fromLatin1(trimmed);
    // chopped(3) keeps the space, so "Wed, 21 Oct 2015 07:28:00 GMT" ends in "07:28:00 +0000".
    if (text.endsWith(u" GMT"))
        text = text.chopped(3) + QStringLiteral("+0000");
    const QDateTime date = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!date.isValid())
        return std::nullopt;
    // A date already past gives zero, not a negative wait.
    return std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(date)));
}

// A cancel ends the pause early without throwing, so the caller has to check the token itself
// before going on.
QCoro::Task<> pause(std::chrono::milliseconds duration, CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return;
    // The timer and the cancel each hold a copy, and either may be the one to end the wait.
    ResumeOnce<bool> done;
    const std::unique_ptr<Timer, LaterDeleter> timer(platform::service<Clock>().createTimer().release());
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &Timer::timeout, [done]() mutable { done.resume(true); });
    const auto subscription = cancel.onCancel([done]() mutable { done.resume(false); });
    timer->start(duration);
    co_await done;
    timer->stop();
}

QString errorBody(const QByteArray& body)
{
    // Stateless, so a character cut off at the end counts as an error instead of being held for a
    // next call. A body that is not valid UTF-8 gives an empty text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(body);
    if (decoder.hasError())
        return {};
    return Graphemes::first(decoded.trimmed(), 400);
}

std::optional<QString> bearerToken()
{
    return AuthTokens::cache().token(platform::service<Clock>().now(), std::chrono::seconds(60));
}

int requestsInFlight() { return g_inFlight; }

} // namespace BatchHttp
