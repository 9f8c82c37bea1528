/*
 * Reads a text from its end to decide whether the next word opens a sentence, whether a double
 * space should become a full stop, and where a trailing partial word begins; it also restores the
 * fixed mixed-case spelling of listed names. The sentence and double-space tests split text into
 * graphemes and compare whole characters, and a final full stop is passed on to
 * endsWithAbbreviation. The word tables are constants built on first use.
 */
#include "prediction/suggestioncasing.h"

#include "prediction/wordcharacters.h"

#include <QTextBoundaryFinder>

namespace SuggestionCasing {

namespace {

// The text as user-perceived characters, so that "\r\n" and a letter with its marks are one.
QStringList graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype pos = 0;
    while (true) {
        // A negative result means the end is passed; empty text therefore gives an empty list.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        out.append(text.mid(pos, next - pos));
        pos = next;
    }
    return out;
}

// Only the first scalar is tested, so a letter followed by combining marks still counts.
bool isLetterCharacter(const QString& ch)
{
    return QChar::isLetter(wordchars::firstScalar(ch));
}

// Accepts any white space that isn't a line break, including a no-break space.
bool isSpaceOrTab(char32_t s)
{
    return QChar::isSpace(s) && !wordchars::isLineBreakScalar(s);
}

} // namespace

// Entries are lower case and without their full stop, matching the run that endsWithAbbreviation
// looks up. Single letters need no entry, since that function accepts them all.
const QSet<QString>& nonTerminalAbbreviations()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char* w : {"mr", "mrs", "ms", "dr", "prof", "st", "jr", "sr", "vs", "etc", "approx", "inc", "ltd",
                 "co", "corp", "no", "fig", "mt", "ave", "dept", "est", "gen"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return set;
}

const QSet<QString>& trailingSentenceCloserCharacters()
{
    static const QSet<QString> set{QStringLiteral(")"), QStringLiteral("]"), QStringLiteral("}"),
        QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("\u201D"), QStringLiteral("\u2019")};
    return set;
}

// Each key has the same length as its value, which normalizeAllowlistedTokens relies on when it
// replaces in place.
const QHash<QString, QString>& canonicalTokenByLowercase()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const char* w : {"iPad", "iPads", "iPhone", "iPhones", "iPod", "iPods", "iMac", "iMacs", "iCloud", "iOS",
                 "iPadOS", "macOS", "watchOS", "tvOS", "visionOS", "AirPods", "AirDrop", "AirPlay", "AirTag",
                 "AirTags", "FaceTime", "HomePod", "HomePods", "iMessage", "MacBook", "MacBooks", "Xcode"}) {
            const QString canonical = QString::fromLatin1(w);
            t.insert(canonical.toLower(), canonical);
        }
        return t;
    }();
    return table;
}

// Text with nothing but white space counts as a start. Otherwise the last character that isn't a
// closing quote or bracket decides.
bool isAtSentenceStart(const QString& text)
{
    QString rest = text;
    while (!rest.isEmpty() && isSpaceOrTab(rest.back().unicode()))
        rest.chop(1);
    // Must come before the trimming below, which would remove the newline.
    if (rest.endsWith(u'\n'))
        return true;
    const QString trimmed = rest.trimmed();
    if (trimmed.isEmpty())
        return true;
    // Only the last run without white space decides, with the space before it (closers after
    // a space end no sentence). Splitting the whole mirror into graphemes on every key tap
    // was the costliest step of the tap.
    qsizetype start = trimmed.size();
    while (start > 0 && !trimmed.at(start - 1).isSpace())
        --start;
    // With the preceding space included, "Done. )" leaves a space once the bracket is removed, and
    // so isn't a sentence end.
    QStringList chars = graphemes(trimmed.mid(start > 0 ? start - 1 : 0));
    while (!chars.isEmpty() && trailingSentenceCloserCharacters().contains(chars.back()))
        chars.removeLast();
    if (chars.isEmpty())
        return true;
    const QString& last = chars.back();
    if (last == u"!" || last == u"?" || last == u"\u2026")
        return true;
    if (last != u".")
        return false;
    // Two or more full stops read as a pause, so "wait..." isn't a start, although the single
    // ellipsis character above is.
    int stops = 0;
    for (auto it = chars.crbegin(); it != chars.crend() && *it == u"."; ++it)
        ++stops;
    if (stops >= 2)
        return false;
    return !endsWithAbbreviation(chars.join(QString()));
}

// Takes the letters directly before the final full stop. One letter is enough, which covers
// initials and "e.g."; longer runs must be in the table. "5." has no letters and isn't an
// abbreviation.
bool endsWithAbbreviation(const QString& text)
{
    QStringList chars = graphemes(text);
    if (chars.isEmpty() || chars.back() != u".")
        return false;
    chars.removeLast();
    QString run;
    int letters = 0;
    while (!chars.isEmpty() && isLetterCharacter(chars.back())) {
        run.prepend(chars.takeLast());
        ++letters;
    }
    if (letters == 0)
        return false;
    if (letters == 1)
        return true;
    return nonTerminalAbbreviations().contains(run.toLower());
}

QString contextBeforeTrailingPartialWord(const QString& text)
{
    // No scan limit here: the whole trailing run is the partial word.
    return text.left(wordchars::trailingWordRunStart(text, text.size()));
}

QString normalizeAllowlistedTokens(const QString& text)
{
    // Tokens are runs of ASCII letters and digits that begin with a letter; this runs for every
    // chip of every refresh, so they are found by hand rather than by a regular expression.
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const auto& table = canonicalTokenByLowercase();
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        // Digits can continue a token but not begin one. "iphone15" is looked up whole and stays
        // unchanged, while in "2iphone" the token starts at the "i" and is restored.
        if (!isLetter(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && (isLetter(text.at(end)) || isDigit(text.at(end))))
            ++end;
        const auto found = table.constFind(text.sliced(i, end - i).toLower());
        if (found != table.cend()) {
            // A null out means nothing has changed yet, so text without a listed name is returned
            // without being edited.
            if (out.isNull())
                out = text;
            out.replace(i, end - i, *found);   // same length: later positions stay put
        }
        i = end;
    }
    return out.isNull() ? text : out;
}

// The text is expected to end with the first space. "Hi " gives true; "Hi. " and "Hi  " give
// false.
bool shouldConvertDoubleSpaceToPeriod(const QString& text)
{
    const QStringList chars = graphemes(text);
    if (chars.size() < 2 || chars.back() != u" ")
        return false;
    qsizetype lineStart = 0;
    for (qsizetype i = chars.size() - 1; i >= 0; --i) {
        if (chars[i] == u"\n" || chars[i] == u"\r") {
            lineStart = i + 1;
            break;
        }
    }
    const QStringList line = chars.mid(lineStart, chars.size() - 1 - lineStart);
    // An empty line also counts as blank, so line.back() below has an element to return.
    const bool blank = std::all_of(line.cbegin(), line.cend(), [](const QString& c) { return c == u" " || c == u"\t"; });
    if (blank)
        return false;
    const QString& p = line.back();
    const char32_t s = wordchars::firstScalar(p);
    // "\r\n" is one grapheme and isn't matched by the line search above, so a space right after it
    // is caught here.
    if (QChar::isSpace(s) || wordchars::isLineBreakScalar(s))
        return false;
    return p != u"." && p != u"!" && p != u"?" && p != u":";
}

bool isSentenceStartRearmCharacter(QStringView character)
{
    if (character.isEmpty())
        return false;
    if (wordchars::isLineBreakScalar(wordchars::firstScalar(character)))
        return true;
    // The whole view is compared, so a longer string that merely starts with a full stop doesn't
    // match.
    return character == u"." || character == u"!" || character == u"?";
}

} // namespace SuggestionCasing
