/*
 * Splits and measures text by grapheme cluster rather than by UTF-16 unit, and adds localized
 * comparison, whitespace splitting and a letter test. A base letter with its combining accent
 * counts as one character, though it takes two units in the QString. The functions keep no state
 * between calls apart from a collator and a compiled pattern.
 */
#include "vocabulary/vocabularytext.h"

#include <QCollator>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace VocabularyText {

qsizetype characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // The finder starts at 0 and returns -1 once past the end, so each positive result closes one
    // cluster.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QStringList characters(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

QString dropCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    // Stops at the end of the text, so a count that is too large gives an empty string; zero or
    // less gives the whole text.
    for (qsizetype i = 0; i < count && position >= 0 && position < text.size(); ++i)
        position = finder.toNextBoundary();
    return position < 0 ? QString() : text.mid(position);
}

QString trimmed(const QString& text)
{
    // QString::trimmed() drops whitespace and line breaks alike, which is what every caller wants.
    return text.trimmed();
}

int compareLocalized(const QString& a, const QString& b)
{
    // One collator per thread: QCollator is not safe to share between threads.
    thread_local const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

QStringList tokens(const QString& text)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return text.split(whitespace, Qt::SkipEmptyParts);
}

bool hasLetter(const QString& text)
{
    // Works on code points, so letters outside the Basic Multilingual Plane, stored as surrogate
    // pairs, are recognised.
    for (const char32_t c : QStringView(text).toUcs4())
        if (QChar::isLetter(c) || QChar::isMark(c))
            return true;
    return false;
}

} // namespace VocabularyText
