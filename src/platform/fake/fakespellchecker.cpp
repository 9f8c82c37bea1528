/*
 * Answers spelling questions from in-memory word sets and preset guesses, counting the checks and
 * guess requests. Learned words are kept apart from the dictionary, so unlearning a word leaves
 * its dictionary entry in place. The methods share this state under one mutex.
 */
#include "platform/fake/fakespellchecker.h"

#include <QMutexLocker>

#include <algorithm>

FakeSpellChecker::FakeSpellChecker(QStringList dictionary, QString language)
    : m_language(std::move(language))
{
    addDictionaryWords(dictionary);
}

QString FakeSpellChecker::language() const
{
    QMutexLocker lock(&m_mutex);
    return m_language;
}

bool FakeSpellChecker::isCorrect(const QString& word) const
{
    QMutexLocker lock(&m_mutex);
    ++m_checks;
    // Learned words match only as spelled, while dictionary words also match through the
    // lower-cased query: "hello" in the dictionary accepts "Hello", but "Paris" there does not
    // accept "paris".
    return m_learned.contains(word) || m_dictionary.contains(word) || m_dictionary.contains(word.toLower());
}

QStringList FakeSpellChecker::guesses(const QString& word) const
{
    QMutexLocker lock(&m_mutex);
    ++m_guessCalls;
    // A word without preset guesses yields an empty list, yet the call is still counted.
    return m_guesses.value(word);
}

void FakeSpellChecker::learnWord(const QString& word)
{
    QMutexLocker lock(&m_mutex);
    m_learned.insert(word);
}

void FakeSpellChecker::unlearnWord(const QString& word)
{
    QMutexLocker lock(&m_mutex);
    m_learned.remove(word);
}

bool FakeSpellChecker::hasLearnedWord(const QString& word) const
{
    QMutexLocker lock(&m_mutex);
    return m_learned.contains(word);
}

void FakeSpellChecker::addDictionaryWords(const QStringList& words)
{
    QMutexLocker lock(&m_mutex);
    for (const QString& word : words)
        m_dictionary.insert(word);
}

void FakeSpellChecker::setGuesses(const QString& word, const QStringList& guesses)
{
    QMutexLocker lock(&m_mutex);
    m_guesses.insert(word, guesses);
}

QStringList FakeSpellChecker::learnedWords() const
{
    QMutexLocker lock(&m_mutex);
    QStringList words(m_learned.begin(), m_learned.end());
    // Sorted so that the result does not depend on the container's iteration order.
    std::sort(words.begin(), words.end());
    return words;
}

int FakeSpellChecker::checkCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_checks;
}

int FakeSpellChecker::guessCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_guessCalls;
}
