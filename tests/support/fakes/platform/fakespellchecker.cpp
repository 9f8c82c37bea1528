/*
 * Answers spelling, name and completion questions from word sets held in memory, and keeps
 * candidate requests until they are answered. One mutex guards all the state, and each public
 * method takes it itself. It is not recursive, so a method must let go of it before calling
 * another one or running a handler. Learned words count for isCorrect() only; names and
 * completions look at the dictionary alone.
 */
#include "support/fakes/platform/fakespellchecker.h"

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
    // Learned words match exactly, dictionary words also by their lower case: with "hello" added,
    // "Hello" passes, but with only "Paris" added, "paris" fails.
    return m_learned.contains(word) || m_dictionary.contains(word) || m_dictionary.contains(word.toLower());
}

QStringList FakeSpellChecker::guesses(const QString& word) const
{
    QMutexLocker lock(&m_mutex);
    ++m_guessCalls;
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

void FakeSpellChecker::setCompletionRanks(const QHash<QString, qint64>& ranks)
{
    QMutexLocker lock(&m_mutex);
    m_ranks = ranks;
}

bool FakeSpellChecker::isName(const QString& word) const
{
    QMutexLocker lock(&m_mutex);
    const QString lowered = word.toLower();
    // The lower-case entry rules a name out: "PARIS" is a name when only "Paris" was added, and
    // stops being one once "paris" is added too. The empty check also keeps front() from running
    // on an empty string.
    if (lowered.isEmpty() || m_dictionary.contains(lowered))
        return false;
    return m_dictionary.contains(lowered.front().toUpper() + lowered.mid(1));
}

bool FakeSpellChecker::isAlsoName(const QString& word) const
{
    QMutexLocker lock(&m_mutex);
    const QString lowered = word.toLower();
    return !lowered.isEmpty() && m_dictionary.contains(lowered)
        && m_dictionary.contains(lowered.front().toUpper() + lowered.mid(1));
}

QStringList FakeSpellChecker::completions(const QString& partialWord, qsizetype limit) const
{
    QMutexLocker lock(&m_mutex);
    const QString prefix = partialWord.toLower();
    if (prefix.isEmpty())
        return {};
    QStringList words;
    for (const QString& word : m_dictionary)
        if (word.toLower().startsWith(prefix))
            words.append(word);
    // Ranks are looked up by the lower-case word, so a key with capitals in the rank table is
    // never found. Words without a rank get -1, which the comparison below puts last rather than
    // first.
    const auto rank = [this](const QString& word) { return m_ranks.value(word.toLower(), -1); };
    std::sort(words.begin(), words.end(), [&](const QString& a, const QString& b) {
        const qint64 ra = rank(a), rb = rank(b);
        if ((ra >= 0) != (rb >= 0))
            return ra >= 0;
        if (ra != rb)
            return ra < rb;
        // Equal ranks fall back to length and then text, which makes the order independent of the
        // set's unspecified iteration order.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return words.mid(0, limit);
}

void FakeSpellChecker::requestCandidates(const QString& textBeforeCaret, std::function<void(QStringList)> handler)
{
    // The choice is copied out under the lock and acted on after it is released: completions()
    // locks the same mutex and would deadlock, and the handler may call back into this object.
    bool atOnce = false;
    {
        QMutexLocker lock(&m_mutex);
        ++m_candidateRequests;
        atOnce = m_answersAtOnce;
        if (!atOnce)
            m_pendingCandidates.append({textBeforeCaret, std::move(handler)});
    }
    if (atOnce) {
        // Walks back over the letters before the caret to find the partial word: for "see hel"
        // start goes from 7 to 4, leaving "hel". Text ending in a space leaves an empty prefix and
        // so no completions.
        qsizetype start = textBeforeCaret.size();
        while (start > 0 && textBeforeCaret.at(start - 1).isLetter())
            --start;
        handler(completions(textBeforeCaret.mid(start), candidatePool));
    }
}

QStringList FakeSpellChecker::pendingCandidateTexts() const
{
    QMutexLocker lock(&m_mutex);
    QStringList texts;
    for (const auto& pending : m_pendingCandidates)
        texts.append(pending.first);
    return texts;
}

bool FakeSpellChecker::answerCandidates(const QStringList& words)
{
    std::function<void(QStringList)> handler;
    {
        QMutexLocker lock(&m_mutex);
        if (m_pendingCandidates.isEmpty())
            return false;
        // Taken out under the lock but called after it, so the handler can make a new request.
        handler = m_pendingCandidates.takeFirst().second;
    }
    handler(words);
    return true;
}

void FakeSpellChecker::setAnswersCandidatesAtOnce(bool atOnce)
{
    QMutexLocker lock(&m_mutex);
    m_answersAtOnce = atOnce;
}

int FakeSpellChecker::candidateRequestCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_candidateRequests;
}
