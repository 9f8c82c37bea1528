/*
 * Gives wall time in UTC and a separate monotonic time counted from this object's creation, so
 * monotonic values of two instances do not compare.
 */
#pragma once

#include "platform/clock.h"

#include <QElapsedTimer>

class SystemClock : public Clock
{
public:
    SystemClock() { m_started.start(); }

    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    [[nodiscard]] std::chrono::nanoseconds monotonic() const override
    {
        return std::chrono::nanoseconds(m_started.nsecsElapsed());
    }
    [[nodiscard]] std::unique_ptr<Timer> createTimer(QObject* parent = nullptr) override;

private:
    QElapsedTimer m_started;
};
