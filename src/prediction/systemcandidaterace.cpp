/*
 * Lets a source and a deadline compete to deliver one outcome. Both callbacks share one
 * heap-allocated state, which lives as long as either side still holds its callback. The first to
 * finish takes the `done` function out of that state and cancels the deadline if one is set; a
 * later finish returns at once.
 */
#include "prediction/systemcandidaterace.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>

namespace SystemCandidateRace {

namespace {

struct RaceState
{
    bool started = false;
    bool finished = false;
    std::function<void()> cancelDeadline;
    std::function<void(Outcome)> done;
};

} // namespace

void run(const Source& source, const Deadline& deadline, std::function<void(Outcome)> done)
{
    auto state = std::make_shared<RaceState>();
    state->done = std::move(done);
    const auto finish = [state](Outcome outcome) {
        if (state->finished)
            return;
        state->finished = true;
        // Empty when the source answered at once. It is cleared before the call, so a cancel that
        // re-enters finds nothing to run again.
        if (state->cancelDeadline)
            std::exchange(state->cancelDeadline, nullptr)();
        auto done = std::move(state->done);
        if (state->started) {
            done(std::move(outcome));
        } else {
            // Both sides start before either may finish: an answer given at once is delivered
            // after run() returns.
            QMetaObject::invokeMethod(QCoreApplication::instance(),
                                      [done = std::move(done), outcome = std::move(outcome)] { done(outcome); },
                                      Qt::QueuedConnection);
        }
    };
    source([finish](QStringList words) { finish(Outcome::answered(std::move(words))); });
    // A source that has already answered needs no deadline, so none is started.
    if (!state->finished)
        state->cancelDeadline = deadline([finish] { finish(Outcome::missed()); });
    state->started = true;
}

} // namespace SystemCandidateRace
