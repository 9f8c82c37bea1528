#include "ai/dictationformatter.h"

#include "platform/service.h"
#include "platform/spellchecker.h"

#include <QStringList>
#include <QTextBoundaryFinder>

bool DictionaryNameTagger::isNameAt(const QString& text, qsizetype position) const
{
    if (!platform::isInstalled<SpellChecker>() || position < 0 || position >= text.size())
        return false;
    qsizetype end = position;
    while (end < text.size() && (text.at(end).isLetter() || text.at(end).isMark() || text.at(end) == u'\''
                                 || text.at(end) == u'\u2019'))
        ++end;
    QString word = text.mid(position, end - position);
    // A possessive names its owner: "Kennedy's".
    for (const QStringView suffix : {QStringView(u"'s"), QStringView(u"\u2019s")})
        if (word.endsWith(suffix))
            word.chop(suffix.size());
    return !word.isEmpty() && platform::service<SpellChecker>().isName(word);
}

namespace DictationFormatter {

namespace {

QStringList characters(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        out << text.mid(start, finder.position() - start);
        start = finder.position();
    }
    return out;
}

char32_t firstScalar(const QString& c)
{
    if (c.isEmpty())
        return 0;
    if (c.size() >= 2 && c.at(0).isHighSurrogate() && c.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(c.at(0), c.at(1));
    return c.at(0).unicode();
}

bool isLetter(const QString& c)
{
    const char32_t s = firstScalar(c);
    return QChar::isLetter(s) || QChar::category(s) == QChar::Number_Letter;
}

bool isWhitespace(const QString& c) { return QChar::isSpace(firstScalar(c)); }

bool isNumber(const QString& c) { return QChar::isNumber(firstScalar(c)); }

bool isUpperCase(const QString& c)
{
    const char32_t s = firstScalar(c);
    if (c.size() == QChar::requiresSurrogates(s) + 1 && QChar::isUpper(s))
        return true;
    return c == c.toUpper() && c != c.toLower();
}

bool isClosingMark(const QString& c)
{
    return c == u"\"" || c == u"'" || c == u")" || c == u"\u201D" || c == u"\u2019";
}

bool isLineBreak(const QString& c)
{
    const char32_t s = firstScalar(c);
    return (s >= 0x0A && s <= 0x0D) || s == 0x85 || s == 0x2028 || s == 0x2029;
}

// Letters directly before index `i`, stopping at the first non-letter.
int lettersBefore(const QStringList& chars, qsizetype i)
{
    int n = 0;
    for (qsizetype j = i - 1; j >= 0 && isLetter(chars.at(j)); --j)
        ++n;
    return n;
}

bool defaultIsCommon(const QString& word) { return isCommonLowercaseWord(word); }

} // namespace

QString capitalizeSentences(const QString& text)
{
    QStringList chars = characters(text);
    bool capitalizeNext = true;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const QString& c = chars.at(i);
        if (capitalizeNext && isLetter(c)) {
            chars[i] = c.toUpper();
            capitalizeNext = false;
        } else if (c == u"." || c == u"!" || c == u"?") {
            if (c == u"." && i > 0 && lettersBefore(chars, i) == 1) {
                capitalizeNext = false;
                continue;
            }
            qsizetype j = i + 1;
            while (j < chars.size() && isClosingMark(chars.at(j)))
                ++j;
            capitalizeNext = j >= chars.size() || isWhitespace(chars.at(j));
        } else if (c == u"\n" || c == u"\r" || c == u"\r\n") {
            capitalizeNext = true;
        } else if (isWhitespace(c) || isClosingMark(c)) {
        } else {
            capitalizeNext = false;
        }
    }
    return chars.join(QString());
}

QString spaceGluedPunctuation(const QString& text)
{
    static const QString marks = QStringLiteral("!?.,;:");
    const QStringList chars = characters(text);
    QString out;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const QString& c = chars.at(i);
        out += c;
        if (c.size() != 1 || !marks.contains(c.at(0)) || i + 1 >= chars.size() || !isLetter(chars.at(i + 1)))
            continue;
        if (c == u"." && i > 0 && (isNumber(chars.at(i - 1)) || lettersBefore(chars, i) == 1))
            continue;
        out += u' ';
    }
    return out;
}

bool isCommonLowercaseWord(const QString& word)
{
    if (!platform::isInstalled<SpellChecker>())
        return true;
    const SpellChecker& checker = platform::service<SpellChecker>();
    if (!checker.isCorrect(word))
        return false;
    return checker.completions(word, 200).contains(word);
}

bool isMidSentence(const QString& precedingText)
{
    const QStringList chars = characters(precedingText);
    qsizetype i = chars.size() - 1;
    while (i >= 0 && isWhitespace(chars.at(i))) {
        if (isLineBreak(chars.at(i)))
            return false;
        --i;
    }
    if (i < 0)
        return false;
    const QString& last = chars.at(i);
    if (last == u"\u201C" || last == u"\"" || last == u"(")
        return false;
    while (i > 0 && isClosingMark(chars.at(i)))
        --i;
    const QString& c = chars.at(i);
    if (c == u".")
        return lettersBefore(chars, i) == 1;
    return c != u"!" && c != u"?";
}

QString adaptingLeadingCase(const QString& text, const QString& precedingText, const WordPredicate& isCommonLowercase,
                            const NameTagger* tagger)
{
    if (!isMidSentence(precedingText))
        return text;
    const QStringList chars = characters(text);
    qsizetype first = 0;
    while (first < chars.size() && !isLetter(chars.at(first)))
        ++first;
    if (first >= chars.size() || !isUpperCase(chars.at(first)))
        return text;
    qsizetype end = first;
    while (end < chars.size()
           && (isLetter(chars.at(end)) || chars.at(end) == u"'" || chars.at(end) == u"\u2019"))
        ++end;
    const QString word = chars.mid(first, end - first).join(QString());
    if (word == u"I" || word.startsWith(u"I'") || word.startsWith(u"I\u2019"))
        return text;
    for (qsizetype k = first + 1; k < end; ++k)
        if (isUpperCase(chars.at(k)))
            return text;
    const WordPredicate& common = isCommonLowercase ? isCommonLowercase : WordPredicate(defaultIsCommon);
    if (!common(word.toLower()))
        return text;
    const qsizetype offset = chars.mid(0, first).join(QString()).size();
    // The name tagger reads the word in its sentence: up to 200 characters before it.
    static const DictionaryNameTagger dictionaryNames;
    const QStringList before = characters(precedingText);
    QString context = before.mid(std::max<qsizetype>(0, before.size() - 200)).join(QString());
    if (!context.isEmpty() && !isWhitespace(characters(context).constLast()))
        context += u' ';
    if ((tagger ? tagger : &dictionaryNames)->isNameAt(context + text, context.size() + offset))
        return text;
    QStringList out = chars;
    out[first] = chars.at(first).toLower();
    return out.join(QString());
}

} // namespace DictationFormatter
