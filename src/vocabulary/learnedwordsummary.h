#pragma once

#include <QString>

// A word the typing model or the dictation learner picked up by itself, with its score.
struct LearnedWordSummary
{
    QString word;
    qint64 score = 0;

    friend bool operator==(const LearnedWordSummary&, const LearnedWordSummary&) = default;
};
