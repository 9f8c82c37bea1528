#include "typing/desktoptypingtargetwriter.h"

#include "focusedfield/focusedappreader.h"
#include "keys/keyinjector.h"

#include <variant>

namespace {
AXElementRef focusedElement(FocusedAppReader& reader)
{
    auto result = reader.bestTypingContextPair();
    const auto* pair = std::get_if<TypingContextPair>(&result);
    return pair ? pair->element : AXElementRef();
}
} // namespace

DesktopTypingTargetWriter::DesktopTypingTargetWriter(FocusedAppReader& reader, KeyInjector& injector)
    : m_reader(reader), m_injector(injector)
{
}

bool DesktopTypingTargetWriter::insertPlainTextAtCaretVerified(const QString& text)
{
    const AXElementRef element = focusedElement(m_reader);
    return element && m_reader.insertPlainTextAtCaretVerified(element, text);
}

bool DesktopTypingTargetWriter::replacePartialWordAtCaret(const QString& partial, const QString& replacement)
{
    const AXElementRef element = focusedElement(m_reader);
    return element && m_reader.replacePartialWordAtCaret(element, partial, replacement);
}

QString DesktopTypingTargetWriter::liveSelectedPlainText()
{
    const AXElementRef element = focusedElement(m_reader);
    return element ? m_reader.liveSelectedPlainText(element) : QString();
}

std::optional<QStringList> DesktopTypingTargetWriter::domClassesUpward()
{
    std::optional<QStringList> classes;
    AXElementRef element = focusedElement(m_reader);
    for (int i = 0; element && i < 13; ++i) {   // the element and up to 12 ancestors
        if (const auto list = element->domClassList())
            classes = classes.value_or(QStringList()) + *list;
        element = element->parent();
    }
    return classes;
}

bool DesktopTypingTargetWriter::typeUnicodeText(const QString& text, quint64 flags)
{
    return m_injector.typeUnicodeText(text, flags);
}

bool DesktopTypingTargetWriter::typeTextPaced(const QString& text, quint64 flags, std::chrono::microseconds gap)
{
    return m_injector.typeTextPaced(text, flags, static_cast<quint32>(gap.count()));
}
