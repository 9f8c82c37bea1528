/*
 * Declares the adapter through which callers that work with callbacks use the coroutine-based
 * engine.
 */
#pragma once

#include "ai/rewriteengine.h"
#include "prediction/predictiontierprobe.h"

#include <memory>

// The diagnostics probe's rewrite tier over the rewrite engine.
class RewriteEngineTierCalls final : public RewriteTierCalls
{
public:
    explicit RewriteEngineTierCalls(std::shared_ptr<RewriteEngine> engine) : m_engine(std::move(engine)) {}

    void rewriteWithAnthropic(const QString& text, RewriteKind kind, const QString& apiKey,
                              std::function<void(Outcome)> done) override;
    void rewriteWithProxy(const QString& text, RewriteKind kind, std::function<void(Outcome)> done) override;

private:
    // Shared with each call under way, so this object may go first. Must not be null: the calls
    // dereference it unchecked.
    std::shared_ptr<RewriteEngine> m_engine;
};
