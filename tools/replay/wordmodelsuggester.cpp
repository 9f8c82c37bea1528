/*
 * Offers words from ModelFallback alone. Without a partial word its prediction is passed on;
 * inside a word, context scores are blended with word frequency, and personal completions fill
 * what is left. The constructor loads the seed ranks once, and frequentWithPrefix() caches short
 * lists cut from them.
 */
#include "wordmodelsuggester.h"

#include "prediction/modelfallback.h"
#include "prediction/suggestioncasing.h"
#include "prediction/typingcontext.h"

#include <QSet>

#include <algorithm>

WordModelSuggester::WordModelSuggester()
{
    const auto ranks = ModelFallback::bundleNgrams().unigramRankMap();
    m_byWord.reserve(ranks.size());
    for (auto it = ranks.cbegin(); it != ranks.cend(); ++it)
        m_byWord.append({it.key(), it.value()});
    std::sort(m_byWord.begin(), m_byWord.end());
}

const QList<QPair<qint64, QString>>& WordModelSuggester::frequentWithPrefix(const QString& prefix, int count)
{
    // Cached lists are already cut to the count, so a different count makes all of them useless.
    if (count != m_cachedCount) {
        m_frequentByPrefix.clear();
        m_cachedCount = count;
    }
    const auto cached = m_frequentByPrefix.constFind(prefix);
    if (cached != m_frequentByPrefix.cend())
        return *cached;
    QList<QPair<qint64, QString>> frequent;
    auto first = std::lower_bound(m_byWord.cbegin(), m_byWord.cend(), qMakePair(prefix, qint64(-1)));
    // The rank goes first in the pair, so the plain pair order below puts the lowest rank in front
    // and settles ties alphabetically.
    for (auto it = first; it != m_byWord.cend() && it->first.startsWith(prefix); ++it)
        frequent.append({it->second, it->first});
    const qsizetype keep = std::min<qsizetype>(frequent.size(), count);
    std::partial_sort(frequent.begin(), frequent.begin() + keep, frequent.end());
    frequent.resize(keep);
    // The reference is into the cache; a later call may clear or move it.
    return *m_frequentByPrefix.insert(prefix, frequent);
}

QStringList WordModelSuggester::suggest(const QString& typed, int count)
{
    const TypingContext context = TypingContext::atEnd(typed);
    const auto partial = context.trailingPartialWord();
    if (!partial)
        return ModelFallback::predict(context).words.mid(0, count);

    const QString prefix = partial->toLower();
    QStringList out;
    QSet<QString> seen;
    // Compares in lower case but keeps the form it was given, so of two spellings that differ only
    // in case the first one wins. Once count words are in, further calls do nothing.
    const auto offer = [&](const QString& word) {
        const QString lowered = word.toLower();
        if (out.size() >= count || seen.contains(lowered) || !lowered.startsWith(prefix)
            || ModelFallback::blocklist().contains(lowered))
            return;
        seen.insert(lowered);
        out.append(word);
    };

    const QString before = SuggestionCasing::contextBeforeTrailingPartialWord(context.precedingWindowAtCaret());
    const auto scores = ModelFallback::contextScores(TypingContext::atEnd(before)).withPrefix(prefix);
    // Contextual candidates, joined by the most frequent words of the prefix; a very common
    // word may outrank a weak contextual one.
    QHash<QString, double> blended;
    for (auto it = scores.cbegin(); it != scores.cend(); ++it) {
        // With the weight of 0.3, a context score of 0.05 and a frequency score of 0.5 make 0.20,
        // which loses to a word without context whose frequency score is 0.9, at 0.27.
        if (it.key().startsWith(prefix))
            blended.insert(it.key(), it.value() + m_frequencyWeight * ModelFallback::englishFrequencyScore(it.key()));
    }
    // Words already blended carry their frequency share; inserting them again would wipe out their
    // context score.
    for (const auto& [rank, word] : frequentWithPrefix(prefix, count))
        if (!blended.contains(word))
            blended.insert(word, m_frequencyWeight * ModelFallback::englishFrequencyScore(word));
    QList<QPair<double, QString>> ranked;
    for (auto it = blended.cbegin(); it != blended.cend(); ++it)
        ranked.append({it.value(), it.key()});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // Goes through the whole ranking rather than the first count entries, so a word that offer()
    // rejects is replaced by the next one.
    for (const auto& [score, word] : ranked)
        offer(ModelFallback::displayForm(word));

    // These come last and only fill places the ranking left free.
    for (const QString& word : ModelFallback::personalPrefixCompletions(prefix, 8, 2))
        offer(word);

    return out;
}
