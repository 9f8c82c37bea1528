/*
 * Drives a held key's repeat with one timer that serves two phases, told apart by its single-shot
 * flag: set during the initial delay, cleared once repeating. Each fire first checks the owner and
 * the button, and either failing ends the repeat before the handler can run.
 */
#include "keys/keyrepeatmanager.h"

#include "platform/clock.h"
#include "platform/service.h"

#include <QGuiApplication>

#include <algorithm>

using namespace std::chrono_literals;

KeyRepeatManager::KeyRepeatManager(QObject* owner, ButtonState isLeftButtonDown)
    : m_owner(owner)
    , m_hasOwner(owner != nullptr)
    , m_isLeftButtonDown(std::move(isLeftButtonDown))
{
    if (!m_isLeftButtonDown)
        m_isLeftButtonDown = [] { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); };
}

KeyRepeatManager::~KeyRepeatManager() = default;

std::chrono::milliseconds KeyRepeatManager::effectiveInitialDelay(int settingMs)
{
    // A setting of 10 becomes 50 ms, while 400 stays 400; zero and negative settings also end at
    // the floor.
    return std::max(std::chrono::milliseconds(settingMs), 50ms);
}

std::chrono::milliseconds KeyRepeatManager::effectiveRepeatInterval(int settingMs)
{
    return std::max(std::chrono::milliseconds(settingMs), 30ms);
}

bool KeyRepeatManager::ownerAlive() const
{
    // QPointer is null both when no owner was given and when the owner has been destroyed;
    // m_hasOwner tells them apart, so a manager without an owner can still repeat.
    return !m_hasOwner || !m_owner.isNull();
}

bool KeyRepeatManager::isActive() const
{
    return m_timer && m_timer->isActive();
}

void KeyRepeatManager::stop()
{
    m_timer.reset();
    m_context.reset();
}

void KeyRepeatManager::startMonitoringForRepeat(std::function<void()> handler)
{
    stop();
    const auto interval = repeatInterval; // later changes do not touch this repeat
    m_context = std::make_unique<QObject>();
    m_timer = platform::service<Clock>().createTimer();
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &Timer::timeout, m_context.get(),
        [this, interval, handler = std::move(handler)] {
            if (!ownerAlive() || !m_isLeftButtonDown()) {
                stop();
                return;
            }
            if (m_timer->isSingleShot()) {
                // The delay has passed with the button held: arm the repeat; the first run
                // comes one interval later.
                m_timer->setSingleShot(false);
                m_timer->start(interval);
                return;
            }
            handler();
        });
    m_timer->start(initialDelay);
}
