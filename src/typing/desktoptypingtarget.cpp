#include "typing/desktoptypingtarget.h"

#include "platform/accessibility.h"
#include "focusedfield/focusedappreader.h"
#include "keys/keyinjector.h"
#include "platform/service.h"
#include "platform/workspace.h"

#include <variant>


DesktopTypingTarget::DesktopTypingTarget(FocusedAppReader& reader, KeyInjector& injector, KeyPosting posting)
    : m_reader(reader), m_injector(injector), m_posting(posting)
{
}

bool DesktopTypingTarget::isTrusted() const
{
    // Asked several times per key: without a grant to wait for, no round trip to the
    // accessibility layer.
    return m_posting == KeyPosting::withoutGrant || platform::service<Accessibility>().isProcessTrusted();
}

namespace {
std::optional<LiveField> liveFieldOf(const ReaderResult<TypingContextPair>& result)
{
    const auto* pair = std::get_if<TypingContextPair>(&result);
    if (!pair || !pair->element)
        return std::nullopt;
    LiveField field;
    field.processID = pair->element->processID();
    field.isSecure = FocusedAppReader::isSecureTextElement(pair->element);
    field.elementDescription = pair->element->description().value_or(QString());
    field.element = pair->element;
    if (!field.isSecure) {   // a password is never handed on
        field.fullText = pair->context.fullText;
        field.selectionLocation = pair->context.selectedRange.location;
        field.selectionLength = pair->context.selectedRange.length;
    }
    return field;
}
} // namespace

std::optional<LiveField> DesktopTypingTarget::readFocusedField()
{
    return liveFieldOf(m_reader.bestTypingContextPair());
}

void DesktopTypingTarget::readFocusedFieldLater(std::function<void(std::optional<LiveField>)> done)
{
    m_reader.bestTypingContextPairAsync(
        [done = std::move(done)](const ReaderResult<TypingContextPair>& result) { done(liveFieldOf(result)); });
}

bool DesktopTypingTarget::readsWait() const
{
    return platform::service<Accessibility>().readsAreRoundTrips();
}

bool DesktopTypingTarget::focusedFieldIsSecure()
{
    // Asked with every key: never waits on the field's application. A field whose kind is still
    // being asked counts as a password field; with no field known (an application without an
    // accessibility tree) there is none to protect.
    const AXElementRef element = platform::service<Accessibility>().knownFocusedElement();
    return element && element->knownIsSecure().value_or(true);
}

bool DesktopTypingTarget::focusedFieldIsKnownPlain()
{
    const AXElementRef element = platform::service<Accessibility>().knownFocusedElement();
    return element && element->knownIsSecure() == false;
}

bool DesktopTypingTarget::tapKey(const KeyboardKey& key, quint64 flags)
{
    return m_injector.tapKey(key, flags);
}

bool DesktopTypingTarget::tapKeyCode(quint16 code, quint64 flags, std::optional<qint32> targetPID)
{
    return m_injector.tapKey(code, flags, targetPID);
}

bool DesktopTypingTarget::postUnicodeString(const QString& text, quint64 flags, std::optional<qint32> targetPID)
{
    return m_injector.postUnicodeString(text, flags, targetPID);
}

bool DesktopTypingTarget::typeText(const QString& text, quint64 flags)
{
    return m_injector.typeText(text, flags);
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

bool DesktopTypingTarget::activateProcess(qint32 pid)
{
    return platform::service<Workspace>().activateApplication(pid);
}
