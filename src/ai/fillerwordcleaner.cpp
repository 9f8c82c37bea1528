/*
 * Works on dictated text with regular expressions alone, without a model. removeFillers deletes
 * the filler words and hands the gaps to tightenPunctuation, while formatDictation is a separate
 * step for capital letters. The patterns are built once, on first use, and shared by later calls.
 */
#include "ai/fillerwordcleaner.h"

#include "ai/dictationformatter.h"

#include <algorithm>

namespace FillerWordCleaner {

namespace {

// The option makes \b and \s follow Unicode; without it an accented letter would count as a word
// boundary and part of a word could be taken for a filler.
QRegularExpression unicodePattern(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

} // namespace

const QStringList& conservativeFillers()
{
    static const QStringList words{QStringLiteral("mmm"), QStringLiteral("umm"), QStringLiteral("uhh"),
                                   QStringLiteral("ahh"), QStringLiteral("erm"), QStringLiteral("hmm"),
                                   QStringLiteral("mhm"), QStringLiteral("um"),  QStringLiteral("uh"),
                                   QStringLiteral("er"),  QStringLiteral("ah"),  QStringLiteral("hm"),
                                   QStringLiteral("mm")};
    return words;
}

const QRegularExpression& fillerPattern()
{
    static const QRegularExpression pattern = [] {
        QStringList words = conservativeFillers();
        std::stable_sort(words.begin(), words.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (QString& word : words)
            word = QRegularExpression::escape(word);
        return unicodePattern(QStringLiteral("(?i)\\b(") + words.join(u'|') + QStringLiteral(")\\b,?"));
    }();
    return pattern;
}

const QRegularExpression& standaloneIPattern()
{
    static const QRegularExpression pattern = unicodePattern(QStringLiteral("\\bi('m|'ve|'ll|'d|'s)?\\b"));
    return pattern;
}

QString removeFillers(const QString& text)
{
    if (!fillerPattern().isValid())
        return text;
    QString result = text;
    result.replace(fillerPattern(), QString());
    return tightenPunctuation(result);
}

QString tightenPunctuation(const QString& text)
{
    // The order matters. "one, uh , two" loses "uh" and, once spaces are collapsed, is "one, ,
    // two"; the first step makes it "one,, two" and the third "one, two". The start-of-text step
    // comes last because the earlier ones remove a space that stands before the mark.
    static const QList<std::pair<QRegularExpression, QString>> steps{
        {unicodePattern(QStringLiteral(" ,\\s*")), QStringLiteral(", ")},
        {unicodePattern(QStringLiteral("\\s+,")), QStringLiteral(",")},
        {unicodePattern(QStringLiteral(",\\s*,")), QStringLiteral(",")},
        {unicodePattern(QStringLiteral("\\s+\\.")), QStringLiteral(".")},
        {unicodePattern(QStringLiteral("\\s+!")), QStringLiteral("!")},
        {unicodePattern(QStringLiteral("\\s+\\?")), QStringLiteral("?")},
        {unicodePattern(QStringLiteral("^[,;:.!?]\\s*")), QString()},
    };
    QString result = text;
    // One pass is not enough for longer runs: three spaces become two, then one.
    while (result.contains(QStringLiteral("  ")))
        result.replace(QStringLiteral("  "), QStringLiteral(" "));
    for (const auto& [pattern, replacement] : steps)
        result.replace(pattern, replacement);
    return result.trimmed();
}

QString formatDictation(const QString& text, bool capitalize, bool fixEnglishPronounI)
{
    // Switching capitalization off also switches off the pronoun repair.
    if (text.isEmpty() || !capitalize)
        return text;
    QString result = text;
    if (fixEnglishPronounI && standaloneIPattern().isValid())
        result.replace(standaloneIPattern(), QStringLiteral("I\\1"));
    return DictationFormatter::capitalizeSentences(result);
}

} // namespace FillerWordCleaner
