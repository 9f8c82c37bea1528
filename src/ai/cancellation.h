#pragma once

#include <functional>
#include <memory>
#include <vector>

// A request to stop work in flight (an HTTP reply to abort). Main thread only.
class Cancellation
{
public:
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        auto handlers = std::move(m_handlers);
        for (auto& handler : handlers)
            handler();
    }
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    // Runs `handler` on cancel(), or at once when already cancelled.
    void onCancel(std::function<void()> handler)
    {
        if (m_cancelled)
            handler();
        else
            m_handlers.push_back(std::move(handler));
    }

private:
    bool m_cancelled = false;
    std::vector<std::function<void()>> m_handlers;
};

using CancellationRef = std::shared_ptr<Cancellation>;
