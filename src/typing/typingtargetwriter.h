#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// What inserting text needs of the desktop beyond single keys and pastes: Accessibility writes
// into the focused field, typing whole texts and the focused element's web classes. The application adapts the focused-field reader and the key
// injector to it (as it does for TypingTarget); tests record what is asked of it.
//
// Every operation acts on the field that has the focus at the time of the call.
class TypingTargetWriter
{
public:
    virtual ~TypingTargetWriter() = default;

    // Writes `text` at the caret through Accessibility and re-reads to verify; true only when
    // the field now holds it.
    virtual bool insertPlainTextAtCaretVerified(const QString& text) = 0;
    // Replaces `partial`, standing right before the caret, by `replacement`.
    virtual bool replacePartialWordAtCaret(const QString& partial, const QString& replacement) = 0;
    // The focused element's selected text as it reports it; empty when it reports none.
    [[nodiscard]] virtual QString liveSelectedPlainText() = 0;
    // The web classes of the focused element and its ancestors (at most 13 elements), from
    // the element outwards; none when no element on the way has a class list.
    [[nodiscard]] virtual std::optional<QStringList> domClassesUpward() = 0;

    // Types a text as runs of Unicode events (line breaks as Return, tabs as Tab).
    virtual bool typeUnicodeText(const QString& text, quint64 flags) = 0;
    // Types a text key by key with `gap` between characters (password fields drop fast input).
    virtual bool typeTextPaced(const QString& text, quint64 flags, std::chrono::microseconds gap) = 0;
};
