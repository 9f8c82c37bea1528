#include "platform/clock.h"

void Clock::singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback)
{
    // The timer lives as a child of the context, so it dies with it and never calls into a
    // destroyed object.
    Timer* timer = createTimer(context).release();
    timer->setSingleShot(true);
    QObject::connect(timer, &Timer::timeout, context ? context : timer, [timer, callback = std::move(callback)] {
        timer->deleteLater();
        callback();
    });
    timer->start(delay);
}
