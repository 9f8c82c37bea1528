/*
 * Backs the Timer interface with a QTimer, whose timeout signal is passed on as the interface's
 * own.
 */
#include "platform/linux/systemclock.h"

#include <QTimer>

namespace {

class QtTimer : public Timer
{
public:
    explicit QtTimer(QObject* parent) : Timer(parent)
    {
        // Qt's default coarse timers may be off by about 5% of the interval, 50 ms in a second;
        // precise ones keep to milliseconds.
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
    }

    void start(std::chrono::milliseconds interval) override { m_timer.start(interval); }
    void stop() override { m_timer.stop(); }
    [[nodiscard]] bool isActive() const override { return m_timer.isActive(); }
    void setSingleShot(bool singleShot) override { m_timer.setSingleShot(singleShot); }
    [[nodiscard]] bool isSingleShot() const override { return m_timer.isSingleShot(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<Timer> SystemClock::createTimer(QObject* parent)
{
    return std::make_unique<QtTimer>(parent);
}
