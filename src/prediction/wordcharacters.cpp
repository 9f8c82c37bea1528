#include "prediction/wordcharacters.h"

#include <QChar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace wordchars {

bool isWordScalar(char32_t scalar)
{
    return scalar == U'\'' || scalar == U'\u2019' || QChar::isLetter(scalar);
}

char32_t firstScalar(QStringView text)
{
    if (text.isEmpty())
        return 0;
    const QChar first = text.front();
    if (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[1]);
    return first.unicode();
}

bool isWordCharacter(QStringView grapheme)
{
    return !grapheme.isEmpty() && isWordScalar(firstScalar(grapheme));
}

bool isLineBreakScalar(char32_t s)
{
    return (s >= 0x0A && s <= 0x0D) || s == 0x85 || s == 0x2028 || s == 0x2029;
}

qsizetype trailingWordRunStart(QStringView text, qsizetype maxChars)
{
    // Below U+0300 nothing combines with what precedes it, so while the walk back meets only
    // such units each one is a character of its own: most text needs no boundary finder, which
    // would first go over the whole text.
    const auto plainWalk = [text, maxChars]() -> std::optional<qsizetype> {
        qsizetype start = text.size();
        for (qsizetype walked = 0; walked < maxChars && start > 0; ++walked) {
            const char16_t c = text.at(start - 1).unicode();
            if (c >= 0x300)
                return std::nullopt;
            if (!isWordScalar(c))
                break;
            --start;
        }
        return start;
    };
    if (const auto start = plainWalk())
        return *start;

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.toEnd();
    qsizetype start = text.size();
    qsizetype walked = 0;
    while (walked < maxChars) {
        const qsizetype end = finder.position();
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0)
            break;
        if (!isWordCharacter(text.mid(previous, end - previous)))
            break;
        start = previous;
        ++walked;
    }
    return start;
}

qsizetype characterCount(QStringView text)
{
    // Below U+0300 nothing combines, and only "\r\n" joins two units into one character.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; }))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString lastCharacters(QStringView text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.toEnd();
    for (qsizetype i = 0; i < count; ++i) {
        if (finder.toPreviousBoundary() <= 0)
            return text.toString();
    }
    return text.mid(finder.position()).toString();
}

} // namespace wordchars
