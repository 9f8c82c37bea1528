/*
 * Decides how spaces and punctuation behave around the caret, from text and flags alone. Character
 * tests look at the first scalar of a grapheme cluster; the text helpers cut or count at cluster
 * boundaries. On top of these, one rule picks the space that follows a punctuation mark and
 * another picks how an owned space is taken back.
 */
#include "typing/spacingrules.h"

#include "settings/graphemes.h"

#include <QTextBoundaryFinder>

namespace SpacingRules {

const QSet<QString>& smartTighteningPunctuation()
{
    static const QSet<QString> set{QStringLiteral("."), QStringLiteral(","), QStringLiteral("!"),
                                   QStringLiteral("?"), QStringLiteral(":"), QStringLiteral(";")};
    return set;
}

namespace {
// Joins a surrogate pair into one scalar, so letters outside the basic plane are classified
// correctly. Later scalars are ignored: "e" with a combining accent counts as "e", and a CR LF
// cluster as CR. Empty input gives 0.
char32_t firstScalar(QStringView character)
{
    if (character.isEmpty())
        return 0;
    const char16_t high = character.at(0).unicode();
    if (QChar::isHighSurrogate(high) && character.size() > 1)
        return QChar::surrogateToUcs4(high, character.at(1).unicode());
    return high;
}
} // namespace

bool isLineBreak(QStringView character)
{
    const char32_t c = firstScalar(character);
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespace(QStringView character)
{
    return !character.isEmpty() && (QChar::isSpace(firstScalar(character)) || isLineBreak(character));
}

bool isLetter(QStringView character)
{
    return !character.isEmpty() && QChar::isLetter(firstScalar(character));
}

bool isNumber(QStringView character)
{
    return !character.isEmpty() && QChar::isNumber(firstScalar(character));
}

bool isWordCharacter(QStringView character)
{
    return isLetter(character) || isNumber(character) || character == u"'" || character == u"\u2019";
}

std::optional<QString> lastCharacter(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype end = text.size();
    // A negative result means no boundary was found; the whole text is then returned.
    const qsizetype start = finder.toPreviousBoundary();
    return text.mid(start < 0 ? 0 : start, end - (start < 0 ? 0 : start));
}

QString droppingLastCharacters(const QString& text, int count)
{
    return Graphemes::droppingLast(text, count);
}

int characterCount(const QString& text)
{
    return Graphemes::count(text);
}

QString lastCharacters(const QString& text, int count)
{
    return Graphemes::last(text, count);
}

// Walks back by UTF-16 units instead of clusters. Combining marks are accepted so a decomposed
// accent does not cut the word. Digits end the run: "say don't" gives "don't", "3rd" gives "rd",
// and "abc1" gives an empty string.
QString trailingPartialWord(const QString& text)
{
    qsizetype start = text.size();
    while (start > 0) {
        const QChar c = text.at(start - 1);
        // A low surrogate is judged together with the unit before it, and both are taken or
        // neither, so a pair is not split.
        if (c.isLowSurrogate() && start > 1) {
            const char32_t scalar = QChar::surrogateToUcs4(text.at(start - 2), c);
            if (!QChar::isLetter(scalar))
                break;
            start -= 2;
            continue;
        }
        if (!(c.isLetter() || c.isMark() || c == u'\'' || c == u'\u2019'))
            break;
        --start;
    }
    return text.mid(start);
}

// Counts clusters, and apostrophes end the run, unlike in trailingPartialWord(): "don't" gives 1,
// "e.g" gives 1 and "end" gives 3.
int trailingLetterRunCount(const QString& text)
{
    int count = 0;
    QString rest = text;
    while (const auto last = lastCharacter(rest)) {
        if (!isLetter(*last))
            break;
        ++count;
        rest.chop(last->size());
    }
    return count;
}

std::optional<QString> pendingSpaceAndGlyphPayload(const std::optional<QString>& glyph, bool useUnicode)
{
    if (!useUnicode || !glyph || characterCount(*glyph) != 1)
        return std::nullopt;
    if (!isLetter(*glyph) && !isNumber(*glyph))
        return std::nullopt;
    return QStringLiteral(" ") + *glyph;
}

PunctuationSpace spaceAfterPunctuation(const QString& glyph, const std::optional<QString>& characterBefore,
                                       int letterRunBefore, bool addSpace, bool caretBeforeWhitespace,
                                       bool caretInFrontOfWord)
{
    if (!addSpace || caretBeforeWhitespace || caretInFrontOfWord)
        return PunctuationSpace::none;
    const bool afterDigit = characterBefore && isNumber(*characterBefore);
    // After a digit these marks may sit inside a number or time, as in "3,5" or "10:30", so no
    // space follows.
    if (glyph == u"," || glyph == u":" || glyph == u";")
        return afterDigit ? PunctuationSpace::none : PunctuationSpace::typed;
    if (glyph == u".") {
        if (afterDigit)
            return PunctuationSpace::deferredAfterDigit;
        // A single letter before the point suggests an abbreviation: after "e" no space is typed,
        // so "e.g." can be continued, while after "end" it is. The digit test comes first and
        // defers the space instead.
        return letterRunBefore == 1 ? PunctuationSpace::none : PunctuationSpace::typed;
    }
    return PunctuationSpace::typed;   // ! and ?
}

// The order of the tests sets the priority. With a plain space on both sides of the caret the
// forward one goes. A line break after the caret is no such space: the live space before the caret
// wins, and only without one does mail mode delete forward.
OwnedSpaceRemoval ownedSpaceRemoval(const OwnedSpaceFacts& f)
{
    if (!f.mirrorEndsWithSpace)
        return OwnedSpaceRemoval::mirrorOnly;
    const bool lastLiveIsSpace = f.lastLive && isWhitespace(*f.lastLive);
    if (f.following) {
        if (isWhitespace(*f.following) && !isLineBreak(*f.following))
            return OwnedSpaceRemoval::deleteForward;
        if (lastLiveIsSpace)
            return OwnedSpaceRemoval::deleteBackward;
        if (isLineBreak(*f.following) && f.mailMode)
            return OwnedSpaceRemoval::deleteForward;
        return OwnedSpaceRemoval::mirrorOnly;
    }
    // Nothing was reported after the caret from here on. A visible space before it is the firmest
    // evidence; the mail and paste-host cases are fallbacks for when the field shows none.
    if (lastLiveIsSpace)
        return OwnedSpaceRemoval::deleteBackward;
    if (f.mailMode)
        return OwnedSpaceRemoval::deleteForward;
    // Applies only when the field reports no character before the caret; a reported non-space
    // character leads to mirrorOnly.
    if (f.pasteHost && !f.lastLive)
        return OwnedSpaceRemoval::deleteBackward;
    return OwnedSpaceRemoval::mirrorOnly;
}

} // namespace SpacingRules
