/*
 * Adjusts dictated text by rules, asking the spell checker's dictionary about common words and
 * names. Text is first split into grapheme clusters, so an accented letter or "\r\n" is one step,
 * and small predicates classify the clusters. adaptingLeadingCase() ties the parts together:
 * isMidSentence() decides whether the preceding text is unfinished, then a chain of tests may keep
 * the capital, ending with the name tagger. The tagger counts UTF-16 units, so cluster indexes are
 * converted before that call. With no spell checker installed, the default tests find no names and
 * count every word as common.
 */
#include "ai/dictationformatter.h"

#include "platform/service.h"
#include "platform/spellchecker.h"

#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// Both apostrophes count, so "don't" is one word in either spelling, and marks keep a decomposed
// accent inside its word; a digit ends it.
bool isWordCharacter(QChar c)
{
    return c.isLetter() || c.isMark() || c == u'\'' || c == u'\u2019';
}

// Words that never stand for a person, place or organisation inside a sentence, though the
// dictionary also lists some capitalised ("He" for helium, "In" for indium, "Can" for a place).
// "will" and "may" are left out: "Will" and "May" are common names.
bool isFunctionWord(const QString& lowered)
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char16_t* w :
             {u"a", u"an", u"the", u"i", u"me", u"my", u"he", u"him", u"his", u"she", u"her", u"it", u"its", u"we",
              u"us", u"our", u"you", u"your", u"they", u"them", u"their", u"this", u"that", u"these", u"those", u"who",
              u"what", u"which", u"when", u"where", u"why", u"how", u"here", u"there", u"and", u"or", u"but", u"nor",
              u"so", u"yet", u"if", u"as", u"at", u"by", u"for", u"from", u"in", u"into", u"of", u"off", u"on", u"onto",
              u"out", u"over", u"to", u"up", u"down", u"with", u"about", u"after", u"before", u"under", u"than",
              u"then", u"no", u"not", u"yes", u"all", u"any", u"some", u"more", u"most", u"much", u"many", u"each",
              u"every", u"am", u"is", u"are", u"was", u"were", u"be", u"been", u"do", u"does", u"did", u"have", u"has",
              u"had", u"can", u"could", u"shall", u"should", u"would", u"must", u"might", u"just", u"very", u"also",
              u"too", u"now", u"ok", u"okay"})
            set.insert(QString::fromUtf16(w));
        return set;
    }();
    return words.contains(lowered);
}

// A word after these is a common noun ("a rose", "my bill") or a verb ("I mark", "we will"),
// not a name. "to" and "that" are left out: "told to Grace", "said that Will".
bool precedesNoName(const QString& lowered)
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char16_t* w :
             {u"a", u"an", u"the", u"my", u"your", u"his", u"its", u"our", u"their", u"this", u"these", u"those",
              u"some", u"any", u"every", u"each", u"no", u"another", u"i", u"you", u"we", u"they", u"he", u"she",
              u"it", u"will", u"would", u"can", u"could", u"should", u"must", u"may", u"might", u"shall", u"do",
              u"does", u"did", u"don't", u"didn't", u"doesn't", u"don\u2019t", u"didn\u2019t", u"doesn\u2019t"})
            set.insert(QString::fromUtf16(w));
        return set;
    }();
    return words.contains(lowered);
}

// The word that ends before `position` (lower-cased), or nothing when punctuation other than
// spaces stands between: "Yes, Will" starts a new clause.
QString previousWord(const QString& text, qsizetype position)
{
    qsizetype end = position;
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    qsizetype start = end;
    while (start > 0 && isWordCharacter(text.at(start - 1)))
        --start;
    // Empty when punctuation, a digit or the start of the text comes first; precedesNoName() finds
    // no match for that, so the capital may still mean a name.
    return text.mid(start, end - start).toLower();
}

} // namespace

// Reads forward from `position`, which should be the word's first letter: from the middle, just
// the tail would be looked up.
bool DictionaryNameTagger::isNameAt(const QString& text, qsizetype position) const
{
    if (!platform::isInstalled<SpellChecker>() || position < 0 || position >= text.size())
        return false;
    qsizetype end = position;
    while (end < text.size() && isWordCharacter(text.at(end)))
        ++end;
    QString word = text.mid(position, end - position);
    // A possessive names its owner: "Kennedy's".
    for (const QStringView suffix : {QStringView(u"'s"), QStringView(u"\u2019s")})
        if (word.endsWith(suffix))
            word.chop(suffix.size());
    // Nothing is left on a space, a digit or a bare "'s"; word.at(0) below relies on this test.
    if (word.isEmpty())
        return false;
    const SpellChecker& dictionary = platform::service<SpellChecker>();
    if (dictionary.isName(word))
        return true;
    // "Mark" beside "mark": a name when written with its capital, unless the word is one that
    // never names anyone or the word before it makes it a common noun or a verb.
    if (!word.at(0).isUpper() || !dictionary.isAlsoName(word))
        return false;
    const QString lowered = word.toLower();
    return !isFunctionWord(lowered) && !precedesNoName(previousWord(text, position));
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
    // The base letter decides, so "e" with a combining accent is a letter; letter-like numbers
    // such as the Roman numeral Ⅳ count too.
    const char32_t s = firstScalar(c);
    return QChar::isLetter(s) || QChar::category(s) == QChar::Number_Letter;
}

bool isWhitespace(const QString& c) { return QChar::isSpace(firstScalar(c)); }

bool isNumber(const QString& c) { return QChar::isNumber(firstScalar(c)); }

bool isUpperCase(const QString& c)
{
    const char32_t s = firstScalar(c);
    // A lone code point can pass by its category, which catches capitals that have no lower-case
    // form. Anything else goes by its case mappings, where "5" fails because lowering leaves it
    // unchanged.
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
    // For the second period of "e.g." the result is 1: "g" is counted and the first period stops
    // the loop. The callers take 1 as the sign of an initial or abbreviation.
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
            // A period after a single letter does not end the sentence: "e.g. this" becomes "E.g.
            // this", with "this" left alone.
            if (c == u"." && i > 0 && lettersBefore(chars, i) == 1) {
                capitalizeNext = false;
                continue;
            }
            // Closing marks may stand between the stop and the space: in "(Stop!) he said" the
            // bracket is passed over and "he" becomes "He". In "3.5" a digit follows the period,
            // so no sentence starts.
            qsizetype j = i + 1;
            while (j < chars.size() && isClosingMark(chars.at(j)))
                ++j;
            capitalizeNext = j >= chars.size() || isWhitespace(chars.at(j));
        } else if (c == u"\n" || c == u"\r" || c == u"\r\n") {
            capitalizeNext = true;
        } else if (isWhitespace(c) || isClosingMark(c)) {
        } else {
            // A digit uses up the sentence start, so "3 eggs" keeps its small "e".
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
        // "Hello,world" becomes "Hello, world"; "10:30" stays as it is, since no letter follows
        // the colon.
        if (c.size() != 1 || !marks.contains(c.at(0)) || i + 1 >= chars.size() || !isLetter(chars.at(i + 1)))
            continue;
        // Keeps "U.S" and "2.a" together. The exception is for the period alone, so "a,b" still
        // becomes "a, b".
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
    // The comparison is case-sensitive: a word the checker offers just as "Paris" does not match
    // "paris".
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
    // Tested before closing marks are skipped, since the straight quote is one of them; here it is
    // taken as opening a quotation.
    if (last == u"\u201C" || last == u"\"" || last == u"(")
        return false;
    // After "(done.)" the bracket is skipped and the period decides: four letters precede it, so
    // the sentence is over. After "e.g." one letter does, so it goes on.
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
    // "I" and its contractions stay; other single letters go on to the next tests, so "A" can
    // become "a".
    if (word == u"I" || word.startsWith(u"I'") || word.startsWith(u"I\u2019"))
        return text;
    for (qsizetype k = first + 1; k < end; ++k)
        if (isUpperCase(chars.at(k)))
            return text;
    // The conditional yields a temporary WordPredicate, which the const reference keeps alive to
    // the end of the function.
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
