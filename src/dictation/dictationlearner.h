#pragma once

#include "vocabulary/learnedwordsummary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// What the system learns from the user's dictation, apart from the typing model: which word
// follows which in dictated texts, the words typed when correcting dictated text, and how often
// each (misrecognised text, correction) pair was seen. Kept as JSON data values in the defaults
// store, decayed weekly, bounded, and listed as scored words for the dictionary.
//
// Process-wide state, main thread only. Saves run 1 s after the first unsaved change on the
// Clock's timers; flushPendingSaves() writes them at once (the application's quit).
namespace DictationLearner {

inline constexpr QStringView bigramsKey = u"murnavel.dictationLearner.bigrams";
inline constexpr QStringView trigramsKey = u"murnavel.dictationLearner.trigrams";
inline constexpr QStringView correctionsKey = u"murnavel.dictationLearner.corrections";
inline constexpr QStringView correctionPairsKey = u"murnavel.dictationLearner.correctionPairs";
inline constexpr QStringView lastDecayAtKey = u"murnavel.dictationLearner.lastDecayAt";
inline constexpr QChar separator{0x1E};
inline constexpr int maxWordLength = 24;
inline constexpr std::chrono::milliseconds saveDelay{1000};

using Table = QHash<QString, QHash<QString, qint64>>;
using Counts = QHash<QString, qint64>;

[[nodiscard]] bool learningEnabled();
void setLearningEnabled(bool enabled);

// Called after every change the dictionary's learned-word list should see (the controller
// posts the learned-vocabulary notification from it); none calls nothing.
void setChangeHandler(std::function<void()> handler);

void ingest(const QString& text, qint64 weight);
void recordCorrectedTokens(const QStringList& tokens);
// The pair's count so far, or 0 when nothing was counted.
qint64 recordCorrectionPair(const QString& original, const QString& corrected);
void applyTimeDecayIfDue();
void forget(const QString& word);
[[nodiscard]] QList<LearnedWordSummary> learnedWordSummaries(int limit, qint64 minimumScore);

void flushPendingSaves();

// The word tokens of a text (words that hold a letter or digit), in order.
[[nodiscard]] QStringList tokenize(const QString& text);

// Read access for tests and diagnostics.
[[nodiscard]] const Table& bigrams();
[[nodiscard]] const Table& trigrams();
[[nodiscard]] const Counts& corrections();
[[nodiscard]] const Counts& correctionPairs();

// Drops the in-memory tables (they load again from the defaults store) and any pending save.
void resetForTesting();

} // namespace DictationLearner
