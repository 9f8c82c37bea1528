/*
 * Counts and cuts text at grapheme boundaries found by Qt, so a base letter and its combining mark
 * are never separated; the cuts are made at the matching UTF-16 positions.
 */
#include "settings/graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Start of the last `n` grapheme clusters.
qsizetype startOfLast(const QString& text, int n)
{
    // Walks back from the end and stops at 0 when n exceeds the count. For e, a combining accent
    // and x, n = 1 gives position 2.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    for (int i = 0; i < n && position > 0; ++i)
        position = finder.toPreviousBoundary();
    return std::max<qsizetype>(position, 0);
}

} // namespace

int Graphemes::count(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    // The finder returns -1 past the end, which ends the loop; empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QString Graphemes::droppingLast(const QString& text, int n)
{
    if (n <= 0 || text.isEmpty())
        return text;
    return text.left(startOfLast(text, n));
}

QString Graphemes::last(const QString& text, int n)
{
    if (n <= 0)
        return {};
    return text.mid(startOfLast(text, n));
}

QString Graphemes::first(const QString& text, int n)
{
    if (n <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (int i = 0; i < n && position >= 0 && position < text.size(); ++i)
        position = finder.toNextBoundary();
    // A negative position means the finder ran out of boundaries, so the whole text is returned.
    return position < 0 ? text : text.left(position);
}
