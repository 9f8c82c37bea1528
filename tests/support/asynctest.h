#pragma once

#include "support/loopbackserver.h"

#include <QCoroTask>

#include <QString>

#include <exception>
#include <ostream>
#include <memory>
#include <optional>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The end of a coroutine run from a test: its value or what it threw.
template <class T>
struct Outcome
{
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    template <class E>
    [[nodiscard]] std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

struct Nothing {};

// Starts the task and returns a handle to its outcome, filled when it ends.
template <class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) -> QCoro::Task<> {
        try {
            outcome->value = co_await task;
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }(std::move(task), outcome);
    return outcome;
}

inline std::shared_ptr<Outcome<Nothing>> start(QCoro::Task<> task)
{
    auto outcome = std::make_shared<Outcome<Nothing>>();
    [](QCoro::Task<> task, std::shared_ptr<Outcome<Nothing>> outcome) -> QCoro::Task<> {
        try {
            co_await task;
            outcome->value = Nothing{};
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }(std::move(task), outcome);
    return outcome;
}

// Runs the task to its end.
template <class T>
Outcome<T> settle(QCoro::Task<T> task)
{
    auto outcome = start(std::move(task));
    spinUntil([&] { return outcome->done; });
    return *outcome;
}

inline Outcome<Nothing> settle(QCoro::Task<> task)
{
    auto outcome = start(std::move(task));
    spinUntil([&] { return outcome->done; });
    return *outcome;
}
