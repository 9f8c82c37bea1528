/*
 * Prepares a transcript for insertion. format() cleans the text in a fixed order and may return
 * nothing, while pasteText() settles the joining space, from the pinned field through
 * replaceContext() or else from the mirror of the text before the caret. Selection positions count
 * UTF-16 units and are clamped to the text before use. The functions work on copies and share no
 * state beyond the compiled patterns.
 */
#include "dictation/dictationtext.h"

#include "ai/fillerwordcleaner.h"

#include <QRegularExpression>

#include <algorithm>

namespace DictationText {

namespace {

const QRegularExpression& spaceBeforeMark()
{
    static const QRegularExpression pattern(QStringLiteral("\\s+([,.;:!?])"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& lonePronounI()
{
    static const QRegularExpression pattern(QStringLiteral("\\bi\\b(['\u2019][a-z]+)?"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isLineBreak(char32_t scalar)
{
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

} // namespace

bool isEnglishOrAutoLanguageCode(const QString& code)
{
    const QString normalized = code.trimmed().toLower();
    return normalized.isEmpty() || normalized == u"en" || normalized.startsWith(u"en-");
}

std::optional<QString> format(const QString& input, bool capitalize, const QString& precedingText,
                              const FormatSteps& steps)
{
    QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (steps.removeFillers && steps.english) {
        text = FillerWordCleaner::removeFillers(text);
        if (text.isEmpty())
            return std::nullopt;
    }
    text = FillerWordCleaner::formatDictation(text, capitalize, steps.english);
    if (steps.applyReplacementRules)
        text = steps.applyReplacementRules(text);
    if (steps.applyInserts)
        text = steps.applyInserts(text);
    // One pass only halves a run: four spaces become two, then one, so it repeats until no pair is
    // left.
    while (text.contains(u"  "))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    text.replace(spaceBeforeMark(), QStringLiteral("\\1"));
    text = DictationFormatter::spaceGluedPunctuation(text);
    // Runs after the replacement rules and inserts, so the text they put in is capitalised too.
    if (capitalize) {
        if (steps.english)
            text.replace(lonePronounI(), QStringLiteral("I\\1"));
        text = DictationFormatter::capitalizeSentences(text);
    }
    text = text.trimmed();
    // Comes last, so that the sentence capitals set above do not undo the case chosen to fit
    // precedingText.
    return DictationFormatter::adaptingLeadingCase(text, precedingText, steps.isCommonLowercase);
}

std::pair<TypingContext, QString> replaceContext(const TypingContext& pinnedContext, const QString& transcript)
{
    QString text = transcript.trimmed();
    TypingContext context = pinnedContext;
    const qint64 size = context.fullText.size();
    // The location is clamped first because the length limit depends on it: in a text of 5 units,
    // location 9 and length 3 become 5 and 0, a caret at the end.
    context.selectedRange.location = std::clamp<qint64>(context.selectedRange.location, 0, size);
    context.selectedRange.length =
        std::clamp<qint64>(context.selectedRange.length, 0, size - context.selectedRange.location);
    if (context.selectedRange.length > 0)
        return {context, text};
    const qint64 caret = context.selectedRange.location;
    if (caret > 0) {
        const QChar before = context.fullText.at(caret - 1);
        if (before.isSurrogate() || !before.isSpace())
            text.prepend(u' ');
    }
    return {context, text};
}

QString pasteText(const QString& text, const std::optional<TypingContext>& pinContext, const QString& mirror)
{
    const QString trimmed = text.trimmed();
    // A pin without text cannot show which character precedes the caret, so the mirror decides
    // instead.
    if (pinContext && !pinContext->fullText.isEmpty())
        return replaceContext(*pinContext, trimmed).second;
    if (mirror.isEmpty())
        return trimmed;
    const QChar last = mirror.back();
    if (!last.isSurrogate() && last.isSpace())
        return trimmed;
    // The first scalar of the last user-perceived character; a line break is a single unit.
    const char32_t scalar = last.isLowSurrogate() && mirror.size() >= 2
        ? QChar::surrogateToUcs4(mirror.at(mirror.size() - 2), last)
        : last.unicode();
    if (isLineBreak(scalar))
        return trimmed;
    return u' ' + trimmed;
}

QString textBeforeSelection(const TypingContext& context)
{
    // A location past the end gives the whole text, a negative one an empty string.
    const qint64 start = std::clamp<qint64>(context.selectedRange.location, 0, context.fullText.size());
    return context.fullText.left(start);
}

qsizetype wordCount(const QString& text)
{
    // Skipping empty parts keeps leading and trailing white space from adding words: " two words "
    // gives 2.
    return text.split(QRegularExpression(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption),
                      Qt::SkipEmptyParts)
        .size();
}

} // namespace DictationText
