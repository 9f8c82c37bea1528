#pragma once

#include "platform/clock.h"

#include <QList>
#include <QPointer>
#include <QTimeZone>

#include <atomic>

// A clock that stands still until a test moves it. advance() fires the timers that fall due,
// in time order, each at its own moment, so a repeating timer fires once per interval passed.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    ~FakeClock() override;

    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] std::chrono::nanoseconds monotonic() const override { return m_elapsed.load(); }
    [[nodiscard]] std::unique_ptr<Timer> createTimer(QObject* parent = nullptr) override;

    void advance(std::chrono::milliseconds by);
    // Jumps the wall clock only (the user changed the date); timers and monotonic time stay.
    void setNow(const QDateTime& wallTime);
    [[nodiscard]] int activeTimerCount() const;

private:
    class FakeTimer;
    friend class FakeTimer;

    QDateTime m_wallStart;
    // Atomic: socket threads read the time while a test moves it.
    std::atomic<std::chrono::nanoseconds> m_elapsed{std::chrono::nanoseconds(0)};
    QList<QPointer<FakeTimer>> m_timers;
};
