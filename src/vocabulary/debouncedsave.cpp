#include "vocabulary/debouncedsave.h"

#include "platform/clock.h"
#include "platform/service.h"

DebouncedSave::DebouncedSave(std::function<void()> save, std::chrono::milliseconds delay)
    : m_save(std::move(save))
    , m_delay(delay)
{
}

DebouncedSave::~DebouncedSave() = default;

void DebouncedSave::schedule()
{
    // The timer is made on first use, so a store that is never edited holds no timer.
    if (!m_timer) {
        m_timer = platform::service<Clock>().createTimer();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &Timer::timeout, m_timer.get(), [this] { m_save(); });
    }
    m_timer->stop();
    m_timer->start(m_delay);
}

void DebouncedSave::cancel()
{
    if (m_timer)
        m_timer->stop();
}

bool DebouncedSave::isPending() const
{
    return m_timer && m_timer->isActive();
}
