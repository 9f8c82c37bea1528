/*
 * Keeps time as a start date plus an elapsed duration that moves only in advance(). Timers
 * register with the clock on creation but belong to the caller; the clock holds weak pointers and
 * picks the next one due by itself, with no event loop involved.
 */
#include "support/fakes/platform/fakeclock.h"

#include <limits>

class FakeClock::FakeTimer : public Timer
{
public:
    FakeTimer(FakeClock* clock, QObject* parent) : Timer(parent), m_clock(clock) {}

    void start(std::chrono::milliseconds interval) override
    {
        m_interval = std::max(interval, std::chrono::milliseconds(0));
        m_due = m_clock->m_elapsed.load() + m_interval;
        m_active = true;
    }
    void stop() override { m_active = false; }
    [[nodiscard]] bool isActive() const override { return m_active; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }
    [[nodiscard]] bool isSingleShot() const override { return m_singleShot; }

    FakeClock* m_clock;
    std::chrono::nanoseconds m_due{0};
    std::chrono::milliseconds m_interval{0};
    bool m_active = false;
    bool m_singleShot = false;

    void fire()
    {
        // A single-shot timer goes inactive before the signal, so a slot can start it again. A
        // repeating one moves on from its due time, not from the present, and by at least 1 ms, or
        // a zero interval would keep advance() looping forever.
        if (m_singleShot)
            m_active = false;
        else
            m_due += std::max(m_interval, std::chrono::milliseconds(1));
        Q_EMIT timeout();
    }
};

FakeClock::FakeClock(QDateTime start) : m_wallStart(start.toUTC()) {}

FakeClock::~FakeClock() = default;

QDateTime FakeClock::now() const
{
    return m_wallStart.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(m_elapsed.load()).count());
}

std::unique_ptr<Timer> FakeClock::createTimer(QObject* parent)
{
    auto timer = std::make_unique<FakeTimer>(this, parent);
    m_timers.append(QPointer<FakeTimer>(timer.get()));
    return timer;
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const auto target = m_elapsed.load() + by;
    // The list is searched afresh after each firing, because a slot may start, stop, create or
    // destroy timers. With equal due times the timer created first wins. A 100 ms timer advanced
    // by 250 fires at 100 and 200.
    for (;;) {
        m_timers.removeAll(nullptr);
        FakeTimer* next = nullptr;
        for (const auto& t : std::as_const(m_timers))
            if (t && t->m_active && t->m_due <= target && (!next || t->m_due < next->m_due))
                next = t;
        if (!next)
            break;
        m_elapsed = std::max(m_elapsed.load(), next->m_due);
        next->fire();
    }
    m_elapsed = target;
}

void FakeClock::setNow(const QDateTime& wallTime)
{
    // Elapsed time is taken off here because now() adds it back: with 90 s elapsed, setting
    // 12:00:00 stores 11:58:30.
    m_wallStart = wallTime.toUTC().addMSecs(-std::chrono::duration_cast<std::chrono::milliseconds>(m_elapsed.load()).count());
}

int FakeClock::activeTimerCount() const
{
    int n = 0;
    for (const auto& t : m_timers)
        if (t && t->m_active)
            ++n;
    return n;
}
