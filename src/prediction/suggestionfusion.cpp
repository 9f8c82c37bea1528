/*
 * Merges two ranked word lists into one and reduces a raw candidate list to distinct single words.
 * While merging, both lists feed the same tables of scores, spellings and first-seen order, keyed
 * by the lower-cased word; the order is then sorted by score and cut at the limit. Nothing is kept
 * between calls.
 */
#include "prediction/suggestionfusion.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>

namespace SuggestionFusion {

namespace {

bool containsWhitespace(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

} // namespace

QStringList fuse(const QStringList& local, const QStringList& system, double systemWeight, double rankOffset,
                 qsizetype limit)
{
    QHash<QString, double> scores;
    QHash<QString, QString> display;
    QStringList order;
    const auto read = [&](const QStringList& list, double weight) {
        QSet<QString> seen;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString k = list.at(i).toLower();
            // A repeat inside one list scores once, at its best place. It still uses up its index,
            // so the words after it are not moved up.
            if (seen.contains(k))
                continue;
            seen.insert(k);
            if (!display.contains(k)) {
                display.insert(k, list.at(i));
                order.append(k);
            }
            // With rankOffset 60 and systemWeight 0.5, a word first in both lists gets 1/60 +
            // 0.5/60 = 0.025. The offset must be above 0, or the first word divides by zero.
            scores[k] += weight / (double(i) + rankOffset);
        }
    };
    read(local, 1.0);
    read(system, systemWeight);
    QList<qsizetype> positions(order.size());
    for (qsizetype i = 0; i < positions.size(); ++i)
        positions[i] = i;
    // Indices are sorted rather than the words, since the comparator reads `order` meanwhile;
    // stability keeps ties in first-seen order.
    std::stable_sort(positions.begin(), positions.end(),
                     [&](qsizetype a, qsizetype b) { return scores.value(order.at(a)) > scores.value(order.at(b)); });
    QStringList out;
    for (qsizetype i = 0; i < positions.size() && i < limit; ++i)
        out.append(display.value(order.at(positions.at(i))));
    return out;
}

QStringList cleanSystemCandidates(const QStringList& candidates, const QString& typedPartial)
{
    const QString p = typedPartial.toLower();
    QSet<QString> kept;
    QStringList out;
    for (const QString& candidate : candidates) {
        const QString trimmed = candidate.trimmed();
        // Tested after trimming, so outer spaces alone do not make a word a phrase.
        if (trimmed.isEmpty() || containsWhitespace(trimmed))
            continue;
        const QString lowered = trimmed.toLower();
        if (lowered == p || kept.contains(lowered))
            continue;
        kept.insert(lowered);
        out.append(trimmed);
    }
    return out;
}

} // namespace SuggestionFusion
