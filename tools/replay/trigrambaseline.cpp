/*
 * Predicts words from unigram, bigram and trigram counts of lower-cased training sentences. The
 * constructor counts everything once and derives ranked lists, per-context totals and an
 * alphabetical word list. suggest() gathers candidates from the ranked lists and then scores them
 * from the count tables and totals. After construction only the prefix cache changes, and the
 * words returned are lower-case.
 */
#include "trigrambaseline.h"

#include "prediction/modelfallback.h"
#include "prediction/ngramseeds.h"
#include "prediction/suggestioncasing.h"
#include "prediction/typingcontext.h"

#include <QSet>

#include <algorithm>

namespace {

QStringList lowered(const QStringList& tokens)
{
    QStringList out;
    for (const QString& t : tokens)
        out.append(t.toLower());
    return out;
}

QList<QPair<QString, qint64>> rankedOf(const QHash<QString, qint64>& counts)
{
    QList<QPair<QString, qint64>> out(counts.keyValueBegin(), counts.keyValueEnd());
    // Equal counts fall back to alphabetical order, so the result does not depend on the hash's
    // iteration order.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return out;
}

} // namespace

TrigramBaseline::TrigramBaseline(const QStringList& trainingSentences)
{
    QHash<QString, QHash<QString, qint64>> bigrams;
    QHash<QString, QHash<QString, qint64>> trigrams;
    for (const QString& sentence : trainingSentences) {
        const QStringList tokens = lowered(ModelFallback::tokenize(sentence));
        // The index restarts with each sentence, so no pair or triple spans two of them. "the cat
        // sat" adds three unigrams, the pairs the-cat and cat-sat, and one triple.
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            ++m_unigrams[tokens[i]];
            ++m_tokenCount;
            if (i >= 1)
                ++bigrams[tokens[i - 1]][tokens[i]];
            if (i >= 2)
                ++trigrams[trigramKey(tokens[i - 2], tokens[i - 1])][tokens[i]];
        }
    }
    // The total of a context is the denominator of its scores: if "the" is followed by "cat" 3
    // times and "dog" once, the total is 4 and the share of "cat" is 0.75.
    for (auto it = bigrams.cbegin(); it != bigrams.cend(); ++it) {
        m_bigrams.insert(it.key(), rankedOf(*it));
        qint64 sum = 0;
        for (const qint64 c : *it)
            sum += c;
        m_bigramTotals.insert(it.key(), sum);
    }
    for (auto it = trigrams.cbegin(); it != trigrams.cend(); ++it) {
        m_trigrams.insert(it.key(), rankedOf(*it));
        qint64 sum = 0;
        for (const qint64 c : *it)
            sum += c;
        m_trigramTotals.insert(it.key(), sum);
    }
    // The same counts are kept in two forms: the ranked lists are walked best first, while these
    // tables look up the count of one given word.
    m_bigramCounts = bigrams;
    m_trigramCounts = trigrams;
    m_byWord = QList<QPair<QString, qint64>>(m_unigrams.keyValueBegin(), m_unigrams.keyValueEnd());
    // Pairs compare by word first, which gives the order that the binary search in
    // frequentWithPrefix() relies on.
    std::sort(m_byWord.begin(), m_byWord.end());
}

const QList<QPair<QString, qint64>>& TrigramBaseline::frequentWithPrefix(const QString& prefix, int count)
{
    auto cached = m_frequentByPrefix.find(prefix);
    if (cached != m_frequentByPrefix.end())
        return *cached;
    QList<QPair<QString, qint64>> frequent;
    // Words sharing a prefix are neighbours in m_byWord. Real counts are at least 1, so the probe
    // with -1 sorts before a word equal to the prefix and that word is included.
    auto first = std::lower_bound(m_byWord.cbegin(), m_byWord.cend(), qMakePair(prefix, qint64(-1)));
    for (auto it = first; it != m_byWord.cend() && it->first.startsWith(prefix); ++it)
        frequent.append(*it);
    const qsizetype keep = std::min<qsizetype>(frequent.size(), count);
    std::partial_sort(frequent.begin(), frequent.begin() + keep, frequent.end(),
        [](const auto& a, const auto& b) { return a.second > b.second; });
    frequent.resize(keep);
    // The reference points into the cache, and a later insert may move it, so use it before
    // calling again.
    return *m_frequentByPrefix.insert(prefix, frequent);
}

QStringList TrigramBaseline::suggest(const QString& typed, int count)
{
    // No partial word gives an empty prefix, which every word starts with, so the same code also
    // predicts the next word.
    const QString prefix = TypingContext::trailingPartialWordRaw(typed, typed.size()).value_or(QString()).toLower();
    const QString before = SuggestionCasing::contextBeforeTrailingPartialWord(typed);
    const QStringList context = lowered(ModelFallback::tokenize(before));
    const QString v = context.isEmpty() ? QString() : context.back();
    // With fewer than two context words the key stays empty, which turns off the trigram order
    // both in gathering and in scoring.
    const QString key = context.size() >= 2 ? trigramKey(context[context.size() - 2], v) : QString();

    // The best few of each order that fit the prefix; stupid backoff then orders them.
    QSet<QString> candidates;
    // Counts the words that fit, not the entries looked at. As the lists are ranked, the first
    // fits are the best ones, and the set drops words that several orders supply.
    const auto take = [&](const QList<QPair<QString, qint64>>& ranked) {
        int found = 0;
        for (const auto& [word, c] : ranked) {
            if (found >= count)
                break;
            if (word.startsWith(prefix)) {
                candidates.insert(word);
                ++found;
            }
        }
    };
    if (!key.isEmpty())
        take(m_trigrams.value(key));
    if (!v.isEmpty())
        take(m_bigrams.value(v));
    take(frequentWithPrefix(prefix, count));

    const auto countIn = [](const QHash<QString, qint64>& counts, const QString& word) { return counts.value(word); };
    QList<QPair<double, QString>> scored;
    for (const QString& w : std::as_const(candidates)) {
        // The highest order that has seen the word in this context decides, whichever list
        // supplied it. A trigram count of 2 out of 8 scores 0.25, while a bigram count of 3 out of
        // 4 scores 0.4 × 0.75 = 0.30, so a lower order can still win.
        double score = 0;
        if (const qint64 c3 = key.isEmpty() ? 0 : countIn(m_trigramCounts.value(key), w))
            score = double(c3) / double(m_trigramTotals.value(key));
        else if (const qint64 c2 = v.isEmpty() ? 0 : countIn(m_bigramCounts.value(v), w))
            score = 0.4 * double(c2) / double(m_bigramTotals.value(v));
        else
            score = 0.16 * double(m_unigrams.value(w)) / double(m_tokenCount);
        scored.append({score, w});
    }
    // The set has no fixed order, so ties are settled alphabetically to keep the output
    // repeatable.
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QStringList out;
    for (qsizetype i = 0; i < std::min<qsizetype>(count, scored.size()); ++i)
        out.append(scored[i].second);
    return out;
}
