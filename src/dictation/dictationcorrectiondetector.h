#pragma once

#include "platform/accessibility.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// Compares two readings of a field that holds dictated text: the baseline (when the dictated
// words were found, or after the last settled edit) and the current text. It tells which span
// changed, which word replacements inside the dictated words look like fixes of misrecognised
// words, and where the dictated words lie now. Stateless; every answer may be empty.
//
// Positions and lengths are UTF-16 units (the accessibility layer's ranges); character
// comparisons in changedSpan and rebase compare single units.
namespace DictationCorrectionDetector {

struct Token
{
    QString text;
    TextRange range;
    friend bool operator==(const Token&, const Token&) = default;
};

struct Correction
{
    QString original;
    QString corrected;
    friend bool operator==(const Correction&, const Correction&) = default;
};

struct ChangedSpan
{
    TextRange baselineRange;
    TextRange currentRange;
    friend bool operator==(const ChangedSpan&, const ChangedSpan&) = default;
};

struct IndexRange
{
    qsizetype start = 0;
    qsizetype end = 0;   // exclusive
    [[nodiscard]] qsizetype size() const { return end - start; }
    friend bool operator==(const IndexRange&, const IndexRange&) = default;
};

struct Alignment
{
    // Runs of unmatched words between matched ones: (indexes into a, indexes into b).
    QList<std::pair<IndexRange, IndexRange>> blocks;
    qsizetype matchedCount = 0;
};

using DistinctiveTest = std::function<bool(const QString&)>;

// Absent when the texts are equal.
[[nodiscard]] std::optional<ChangedSpan> changedSpan(const QString& baseline, const QString& current, bool widenToWords);
[[nodiscard]] QList<Token> tokens(const QString& text, TextRange range);
[[nodiscard]] Alignment align(const QStringList& a, const QStringList& b);
[[nodiscard]] bool isPlausibleMisrecognitionFix(const QString& original, const QString& corrected,
                                                const DistinctiveTest& isDistinctive);
[[nodiscard]] QList<Correction> corrections(const QString& baseline, TextRange dictatedRange, const QString& current,
                                            const DistinctiveTest& isDistinctive);
// The dictated range moved into `current`; absent when an edit broke it.
[[nodiscard]] std::optional<TextRange> rebase(TextRange dictatedRange, const QString& baseline, const QString& current);

} // namespace DictationCorrectionDetector
