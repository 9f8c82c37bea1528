// The write side of FocusedAppReader: selecting and setting text, rewriting the value, the
// rich paste and the owned-pasteboard steps shared with the typing controller's paste paths.

#include "focusedfield/focusedappreader.h"

#include "platform/clock.h"
#include "platform/keyeventposter.h"
#include "platform/service.h"
#include "platform/workspace.h"
#include "settings/appprofile.h"

#include <QThread>

using namespace std::chrono_literals;

namespace {

constexpr quint16 vKeyCode = 9;
// Wait between writing the pasteboard and posting the keystroke; it blocks the calling thread.
constexpr auto richPasteSettle = 20ms;
// Counted from the posted keystroke. The application has to fetch the text within this time,
// because afterwards the user's contents are put back.
constexpr auto richPasteRestoreDelay = 450ms;
constexpr auto caretPollInterval = 15ms;
// Four reads with a pause between them make at most 3 x 15 = 45 ms of pauses, plus the reads
// themselves.
constexpr int caretPollReads = 4;

TextRange normalized(TextRange range)
{
    return {range.location < 0 ? 0 : range.location, range.length < 1 ? 0 : range.length};
}

// Blocks the thread without running its event loop, so timers and pasteboard requests served by
// that loop wait as well.
void pause(std::chrono::milliseconds duration)
{
    QThread::msleep(static_cast<unsigned long>(duration.count()));
}

// The ampersand must go first: replaced last, it would turn the "&lt;" made from "<" into
// "&amp;lt;". Quotes are escaped because the result is also placed inside attribute values.
QString htmlEscaped(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"))
        .replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return out;
}

// AT-SPI text attributes as CSS, so the pasted text takes the look of the text around it.
QString richTextHtml(const QString& text, const QMap<QString, QString>& attributes)
{
    // Attributes outside this list are dropped, and the list's order is the order of the CSS
    // properties.
    static const QList<std::pair<QString, QString>> css{
        {QStringLiteral("family-name"), QStringLiteral("font-family")},
        {QStringLiteral("size"), QStringLiteral("font-size")},
        {QStringLiteral("weight"), QStringLiteral("font-weight")},
        {QStringLiteral("style"), QStringLiteral("font-style")},
        {QStringLiteral("fg-color"), QStringLiteral("color")},
        {QStringLiteral("bg-color"), QStringLiteral("background-color")},
    };
    QStringList style;
    for (const auto& [attribute, property] : css) {
        const QString value = attributes.value(attribute);
        if (value.isEmpty())
            continue;
        // A fg-color of "255,0,0" becomes "color:rgb(255,0,0)", and a size of "12" becomes
        // "font-size:12pt".
        if (attribute.endsWith(QLatin1String("color")))
            style << property + QStringLiteral(":rgb(") + value + QLatin1Char(')');
        else if (attribute == QLatin1String("size"))
            style << property + QLatin1Char(':') + value + QStringLiteral("pt");
        else
            style << property + QLatin1Char(':') + value;
    }
    // Escaped before any tag is put around it, so markup characters in the text show as text.
    QString html = htmlEscaped(text);
    if (const QString link = attributes.value(AXNames::linkAttribute.toString()); !link.isEmpty())
        html = QStringLiteral("<a href=\"") + htmlEscaped(link) + QStringLiteral("\">") + html + QStringLiteral("</a>");
    if (style.isEmpty())
        return html;
    return QStringLiteral("<span style=\"") + htmlEscaped(style.join(QLatin1Char(';'))) + QStringLiteral("\">") + html
           + QStringLiteral("</span>");
}

} // namespace

// Fits the selection into fullText: with 10 units, {8, 5} becomes {8, 2} and {12, 3} becomes {10,
// 0}.
TextRange FocusedAppReader::replaceRange(const TypingContext& context)
{
    const qint64 size = context.fullText.size();
    const qint64 location = std::min(size, std::max<qint64>(context.selectedRange.location, 0));
    return {location, std::min(std::max<qint64>(size - location, 0), context.selectedRange.length)};
}

// Nothing for an unreadable or negative count, so callers can tell "unknown" from an empty
// document.
std::optional<qint64> FocusedAppReader::documentCharacterCount(const AXElementRef& element)
{
    const auto count = element->numberOfCharacters();
    if (!count || *count < 0)
        return std::nullopt;
    return count;
}

// Does the same as readViaValue, but is static so that isSafeFullDocumentValueContext can call it
// without a reader.
std::optional<TypingContext> FocusedAppReader::readViaValueAttributeStatic(const AXElementRef& element)
{
    const auto value = element->value();
    if (!value || value->isEmpty())
        return std::nullopt;
    return contextOf(*value, readSelectedRange(element).value_or(TextRange{value->size(), 0}));
}

// Tells whether the context covers the whole document, judged by length alone; the text itself is
// not compared. The character count is consulted only when the value is missing or empty.
bool FocusedAppReader::isSafeFullDocumentValueContext(const AXElementRef& element, const TypingContext& context)
{
    const qint64 size = context.fullText.size();
    if (const auto whole = readViaValueAttributeStatic(element))
        return whole->fullText.size() == size;
    const auto count = documentCharacterCount(element);
    return count && *count == size;
}

// Tries a rich paste first, which keeps the surrounding formatting, then falls back to rewriting
// the whole value.
std::optional<FocusedAppReaderError> FocusedAppReader::replaceText(const AXElementRef& element,
                                                                   const TypingContext& context,
                                                                   const QString& replacement)
{
    if (!m_ax.isProcessTrusted())
        return FocusedAppReaderError::notTrusted();
    const TextRange range = replaceRange(context);
    if (tryReplaceViaRichPaste(element, context, range, replacement))
        return std::nullopt;
    // setValue replaces everything. With a 512-unit window of a 2000-unit document it would delete
    // the other 1488 units, so a partial context is refused.
    if (!isSafeFullDocumentValueContext(element, context))
        return FocusedAppReaderError::axFailure(AXError::cannotComplete);
    QString value = context.fullText;
    value.replace(range.location, range.length, replacement);
    if (const qint32 error = element->setValue(value); error != AXError::success)
        return FocusedAppReaderError::axFailure(error);
    // Puts the caret behind the new text: 5 units written at 4 give 9. The result is ignored
    // because the text is already in place.
    element->setSelectedTextRange({range.location + replacement.size(), 0});
    return std::nullopt;
}

// False means that no keystroke was posted, so the caller may still write the text another way.
// The element's selection may have changed by then.
bool FocusedAppReader::tryReplaceViaRichPaste(const AXElementRef& element, const TypingContext& context,
                                              TextRange range, const QString& replacement)
{
    // The range counts from the start of fullText, so it fits the document only if the context
    // covers all of it. An unknown count also ends the attempt.
    if (replacement.isEmpty() || context.fullText.isEmpty()
        || documentCharacterCount(element) != std::optional<qint64>(context.fullText.size()))
        return false;
    // Without a pasteboard or a way to post Command-V there is nothing to paste with.
    if (!platform::isInstalled<Pasteboard>() || !platform::isInstalled<KeyEventPoster>())
        return false;
    // Takes the look from the text being replaced or, at a caret, from the character before it: a
    // caret at 6 samples {5, 1}, and one at 0 samples {0, 1}.
    const TextRange sampleRange = range.length >= 1 ? range : TextRange{std::max<qint64>(range.location - 1, 0), 1};
    if (sampleRange.location < 0 || sampleRange.length <= 0)
        return false;
    const auto sample = element->attributedStringForRange(sampleRange);
    if (!sample || sample->text.isEmpty())
        return false;
    // A link or attachment belongs to the sampled text; left in, a link would be carried over to
    // the replacement.
    QMap<QString, QString> look = sample->attributes;
    look.remove(AXNames::linkAttribute.toString());
    look.remove(AXNames::attachmentAttribute.toString());

    // A paste lands on whatever is selected: never over a range the element would not select.
    if (element->setSelectedTextRange(range) != AXError::success)
        return false;
    // Plain text and HTML go into one item, so an application that does not take HTML can still
    // paste.
    PasteboardItem item = PasteboardItem::fromText(replacement);
    item.setData(QStringLiteral("text/html"), richTextHtml(replacement, look).toUtf8());
    auto& pasteboard = platform::service<Pasteboard>();
    // On failure the user's contents are already back, so there is nothing to undo here.
    if (!writeOwnedPasteboard(pasteboard, {item}))
        return false;
    pause(richPasteSettle);
    synthesizeCommandV(std::nullopt);
    scheduleOwnedPasteboardRestore(pasteboard, richPasteRestoreDelay);
    // A posted paste counts as done; nothing here can wait for it. On X11 the application
    // fetches the text from our clipboard through our event loop, so the paste lands only
    // after this call returns: a check here would always fail, and a value rewrite behind it
    // would put the text in twice.
    return true;
}

// Has three outcomes: an error without access, false when the write failed or left no sign of a
// change, and true otherwise. After false the caller may try another way.
ReaderResult<bool> FocusedAppReader::replaceTextViaSelectedTextIfPossible(const AXElementRef& element,
                                                                          const TypingContext& context,
                                                                          const QString& replacement)
{
    if (!m_ax.isProcessTrusted())
        return FocusedAppReaderError::notTrusted();
    if (replacement.isEmpty())
        return true;
    const TextRange range = replaceRange(context);
    element->setSelectedTextRange(range);
    // Read after the range was selected, so the later comparison starts from the position the
    // element really took.
    const auto before = element->selectedTextRange();
    const auto countBefore = documentCharacterCount(element);
    if (element->setSelectedText(replacement) != AXError::success)
        return false;
    const auto countAfter = documentCharacterCount(element);
    const bool countUnchanged = countBefore && countAfter && *countBefore == *countAfter;
    bool done = true;
    if (range.length > 0) {
        // Replacing 3 units with 5 must change the count; if it stays the same, nothing was
        // written. Equal lengths cannot be told apart this way and count as done, as does an
        // unreadable count.
        done = !(countUnchanged && replacement.size() != range.length);
    } else {
        const auto after = element->selectedTextRange();
        // After an insertion the caret should have moved. Still empty and at the same place means
        // that the element ignored the text.
        if (before && after)
            done = !(after->length == 0 && after->location == before->location);
        else
            done = !countUnchanged;   // an unreadable caret proves nothing: the count must move
    }
    if (!done)
        return false;
    element->setSelectedTextRange({range.location + replacement.size(), 0});
    return true;
}

// Writes through the selected text alone, without pasteboard or value rewrite, then looks for
// proof. Unlike replaceTextViaSelectedTextIfPossible it polls the caret, which allows for elements
// that report the change late.
std::optional<FocusedAppReaderError> FocusedAppReader::replaceTextPlainTextOnly(const AXElementRef& element,
                                                                                const TypingContext& context,
                                                                                const QString& replacement)
{
    if (!m_ax.isProcessTrusted())
        return FocusedAppReaderError::notTrusted();
    if (replacement.isEmpty())
        return std::nullopt;
    const TextRange range = replaceRange(context);
    const auto before = element->selectedTextRange();
    const auto countBefore = documentCharacterCount(element);
    // An empty range is not applied: the text goes in at the element's own caret, wherever that
    // is. insertPlainTextAtCaretVerified relies on this when it passes an empty context.
    if (range.length > 0)
        element->setSelectedTextRange(range);
    if (const qint32 error = element->setSelectedText(replacement); error != AXError::success)
        return FocusedAppReaderError::axFailure(error);

    // Reads the count anew at each call. False can also mean that a count was unreadable, so it
    // does not prove a change by itself.
    const auto countUnchangedAfterWrite = [&] {
        const auto countAfter = documentCharacterCount(element);
        return countBefore && countAfter && *countBefore == *countAfter;
    };
    // With a replaced range or no starting caret, the caret's movement cannot be used as proof, so
    // the count decides. An unreadable count is accepted as success here.
    if (range.length > 0 || !before) {
        if (countUnchangedAfterWrite() && replacement.size() != range.length)
            return FocusedAppReaderError::axFailure(AXError::cannotComplete);
        return std::nullopt;
    }
    // Wait for the caret to move. A read that fails shows nothing, so it never counts as done.
    const qint64 startLocation = normalized(*before).location;
    bool anyRead = false;
    for (int read = 0; read < caretPollReads; ++read) {
        // The first read happens at once; pauses come only between reads.
        if (read > 0)
            pause(caretPollInterval);
        if (const auto now = element->selectedTextRange()) {
            anyRead = true;
            const TextRange seen = normalized(*now);
            // Any selection, or a caret at another place, shows that the element reacted.
            if (seen.length > 0 || seen.location != startLocation)
                return std::nullopt;
        }
    }
    // With no caret readable at all, a grown document still proves the insertion.
    if (!anyRead && countBefore && !countUnchangedAfterWrite() && documentCharacterCount(element))
        return std::nullopt;
    // Reached when the caret could be read but stayed put, even if the count grew, or when neither
    // caret nor count gave proof.
    return FocusedAppReaderError::axFailure(AXError::cannotComplete);
}

bool FocusedAppReader::insertPlainTextAtCaretVerified(const AXElementRef& element, const QString& text)
{
    if (text.isEmpty())
        return true;
    // Collapses a selection to its start first, so the text is inserted there and does not
    // overwrite what the user had selected.
    if (const auto selection = element->selectedTextRange(); selection && selection->length > 0)
        element->setSelectedTextRange({selection->location, 0});
    // The empty context gives the range {0, 0}, which leaves the element's caret where it is.
    return !replaceTextPlainTextOnly(element, TypingContext{}, text).has_value();
}

// Selects as many units before the caret as `partial` has and sets the replacement over them. Only
// the length of `partial` is used, so it must match what stands before the caret.
bool FocusedAppReader::replacePartialWordAtCaret(const AXElementRef& element, const QString& partial,
                                                 const QString& replacement)
{
    const qint64 partialLength = partial.size();
    if (partialLength <= 0 || replacement.isEmpty())
        return false;
    const auto selection = element->selectedTextRange();
    if (!selection)
        return false;
    const qint64 caret = selection->location;
    // A caret at 2 with a partial of 5 units would start at -3, so it is refused before anything
    // is touched.
    if (caret - partialLength < 0)
        return false;
    if (selection->length > 0)
        element->setSelectedTextRange({caret, 0});
    // A caret at 12 and the partial "hel" give {9, 3}.
    const TextRange target{caret - partialLength, partialLength};
    element->setSelectedTextRange(target);
    // Read back because an element may ignore or alter the selection, and the replacement would
    // then land on other text. On a mismatch the caret is put back and nothing is written.
    if (element->selectedTextRange() != std::optional<TextRange>(target)) {
        element->setSelectedTextRange({caret, 0});
        return false;
    }
    // Success is judged by the error code alone; neither caret nor count is checked afterwards.
    if (element->setSelectedText(replacement) != AXError::success) {
        element->setSelectedTextRange({caret, 0});
        return false;
    }
    return true;
}

// --- Pasting and the owned pasteboard --------------------------------------------------------

void FocusedAppReader::synthesizeCommandV(std::optional<qint32> targetPID)
{
    // Without a poster nothing is sent and the caller is not told, which is why
    // tryReplaceViaRichPaste checks for one beforehand.
    if (!platform::isInstalled<KeyEventPoster>())
        return;
    auto& poster = platform::service<KeyEventPoster>();
    // A terminal takes Control-V as "insert the next key literally"; it pastes with
    // Control-Shift-V. Keys go to the frontmost application, so that is the one asked.
    quint64 flags = KeyEventPoster::commandFlag;
    if (const auto front = m_workspace.frontmostApplication(); front && AppProfile::isTerminal(front->bundleIdentifier))
        flags |= KeyEventPoster::shiftFlag;
    // Press, then release, with the same flags on both.
    for (const bool down : {true, false}) {
        m_syncKeyPostLog.debug(u"[sync CGEvent] post vk=%1 keyDown=%2", {pub(int(vKeyCode)), pub(down ? 1 : 0)});
        poster.postKeyCode(vKeyCode, flags, down, targetPID);
    }
}

bool FocusedAppReader::writeOwnedPasteboard(Pasteboard& pasteboard, const QList<PasteboardItem>& items)
{
    // Captured only if no backup is held. A second write before the restore would otherwise save
    // our own text as the user's.
    if (!m_backup)
        m_backup = PasteboardBackup::capture(pasteboard);
    QList<PasteboardItem> marked = items;
    // Marks a copy of each item as transient; the type's presence is the mark, so it carries no
    // data.
    for (auto& item : marked)
        item.setData(Pasteboard::transientType.toString(), QByteArray());
    const qint64 count = pasteboard.writeItems(marked);
    if (count >= 0) {
        // Remembered so that the restore can tell whether the pasteboard has changed since this
        // write.
        m_ownedChangeCount = count;
        return true;
    }
    // Invalidates any restore still scheduled, because the contents are put back right here.
    ++m_restoreGeneration;
    // Takes the current count so that the comparison in finishOwnedPasteboardRestore holds and the
    // backup is written back.
    m_ownedChangeCount = pasteboard.changeCount();
    finishOwnedPasteboardRestore(pasteboard);
    return false;
}

void FocusedAppReader::scheduleOwnedPasteboardRestore(Pasteboard& pasteboard, std::chrono::milliseconds after)
{
    // Only the latest schedule takes effect: after generations 5 and 6 the first timer finds 6,
    // not 5, and does nothing. `pasteboard` is captured by reference and must outlive the timer.
    const qint64 generation = ++m_restoreGeneration;
    platform::service<Clock>().singleShot(after, this, [this, &pasteboard, generation] {
        if (generation == m_restoreGeneration)
            finishOwnedPasteboardRestore(pasteboard);
    });
}

void FocusedAppReader::finishOwnedPasteboardRestore(Pasteboard& pasteboard)
{
    // A different count means that something else was put on the pasteboard since our write, for
    // example by the user copying; that newer content is kept.
    if (m_backup && pasteboard.changeCount() == m_ownedChangeCount)
        m_backup->restore(pasteboard);
    // Dropped whether or not it was restored, so the next owned write captures the pasteboard
    // afresh.
    m_backup.reset();
    m_ownedChangeCount = -1;
}

// Copies the data of each type at once, since the originals are gone after our write. Types
// without readable data are skipped, and an item left with none stays as an empty entry.
FocusedAppReader::PasteboardBackup FocusedAppReader::PasteboardBackup::capture(const Pasteboard& pasteboard)
{
    PasteboardBackup backup;
    for (const auto& item : pasteboard.items()) {
        QList<std::pair<QString, QByteArray>> entries;
        for (const auto& type : item.types())
            if (const auto data = item.data(type))
                entries.append({type, *data});
        backup.items << entries;
    }
    return backup;
}

// Rebuilds items in their saved order and writes them in one call. An empty backup writes an empty
// list, and a failed write is not reported.
void FocusedAppReader::PasteboardBackup::restore(Pasteboard& pasteboard) const
{
    QList<PasteboardItem> restored;
    for (const auto& entries : items) {
        PasteboardItem item;
        for (const auto& [type, data] : entries)
            item.setData(type, data);
        restored << item;
    }
    pasteboard.writeItems(restored);
}
