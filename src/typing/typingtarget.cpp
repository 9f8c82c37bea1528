/*
 * Splits a field's text around its selection, clamping reported positions so that out-of-range
 * values cannot index outside the text.
 */
#include "typing/typingtarget.h"

#include <QTextBoundaryFinder>

#include <algorithm>

QString LiveField::textBeforeCaret() const
{
    return fullText.left(std::clamp<qint64>(selectionLocation, 0, fullText.size()));
}

std::optional<QString> LiveField::characterAfterCaret() const
{
    // Measured from the selection's end: in "hello" with location 1 and length 2, the result is
    // the second "l".
    const qint64 caret = std::clamp<qint64>(selectionLocation + std::max<qint64>(selectionLength, 0), 0, fullText.size());
    if (caret >= fullText.size())
        return std::nullopt;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, fullText);
    finder.setPosition(caret);
    const qsizetype end = finder.toNextBoundary();
    return fullText.mid(caret, (end < 0 ? fullText.size() : end) - caret);
}
