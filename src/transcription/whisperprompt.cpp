/*
 * Builds the prompt sentence from the key terms: normalize cleans them, render words the list, and
 * build drops terms until the sentence fits.
 */
#include "transcription/whisperprompt.h"

#include "settings/graphemes.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QString plainPrompt = QStringLiteral("The user is dictating.");

QStringList normalize(const QStringList& keyterms)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList terms;
    QSet<QString> seen;
    for (const QString& raw : keyterms) {
        const QString term = raw.split(whitespace, Qt::SkipEmptyParts).join(u' ');
        if (term.isEmpty())
            continue;
        // Duplicates are matched without regard to case and the first spelling stays: "Qt"
        // followed by " qt " leaves "Qt".
        const QString key = term.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        terms.append(term);
    }
    return terms;
}

QString render(const QStringList& terms)
{
    // Needs at least one term, which build ensures. Three terms read "A, B, and C".
    QString list;
    if (terms.size() == 1)
        list = terms.first();
    else if (terms.size() == 2)
        list = terms[0] + QStringLiteral(" and ") + terms[1];
    else
        list = terms.mid(0, terms.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(", and ") + terms.last();
    return QStringLiteral("The user is dictating. Words that may appear include ") + list + u'.';
}

} // namespace

QString WhisperPrompt::build(const QStringList& keyterms)
{
    QStringList terms = normalize(keyterms);
    if (terms.isEmpty())
        return plainPrompt;
    QString sentence = render(terms);
    // Whole terms are dropped from the end. If the last one left is still too long, the plain
    // prompt is returned instead.
    while (Graphemes::count(sentence) > maxCharacters && terms.size() > 1) {
        terms.removeLast();
        sentence = render(terms);
    }
    return Graphemes::count(sentence) <= maxCharacters ? sentence : plainPrompt;
}
