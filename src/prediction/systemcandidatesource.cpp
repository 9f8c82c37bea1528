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
#include <QSet>

#include <algorithm>
#include <limits>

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
    const QString before = SuggestionCasing::contextBeforeTrailingPartialWord(textBeforeCaret);
    const QString prefix = textBeforeCaret.mid(before.size());
    if (before.trimmed().isEmpty() || prefix.isEmpty())
        return common;
    const TypingContext context = TypingContext::atEnd(before);
    const QHash<QString, double> scores = ModelFallback::contextualNextWordScores(context);
    if (scores.isEmpty())
        return common;
    const QHash<QString, ModelFallback::SeedPlaces> places = ModelFallback::seedPlaces(context, prefix);

    struct Candidate
    {
        QString word;
        double score = 0;
        ModelFallback::SeedPlaces place;
    };
    QList<Candidate> ranked;
    ranked.reserve(completions.size() + places.size());
    QSet<QString> pooled;
    for (const QString& word : completions) {
        const QString lowered = word.toLower();
        pooled.insert(lowered);
        ranked.append({word, scores.value(lowered, 0.0), places.value(lowered)});
    }
    // The pool holds the most common words of the prefix; a rarer one the seeds expect here
    // joins it.
    const bool capitalised = prefix.at(0).isUpper();
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        const double score = scores.value(it.key(), 0.0);
        if (score <= 0 || pooled.contains(it.key()))
            continue;
        QString word = ModelFallback::displayForm(it.key());
        if (capitalised && !word.isEmpty())
            word[0] = word.at(0).toUpper();
        ranked.append({word, score, *it});
    }
    // Words the seeds score alike (every place past the first few) keep the lists' order: the
    // list after the last two words first, then the one after the last word; the rest keep
    // the dictionary's.
    const auto placeKey = [](qsizetype place) { return place < 0 ? std::numeric_limits<qsizetype>::max() : place; };
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Candidate& a, const Candidate& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.place.trigram != b.place.trigram)
            return placeKey(a.place.trigram) < placeKey(b.place.trigram);
        return placeKey(a.place.bigram) < placeKey(b.place.bigram);
    });
    QStringList out;
    out.reserve(SpellChecker::candidateLimit);
    for (const Candidate& candidate : std::as_const(ranked)) {
        if (out.size() >= SpellChecker::candidateLimit)
            break;
        out.append(candidate.word);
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
