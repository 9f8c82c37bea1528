#pragma once

#include "prediction/predictioncache.h"
#include "prediction/predictioncompositionsnapshot.h"
#include "prediction/predictionresult.h"
#include "prediction/spellcorrectionservice.h"
#include "prediction/typingcontext.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QThreadPool;
class Timer;
class UserPreferences;

// Turns the text before the caret into the chip row's words and correction chips.
//
// The typing controller owns one and calls refresh() after every change of the focused field
// (first with its local mirror, then with what it read), speculateNextWordAfterSuggestionAccept()
// right after inserting an accepted chip, and clearMemoForForcedRefresh() when text changed by
// another road or the vocabulary changed. Main thread only.
//
// Published state: result(), lastIsMidWord(), partialWordLength(), contextTail() and
// spellCorrections(). Every assignment emits willChange() first and then the property's
// xChanged(value) (also when the value is equal, unless a step compares first, as the word
// list's paint does). Context and mode flags change synchronously inside refresh(); correction
// chips are cleared there and arrive when the spell checker's guesses come back from a worker
// thread (for the window still shown); the word list changes when the system candidates answer or the paint deadline
// passes (at most paintDeadline later), or at once when a remembered answer exists.
class PredictionEngine : public QObject
{
    Q_OBJECT
public:
    // Asks the system spell checker for candidates for the text before the caret; `reply` must
    // be called on the main thread, at most once (never is fine: the deadline paints without it).
    using SystemCandidateProvider = std::function<void(const QString& textBeforeCaret,
                                                       std::function<void(QStringList)> reply)>;

    struct Built
    {
        PredictionResult result;
        qint64 partialWordLen = 0;
    };

    static constexpr double defaultPaintDeadlineSeconds = 0.04;
    static constexpr qsizetype systemAnswerMemoSize = 8;
    // U+0000 "force-refresh-" <UUID>: no real window equals it.
    [[nodiscard]] static QString forcedRefreshMarkerPrefix();

    // A null provider asks SystemCandidateSource::candidates().
    explicit PredictionEngine(UserPreferences& preferences, SystemCandidateProvider systemCandidates = {},
                              double paintDeadlineSeconds = defaultPaintDeadlineSeconds, QObject* parent = nullptr);
    ~PredictionEngine() override;

    void refresh(const TypingContext& context, const PredictionCompositionSnapshot& composition);
    void speculateNextWordAfterSuggestionAccept(const QString& localTypingTail,
                                                const PredictionCompositionSnapshot& composition);
    void clearMemoForForcedRefresh();

    // ---- Published state ----------------------------------------------------------------------
    [[nodiscard]] const PredictionResult& result() const { return m_result; }
    [[nodiscard]] bool lastIsMidWord() const { return m_lastIsMidWord; }
    [[nodiscard]] qint64 partialWordLength() const { return m_partialWordLength; }
    [[nodiscard]] const QString& contextTail() const { return m_contextTail; }
    [[nodiscard]] const QList<SpellCorrectionService::Candidate>& spellCorrections() const { return m_spellCorrections; }

    // ---- Diagnostics (tests, logs) ------------------------------------------------------------
    [[nodiscard]] const QString& lastStableCacheKey() const { return m_lastStableCacheKey; }
    [[nodiscard]] const PredictionCache& cache() const { return m_cache; }
    [[nodiscard]] const std::optional<QString>& paintedKey() const { return m_paintedKey; }
    [[nodiscard]] const QHash<QString, QStringList>& systemAnswers() const { return m_systemAnswers; }
    [[nodiscard]] const QStringList& systemAnswerOrder() const { return m_systemAnswerOrder; }
    [[nodiscard]] qint64 presentCount() const { return m_presentCount; }
    [[nodiscard]] qint64 deadlineMissCount() const { return m_deadlineMissCount; }
    [[nodiscard]] qint64 presentSeq() const { return m_presentSeq; }
    [[nodiscard]] bool isPresenting() const { return m_presentTask != nullptr; }
    [[nodiscard]] bool hasPendingFoundationMerge() const { return m_foundationTask != nullptr; }
    // Where correction guesses run (one at a time); tests wait on it.
    [[nodiscard]] static QThreadPool* correctionPool();
    // How long a misspelled partial word must stand before its guesses are asked for: each key
    // of a word being typed makes a new partial word, and a guess costs milliseconds of hunspell.
    static constexpr std::chrono::milliseconds correctionHold{120};

    // ---- Pure helpers (shared with the merge, the learner and tests) --------------------------
    [[nodiscard]] static bool shouldOfferCompletions(const TypingContext& context,
                                                     const PredictionCompositionSnapshot& composition);
    [[nodiscard]] static QStringList lastWordTokens(const QString& text, qsizetype max);
    [[nodiscard]] static QString cacheKey(bool completionMode, const PredictionCompositionSnapshot& composition,
                                          const QString& spellPrefix, const QStringList& tokens);
    struct CompletedTail
    {
        QString fragment;
        QString key;
        QString lastWord;
        bool atSentenceStart = false;
        friend bool operator==(const CompletedTail&, const CompletedTail&) = default;
    };
    [[nodiscard]] static std::optional<CompletedTail> completedTailForLearning(const QString& window);

    // Native suggestion building.
    [[nodiscard]] static Built buildNativeSuggestions(const TypingContext& context, bool isCompletionMode,
                                                      const std::optional<QString>& spellPrefix);
    [[nodiscard]] static QStringList recencyNudged(const QStringList& words);
    struct Fragment
    {
        QString fragment;
        qsizetype wordCount = 0;
        friend bool operator==(const Fragment&, const Fragment&) = default;
    };
    [[nodiscard]] static Fragment truncateNextWordContext(const QString& text);
    [[nodiscard]] static QString substringLastWords(const QString& text, qsizetype maxWords);
    [[nodiscard]] static QString lastSentenceSubstring(const QString& text);
    [[nodiscard]] static qsizetype countWords(const QString& text);
    [[nodiscard]] static QString effectiveSpellPrefix(const std::optional<QString>& spellPrefix,
                                                      const TypingContext& context);
    [[nodiscard]] static std::optional<QString> scanTrailingWordPrefix(const QString& text);

    // Presentation.
    [[nodiscard]] static bool endsInWordNotWhitespace(const QString& text);
    [[nodiscard]] static QString paintKey(const QString& window, const QString& typedPartial, bool marker);

    // On-device merge.
    [[nodiscard]] static QStringList foundationTailMerge(const QStringList& current, const QStringList& foundation,
                                                         qsizetype keepOrdered = 5, qsizetype max = 12);

Q_SIGNALS:
    // Emitted before every assignment to a published property.
    void willChange();
    void resultChanged(const PredictionResult& result);
    void lastIsMidWordChanged(bool value);
    void partialWordLengthChanged(qint64 value);
    void contextTailChanged(const QString& value);
    void spellCorrectionsChanged(const QList<SpellCorrectionService::Candidate>& value);

private:
    struct PresentTask;
    struct FoundationTask;

    void present(const QStringList& local, const QString& window, const QString& typedPartial, bool pendingSpace);
    void paint(const QStringList& words, const QString& key);
    void rememberSystemAnswer(const QStringList& words, const QString& key);
    void cancelPresentation();
    void finishPresentation(qint64 seq, const QString& window, const QString& key, const QStringList& local,
                            const QString& typedPartial, bool answered, const QStringList& words);

    void requestCorrections(const QString& word, const QString& window);
    void startCorrectionGuess();
    void dropCorrections();
    void scheduleFoundationNextWordMerge(const QString& precedingWindow, const QString& capturedTail);
    void cancelFoundationMerge();

    void publishResult(const PredictionResult& value);
    void publishLastIsMidWord(bool value);
    void publishPartialWordLength(qint64 value);
    void publishContextTail(const QString& value);
    void publishSpellCorrections(const QList<SpellCorrectionService::Candidate>& value);

    PredictionResult m_result;
    bool m_lastIsMidWord = false;
    qint64 m_partialWordLength = 0;
    QString m_contextTail;
    QList<SpellCorrectionService::Candidate> m_spellCorrections;
    QString m_lastStableCacheKey;
    PredictionCache m_cache;
    UserPreferences& m_preferences;
    std::unique_ptr<FoundationTask> m_foundationTask;
    SystemCandidateProvider m_systemCandidateProvider;
    double m_paintDeadline;
    std::unique_ptr<PresentTask> m_presentTask;
    qint64 m_presentSeq = 0;
    std::optional<QString> m_paintedKey;
    QHash<QString, QStringList> m_systemAnswers;
    QStringList m_systemAnswerOrder;
    qint64 m_presentCount = 0;
    qint64 m_deadlineMissCount = 0;
    QString m_lastLearnedTailKey;
    qint64 m_foundationGeneration = 0;
    qint64 m_correctionGeneration = 0;
    // The word (and its window) whose correction chips are published or on their way.
    QString m_correctionWord;
    QString m_correctionWindow;
    // The word and window whose guess waits for typing to pause, and the wait.
    std::pair<QString, QString> m_heldCorrection;
    std::unique_ptr<Timer> m_correctionTimer;
};
