/*
 * Pairs the key presses that come back from the server with those noted as posted: both sides run
 * under one lock, and each match uses up one entry.
 */
#include "platform/linux/x11ownkeypresses.h"

#include <algorithm>
#include <mutex>

X11OwnKeyPresses& X11OwnKeyPresses::shared()
{
    // The poster runs on the main thread, the RECORD reader on a thread of its own.
    static X11OwnKeyPresses instance;
    return instance;
}

void X11OwnKeyPresses::notePosted(unsigned keyCode, TimePoint now)
{
    std::lock_guard lock(m_lock);
    dropExpired(now);
    m_pending.append({keyCode, now});
}

bool X11OwnKeyPresses::takeRecorded(unsigned keyCode, TimePoint now)
{
    std::lock_guard lock(m_lock);
    dropExpired(now);
    // Finds the oldest entry with this code, so a key posted twice needs two recorded presses to
    // clear.
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [keyCode](const auto& pending) { return pending.first == keyCode; });
    if (it == m_pending.end())
        return false;
    m_pending.erase(it);
    return true;
}

void X11OwnKeyPresses::dropExpired(TimePoint now)
{
    while (!m_pending.isEmpty() && now - m_pending.first().second > lifetime)
        m_pending.removeFirst();
}
