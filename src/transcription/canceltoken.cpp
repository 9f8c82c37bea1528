/*
 * Shares one cancelled flag and one table of handlers between copies of a token and the
 * subscriptions made from it. cancel() sets the flag, empties the table and then runs the
 * handlers. A later cancel() returns at once, so a handler added after the first one is kept but
 * not called.
 */
#include "transcription/canceltoken.h"

#include "transcription/transcriptionerrors.h"

#include <map>

struct CancelToken::Subscription::State
{
    bool cancelled = false;
    int nextID = 1;
    std::map<int, std::function<void()>> handlers;
};

CancelToken::CancelToken() : m_state(std::make_shared<Subscription::State>()) {}

void CancelToken::cancel()
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    // A handler may end the subscriptions of others (its coroutine resumes and moves on).
    auto handlers = std::exchange(m_state->handlers, {});
    for (auto& [id, handler] : handlers)
        handler();
}

bool CancelToken::isCancelled() const { return m_state->cancelled; }

void CancelToken::throwIfCancelled() const
{
    if (m_state->cancelled)
        throw URLError(URLError::Code::cancelled);
}

CancelToken::Subscription CancelToken::onCancel(std::function<void()> handler) const
{
    Subscription subscription;
    subscription.m_state = m_state;
    subscription.m_id = m_state->nextID++;
    m_state->handlers.emplace(subscription.m_id, std::move(handler));
    return subscription;
}

// A default-made or moved-from handle holds no state and removes nothing.
CancelToken::Subscription::~Subscription()
{
    if (m_state)
        m_state->handlers.erase(m_id);
}
