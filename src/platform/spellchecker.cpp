/*
 * Walks a text from one word boundary to the next and returns the first piece that holds a letter
 * and that isCorrect() rejects.
 */
#include "platform/spellchecker.h"

#include <QTextBoundaryFinder>

namespace {

bool hasLetter(QStringView text)
{
    // Decoding to UCS-4 lets a letter stored as a surrogate pair be tested as one character.
    for (const char32_t c : text.toUcs4())
        if (QChar::isLetter(c))
            return true;
    return false;
}

} // namespace

std::optional<SpellChecker::Range> SpellChecker::firstMisspelling(const QString& text, qsizetype from) const
{
    if (from < 0 || from >= text.size())
        return std::nullopt;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(from);
    qsizetype start = from;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = text.size();
        const QStringView piece = QStringView(text).mid(start, end - start);
        if (hasLetter(piece) && !isCorrect(piece.toString()))
            return Range{start, end - start};
        start = end;
    }
    return std::nullopt;
}
