#include "transcription/batchroutes.h"

#include "transcription/dictationfailure.h"
#include "transcription/transcriptionerrors.h"

QString routeRawValue(BatchRoute route)
{
    return route == BatchRoute::personalKey ? QStringLiteral("BYOK key") : QStringLiteral("cloud proxy");
}

namespace BatchRoutes {

namespace {

bool isRetryable(DictationFailureKind kind)
{
    return kind == DictationFailureKind::serviceUnavailable || kind == DictationFailureKind::rateLimited ||
           kind == DictationFailureKind::unknown;
}

bool enoughTimeLeft(BatchHttp::Instant deadline)
{
    return deadline - BatchHttp::now() > std::chrono::nanoseconds(minimumTimeLeft);
}

// The wait before the second attempt: the usual pause, or longer when a 429's "Retry-After"
// asks for it.
std::chrono::milliseconds pauseBefore(const std::exception_ptr& error)
{
    std::optional<std::chrono::milliseconds> asked;
    try {
        std::rethrow_exception(error);
    } catch (const ElevenLabsSpeechTranscriberError& e) {
        if (e.status() == 429)
            asked = e.retryAfter();
    } catch (const OpenAISpeechTranscriberError& e) {
        if (e.code() == 429)
            asked = e.retryAfter();
    } catch (...) {
    }
    return std::max(retryPause, asked.value_or(retryPause));
}

[[noreturn]] void rethrowCause(const std::exception_ptr& refusal, const std::exception_ptr& error)
{
    std::rethrow_exception(refusal ? refusal : error);
}

} // namespace

QCoro::Task<QString> run(Run run)
{
    const BatchHttp::Instant deadline = BatchHttp::after(overallDeadline);
    std::exception_ptr lastError = run.initialError;
    // The personal key's refusal: when the later route fails too, that refusal is the cause the
    // user can act on, not the later route's own failure.
    std::exception_ptr refusal;
    for (qsizetype index = 0; index < run.routes.size(); ++index) {
        const BatchRoute route = run.routes[index];
        const bool laterRouteExists = index + 1 < run.routes.size();
        int attempt = 1;
        if (!enoughTimeLeft(deadline))
            rethrowCause(refusal, lastError);
        for (;;) {
            run.cancel.throwIfCancelled();
            if (run.onAttempt)
                run.onAttempt(route, attempt);
            std::exception_ptr error;
            try {
                QString text = co_await run.request(route, deadline);
                co_return text;
            } catch (...) {
                error = std::current_exception();
            }
            if (run.onFailure)
                run.onFailure(route, attempt, error);
            if (run.cancel.isCancelled())
                std::rethrow_exception(error);
            const DictationFailureKind kind = DictationFailure::classify(error);
            if ((kind == DictationFailureKind::auth || kind == DictationFailureKind::quota) && laterRouteExists) {
                lastError = error;
                if (!refusal)
                    refusal = error;
                break;
            }
            if (isRetryable(kind) && attempt == 1) {
                const std::chrono::milliseconds pause = pauseBefore(error);
                // A server that asks for a longer wait than we would make the user sit through,
                // or than the deadline leaves, is not asked again early.
                if (pause > maximumRetryAfter ||
                    deadline - BatchHttp::now() - pause <= std::chrono::nanoseconds(minimumTimeLeft))
                    rethrowCause(refusal, error);
                co_await BatchHttp::pause(pause, run.cancel);
                if (!enoughTimeLeft(deadline))
                    rethrowCause(refusal, error);
                lastError = error;
                attempt = 2;
                continue;
            }
            rethrowCause(refusal, error);
        }
    }
    rethrowCause(refusal, lastError);
}

} // namespace BatchRoutes
