#pragma once

#include <QStringList>

// The ordered words of a prediction, at most 12.
struct PredictionResult
{
    QStringList words;

    static constexpr qsizetype limit = 12;
    [[nodiscard]] static PredictionResult empty() { return {}; }
    friend bool operator==(const PredictionResult&, const PredictionResult&) = default;
};

// One row of the learned-words summary.
struct LearnedWordSummary
{
    QString word;
    qint64 score = 0;
    friend bool operator==(const LearnedWordSummary&, const LearnedWordSummary&) = default;
};
