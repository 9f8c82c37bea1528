#pragma once

#include "vocabulary/learnedwordsummary.h"

#include <QStringList>

// The ordered words of a prediction, at most 12.
struct PredictionResult
{
    QStringList words;

    static constexpr qsizetype limit = 12;
    [[nodiscard]] static PredictionResult empty() { return {}; }
    friend bool operator==(const PredictionResult&, const PredictionResult&) = default;
};

