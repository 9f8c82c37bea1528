#pragma once

#include "replay.h"

#include <QHash>
#include <QList>
#include <QPair>

// The on-device word model on its own, as the chip row would use it before the prediction
// engine blends in its other sources: next words from ModelFallback::predict() after a space,
// and, inside a word, the contextual next-word scores filtered by the typed prefix, then the
// learned completions, then the seed word list by frequency.
class WordModelSuggester : public Suggester
{
public:
    WordModelSuggester();
    [[nodiscard]] QStringList suggest(const QString& typed, int count) override;

private:
    // The most frequent seed words of a prefix, remembered per prefix.
    [[nodiscard]] const QList<QPair<qint64, QString>>& frequentWithPrefix(const QString& prefix, int count);

    QHash<QString, QList<QPair<qint64, QString>>> m_frequentByPrefix;
    int m_cachedCount = 0;

    double m_frequencyWeight = 0.3;
    // Seed words sorted alphabetically with their ranks, for prefix lookups.
    QList<QPair<QString, qint64>> m_byWord;
};
