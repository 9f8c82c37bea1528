#pragma once

#include <QStringList>

#include <functional>

// Runs an asynchronous source against a deadline; whichever finishes first decides and the
// other's late finish is ignored. Main thread only.
namespace SystemCandidateRace {

struct Outcome
{
    enum class Kind { answered, missed };
    Kind kind = Kind::missed;
    QStringList words; // answered only

    static Outcome answered(QStringList words) { return {Kind::answered, std::move(words)}; }
    static Outcome missed() { return {Kind::missed, {}}; }
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The source calls its `finish` with its list (at most once counts).
using Source = std::function<void(std::function<void(QStringList)> finish)>;
// The deadline calls its `finish` when it passes and returns a function that cancels it.
using Deadline = std::function<std::function<void()>(std::function<void()> finish)>;

// `done` is called exactly once, never from inside run(); the losing deadline is cancelled.
void run(const Source& source, const Deadline& deadline, std::function<void(Outcome)> done);

} // namespace SystemCandidateRace
