/*
 * Keeps one held flag, set by hold() and cleared by letGo(), which a timer calls if nobody else
 * does.
 */
#include "platform/linux/x11heldshortcut.h"

#include "platform/log.h"

X11HeldShortcut& X11HeldShortcut::shared()
{
    static X11HeldShortcut instance;
    return instance;
}

X11HeldShortcut::X11HeldShortcut()
{
    m_failsafe.setSingleShot(true);
    m_failsafe.setInterval(longestHoldMs);
    connect(&m_failsafe, &QTimer::timeout, this, [this] {
        static const Log log(u"hotkey");
        log.notice(u"a shortcut's chord counts as released after %1 ms held", {pub(longestHoldMs)});
        letGo();
    });
}

void X11HeldShortcut::hold()
{
    m_held = true;
    // Restarts a running countdown, so a repeated hold() gets the full interval.
    m_failsafe.start();
}

void X11HeldShortcut::letGo()
{
    m_failsafe.stop();
    // Cleared before emitting, so slots see isHeld() false; a letGo() without a hold() emits
    // nothing.
    if (!std::exchange(m_held, false))
        return;
    Q_EMIT released();
}
