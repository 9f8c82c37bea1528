#pragma once

#include "settings/keyboardkey.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AXElement;

// The focused text field of another application, as the typing rules see it at one moment.
// Ranges are in UTF-16 units of `fullText`.
struct LiveField
{
    QString fullText;
    qint64 selectionLocation = 0;
    qint64 selectionLength = 0;
    // The process that owns the element; none when it cannot be read.
    std::optional<qint32> processID;
    // A password field: nothing typed into it may be remembered.
    bool isSecure = false;
    // The element's accessible description ("Message Body" marks a web mail compose body).
    QString elementDescription;
    // The element read, where the platform names one: dictation keeps it as the last field used.
    std::shared_ptr<AXElement> element;

    // The text before the caret (the caret is the selection's start, clamped to the text).
    [[nodiscard]] QString textBeforeCaret() const;
    // The character right after the caret (a whole user-perceived character); none at the end.
    [[nodiscard]] std::optional<QString> characterAfterCaret() const;
    [[nodiscard]] bool hasSelection() const { return selectionLength > 0; }
};

// What the typing controller needs of the desktop: reading the focused field, posting keys,
// and the processes keys are aimed at. The application adapts the focused-field reader and
// the key injector to it; tests use the fake desktop through the same adapter.
//
// Every posting operation returns whether the events were posted; a key that could not be
// posted must leave the controller's mirror and counters as they were.
class TypingTarget
{
public:
    virtual ~TypingTarget() = default;

    // Accessibility trust: keys may be posted and fields read (a read may still fail). On Linux
    // keys need no grant, so the desktop target answers true there.
    [[nodiscard]] virtual bool isTrusted() const = 0;
    // The focused text field of the frontmost application; none when it cannot be read.
    [[nodiscard]] virtual std::optional<LiveField> readFocusedField() = 0;
    // The same read without waiting on the other application where the platform allows it:
    // `done` runs on this thread, later or (where reads cannot wait) before this returns.
    virtual void readFocusedFieldLater(std::function<void(std::optional<LiveField>)> done)
    {
        done(readFocusedField());
    }
    // A read waits on the other application (a round trip per question). Where it does, what
    // is decided before a key goes out comes from the mirror and the last read's answer.
    [[nodiscard]] virtual bool readsWait() const { return false; }
    // The focused element is a password field; asked without reading its text.
    [[nodiscard]] virtual bool focusedFieldIsSecure() = 0;
    // The focused element was found and is known to be no password field. Where nothing is
    // known of it (an application that shows no accessibility tree, a desktop without the
    // accessibility bus), a password may go into it unannounced.
    [[nodiscard]] virtual bool focusedFieldIsKnownPlain() { return !focusedFieldIsSecure(); }

    // An on-screen key with exactly these flags.
    virtual bool tapKey(const KeyboardKey& key, quint64 flags) = 0;
    // Key-down and key-up of a virtual key (macOS numbering), to one process when given.
    virtual bool tapKeyCode(quint16 code, quint64 flags, std::optional<qint32> targetPID) = 0;
    // One key-down/key-up pair carrying `text`; an empty text posts nothing.
    virtual bool postUnicodeString(const QString& text, quint64 flags, std::optional<qint32> targetPID) = 0;
    // Types `text` character by character through the current layout.
    virtual bool typeText(const QString& text, quint64 flags) = 0;

    // This application's own process and bundle identifier.
    [[nodiscard]] virtual qint32 ownProcessID() const = 0;
    [[nodiscard]] virtual QString ownBundleID() const = 0;
    // The bundle identifier of a running process; none when no such process runs.
    [[nodiscard]] virtual std::optional<QString> bundleIDOfProcess(qint32 pid) const = 0;
    // The frontmost application's bundle identifier, when it has one.
    [[nodiscard]] virtual std::optional<QString> frontmostBundleID() const = 0;
    // Brings a process's application to the front; false when it is gone.
    virtual bool activateProcess(qint32 pid) = 0;
};
