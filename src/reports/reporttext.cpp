#include "reports/reporttext.h"

#include <QTextBoundaryFinder>

namespace ReportText {

QString trimmed(const QString& text)
{
    return text.trimmed();
}

int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool withinLimit(const QString& text)
{
    const QString t = trimmed(text);
    // Cheap first: a text of at most 2000 UTF-16 units has at most 2000 characters.
    return t.size() <= maxCharacters || characterCount(t) <= maxCharacters;
}

} // namespace ReportText
