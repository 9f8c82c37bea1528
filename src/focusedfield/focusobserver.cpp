/*
 * Keeps accessibility registrations on the application in front and merges them with
 * workspace-wide input signals into the caller's callbacks. An activation discards the old binding
 * and builds a new one in `rebindToFrontmost`, which ends by registering for selection changes on
 * the focused element; a focus notification repeats just that last step.
 * `FocusedAppContext::current` is separate: it takes a one-off snapshot, and each missing grant,
 * window or title leaves fields unset instead of failing.
 */
#include "focusedfield/focusobserver.h"

#include "platform/service.h"
#include "platform/workspace.h"

FocusObserver::FocusObserver(std::function<void()> onChange, std::function<void(qint32)> onForeignAppActivated,
                             std::function<void()> onGlobalMouseDown, std::function<void()> onGlobalMouseUp,
                             QObject* parent)
    : QObject(parent)
    , m_onChange(std::move(onChange))
    , m_onForeignAppActivated(std::move(onForeignAppActivated))
    , m_onGlobalMouseDown(std::move(onGlobalMouseDown))
    , m_onGlobalMouseUp(std::move(onGlobalMouseUp))
{
    auto& workspace = platform::service<Workspace>();
    connect(&workspace, &Workspace::applicationActivated, this, &FocusObserver::applicationActivated);
    // `onChange` has no default and is called unchecked here, so it must hold a callable: an empty
    // `std::function` would throw. The other three callbacks are tested first and may be empty.
    connect(&workspace, &Workspace::globalKeyDown, this, [this] { m_onChange(); });
    connect(&workspace, &Workspace::globalMouseDown, this, [this] {
        if (m_onGlobalMouseDown)
            m_onGlobalMouseDown();
        m_onChange();
    });
    connect(&workspace, &Workspace::globalMouseUp, this, [this] {
        if (m_onGlobalMouseUp)
            m_onGlobalMouseUp();
    });
    // An application already in front sends no activation for us to hear, so the first binding is
    // made by hand.
    rebindToFrontmost();
}

FocusObserver::~FocusObserver() = default;

void FocusObserver::applicationActivated(qint32 processID)
{
    // Runs before the rebind, so during this callback `observedPID()` still names the previously
    // observed application, if there was one.
    if (processID != 0 && processID != platform::service<Accessibility>().ownProcessID() && m_onForeignAppActivated)
        m_onForeignAppActivated(processID);
    rebindToFrontmost();
    m_onChange();
}

void FocusObserver::rebindToFrontmost()
{
    // Cleared before any check, so each early return below leaves the object idle rather than half
    // bound to the old application.
    m_axObserver.reset();
    m_observedPID.reset();
    m_observedApplication.reset();
    m_observedTextElement.reset();

    auto& ax = platform::service<Accessibility>();
    const auto front = platform::service<Workspace>().frontmostApplication();
    if (!ax.isProcessTrusted() || !front || front->processID == ax.ownProcessID())
        return;
    auto observer = ax.createObserver(front->processID);
    const auto application = ax.applicationElement(front->processID);
    if (!observer || !application)
        return;
    observer->addNotification(application, AXNames::focusedUIElementChanged);
    // Notifications may arrive from inside an accessibility call: handle them afterwards.
    connect(observer.get(), &AXObserver::notificationPosted, this, &FocusObserver::notificationArrived,
            Qt::QueuedConnection);
    // The members must be filled before the last call, which returns at once if one of them is
    // missing.
    m_axObserver = std::move(observer);
    m_observedPID = front->processID;
    m_observedApplication = application;
    rebindSelectionObserverToFocusedElement();
}

void FocusObserver::rebindSelectionObserverToFocusedElement()
{
    if (!m_axObserver || !m_observedPID || !m_observedApplication)
        return;
    const auto focused = m_observedApplication->focusedUIElement();
    if (!focused)
        return;
    // Repeated focus notifications for the same element keep the existing registration instead of
    // removing and adding it again.
    if (m_observedTextElement && m_observedTextElement->isSameElement(*focused))
        return;
    if (m_observedTextElement)
        m_axObserver->removeNotification(m_observedTextElement, AXNames::selectedTextChanged);
    m_axObserver->addNotification(focused, AXNames::selectedTextChanged);
    m_observedTextElement = focused;
}

void FocusObserver::notificationArrived(const QString& name)
{
    // The registration moves first, so it already follows the new element when `onChange` runs. A
    // queued call from a replaced observer may still land here; it then merely checks focus in the
    // current binding.
    if (name == AXNames::focusedUIElementChanged)
        rebindSelectionObserverToFocusedElement();
    m_onChange();
}

FocusedAppContext FocusedAppContext::current()
{
    FocusedAppContext context;
    const auto front = platform::service<Workspace>().frontmostApplication();
    if (!front)
        return context;
    context.appName = front->localizedName;
    if (!front->bundleIdentifier.isEmpty())
        context.bundleID = front->bundleIdentifier;
    auto& ax = platform::service<Accessibility>();
    if (!ax.isProcessTrusted())
        return context;
    if (const auto application = ax.applicationElement(front->processID))
        if (const auto window = application->focusedWindow())
            if (const auto title = window->title(); title && !title->trimmed().isEmpty())
                context.windowTitle = title->trimmed();
    return context;
}
