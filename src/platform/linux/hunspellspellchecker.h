#pragma once

#include "platform/spellchecker.h"

#include <QMutex>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class Hunspell;

// The spell checker over hunspell and a system dictionary (Debian's hunspell-en-us).
//
// Two hunspell instances: one answers checks, the other guesses, so that a slow guess on a
// worker thread never holds up a check on the typing road. Taught words go to both.
// Loading a dictionary takes ~200 ms, so the checking one loads on a thread of its own from
// construction; a call that comes earlier waits for it. The guessing one loads on the worker at
// the first request for candidates: the program's memory takes that step as typing starts, not
// hundreds of keys in at the first misspelling, and that guess does not wait for a load.
class HunspellSpellChecker : public SpellChecker
{
public:
    static constexpr QStringView defaultDirectory = u"/usr/share/hunspell";
    static constexpr QStringView defaultLanguage = u"en_US";

    explicit HunspellSpellChecker(const QString& directory = defaultDirectory.toString(),
                                  const QString& language = defaultLanguage.toString());
    ~HunspellSpellChecker() override;

    [[nodiscard]] bool isLoaded() const { return checker() != nullptr; }

    [[nodiscard]] QString language() const override;
    [[nodiscard]] bool isCorrect(const QString& word) const override;
    [[nodiscard]] QStringList guesses(const QString& word) const override;
    void learnWord(const QString& word) override;
    void unlearnWord(const QString& word) override;
    [[nodiscard]] bool hasLearnedWord(const QString& word) const override;

    void setCompletionRanks(const QHash<QString, qint64>& ranks) override;
    void setCompletionRankSource(std::function<QHash<QString, qint64>()> ranks) override;
    [[nodiscard]] QStringList completions(const QString& partialWord, qsizetype limit) const override;
    [[nodiscard]] bool isName(const QString& word) const override;
    [[nodiscard]] bool isAlsoName(const QString& word) const override;
    // A word the current index completes is answered at once on the calling thread; guesses,
    // and requests made while the index is rebuilt, on the checker's worker, one after another.
    void requestCandidates(const QString& textBeforeCaret, std::function<void(QStringList)> handler) override;

    // Blocks until the completion index is built, starting the build when nothing asked for it
    // yet (tools and tests that need it at once).
    void waitForCompletionIndex() const;

private:
    struct CompletionIndex;
    void buildCompletionIndex() const;
    // Queues a build on the worker unless one was already asked for (m_indexMutex held).
    void requestIndexBuildLocked() const;
    // The index if it was built from the current rank source (null while a rebuild is due).
    [[nodiscard]] std::shared_ptr<const CompletionIndex> currentCompletionIndex() const;
    // The index last built, whatever rank source it was built from (null before the first).
    [[nodiscard]] std::shared_ptr<const CompletionIndex> loadedCompletionIndex() const;
    static QStringList indexCompletions(const CompletionIndex& index, const QString& partialWord, qsizetype limit);
    QString possessiveCompletion(const CompletionIndex& index, const QString& partialWord) const;


    Hunspell* checker() const;
    Hunspell* guesser() const;

    QString m_affPath;
    QString m_dicPath;
    QString m_language;
    mutable QMutex m_checkMutex;
    mutable QMutex m_guessMutex;
    mutable std::once_flag m_loadOnce;
    mutable std::unique_ptr<Hunspell> m_checker;    // null when the dictionary is missing
    std::thread m_preload;
    mutable std::unique_ptr<Hunspell> m_guesser;   // loaded once typing starts
    std::atomic<bool> m_guesserRequested = false;
    static constexpr qsizetype recentGuessLimit = 256;
    mutable QHash<QString, QStringList> m_recentGuesses;   // guarded by m_guessMutex
    QSet<QString> m_learned;                        // guarded by m_checkMutex
    QSet<QString> m_added;                          // learned words hunspell did not know

    // Completions: a prefix index over the dictionary's words (its stems plus the ranked
    // words it accepts), built off the main thread when first needed and swapped in whole.
    mutable QMutex m_indexMutex;                    // guards the five below
    mutable std::shared_ptr<const CompletionIndex> m_index;
    std::function<QHash<QString, qint64>()> m_rankSource;
    quint64 m_rankSourceVersion = 0;                // counts the rank sources set
    mutable quint64 m_indexVersion = 0;             // the rank source m_index was built from
    mutable bool m_indexRequested = false;
    mutable QMutex m_buildMutex;                    // one build at a time
    mutable std::unique_ptr<QThreadPool> m_worker;  // one thread: index builds and candidates
    std::atomic<quint64> m_latestCandidateRequest = 0;
};
