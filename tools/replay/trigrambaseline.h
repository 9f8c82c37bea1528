#pragma once

#include "replay.h"

#include <QHash>
#include <QList>
#include <QPair>

// A classic trigram predictor for comparison: full, unpruned counts of the training sentences,
// scored with stupid backoff (trigram relative frequency, else 0.4 × bigram, else 0.16 ×
// unigram) and filtered by the typed prefix.
class TrigramBaseline : public Suggester
{
public:
    explicit TrigramBaseline(const QStringList& trainingSentences);
    [[nodiscard]] QStringList suggest(const QString& typed, int count) override;

private:
    const QList<QPair<QString, qint64>>& frequentWithPrefix(const QString& prefix, int count);

    QHash<QString, QList<QPair<QString, qint64>>> m_frequentByPrefix;
    using Ranked = QList<QPair<QString, qint64>>; // by count, highest first
    QHash<QString, qint64> m_unigrams;
    QHash<QString, Ranked> m_bigrams;
    QHash<QString, Ranked> m_trigrams;
    QHash<QString, QHash<QString, qint64>> m_bigramCounts;
    QHash<QString, QHash<QString, qint64>> m_trigramCounts;
    QHash<QString, qint64> m_bigramTotals;
    QHash<QString, qint64> m_trigramTotals;
    QList<QPair<QString, qint64>> m_byWord; // alphabetical, for prefix lookups
    qint64 m_tokenCount = 0;
};
