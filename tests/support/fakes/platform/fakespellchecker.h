#pragma once

#include "platform/spellchecker.h"

#include <QHash>
#include <QMutex>
#include <QList>
#include <QPair>
#include <QSet>

// A spell checker with a dictionary the test sets. Words are accepted exactly as added or
// in lower case; guesses are whatever the test scripted for a word. It counts the questions
// it was asked, so tests can see that a cache answered instead.
class FakeSpellChecker : public SpellChecker
{
public:
    explicit FakeSpellChecker(QStringList dictionary = {}, QString language = QStringLiteral("en_US"));

    [[nodiscard]] QString language() const override;
    [[nodiscard]] bool isCorrect(const QString& word) const override;
    [[nodiscard]] QStringList guesses(const QString& word) const override;
    void learnWord(const QString& word) override;
    void unlearnWord(const QString& word) override;
    [[nodiscard]] bool hasLearnedWord(const QString& word) const override;

    void setCompletionRanks(const QHash<QString, qint64>& ranks) override;
    // Dictionary words with the prefix: ranked ones by rank, then the rest by length and text.
    [[nodiscard]] QStringList completions(const QString& partialWord, qsizetype limit) const override;
    // A word added only capitalised.
    [[nodiscard]] bool isName(const QString& word) const override;
    // A word added both capitalised and in lower case.
    [[nodiscard]] bool isAlsoName(const QString& word) const override;
    // Held until the test answers it with answerCandidates() (or at once with
    // setAnswersCandidatesAtOnce(true), from completions()).
    void requestCandidates(const QString& textBeforeCaret, std::function<void(QStringList)> handler) override;

    [[nodiscard]] QStringList pendingCandidateTexts() const;
    // Answers the oldest pending request; false when none is pending.
    bool answerCandidates(const QStringList& words);
    void setAnswersCandidatesAtOnce(bool atOnce);
    [[nodiscard]] int candidateRequestCount() const;

    void addDictionaryWords(const QStringList& words);
    void setGuesses(const QString& word, const QStringList& guesses);
    [[nodiscard]] QStringList learnedWords() const;
    [[nodiscard]] int checkCount() const;
    [[nodiscard]] int guessCount() const;

private:
    mutable QMutex m_mutex;
    QString m_language;
    QSet<QString> m_dictionary;
    QSet<QString> m_learned;
    QHash<QString, QStringList> m_guesses;
    QHash<QString, qint64> m_ranks;
    QList<QPair<QString, std::function<void(QStringList)>>> m_pendingCandidates;
    bool m_answersAtOnce = false;
    int m_candidateRequests = 0;
    mutable int m_checks = 0;
    mutable int m_guessCalls = 0;
};
