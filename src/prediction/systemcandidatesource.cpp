#include "prediction/systemcandidatesource.h"

#include "prediction/modelfallback.h"
#include "prediction/suggestioncasing.h"
#include "prediction/typingcontext.h"

#include "platform/clock.h"
#include "platform/service.h"
#include "platform/spellchecker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace SystemCandidateSource {

namespace {

void onMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

void OneShot::resume(const QStringList& words)
{
    std::function<void(QStringList)> continuation;
    {
        std::lock_guard lock(m_lock);
        continuation = std::move(m_continuation);
        m_continuation = nullptr;
    }
    if (continuation)
        onMainThread([continuation = std::move(continuation), words] { continuation(words); });
}

void candidates(const QString& textBeforeCaret, std::function<void(QStringList)> reply)
{
    if (textBeforeCaret.trimmed().isEmpty() || !platform::isInstalled<SpellChecker>()) {
        onMainThread([reply = std::move(reply)] { reply({}); });
        return;
    }
    auto oneShot = std::make_shared<OneShot>([textBeforeCaret, reply = std::move(reply)](const QStringList& words) {
        reply(rankByContext(textBeforeCaret, words)); // on the main thread
    });
    platform::service<SpellChecker>().requestCandidates(textBeforeCaret,
                                                        [oneShot](QStringList words) { oneShot->resume(words); });
    platform::service<Clock>().singleShot(timeout, QCoreApplication::instance(), [oneShot] { oneShot->resume({}); });
}

QStringList rankByContext(const QString& textBeforeCaret, const QStringList& completions)
{
    const QStringList common = completions.mid(0, SpellChecker::candidateLimit);
    if (completions.size() < 2)
        return common;
    const QString before = SuggestionCasing::contextBeforeTrailingPartialWord(textBeforeCaret);
    if (before.trimmed().isEmpty())
        return common;
    const QHash<QString, double> scores = ModelFallback::contextualNextWordScores(TypingContext::atEnd(before));
    if (scores.isEmpty())
        return common;
    QList<QPair<double, qsizetype>> ranked;
    ranked.reserve(completions.size());
    for (qsizetype i = 0; i < completions.size(); ++i)
        ranked.append({scores.value(completions.at(i).toLower(), 0.0), i});
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList out;
    out.reserve(SpellChecker::candidateLimit);
    for (const auto& [score, i] : std::as_const(ranked)) {
        if (out.size() >= SpellChecker::candidateLimit)
            break;
        out.append(completions.at(i));
    }
    return out;
}

void prewarm()
{
    // The ranks start the checker's one index build; a request of its own would build an
    // unranked index first, only to throw it away when the ranks come.
    if (platform::isInstalled<SpellChecker>())
        shareSeedRanks(platform::service<SpellChecker>());
}

void shareSeedRanks(SpellChecker& checker)
{
    static SpellChecker* shared = nullptr;
    if (shared == &checker)
        return;
    shared = &checker;
    // Never loads the seeds on this thread: the ranks follow when the warm-up has them.
    // The rank map of 60,000 words is made where the checker builds its index, not here.
    ModelFallback::whenSeedsReady([target = &checker] {
        if (!platform::isInstalled<SpellChecker>() || &platform::service<SpellChecker>() != target)
            return;
        target->setCompletionRankSource([seeds = ModelFallback::cachedSeeds()] {
            return seeds ? seeds->unigramRankMap() : QHash<QString, qint64>();
        });
    });
}

} // namespace SystemCandidateSource
