#pragma once

#include "prediction/modelfallback.h"

#include "platform/clock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The process-wide state of ModelFallback, shared by its three source files.
namespace modelfallback_p {

using WordCounts = QHash<QString, qint64>;

// Reads and builds the seeds at most once, on whichever thread asks first; a second caller
// waits for that load instead of parsing its own copy.
class SeedLoad
{
public:
    explicit SeedLoad(QString path) : m_path(std::move(path)) {}
    const std::shared_ptr<const NgramSeeds>& seeds();

private:
    const QString m_path;
    std::once_flag m_once;
    std::shared_ptr<const NgramSeeds> m_seeds;
};

struct State
{
    std::optional<NgramStore> personal;
    std::optional<NgramStore> personalTrigrams;
    std::optional<WordCounts> personalUnigrams;
    std::optional<QHash<QString, QString>> unigramCasing;
    std::optional<WordCounts> unigramCasingVotes;
    std::optional<QStringList> recentWords;
    std::optional<QSet<QString>> blocklist;

    bool pendingBigramSave = false;
    bool pendingTrigramSave = false;
    bool pendingUnigramSave = false;
    std::unique_ptr<Timer> saveDebounceTask;

    std::shared_ptr<const NgramSeeds> cachedBundleNgrams;
    // The one load of this generation, shared by the warm-up and any reader that cannot wait.
    std::shared_ptr<SeedLoad> seedLoad;
    std::vector<std::function<void()>> seedWaiters;
    // The scores of the last two contexts, newest first: inside a word the engine and the
    // dictionary's ranking ask for the words before it, each with its own window of the text.
    QList<QPair<QString, QHash<QString, double>>> contextScoresMemo;
    QList<QPair<QString, ContextScores>> contextScoresLookupMemo;
    bool learningEnabled = true;
    bool onlyDictionaryWords = false;
    std::optional<QString> adoptedContextPartial;
    qint64 contextScoreComputeCount = 0;
};

State& state();
// Bumped by a reset, so a seed load started before it is not adopted after it.
quint64 generation();

// Mutable access to the stores, loading each on first use.
NgramStore& personalStore();
NgramStore& trigramStore();
WordCounts& unigramStore();
QHash<QString, QString>& casingStore();
WordCounts& votesStore();
QStringList& recentStore();
QSet<QString>& blockStore();

void clearMemo();
void schedulePersistIfNeeded();

// A word token and its UTF-16 range in the tokenized text.
struct Token
{
    QString text;
    qsizetype start = 0;
    qsizetype length = 0;
};
QList<Token> tokenizeWithRanges(const QString& text);

// Adds `amount` to `next` after `context`, cutting the map to its best 16 past 32 entries.
void countNextWord(NgramStore& store, const QString& context, const QString& next, qint64 amount);
// Keeps casing and votes only for the words still counted.
void keepOnlyWordsOf(const WordCounts& words);
// Applies the unigram cap and keeps casing and votes only for the words that remain.
void applyUnigramCap();

} // namespace modelfallback_p
