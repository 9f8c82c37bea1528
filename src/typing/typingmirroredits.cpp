/*
 * Works out how much of the mirrored text a word deletion removes, counting grapheme clusters
 * backwards from the end.
 */
#include "typing/typingmirroredits.h"

#include "typing/spacingrules.h"

#include <QTextBoundaryFinder>

namespace TypingMirrorEdits {

int wordDeletionLength(const QString& text)
{
    // Walk back over user-perceived characters.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype end = text.size();
    int whitespace = 0;
    int run = 0;
    bool inWord = false;
    while (finder.toPreviousBoundary() >= 0) {
        const qsizetype start = finder.position();
        const QString c = text.mid(start, end - start);
        end = start;
        const QChar first = c.at(0);
        const bool wordChar = SpacingRules::isLetter(c) || SpacingRules::isNumber(c) || first == u'\'' || first == u'-';
        // Whitespace counts only until the first other character; after that it ends the word.
        if (!inWord && SpacingRules::isWhitespace(c)) {
            ++whitespace;
            continue;
        }
        inWord = true;
        if (!wordChar)
            break;
        ++run;
    }
    // "foo bar" plus two spaces gives 2 + 3 = 5. With no word, "foo." plus two spaces gives 2, and
    // "a.." gives 1.
    return run >= 1 ? whitespace + run : std::max(whitespace, 1);
}

} // namespace TypingMirrorEdits
