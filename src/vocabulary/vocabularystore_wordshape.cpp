// Tests on the shape of single words: ordinary dictionary word, plausible new word, or the
// trace of a typing mistake. The spell checker's answers are cached per word for the life
// of the process; the caches are locked because the learned-word lists run on a worker.

#include "vocabulary/vocabularystore.h"

#include "vocabulary/spellcheckeraccess.h"
#include "vocabulary/vocabularytext.h"

#include "platform/spellchecker.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct WordCache
{
    QMutex mutex;
    QHash<QString, bool> answers;

    template <class Compute>
    bool answer(const QString& word, Compute compute)
    {
        {
            QMutexLocker lock(&mutex);
            if (const auto it = answers.constFind(word); it != answers.cend())
                return *it;
        }
        // Computed unlocked: a guess may take milliseconds, and two threads computing the
        // same word agree anyway.
        const bool result = compute();
        QMutexLocker lock(&mutex);
        answers.insert(word, result);
        return result;
    }

    void clear()
    {
        QMutexLocker lock(&mutex);
        answers.clear();
    }
};

WordCache& commonWordCache()
{
    static WordCache cache;
    return cache;
}

WordCache& typoShapeCache()
{
    static WordCache cache;
    return cache;
}

} // namespace

bool VocabularyStore::isCommonEverydayWord(const QString& word)
{
    return commonWordCache().answer(word, [&] {
        const SpellChecker* checker = installedSpellChecker();
        return !checker || !checker->firstMisspelling(word, 0);
    });
}

bool VocabularyStore::hasRepeatedCharacterRun(const QString& word)
{
    const QStringList chars = VocabularyText::characters(word);
    for (qsizetype i = 2; i < chars.size(); ++i)
        if (chars.at(i) == chars.at(i - 1) && chars.at(i) == chars.at(i - 2))
            return true;
    return false;
}

bool VocabularyStore::isEditDistanceAtMostOne(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    const QStringList x = VocabularyText::characters(a);
    const QStringList y = VocabularyText::characters(b);
    if (std::abs(x.size() - y.size()) > 1)
        return false;
    if (x.size() == y.size()) {
        QList<qsizetype> differences;
        for (qsizetype i = 0; i < x.size() && differences.size() < 3; ++i)
            if (x.at(i) != y.at(i))
                differences.append(i);
        if (differences.size() == 2 && differences[1] == differences[0] + 1
            && x.at(differences[0]) == y.at(differences[1]) && x.at(differences[1]) == y.at(differences[0]))
            return true;
    }
    const QStringList& longer = x.size() >= y.size() ? x : y;
    const QStringList& shorter = x.size() >= y.size() ? y : x;
    qsizetype i = 0;
    while (i < shorter.size() && shorter.at(i) == longer.at(i))
        ++i;
    if (i == shorter.size())
        return true;
    // Skip one character of the longer word (of both when equally long), then all must match.
    qsizetype j = i + 1;
    qsizetype k = longer.size() == shorter.size() ? i + 1 : i;
    for (; j < longer.size() && k < shorter.size(); ++j, ++k)
        if (longer.at(j) != shorter.at(k))
            return false;
    return true;
}

bool VocabularyStore::looksLikeTypoOrTruncation(const QString& word)
{
    return typoShapeCache().answer(word, [&] {
        const SpellChecker* checker = installedSpellChecker();
        if (!checker)
            return false;
        const QStringList guesses = checker->guesses(word).mid(0, 3);
        for (const QString& guess : guesses) {
            if (guess.contains(QLatin1Char(' ')))
                continue;
            const QString lowered = guess.toLower();
            if (lowered.startsWith(word) || isEditDistanceAtMostOne(word, lowered))
                return true;
        }
        return false;
    });
}

bool VocabularyStore::isNovelLearnedWord(const QString& word)
{
    const QString lowered = word.toLower();
    if (VocabularyText::characterCount(lowered) < 2 || !VocabularyText::hasLetter(lowered)
        || hasRepeatedCharacterRun(lowered) || isCommonEverydayWord(lowered))
        return false;
    return !looksLikeTypoOrTruncation(lowered);
}

void VocabularyStore::resetWordShapeCachesForTesting()
{
    commonWordCache().clear();
    typoShapeCache().clear();
}
