/*
 * Times one call to each of three prediction tiers and turns every outcome into a status row. The
 * spell and word-hint probes return their rows directly, while the rewrite probe hands its row to
 * a callback. probeAll keeps the first two in a shared list, fills the middle slot when the
 * rewrite row arrives, and only then calls the caller back. Whether a personal key resolves
 * decides both the rewrite row's title and which rewrite call is made.
 */
#include "prediction/predictiontierprobe.h"

#include "prediction/localcompletionservice.h"
#include "prediction/modelfallback.h"
#include "prediction/typingcontext.h"

#include "platform/clock.h"
#include "platform/service.h"
#include "settings/devenvfile.h"

#include <memory>

namespace PredictionTierProbe {

namespace {

// The start must come from the same monotonic clock. The cast truncates, so 1.9 ms is reported as
// 1.
qint64 elapsedMs(std::chrono::nanoseconds started)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(platform::service<Clock>().monotonic() - started)
        .count();
}

std::optional<QString> personalKey()
{
    return DevEnvFile::resolve({QStringLiteral("MURNAVEL_ANTHROPIC_KEY"), QStringLiteral("ANTHROPIC_API_KEY")});
}

QString rewriteTitle()
{
    // Tests the same condition as the branch in probeRewrite; change both together, or the title
    // names the wrong route.
    return personalKey() ? QStringLiteral("Anthropic rewrite (BYOK)") : QStringLiteral("Cloud rewrite (/v1/rewrite)");
}

TierStatus probeSpell()
{
    const auto started = platform::service<Clock>().monotonic();
    const QStringList completions = LocalCompletionService::complete(spellPrefix.toString(), QStringLiteral("en"));
    // The time is taken while the row is built, so it covers the completion call but not the
    // joining of the detail text.
    TierStatus row{QStringLiteral("spell"), QStringLiteral("Spell suggestions (Hunspell)"), false,
                   elapsedMs(started), {}};
    row.ok = !completions.isEmpty();
    row.detail = row.ok ? completions.mid(0, 8).join(QStringLiteral(", "))
                        : QStringLiteral("no completions for prefix \"") + spellPrefix.toString() + u'"';
    return row;
}

TierStatus probeFallback(const TypingContext& context)
{
    const auto started = platform::service<Clock>().monotonic();
    const QStringList words = ModelFallback::predict(context).words;
    return {QStringLiteral("fallback"), QStringLiteral("On-device word hints (trigram + backoff)"), !words.isEmpty(),
            elapsedMs(started), words.mid(0, 8).join(QStringLiteral(", "))};
}

void probeRewrite(RewriteTierCalls* rewriter, std::function<void(TierStatus)> done)
{
    const auto started = platform::service<Clock>().monotonic();
    // Without a rewriter, done runs before this function returns, with a latency of 0.
    if (!rewriter) {
        done({QStringLiteral("rewrite"), rewriteTitle(), false, 0, notConfiguredDetail.toString()});
        return;
    }
    // The start time is captured by value, so the latency spans the whole wait for the answer.
    auto finish = [started, done = std::move(done)](RewriteTierCalls::Outcome outcome) {
        TierStatus row{QStringLiteral("rewrite"), rewriteTitle(), false, elapsedMs(started), {}};
        if (outcome.text) {
            // An answer of nothing but white space counts as a failure.
            row.ok = !outcome.text->trimmed().isEmpty();
            row.detail = row.ok ? outcome.text->left(80) : QStringLiteral("empty");
        } else {
            row.detail = outcome.errorDescription;
        }
        done(row);
    };
    if (const auto key = personalKey())
        rewriter->rewriteWithAnthropic(rewriteInput.toString(), RewriteKind::fix, *key, std::move(finish));
    else
        rewriter->rewriteWithProxy(rewriteInput.toString(), RewriteKind::fix, std::move(finish));
}

} // namespace

void probeAll(RewriteTierCalls* rewriter, std::function<void(QList<TierStatus>)> done)
{
    const QString text = contextText.toString();
    const TypingContext context{text, {text.size(), 0}};
    // The spell and word-model probes are synchronous on this thread; the rewrite waits on the
    // network, and the rows come back together in their fixed order.
    auto rows = std::make_shared<QList<TierStatus>>(QList<TierStatus>{probeSpell(), {}, probeFallback(context)});
    // The list is shared because the callback may run after probeAll has returned.
    probeRewrite(rewriter, [rows, done = std::move(done)](TierStatus rewrite) {
        (*rows)[1] = std::move(rewrite);
        done(*rows);
    });
}

} // namespace PredictionTierProbe
