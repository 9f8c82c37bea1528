#pragma once

#include "prediction/ngramseeds.h"
#include "prediction/predictionresult.h"
#include "prediction/typingcontext.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <functional>
#include <memory>
#include <optional>

// The contextual scores of the words that may come next after some text, the same as
// ModelFallback::contextualNextWordScores gives them, but answered word by word or prefix by
// prefix: no map of every listed word is built, so a long seed list costs only where a
// question can match it.
class ContextScores
{
public:
    ContextScores() = default;

    // True when the context expects no word.
    [[nodiscard]] bool isEmpty() const { return m_best <= 0; }
    // The score of a lower-case word; `otherwise` when no list after the context holds it.
    [[nodiscard]] double value(const QString& lowered, double otherwise = 0) const;
    // Every listed word that begins with the lower-case `prefix`, with its score.
    [[nodiscard]] QHash<QString, double> withPrefix(const QString& prefix) const;
    // Calls `visit` once for every listed word.
    void forEachWord(const std::function<void(QStringView)>& visit) const;
    // Equal for copies of one computation; a new computation has a new serial.
    [[nodiscard]] quint64 serial() const { return m_serial; }

private:
    friend class ModelFallback;

    [[nodiscard]] bool excluded(QStringView lowered) const;
    // The score before it is scaled by the best one; none for an unlisted or left-out word.
    [[nodiscard]] std::optional<double> rawScore(QStringView lowered) const;
    // The same where the word's places in the two seed lists are known.
    [[nodiscard]] std::optional<double> scoreAt(QStringView lowered, std::optional<qsizetype> trigramPlace,
                                                std::optional<qsizetype> bigramPlace) const;

    std::shared_ptr<const NgramSeeds> m_seeds; // keeps the lists below alive
    SeedNextWords m_trigram;
    SeedNextWords m_bigram;
    QHash<QString, double> m_learnedTrigram; // lower-cased word → weighted learned count
    QHash<QString, double> m_learnedBigram;
    QSet<QString> m_blocked;
    QString m_prior;
    double m_best = 0;
    quint64 m_serial = 0;
    // The last prefix asked for and its words, shared by the copies: a caller that then asks
    // about the same words one by one finds them here.
    struct PrefixMemo
    {
        QString prefix;
        QHash<QString, double> scores;
    };
    std::shared_ptr<PrefixMemo> m_prefixMemo;
};

// The on-device word model behind the suggestion chips: English seed n-grams shipped with the
// application plus what it learns from the user's typing, kept in the defaults store.
//
// Process-wide state, touched only from the main thread. The one exception is the seed
// loading started by warmBundledSeeds(), which builds its maps on a pool thread and hands
// them back to the main thread.
//
// Learned stores load lazily from the defaults store on first use. Changes are written 1 s after
// the first one (later changes ride on that write), and at once by flushPendingSaves().
class ModelFallback
{
public:
    ModelFallback() = delete;

    // Defaults keys.
    static inline const QString bigramsKey = QStringLiteral("murnavel.fallbackBigrams");
    static inline const QString trigramsKey = QStringLiteral("murnavel.fallbackTrigrams");
    static inline const QString unigramsKey = QStringLiteral("murnavel.fallbackUnigrams");
    static inline const QString unigramCasingKey = QStringLiteral("murnavel.fallbackUnigramCasing");
    static inline const QString unigramCasingVotesKey = QStringLiteral("murnavel.fallbackUnigramCasingVotes");
    static inline const QString recentWordsKey = QStringLiteral("murnavel.recentWords");
    static inline const QString blocklistKey = QStringLiteral("murnavel.suggestionBlocklist");
    static inline const QString lastDecayKey = QStringLiteral("murnavel.personalLastDecayAt");

    // Limits.
    static constexpr qsizetype bigramContextCap = 4000;
    static constexpr qsizetype trigramContextCap = 2500;
    static constexpr qsizetype unigramCap = 6000;
    static constexpr qsizetype recentWordsCap = 40;
    static constexpr qsizetype nextWordMapCap = 32;
    static constexpr qsizetype nextWordMapKeep = 16;
    static constexpr qsizetype maxLearnedWordChars = 24;
    static constexpr qsizetype maxBlockedWordChars = 64;
    static constexpr qint64 decayIntervalSeconds = 604800;
    static constexpr double decayFactor = 0.95;
    static constexpr qint64 casingVoteLimit = 12;
    static constexpr std::chrono::milliseconds saveDelay{1000};

    // The seed resource compiled into the application.
    static inline const QString bundledSeedPath = QStringLiteral(":/prediction/EnglishNgramSeeds.deflate");

    // ---- Seeds -------------------------------------------------------------------------------
    // Where the seeds are read from (the bundled resource unless a tool or test points elsewhere).
    [[nodiscard]] static QString seedResourcePath();
    static void setSeedResourcePath(const QString& path);
    // Starts loading the seeds on a pool thread; the main thread adopts them. Returns at once.
    static void warmBundledSeeds();
    // Runs `then` on the main thread once the seeds are adopted (at once when they are),
    // starting the warm-up if nothing loads them yet. Dropped by a reset.
    static void whenSeedsReady(std::function<void()> then);
    // Reads and builds the seeds; the empty seeds on any failure.
    [[nodiscard]] static NgramSeeds loadBundledNgramSeeds();
    // The seed access rule: the cached seeds, loading them synchronously when not yet there.
    // A reader that comes while the warm-up is loading waits for that load: the seeds are
    // read and built once per process (per reset, in tests).
    [[nodiscard]] static const NgramSeeds& bundleNgrams();
    [[nodiscard]] static bool hasCachedSeeds();
    // The adopted seeds, kept alive for a reader on another thread; null before they are.
    [[nodiscard]] static std::shared_ptr<const NgramSeeds> cachedSeeds();
    // How many times this process has read and built the seeds (for tests and benchmarks).
    [[nodiscard]] static qint64 seedParseCount();
    // Tests: how many callers asked the seed load since the last reset, and a hook run on the
    // loading thread just before the seeds are parsed.
    [[nodiscard]] static int seedLoadCallersForTesting();
    static void setSeedParseHookForTesting(std::function<void()> hook);

    // ---- Stores (read-only views) ------------------------------------------------------------
    [[nodiscard]] static const NgramStore& personal();
    [[nodiscard]] static const NgramStore& personalTrigrams();
    [[nodiscard]] static const QHash<QString, qint64>& personalUnigrams();
    [[nodiscard]] static const QHash<QString, QString>& unigramCasing();
    [[nodiscard]] static const QHash<QString, qint64>& unigramCasingVotes();
    [[nodiscard]] static const QStringList& recentWords();
    [[nodiscard]] static const QSet<QString>& blocklist();

    [[nodiscard]] static bool learningEnabled();
    static void setLearningEnabled(bool enabled);
    [[nodiscard]] static std::optional<QString> adoptedContextPartial();
    static void setAdoptedContextPartial(const std::optional<QString>& partial);
    // While set, only words the spell checker's dictionary knows are learned, as words, next
    // words or context: the text was typed into a field that may be a password field without
    // saying so, and a made-up word there may be the password.
    [[nodiscard]] static bool learnsOnlyDictionaryWords();
    static void setLearnsOnlyDictionaryWords(bool only);
    [[nodiscard]] static qint64 contextScoreComputeCount();
    [[nodiscard]] static bool isSaveArmed();

    // ---- Persistence, retention, decay, casing, blocklist ------------------------------------
    [[nodiscard]] static QStringList tokenize(const QString& text);
    [[nodiscard]] static QString displayForm(const QString& word);
    static void applyTimeDecayIfDue();
    static QStringList reconcileCasingConflicts();
    static void flushPendingSaves();
    static void clearPersonalVocabulary();
    static void addToBlocklist(const QString& word);
    static void removeFromBlocklist(const QString& word);
    static void clearBlocklist();
    [[nodiscard]] static QList<LearnedWordSummary> learnedWordSummaries(qsizetype limit, qint64 minimumScore);

    using CommonWordPredicate = std::function<bool(const QString&)>;
    [[nodiscard]] static QSet<QString> retainedKeys(
        const QList<QPair<QString, qint64>>& entries, qsizetype cap, const CommonWordPredicate& isCommonWord = {});
    static void trimPriorsWithHysteresis(NgramStore& store, qsizetype cap);
    // The weekly decay of learned counts (× decayFactor, halves away from zero, below 1
    // dropped, empty contexts dropped); whether anything changed.
    static bool decayCounts(NextWordCounts& counts);
    static bool decayStore(NgramStore& store);

    // ---- Learning ----------------------------------------------------------------------------
    static void learn(const QString& text);
    static void learnWord(const QString& word, bool atSentenceStart);
    static void recordAcceptedNextWord(const QString& precedingWindow, const QString& chosen);

    [[nodiscard]] static bool isJunkLearnToken(const QString& lowered);
    [[nodiscard]] static bool looksLikeCodeIdentifier(const QString& token);
    [[nodiscard]] static bool looksLikeSecret(const QString& text);
    [[nodiscard]] static bool looksLikeFusedWithRecentWord(const QString& lowered);
    static void bumpUnigram(const QString& word, qint64 amount);
    static void noteRecentWord(const QString& word);
    static void captureAcronymCasing(const QString& word, const QString& display);
    static void castLeadingCapVote(const QString& word, const QString& display, bool atSentenceStart);

    // ---- Prediction --------------------------------------------------------------------------
    [[nodiscard]] static const QStringList& coldStart();
    [[nodiscard]] static PredictionResult predict(const TypingContext& context);
    [[nodiscard]] static QHash<QString, double> contextualNextWordScores(const TypingContext& context);
    // The same scores, for asking about some words only (see ContextScores).
    [[nodiscard]] static ContextScores contextScores(const TypingContext& context);
    // Where the seed lists after the context place the words that begin with `prefix`: the
    // index in the list after its last two words, in the list after its last word and in the
    // list after the word before its last, best first from 0; -1 where a list does not hold
    // the word. Past their first few words the lists score alike, but their order still tells
    // the likelier word.
    struct SeedPlaces
    {
        qsizetype trigram = -1;
        qsizetype bigram = -1;
        qsizetype beforeLast = -1;
    };
    [[nodiscard]] static QHash<QString, SeedPlaces> seedPlaces(const TypingContext& context, const QString& prefix);
    [[nodiscard]] static QStringList personalPrefixCompletions(const QString& prefix, qsizetype limit, qint64 minCount);
    [[nodiscard]] static qint64 personalUnigramFrequency(const QString& word);
    [[nodiscard]] static double englishFrequencyScore(const QString& word);

    // Forgets every store, mark, timer and cache, as a fresh process would start.
    static void resetForTesting();
};
