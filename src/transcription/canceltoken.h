#pragma once

#include <functional>
#include <memory>

// Lets the caller of a transcription stop it: the request in flight is aborted, a pause ends,
// and the transcription throws URLError cancelled. Copies share one state. Main thread only.
class CancelToken
{
public:
    CancelToken();

    void cancel();
    [[nodiscard]] bool isCancelled() const;

    // Calls `handler` once on cancel() while the returned handle lives.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&&) noexcept = default;
        ~Subscription();

    private:
        friend class CancelToken;
        struct State;
        std::shared_ptr<State> m_state;
        int m_id = 0;
    };
    [[nodiscard]] Subscription onCancel(std::function<void()> handler) const;

    // Throws URLError cancelled when cancelled.
    void throwIfCancelled() const;

private:
    std::shared_ptr<Subscription::State> m_state;
};
