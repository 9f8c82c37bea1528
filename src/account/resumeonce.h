#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// A one-shot result that suspended coroutines wait for: the first resume(...) settles it and
// wakes every waiter; later calls do nothing. A one-shot platform callback often has two
// paths (a failed start and a completion handler); whichever comes first wins.
//
//     ResumeOnce<QUrl> callback;
//     server.onRequest = [callback](QUrl url) mutable { callback.resume(url); };
//     const QUrl url = co_await callback;   // throws what resumeWithError gave
//
// Copies share one state. Waiters are resumed on the thread that settles it.
template <class T>
class ResumeOnce
{
    struct State
    {
        QMutex lock;
        std::optional<std::variant<T, std::exception_ptr>> result;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    ResumeOnce() : m_state(std::make_shared<State>()) {}

    // True when this call settled it.
    bool resume(T value) { return settle(std::variant<T, std::exception_ptr>(std::in_place_index<0>, std::move(value))); }
    bool resumeWithError(std::exception_ptr error)
    {
        return settle(std::variant<T, std::exception_ptr>(std::in_place_index<1>, std::move(error)));
    }
    template <class E>
    bool resumeWithError(E error) { return resumeWithError(std::make_exception_ptr(std::move(error))); }

    [[nodiscard]] bool isSettled() const
    {
        QMutexLocker locker(&m_state->lock);
        return m_state->result.has_value();
    }

    // True when both are copies of one result.
    [[nodiscard]] bool sharesStateWith(const ResumeOnce& other) const { return m_state == other.m_state; }

    auto operator co_await() const noexcept
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept
            {
                QMutexLocker locker(&state->lock);
                return state->result.has_value();
            }
            bool await_suspend(std::coroutine_handle<> waiter)
            {
                QMutexLocker locker(&state->lock);
                if (state->result)
                    return false;
                state->waiters.push_back(waiter);
                return true;
            }
            T await_resume()
            {
                QMutexLocker locker(&state->lock);
                if (state->result->index() == 1)
                    std::rethrow_exception(std::get<1>(*state->result));
                return std::get<0>(*state->result);
            }
        };
        return Awaiter{m_state};
    }

private:
    bool settle(std::variant<T, std::exception_ptr> result)
    {
        std::vector<std::coroutine_handle<>> waiters;
        {
            QMutexLocker locker(&m_state->lock);
            if (m_state->result)
                return false;
            m_state->result = std::move(result);
            waiters.swap(m_state->waiters);
        }
        // Keep the state alive while waiters run: one of them may drop the last other copy.
        const auto keep = m_state;
        for (auto waiter : waiters)
            waiter.resume();
        return true;
    }

    std::shared_ptr<State> m_state;
};
