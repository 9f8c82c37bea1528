#pragma once

#include "platform/privatestorefile.h"
#include "vocabulary/debouncedsave.h"
#include "vocabulary/vocabularyfile.h"
#include "vocabulary/vocabularytypes.h"

#include <QFuture>
#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

class SpellChecker;

// The user's dictionary: saved typing words, dictation key terms and the typing and
// dictation replacement rules, kept in "vocabulary.json" in the data folder.
//
// One instance per process (shared()), confined to the main thread. Every edit arms a
// debounced save (400 ms after the last edit) and then emits changed(), so observers
// re-read all four lists. The store also teaches saved typing words to the system spell
// checker and records the words it taught under "vocabularySpellCheckerTaughtTokens",
// teaching them again at creation because the checker forgets them when the process ends.
class VocabularyStore : public QObject
{
    Q_OBJECT
public:
    using DictationCorrectionOutcome = ::DictationCorrectionOutcome;
    // Called with the key-term string whenever the dictation list changes; the callers
    // store it in the speech settings.
    using SyncPreferences = std::function<void(const QString& keyterms)>;
    // A word model's learned words, ranked highest score first: (limit, minimumScore).
    using LearnedWordsProvider = std::function<QList<LearnedWordSummary>(int limit, int minimumScore)>;
    // Whether a lower-cased word is an ordinary everyday word.
    using CommonWordTest = std::function<bool(const QString& word)>;

    static constexpr QStringView fileName = u"vocabulary.json";
    static constexpr QStringView taughtTokensKey = u"vocabularySpellCheckerTaughtTokens";
    static constexpr int maxTextLength = 50;
    static constexpr int typingLimit = 500;
    static constexpr int dictationLimit = 100;
    static constexpr int ruleLimit = 100;
    static constexpr int keytermLimit = 100;

    // Loads the file synchronously. Tests make their own instances; the application uses shared().
    explicit VocabularyStore(QObject* parent = nullptr);
    ~VocabularyStore() override;

    static VocabularyStore& shared();
    // Drops the shared instance, so the next shared() loads afresh. Tests only.
    static void resetSharedForTesting();

    [[nodiscard]] const QList<SavedWord>& typingWords() const { return m_contents.typingWords; }
    [[nodiscard]] const QList<SavedWord>& dictationWords() const { return m_contents.dictationWords; }
    [[nodiscard]] const QList<ReplacementRule>& dictationReplacementRules() const { return m_contents.dictationReplacementRules; }
    [[nodiscard]] const QList<ReplacementRule>& typingReplacementRules() const { return m_contents.typingReplacementRules; }
    [[nodiscard]] bool didMigrateKeyterms() const { return m_contents.didMigrateKeyterms; }
    [[nodiscard]] bool hasPendingSave() const { return m_persist.isPending(); }

    // Trimmed text, or nothing when empty or longer than 50 user-perceived characters.
    [[nodiscard]] static std::optional<QString> normalize(const QString& text);

    // --- Saved words ---
    [[nodiscard]] VocabularyResult add(const QString& text, VocabularyList list, const SyncPreferences& syncPreferences = {});
    [[nodiscard]] VocabularyResult rename(const QUuid& id, const QString& text, VocabularyList list,
                                          const SyncPreferences& syncPreferences = {});
    void remove(const QUuid& id, VocabularyList list, const SyncPreferences& syncPreferences = {});
    void toggleStar(const QUuid& id, VocabularyList list, const SyncPreferences& syncPreferences = {});
    // Taught tokens of `oldText` that no remaining typing word uses, in order, without repeats.
    [[nodiscard]] static QStringList tokensToUnlearn(const QString& oldText, const QSet<QString>& taught,
                                                     const QStringList& remainingWords);

    // --- Queries for prediction and the Dictionary page ---
    [[nodiscard]] QStringList completionMatches(const QString& prefix) const;
    [[nodiscard]] QStringList nextWordMatches(const QString& precedingWindow, const QHash<QString, double>& contextScores) const;
    // The same with the scores looked up one word (lower case) at a time; an empty function
    // when the context expects no word.
    using ContextScoreLookup = std::function<double(const QString&)>;
    [[nodiscard]] QStringList nextWordMatchesScoredBy(const QString& precedingWindow, const ContextScoreLookup& contextScore) const;
    [[nodiscard]] bool isUserDefinedWord(const QString& word) const;
    void setLearnedTypingWordsProvider(LearnedWordsProvider provider) { m_learnedTypingProvider = std::move(provider); }
    void setLearnedDictationWordsProvider(LearnedWordsProvider provider) { m_learnedDictationProvider = std::move(provider); }
    // The providers are asked at once, on this thread; the word-shape filtering, which may
    // ask the spell checker for guesses, runs on a worker thread.
    [[nodiscard]] QFuture<QList<LearnedWordSummary>> learnedTypingWords(int limit, int minimumScore) const;
    [[nodiscard]] QFuture<QList<LearnedWordSummary>> learnedDictationWords(int limit, int minimumScore) const;

    // --- Replacement rules ---
    [[nodiscard]] VocabularyResult addReplacementRule(const QString& from, const QString& to, bool caseSensitive,
                                                      VocabularyList list);
    void removeReplacementRule(const QUuid& id, VocabularyList list);
    [[nodiscard]] std::optional<QString> typingReplacement(const QString& trailingWord) const;

    // --- Dictation key terms and learning from corrections ---
    [[nodiscard]] QStringList biasedDictationTerms(int limit) const;
    [[nodiscard]] QString keytermString() const;
    [[nodiscard]] static QStringList parseTerms(const QString& raw);
    void migrateFromKeytermsRawIfNeeded(const QString& raw);
    DictationCorrectionOutcome learnDictationCorrection(const QString& original, const QString& corrected, int timesCorrected,
                                                        const CommonWordTest& isCommonWord = {},
                                                        const SyncPreferences& syncPreferences = {});
    void undoDictationCorrection(const DictationCorrectionOutcome& outcome, const SyncPreferences& syncPreferences = {});
    [[nodiscard]] static bool isDistinctiveDictationTerm(const QString& term, const CommonWordTest& isCommonWord = {});

    // --- Word-shape tests (answers of the spell checker are cached for the process) ---
    [[nodiscard]] static bool isCommonEverydayWord(const QString& word);
    [[nodiscard]] static bool hasRepeatedCharacterRun(const QString& word);
    [[nodiscard]] static bool isEditDistanceAtMostOne(const QString& a, const QString& b);
    // Asks the spell checker for guesses on a cache miss: slow, keep off the main thread.
    [[nodiscard]] static bool looksLikeTypoOrTruncation(const QString& word);
    [[nodiscard]] static bool isNovelLearnedWord(const QString& word);
    static void resetWordShapeCachesForTesting();

    // --- Storage ---
    void schedulePersist();
    // Writes the file now. The application calls it at termination so that an edit made
    // just before quitting is not lost.
    void persistNow();
    void eraseAllData();

Q_SIGNALS:
    void typingWordsChanged(const QList<SavedWord>& words);
    void dictationWordsChanged(const QList<SavedWord>& words);
    void dictationReplacementRulesChanged(const QList<ReplacementRule>& rules);
    void typingReplacementRulesChanged(const QList<ReplacementRule>& rules);
    // Sent once more after every edit, so observers re-read all four lists.
    void changed();

private:
    void load();
    void teachSavedWordsAgain();
    [[nodiscard]] const QList<SavedWord>& typingRanking() const;
    QList<SavedWord>& words(VocabularyList list);
    QList<ReplacementRule>& rules(VocabularyList list);
    void emitWordsChanged(VocabularyList list);
    void emitRulesChanged(VocabularyList list);
    void finishEdit();
    void syncKeyterms(const SyncPreferences& syncPreferences) const;
    [[nodiscard]] VocabularyResult addWord(const QString& text, QList<SavedWord>& list, int limit);
    [[nodiscard]] static VocabularyResult insertRule(QList<ReplacementRule>& list, const QString& from, const QString& to,
                                                     bool caseSensitive);
    void learnInSpellChecker(const QString& text);
    void unlearnInSpellCheckerIfUnused(const QString& oldText);
    [[nodiscard]] QSet<QString> taughtTokens() const;
    void storeTaughtTokens(const QSet<QString>& tokens);
    [[nodiscard]] QFuture<QList<LearnedWordSummary>> learnedWords(const QList<SavedWord>& saved,
                                                                  const LearnedWordsProvider& provider, int limit,
                                                                  int minimumScore) const;

    VocabularyContents m_contents;
    DebouncedSave m_persist;
    PrivateStoreFile m_file;
    mutable std::optional<QList<SavedWord>> m_typingRanking;
    LearnedWordsProvider m_learnedTypingProvider;
    LearnedWordsProvider m_learnedDictationProvider;
};
