#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

// A timer owned by whoever created it. Its clock decides when it fires, so tests can move
// time forward by hand instead of sleeping.
class Timer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Timer() override = default;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    [[nodiscard]] virtual bool isSingleShot() const = 0;

Q_SIGNALS:
    void timeout();
};

// Wall time, monotonic time and timers.
class Clock
{
public:
    virtual ~Clock() = default;

    // Wall-clock time, in UTC.
    [[nodiscard]] virtual QDateTime now() const = 0;
    // Time since an arbitrary fixed point; never goes backwards.
    [[nodiscard]] virtual std::chrono::nanoseconds monotonic() const = 0;
    [[nodiscard]] virtual std::unique_ptr<Timer> createTimer(QObject* parent = nullptr) = 0;

    // Runs `callback` once after `delay` unless `context` is destroyed first.
    void singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback);
};
