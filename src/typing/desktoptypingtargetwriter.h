#pragma once

#include "typing/typingtargetwriter.h"

#include <functional>

class FocusedAppReader;

// The typing target's writer over the focused-field reader and the key poster (the Linux desktop, or the fake desktop in tests).
//
// The accessibility layer reports no web classes, so domClassesUpward() has none: editors
// that are decided by their classes then count as code surfaces throughout.
class DesktopTypingTargetWriter : public TypingTargetWriter
{
public:
    // `pause` blocks between paced characters; none sleeps the thread.
    explicit DesktopTypingTargetWriter(FocusedAppReader& reader,
                                       std::function<void(std::chrono::microseconds)> pause = {});

    bool insertPlainTextAtCaretVerified(const QString& text) override;
    bool replacePartialWordAtCaret(const QString& partial, const QString& replacement) override;
    [[nodiscard]] QString liveSelectedPlainText() override;
    [[nodiscard]] std::optional<QStringList> domClassesUpward() override;
    bool typeUnicodeText(const QString& text, quint64 flags) override;
    bool typeTextPaced(const QString& text, quint64 flags, std::chrono::microseconds gap) override;

private:
    FocusedAppReader& m_reader;
    std::function<void(std::chrono::microseconds)> m_pause;
};
