#pragma once

#include "dictation/dictationcorrectiondetector.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One watch of a dictated text in another application's field: finds the dictated words,
// waits for each edit of them to settle (the caret leaves the changed words, or 8 s pass),
// and answers with the word fixes to learn. Pure: the controller reads the field and feeds it.
struct DictationEditWatch
{
    static constexpr qint64 pendingEditLimitSeconds = 120;
    static constexpr qint64 hardLimitSeconds = 240;
    static constexpr qint64 settleSeconds = 8;

    struct Step
    {
        enum class Kind { settled, finished, waiting };
        Kind kind = Kind::waiting;
        QList<DictationCorrectionDetector::Correction> corrections;

        [[nodiscard]] static Step waiting() { return {}; }
        [[nodiscard]] static Step settled(QList<DictationCorrectionDetector::Correction> c) { return {Kind::settled, std::move(c)}; }
        [[nodiscard]] static Step finished(QList<DictationCorrectionDetector::Correction> c = {}) { return {Kind::finished, std::move(c)}; }
    };

    QString insertedText;
    QDateTime startedAt;
    DictationCorrectionDetector::DistinctiveTest isDistinctive;
    std::optional<QString> baseline;
    std::optional<TextRange> dictatedRange;
    std::optional<QString> editedText;
    std::optional<QDateTime> editedSince;
    int editedReads = 0;
    bool dictatedRangeLost = false;

    // One reading of the field: its whole text and the caret (the selection's location).
    Step observe(const QString& fullText, qint64 caret, const QDateTime& now);

    [[nodiscard]] bool isAnchored() const { return baseline && dictatedRange; }
    // "unanchored", "anchored" or "editing", for log lines.
    [[nodiscard]] QString phase() const;
    // The fixes of a pending edit read at least twice (what a watch that gives up still learns).
    [[nodiscard]] QList<DictationCorrectionDetector::Correction> pendingEditCorrections() const;

private:
    QList<DictationCorrectionDetector::Correction> settle(const QString& current);
    void clearPendingEdit();
};
