#include "prediction/systemcandidatesource.h"

#include "prediction/modelfallback.h"
#include "prediction/ngramseeds.h"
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
#include <array>
#include <cmath>
#include <limits>

namespace SystemCandidateSource {

namespace {

void onMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// How much likelier a word's ending (its last two letters) is after the words before the caret
// than among English words at large, judged from the endings of the words the seeds list after
// them. A word never seen after them still fits or not by its form: after "the" a word in
// -ion is likelier than one in -ed. Smoothed towards no preference where the lists are short.
class EndingAffinity
{
public:
    // `listed`: every word the seeds expect after the words before the caret.
    void recount(const ContextScores& listed)
    {
        const auto seeds = ModelFallback::cachedSeeds();
        if (seeds != m_seeds) {
            m_seeds = seeds;
            m_background.clear();
            if (seeds) {
                const qsizetype n = std::min(seeds->unigramCount(), backgroundWords);
                for (qsizetype i = 0; i < n; ++i)
                    m_background[key(seeds->word(NgramSeeds::WordId(i)))] += 1.0 / double(n);
            }
            m_serial = 0;
        }
        // The model hands out the same scores while the words before the caret stay the same.
        if (m_serial != 0 && m_serial == listed.serial())
            return;
        m_serial = listed.serial();
        m_listedCount = 0;
        m_counts.clear();
        m_asciiCounts.fill(0);
        listed.forEachWord([this](QStringView word) {
            const quint32 ending = key(word);
            if (const auto slot = asciiSlot(ending))
                ++m_asciiCounts[*slot];
            else
                ++m_counts[ending];
            ++m_listedCount;
        });
    }

    [[nodiscard]] double of(const QString& word) const
    {
        if (m_background.isEmpty())
            return 1.0;
        const quint32 ending = key(word.toLower());
        const double background = std::max(m_background.value(ending, 0.0), minimumShare);
        const auto slot = asciiSlot(ending);
        const qint64 count = slot ? m_asciiCounts[*slot] : m_counts.value(ending, 0);
        return std::pow((double(count) + smoothing * background)
                            / ((double(m_listedCount) + smoothing) * background),
                        strength);
    }

private:
    // How many listed words the background counts as, and how far the ratio is followed: a
    // gentle nudge, since an ending tells much less than the word itself.
    static constexpr double smoothing = 100;
    static constexpr double strength = 0.4;
    static constexpr double minimumShare = 1e-4;
    static constexpr qsizetype backgroundWords = 20000;

    static quint32 key(QStringView word)
    {
        const qsizetype n = word.size();
        const quint32 last = n >= 1 ? word.at(n - 1).unicode() : 0;
        const quint32 before = n >= 2 ? word.at(n - 2).unicode() : 0;
        return (before << 16) | last;
    }

    // Endings of two ASCII characters are counted in a table: a context lists thousands of words.
    static std::optional<size_t> asciiSlot(quint32 ending)
    {
        const quint32 before = ending >> 16;
        const quint32 last = ending & 0xffff;
        if (before >= 128 || last >= 128)
            return std::nullopt;
        return size_t(before * 128 + last);
    }

    std::shared_ptr<const NgramSeeds> m_seeds;
    QHash<quint32, double> m_background; // share of each ending among the most frequent words
    quint64 m_serial = 0; // of the scores counted
    qint64 m_listedCount = 0;
    QHash<quint32, qint64> m_counts; // other endings
    std::array<qint32, 128 * 128> m_asciiCounts{};
};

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
    // The time-out's timer goes with the answer: left running it would wake the event loop
    // once more for every key, long after the key.
    auto* timeoutScope = new QObject;
    auto oneShot = std::make_shared<OneShot>([textBeforeCaret, reply = std::move(reply), timeoutScope](const QStringList& words) {
        delete timeoutScope;   // on the main thread, in an event of its own
        reply(rankByContext(textBeforeCaret, words));
    });
    platform::service<SpellChecker>().requestCandidates(textBeforeCaret,
                                                        [oneShot](QStringList words) { oneShot->resume(words); });
    platform::service<Clock>().singleShot(timeout, timeoutScope, [oneShot] { oneShot->resume({}); });
}

namespace {

// The best of `ranked` that a field shows. A capital typed inside a sentence starts a name more
// often than not: the names among the best candidates go first. Only among the best, since a
// name the sentence does not call for is no likelier than any other word.
QStringList fieldsWorth(const QString& before, const QString& prefix, QStringList ranked)
{
    if (prefix.at(0).isUpper() && platform::isInstalled<SpellChecker>() && !SuggestionCasing::isAtSentenceStart(before)) {
        const SpellChecker& checker = platform::service<SpellChecker>();
        std::stable_partition(ranked.begin(), ranked.end(), [&checker](const QString& word) { return checker.isName(word); });
    }
    ranked.resize(std::min(ranked.size(), SpellChecker::candidateLimit));
    return ranked;
}

} // namespace

QStringList rankByContext(const QString& textBeforeCaret, const QStringList& completions)
{
    const QString before = SuggestionCasing::contextBeforeTrailingPartialWord(textBeforeCaret);
    const QString prefix = textBeforeCaret.mid(before.size());
    if (before.trimmed().isEmpty() || prefix.isEmpty())
        return completions.mid(0, SpellChecker::candidateLimit);
    const TypingContext context = TypingContext::atEnd(before);
    const ContextScores scores = ModelFallback::contextScores(context);
    if (scores.isEmpty())
        return fieldsWorth(before, prefix, completions.mid(0, 2 * SpellChecker::candidateLimit));
    const QHash<QString, ModelFallback::SeedPlaces> places = ModelFallback::seedPlaces(context, prefix);

    struct Candidate
    {
        QString word;
        double score = 0;
        ModelFallback::SeedPlaces place;
        double unlisted = 0; // for words the seeds do not expect: ending affinity by frequency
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
        if (score <= 0 || pooled.contains(it.key()) || (it->trigram < 0 && it->bigram < 0))
            continue;
        QString word = ModelFallback::displayForm(it.key());
        if (capitalised && !word.isEmpty())
            word[0] = word.at(0).toUpper();
        ranked.append({word, score, *it});
    }
    // Words the seeds never saw here are weighed by their frequency (about 1 / (rank + 1); a
    // word without a rank ranks past every ranked one, in the dictionary's order), by how well
    // their endings fit, and twice as much when the seeds saw them right after the word before
    // the last one (in "the new p", a word seen after "the").
    static EndingAffinity affinity;
    affinity.recount(scores);
    const auto seeds = ModelFallback::cachedSeeds();
    qsizetype dictionaryPlace = 0;
    for (Candidate& candidate : ranked) {
        if (candidate.score > 0)
            continue;
        const auto rank = seeds ? seeds->unigramRank(candidate.word.toLower()) : std::nullopt;
        const qint64 frequencyRank = rank ? *rank : qint64(seeds ? seeds->unigramCount() : 0) + dictionaryPlace;
        ++dictionaryPlace;
        candidate.unlisted = affinity.of(candidate.word) / double(frequencyRank + 1);
        if (candidate.place.beforeLast >= 0)
            candidate.unlisted *= 2;
    }
    // Words the seeds score alike (every place past the first few) keep the lists' order: the
    // list after the last two words first, then the one after the last word; the rest keep
    // the dictionary's.
    const auto placeKey = [](qsizetype place) { return place < 0 ? std::numeric_limits<qsizetype>::max() : place; };
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Candidate& a, const Candidate& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.unlisted != b.unlisted)
            return a.unlisted > b.unlisted;
        if (a.place.trigram != b.place.trigram)
            return placeKey(a.place.trigram) < placeKey(b.place.trigram);
        return placeKey(a.place.bigram) < placeKey(b.place.bigram);
    });
    QStringList out;
    out.reserve(2 * SpellChecker::candidateLimit);
    for (const Candidate& candidate : std::as_const(ranked)) {
        if (out.size() >= 2 * SpellChecker::candidateLimit)
            break;
        out.append(candidate.word);
    }
    return fieldsWorth(before, prefix, std::move(out));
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
