#pragma once

#include "platform/accessibility.h"

#include <QString>

// Where the user is typing: the text of a field (or of a window of it) and the selection in
// it, in UTF-16 units of `fullText`. The selection may lie outside the text; readers clamp it.
struct TypingContext
{
    QString fullText;
    TextRange selectedRange;

    // The selected text; empty when nothing is selected.
    [[nodiscard]] QString selectedText() const
    {
        const qint64 size = fullText.size();
        const qint64 start = std::clamp<qint64>(selectedRange.location, 0, size);
        const qint64 length = std::min(selectedRange.length, size - start);
        return length < 1 ? QString() : fullText.mid(start, length);
    }

    friend bool operator==(const TypingContext&, const TypingContext&) = default;
};
