/*
 * Stamps latched modifier flags onto mouse events through an event tap and tidies up after a
 * stamped click. Each event goes through handle(), which asks the shared stamper for a decision
 * and returns the flags to apply. When a gesture completes, complete() is queued on the main event
 * loop, where it posts key releases, tells the owner and may uninstall the tap. The stamper's
 * latches and open gestures together decide whether the tap stays.
 */
#include "keys/modifiermousetap.h"

#include "platform/eventtaps.h"
#include "platform/inputeventposter.h"
#include "platform/log.h"
#include "platform/service.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

const Log& log()
{
    static const Log instance(u"modifier-click");
    return instance;
}

} // namespace

ModifierMouseTap::ModifierMouseTap(EventTaps* taps, InputEventPoster* poster)
    : m_taps(taps)
    , m_poster(poster)
{
}

ModifierMouseTap::~ModifierMouseTap()
{
    *m_alive = false;
    uninstall();
}

EventTaps& ModifierMouseTap::taps()
{
    return m_taps ? *m_taps : platform::service<EventTaps>();
}

InputEventPoster* ModifierMouseTap::poster()
{
    if (m_poster)
        return m_poster;
    return platform::isInstalled<InputEventPoster>() ? &platform::service<InputEventPoster>() : nullptr;
}

bool ModifierMouseTap::install()
{
    if (m_tap)
        return true;
    m_tap = taps().createStampingTap([this](const GlobalMouseEvent& event) { return handle(event); });
    if (!m_tap) {
        log().notice(u"modifier mouse tap create failed");
        return false;
    }
    return true;
}

void ModifierMouseTap::uninstall()
{
    m_tap.reset();
    // Gestures left open would see no more events without the tap, so a later install() must start
    // with none.
    stamper.gestures.clear();
}

bool ModifierMouseTap::ownPanelWindow(const QList<StackedWindow>& stackTopFirst)
{
    int looked = 0;
    for (const StackedWindow& window : stackTopFirst) {
        // The thirteenth window ends the search with false, so a deep stack of looked-through
        // windows counts as not ours.
        if (++looked > windowSearchLimit)
            return false;
        if (!window.isOwn)
            return false; // another application's window covers the point
        if (window.identifier == dwellIndicatorIdentifier || window.ignoresMouse)
            continue;
        return true;
    }
    return false;
}

quint64 ModifierMouseTap::handle(const GlobalMouseEvent& event)
{
    using Type = GlobalMouseEvent::Type;
    if (event.type == Type::tapDisabledByTimeout || event.type == Type::tapDisabledByUserInput) {
        // The system has switched the tap off; without this no further click would be stamped.
        if (m_tap)
            m_tap->enable();
        return 0;
    }
    const auto decision = stamper.decide(event, [this](QPoint position) {
        return ownPanelWindow(taps().windowsAt(position, windowSearchLimit));
    });
    if (decision.completesGesture) {
        // Outside the tap callback: the owner may change the latches and uninstall the tap.
        QMetaObject::invokeMethod(QCoreApplication::instance(),
            [this, alive = std::weak_ptr<bool>(m_alive), flags = decision.stamp, callback = onStampedClickCompleted] {
                // The tap may be destroyed before this queued call runs. The owner still hears of
                // the click through the copied callback, but no member is touched and no key
                // releases are posted.
                if (alive.expired()) {
                    if (callback)
                        callback();
                    return;
                }
                complete(flags, callback);
            },
            Qt::QueuedConnection);
    }
    return decision.stamp;
}

void ModifierMouseTap::complete(quint64 flags, std::function<void()> callback)
{
    if (flags != 0) {
        if (InputEventPoster* p = poster()) {
            // Modifiers the user physically holds stay down for the applications.
            const quint64 hardware = p->hardwareModifierFlags();
            // Posts one release per flag in table order: flags of 0x120000 give key code 56, then
            // 55.
            for (const auto& [flag, keyCode] : modifierKeyCodes) {
                if (flags & flag)
                    p->postModifierRelease(keyCode, hardware);
            }
        }
    }
    // The callback may destroy this object, so the members below are read only if the token is
    // still alive.
    const std::weak_ptr<bool> alive = m_alive;
    if (callback)
        callback();
    if (!alive.expired() && stamper.latchedFlags == 0 && stamper.gestures.isEmpty())
        uninstall();
}
