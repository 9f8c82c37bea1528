/*
 * Replaces phrases through a regular expression built from the phrase. apply() runs the rules one
 * after another, each through replaceWholePhrase().
 */
#include "vocabulary/replacementruleengine.h"

#include <QRegularExpression>

namespace ReplacementRuleEngine {

QString replaceWholePhrase(const QString& text, const QString& phrase, const QString& replacement,
                           Qt::CaseSensitivity caseSensitivity)
{
    const QString source = phrase.trimmed();
    if (source.isEmpty())
        return text;
    // Escape before adding the lookarounds below, which would otherwise become literal text too.
    QString pattern = QRegularExpression::escape(source);
    // With "cat", the text "a cat." matches and "cats" does not.
    if (!source.contains(QLatin1Char(' ')))
        pattern = QStringLiteral("(?<!\\w)") + pattern + QStringLiteral("(?!\\w)");
    // Lets \w cover letters beyond ASCII; without it "caf" would match inside "café".
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseSensitivity == Qt::CaseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    const QRegularExpression expression(pattern, options);
    if (!expression.isValid())
        return text;

    // Built by hand rather than with QString::replace, which would read "\1" in the
    // replacement as a back-reference.
    QString result;
    // End of the last match in `text`. For "cat" to "dog" in "a cat, cat" it goes from 0 to 5 to
    // 10.
    qsizetype copied = 0;
    auto matches = expression.globalMatch(text);
    if (!matches.hasNext())
        return text;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += replacement;
        copied = match.capturedEnd();
    }
    result += QStringView(text).mid(copied);
    return result;
}

QString apply(const QString& text, const QList<ReplacementRule>& rules)
{
    QString result = text;
    for (const ReplacementRule& rule : rules) {
        const QString to = rule.to.trimmed();
        // An empty replacement skips the rule instead of deleting the matched text.
        if (to.isEmpty())
            continue;
        result = replaceWholePhrase(result, rule.from, to, rule.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    }
    return result;
}

} // namespace ReplacementRuleEngine
