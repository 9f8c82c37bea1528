#pragma once

#include "typing/typingtargetwriter.h"

class FocusedAppReader;
class KeyInjector;

// The typing target's writer over the focused-field reader and the key injector (the Linux
// desktop, or the fake desktop in tests).
//
// The accessibility layer reports no web classes, so domClassesUpward() has none: editors
// that are decided by their classes then count as code surfaces throughout.
class DesktopTypingTargetWriter : public TypingTargetWriter
{
public:
    DesktopTypingTargetWriter(FocusedAppReader& reader, KeyInjector& injector);

    bool insertPlainTextAtCaretVerified(const QString& text) override;
    bool replacePartialWordAtCaret(const QString& partial, const QString& replacement) override;
    [[nodiscard]] QString liveSelectedPlainText() override;
    [[nodiscard]] std::optional<QStringList> domClassesUpward() override;
    bool typeUnicodeText(const QString& text, quint64 flags) override;
    bool typeTextPaced(const QString& text, quint64 flags, std::chrono::microseconds gap) override;

private:
    FocusedAppReader& m_reader;
    KeyInjector& m_injector;
};
