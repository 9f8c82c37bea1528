#pragma once

#include "transcription/canceltoken.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

// The one way the batch transcribers talk to a server: a request on the process's network
// session that ends at a deadline on the Clock (the reply in flight is aborted and URLError
// timedOut thrown) or when its cancel token fires (URLError cancelled).
namespace BatchHttp {

using Instant = std::chrono::nanoseconds;   // on the Clock's monotonic time

struct Answer
{
    int status = -1;   // -1: the answer was not HTTP
    QByteArray body;
    // The wait its "Retry-After" asked for (seconds or an HTTP date), when it gave one.
    std::optional<std::chrono::milliseconds> retryAfter = std::nullopt;
};

[[nodiscard]] Instant now();
[[nodiscard]] inline Instant after(std::chrono::duration<double> seconds)
{
    return now() + std::chrono::duration_cast<std::chrono::nanoseconds>(seconds);
}

// A request with the given idle time-out.
[[nodiscard]] QNetworkRequest request(const QUrl& url, std::chrono::seconds timeout);

// Sends `verb` ("GET", "POST", "DELETE") with `body`. Throws URLError for every failure of the
// connection; any HTTP status comes back as an answer.
QCoro::Task<Answer> send(QNetworkRequest request, QByteArray verb, QByteArray body, Instant deadline,
                         CancelToken cancel);

// Waits on the Clock; a cancel ends the wait early without an error.
QCoro::Task<> pause(std::chrono::milliseconds duration, CancelToken cancel);

// A "Retry-After" value: delta seconds or an HTTP date (from `now`); none when it is neither.
[[nodiscard]] std::optional<std::chrono::milliseconds> parseRetryAfter(const QByteArray& value, const QDateTime& now);

// An error body as the errors keep it: strict UTF-8 (else empty), trimmed, its first 400
// user-perceived characters.
[[nodiscard]] QString errorBody(const QByteArray& body);

// The cached ID token when it stays valid for more than 60 s; never refreshed here.
[[nodiscard]] std::optional<QString> bearerToken();

// Requests on the wire right now (tests wait for none before moving the clock).
[[nodiscard]] int requestsInFlight();

} // namespace BatchHttp
