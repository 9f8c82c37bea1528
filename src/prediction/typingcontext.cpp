/*
 * Works out what is being typed from a text and its selection. The caret is the start of the
 * selection, and a bounded window before it supplies both the partial word and the sentence
 * snippet, so long texts are not scanned whole. The static helpers work on bare strings: they
 * choose which partial word an accepted suggestion replaces, decide whether a local copy of the
 * text outlasts an incoming one, and trim a clipped first word. Positions are UTF-16 offsets,
 * while lengths are compared in user-perceived characters.
 */
#include "prediction/typingcontext.h"

#include "prediction/wordcharacters.h"
#include "settings/typingwindowlimit.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The selection may point outside the text, so the caret is brought into 0..size before it is used
// as an offset.
qint64 clampedCaret(const TypingContext& c)
{
    return std::clamp<qint64>(c.selectedRange.location, 0, c.fullText.size());
}

// The next grapheme boundary after `pos` (or the end).
qsizetype nextBoundary(QTextBoundaryFinder& finder, qsizetype pos)
{
    finder.setPosition(pos);
    // When the finder has no further boundary the result equals `pos`; callers take a lack of
    // progress as the end of their loop, which would otherwise never stop.
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? pos : next;
}

bool startsWithWord(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    const qsizetype end = finder.toNextBoundary();
    return end > 0 && wordchars::isWordCharacter(text.left(end));
}

} // namespace

TypingContext TypingContext::atEnd(const QString& text)
{
    return TypingContext{text, {text.size(), 0}};
}

qint64 TypingContext::precedingWindowMaxChars()
{
    return TypingWindowLimit::maxChars();
}

QString TypingContext::precedingWindowAtCaret() const
{
    const qint64 caret = clampedCaret(*this);
    const qint64 maxUnits = std::max(precedingWindowMaxChars(), minimumWindowChars);
    // Counted back in UTF-16 units, so the window may begin in the middle of a word.
    const qint64 start = std::max<qint64>(0, caret - maxUnits);
    return fullText.mid(start, caret - start);
}

std::optional<QString> TypingContext::trailingPartialWordRaw(const QString& text, qint64 maxScanChars)
{
    const qsizetype start = wordchars::trailingWordRunStart(text, maxScanChars);
    // A run that starts at the end is empty: the text is empty or does not end in a word.
    if (start >= text.size())
        return std::nullopt;
    return text.mid(start);
}

std::optional<QString> TypingContext::trailingPartialWord() const
{
    // The run is bounded by the window, which is already short.
    const QString window = precedingWindowAtCaret();
    return trailingPartialWordRaw(window, window.size());
}

QString TypingContext::snapToSentenceStart(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype next = nextBoundary(finder, pos);
        if (next <= pos)
            break;
        const QStringView ch = QStringView(text).mid(pos, next - pos);
        if (ch == u"." || ch == u"!" || ch == u"?" || ch == u"\n") {
            const QString rest = text.mid(next).trimmed();
            // "lo there. How are" gives "How are". If nothing but space follows the first mark,
            // the whole text is kept rather than an empty one.
            return rest.isEmpty() ? text : rest;
        }
        pos = next;
    }
    return text;
}

QString TypingContext::sentenceSnippetTruncated(int maxChars) const
{
    QString s = snapToSentenceStart(precedingWindowAtCaret());
    if (s.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, s);
    qsizetype lastStart = -1;
    qsizetype lastEnd = -1;
    qsizetype pos = 0;
    // Walks to the end so that the last sentence found is the one kept, which is the one at the
    // caret.
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        lastStart = pos;
        lastEnd = next;
        pos = next;
    }
    if (lastStart >= 0 && lastEnd > lastStart)
        s = s.mid(lastStart, lastEnd - lastStart);
    s = s.trimmed();
    // The ellipsis takes one place of the limit: with maxChars 10, a longer sentence becomes the
    // ellipsis and its last 9 characters.
    if (wordchars::characterCount(s) > maxChars)
        return QStringLiteral("\u2026") + wordchars::lastCharacters(s, maxChars - 1);
    return s;
}

QString TypingContext::selectedText() const
{
    const qint64 length = fullText.size();
    const qint64 start = clampedCaret(*this);
    // The length is cut to what follows the caret: in 10 units with the caret at 8, a length of 5
    // selects 2.
    const qint64 count = std::min(selectedRange.length, length - start);
    if (count < 1)
        return {};
    return fullText.mid(start, count);
}

std::optional<QString> TypingContext::reconciledPartialForAcceptDeletion(const std::optional<QString>& live,
    const std::optional<QString>& local, const QString& suggestion, bool wholeWordReplacement)
{
    const QString lowered = suggestion.toLower();
    // A partial must be non-empty and, unless the whole word is replaced, begin the suggestion in
    // any case.
    const auto usable = [&](const std::optional<QString>& candidate) {
        return candidate && !candidate->isEmpty()
            && (wholeWordReplacement || lowered.startsWith(candidate->toLower()));
    };
    if (usable(local)) {
        // For "hello", a local "he" loses to a live "hel"; at equal length the local one stays.
        if (usable(live) && wordchars::characterCount(*live) > wordchars::characterCount(*local))
            return live;
        return local;
    }
    if (usable(live))
        return live;
    return std::nullopt;
}

bool TypingContext::shouldRetainLocalMirrorOverAX(const QString& localTail, const QString& incoming)
{
    // True means the local text is kept; an empty incoming text never displaces it.
    if (localTail == incoming || incoming.isEmpty())
        return true;
    const qsizetype localCount = wordchars::characterCount(localTail);
    const qsizetype incomingCount = wordchars::characterCount(incoming);
    // A shorter incoming text counts as lagging only if the local one begins with it: against
    // "hello w", "hello" keeps the local text and "hi" does not.
    if (incomingCount < localCount)
        return localTail.startsWith(incoming);
    const auto partial = [](const QString& text) {
        return trailingPartialWordRaw(text, partialWordScanChars).value_or(QString());
    };
    const QString pl = partial(localTail);
    const QString pi = partial(incoming);
    const qsizetype plCount = wordchars::characterCount(pl);
    const qsizetype piCount = wordchars::characterCount(pi);
    if (incomingCount == localCount && piCount < plCount && (pi.isEmpty() || pl.startsWith(pi)))
        return true;
    // From here the incoming text is at least as long. The local text still wins if the incoming
    // one shares all before the local partial word but ends in a shorter partial: "go home"
    // against "go to it".
    if (!pl.isEmpty()) {
        const QString stem = localTail.left(localTail.size() - pl.size());
        if (!stem.isEmpty() && piCount < plCount && incoming.startsWith(stem))
            return true;
    }
    // Added line breaks alone do not replace the local text; one other character after it does.
    if (incoming.startsWith(localTail)) {
        const QStringView rest = QStringView(incoming).mid(localTail.size());
        bool onlyBreaks = true;
        for (const char32_t s : rest.toUcs4()) {
            if (!wordchars::isLineBreakScalar(s)) {
                onlyBreaks = false;
                break;
            }
        }
        if (onlyBreaks)
            return true;
    }
    return false;
}

// Drops a first word that may have lost its beginning, together with the separators after it: "llo
// world" becomes "world". Text that starts with a separator, or has no second word, comes back
// unchanged, so a non-empty text never becomes empty.
QString TypingContext::alignedLocalMirrorTail(const QString& text)
{
    if (text.isEmpty() || !startsWithWord(text))
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype pos = 0;
    // Over the clipped word.
    while (pos < text.size()) {
        const qsizetype next = nextBoundary(finder, pos);
        if (next <= pos || !wordchars::isWordCharacter(QStringView(text).mid(pos, next - pos)))
            break;
        pos = next;
    }
    if (pos >= text.size())
        return text;
    // Over the separators up to the next word.
    while (pos < text.size()) {
        const qsizetype next = nextBoundary(finder, pos);
        if (next <= pos || wordchars::isWordCharacter(QStringView(text).mid(pos, next - pos)))
            break;
        pos = next;
    }
    if (pos >= text.size())
        return text;
    return text.mid(pos);
}
