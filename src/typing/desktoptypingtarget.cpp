#include "typing/desktoptypingtarget.h"

#include "platform/accessibility.h"
#include "platform/focusedfield/focusedappreader.h"
#include "platform/keyeventposter.h"
#include "platform/service.h"
#include "platform/workspace.h"
#include "settings/physicalkeycode.h"

#include <variant>

namespace {
constexpr quint64 shortcutFlags = KeyEventPoster::controlFlag | KeyEventPoster::optionFlag | KeyEventPoster::commandFlag;

std::optional<quint16> fixedCode(const KeyboardKey& key)
{
    switch (key.kind.kind()) {
    case KeyKind::Case::virtualKey: return key.kind.asVirtual()->keyCode;
    case KeyKind::Case::tab: return 48;
    case KeyKind::Case::deleteKey: return 51;
    case KeyKind::Case::returnKey: return 36;
    case KeyKind::Case::escape: return 53;
    case KeyKind::Case::arrow:
        switch (key.kind.asArrow()->direction) {
        case ArrowDirection::left: return 123;
        case ArrowDirection::right: return 124;
        case ArrowDirection::up: return 126;
        case ArrowDirection::down: return 125;
        }
        return std::nullopt;
    default: return std::nullopt;
    }
}
} // namespace

DesktopTypingTarget::DesktopTypingTarget(FocusedAppReader& reader) : m_reader(reader) {}

bool DesktopTypingTarget::isTrusted() const
{
    return platform::service<Accessibility>().isProcessTrusted();
}

std::optional<LiveField> DesktopTypingTarget::readFocusedField()
{
    auto result = m_reader.bestTypingContextPair();
    auto* pair = std::get_if<TypingContextPair>(&result);
    if (!pair || !pair->element)
        return std::nullopt;
    LiveField field;
    field.processID = pair->element->processID();
    field.isSecure = FocusedAppReader::isSecureTextElement(pair->element);
    if (!field.isSecure) {   // a password is never handed on
        field.fullText = pair->context.fullText;
        field.selectionLocation = pair->context.selectedRange.location;
        field.selectionLength = pair->context.selectedRange.length;
    }
    return field;
}

bool DesktopTypingTarget::focusedFieldIsSecure()
{
    const AXElementRef element = platform::service<Accessibility>().systemWideFocusedElement();
    return element && FocusedAppReader::isSecureTextElement(element);
}

bool DesktopTypingTarget::tapKey(const KeyboardKey& key, quint64 flags)
{
    if (const auto code = fixedCode(key))
        return tapKeyCode(*code, flags, std::nullopt);
    if (key.kind.kind() == KeyKind::Case::space)
        return postUnicodeString(QStringLiteral(" "), flags, std::nullopt);
    if (const auto* c = key.kind.asCharacter()) {
        // A shortcut needs the key itself; plain text goes as its characters.
        if (flags & shortcutFlags) {
            if (const auto code = PhysicalKeyCode::codeForInjection(key))
                return tapKeyCode(*code, flags, std::nullopt);
        }
        const QString text = (flags & KeyEventPoster::shiftFlag) && c->shiftLabel ? *c->shiftLabel : c->text;
        return postUnicodeString(text, flags & ~KeyEventPoster::shiftFlag, std::nullopt);
    }
    return false;   // media keys, latches and the arrow cluster post nothing here
}

bool DesktopTypingTarget::tapKeyCode(quint16 code, quint64 flags, std::optional<qint32> targetPID)
{
    auto& poster = platform::service<KeyEventPoster>();
    if (!poster.postKeyCode(code, flags, true, targetPID))
        return false;
    poster.postKeyCode(code, flags, false, targetPID);
    return true;
}

bool DesktopTypingTarget::postUnicodeString(const QString& text, quint64 flags, std::optional<qint32> targetPID)
{
    if (text.isEmpty())
        return true;
    auto& poster = platform::service<KeyEventPoster>();
    if (!poster.postUnicodeText(text, flags, true, targetPID))
        return false;
    poster.postUnicodeText(text, flags, false, targetPID);
    return true;
}

bool DesktopTypingTarget::typeText(const QString& text, quint64 flags)
{
    return postUnicodeString(text, flags, std::nullopt);
}

qint32 DesktopTypingTarget::ownProcessID() const
{
    return platform::service<Accessibility>().ownProcessID();
}

QString DesktopTypingTarget::ownBundleID() const
{
    return platform::service<Workspace>().ownBundleIdentifier();
}

std::optional<QString> DesktopTypingTarget::bundleIDOfProcess(qint32 pid) const
{
    const auto app = platform::service<Workspace>().runningApplication(pid);
    return app ? std::optional<QString>(app->bundleIdentifier) : std::nullopt;
}

std::optional<QString> DesktopTypingTarget::frontmostBundleID() const
{
    const auto app = platform::service<Workspace>().frontmostApplication();
    if (!app || app->bundleIdentifier.isEmpty())
        return std::nullopt;
    return app->bundleIdentifier;
}

bool DesktopTypingTarget::activateProcess(qint32)
{
    return false;
}
