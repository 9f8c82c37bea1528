#pragma once

#include "transcription/batchhttp.h"
#include "transcription/canceltoken.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>

// The routes of a multipart upload: the user's own key first, then a proxy.
enum class BatchRoute { personalKey, proxy };

// "BYOK key" / "cloud proxy", as log lines print them.
[[nodiscard]] QString routeRawValue(BatchRoute route);

using AttemptCallback = std::function<void(BatchRoute route, int attempt)>;
using FailureCallback = std::function<void(BatchRoute route, int attempt, const std::exception_ptr& error)>;

// The attempts of one upload transcriber under one 45 s deadline: a retryable failure
// (serviceUnavailable, rateLimited, unknown) is tried again once after 600 ms, or after a 429's
// "Retry-After" when that is longer (up to 10 s; a longer one ends it); auth and quota
// move on to the next route; anything else ends the transcription. No attempt starts with 1 s
// or less left. A cancel ends it at once.
namespace BatchRoutes {

inline constexpr std::chrono::seconds overallDeadline{45};
inline constexpr std::chrono::milliseconds retryPause{600};
inline constexpr std::chrono::seconds minimumTimeLeft{1};
inline constexpr std::chrono::seconds maximumRetryAfter{10};

struct Run
{
    QList<BatchRoute> routes;
    // One request on a route, ending at the deadline.
    std::function<QCoro::Task<QString>(BatchRoute route, BatchHttp::Instant deadline)> request;
    AttemptCallback onAttempt;
    FailureCallback onFailure;
    // Thrown when the deadline leaves no time before any answer came.
    std::exception_ptr initialError;
    CancelToken cancel;
};

QCoro::Task<QString> run(Run run);

} // namespace BatchRoutes
