/*
 * Bridges the engine's coroutines to callbacks: each method starts an engine task and gives it to
 * a detached coroutine, which awaits it and passes the text or an error sentence to `done`.
 */
#include "ai/rewriteenginetiercalls.h"

#include "ai/rewriteengineerror.h"

namespace {

// `engine` stays alive until the call ends.
QCoro::Task<> report([[maybe_unused]] std::shared_ptr<RewriteEngine> engine, QCoro::Task<QString> call,
                     std::function<void(RewriteTierCalls::Outcome)> done)
{
    RewriteTierCalls::Outcome outcome;
    try {
        QString text = co_await call;
        outcome.text = text;
    } catch (const RewriteEngineError& error) {
        outcome.errorDescription = error.description();
    } catch (const AITransportError& error) {
        outcome.errorDescription = error.description();
    } catch (const std::exception&) {
        outcome.errorDescription = QString::fromUtf16(u"The operation couldn’t be completed.");
    }
    // Outside the try block, so an exception thrown by the callback is not taken for a failed
    // rewrite.
    done(outcome);
}

} // namespace

void RewriteEngineTierCalls::rewriteWithAnthropic(const QString& text, RewriteKind kind, const QString& apiKey,
                                                  std::function<void(Outcome)> done)
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without an
    // owner.
    report(m_engine, m_engine->rewriteWithAnthropic(text, kind, apiKey), std::move(done));
}

void RewriteEngineTierCalls::rewriteWithProxy(const QString& text, RewriteKind kind, std::function<void(Outcome)> done)
{
    report(m_engine, m_engine->rewriteWithProxy(text, kind), std::move(done));
}
