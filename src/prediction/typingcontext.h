#pragma once

#include <QString>

#include <optional>

// Where the user is typing: the field's text (or the typing mirror's) and the selection in it.
// Every range is in UTF-16 units of `fullText`; out-of-range values are clamped where read.
struct TypingContext
{
    struct Range
    {
        qint64 location = 0;
        qint64 length = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    QString fullText;
    Range selectedRange;

    friend bool operator==(const TypingContext&, const TypingContext&) = default;

    // A context with the caret at the end of `text`.
    [[nodiscard]] static TypingContext atEnd(const QString& text);

    // Largest window before the caret, in UTF-16 units: the settings' published value
    // (TypingWindowLimit), read at each use. Values below 64 are read as 64.
    [[nodiscard]] static qint64 precedingWindowMaxChars();
    static constexpr qint64 minimumWindowChars = 64;
    static constexpr qint64 partialWordScanChars = 64;

    [[nodiscard]] QString precedingWindowAtCaret() const;
    [[nodiscard]] std::optional<QString> trailingPartialWord() const;
    [[nodiscard]] QString sentenceSnippetTruncated(int maxChars) const;
    [[nodiscard]] QString selectedText() const;

    [[nodiscard]] static std::optional<QString> trailingPartialWordRaw(const QString& text, qint64 maxScanChars);
    [[nodiscard]] static QString snapToSentenceStart(const QString& text);
    [[nodiscard]] static std::optional<QString> reconciledPartialForAcceptDeletion(
        const std::optional<QString>& live, const std::optional<QString>& local, const QString& suggestion,
        bool wholeWordReplacement);
    [[nodiscard]] static bool shouldRetainLocalMirrorOverAX(const QString& localTail, const QString& incoming);
    [[nodiscard]] static QString alignedLocalMirrorTail(const QString& text);
};
