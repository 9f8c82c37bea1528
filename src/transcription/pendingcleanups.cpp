#include "transcription/pendingcleanups.h"

#include "platform/clock.h"
#include "platform/service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>

namespace {

struct State
{
    CancelToken token;
    int running = 0;
    bool finished = false;
    QPointer<QEventLoop> waiting;
};

State& state()
{
    static State s;
    return s;
}

QCoro::Task<> tracked(QCoro::Task<> work)
{
    ++state().running;
    try {
        co_await work;
    } catch (...) {
        // The work logs its own failures.
    }
    if (--state().running == 0 && state().waiting)
        state().waiting->quit();
}

} // namespace

namespace PendingCleanups {

void start(const std::function<QCoro::Task<>()>& work)
{
    if (state().finished)
        return;
    tracked(work());
}

CancelToken token() { return state().token; }

int running() { return state().running; }

bool isFinished() { return state().finished; }

void finish(std::chrono::milliseconds limit)
{
    State& s = state();
    s.finished = true;
    if (s.running > 0) {
        QEventLoop loop;
        s.waiting = &loop;
        const std::unique_ptr<Timer> timer = platform::service<Clock>().createTimer();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &Timer::timeout, &loop, &QEventLoop::quit);
        timer->start(limit);
        if (s.running > 0)
            loop.exec();
        timer->stop();
        s.waiting = nullptr;
    }
    // What still runs is aborted; the aborted replies finish on the next turns of the loop,
    // which a local abort never holds up for long.
    s.token.cancel();
    const QDeadlineTimer safety(200);
    while (s.running > 0 && !safety.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void resetForTesting()
{
    state().token = CancelToken();
    state().finished = false;
}

} // namespace PendingCleanups
