#pragma once

#include <QString>

#include <exception>
#include <optional>

// How a rewrite failed; description() is the sentence the user sees in the error line.
class RewriteEngineError : public std::exception
{
public:
    enum class Kind {
        httpFailure,
        anthropicError,
        decoding,
        emptyOutput,
        rateLimited,
        overCapacity,
        temporarilyUnavailable,
        signInRequired,
        // No answer came: no connection, refused, or not an HTTP answer.
        unreachable,
        timedOut,
        // Neither a personal Anthropic key nor a cloud proxy is set up.
        notConfigured,
    };

    [[nodiscard]] static RewriteEngineError httpFailure(int status, std::optional<QString> message)
    {
        return RewriteEngineError(Kind::httpFailure, status, std::move(message));
    }
    [[nodiscard]] static RewriteEngineError anthropicError(int status, std::optional<QString> message)
    {
        return RewriteEngineError(Kind::anthropicError, status, std::move(message));
    }
    [[nodiscard]] static RewriteEngineError of(Kind kind) { return RewriteEngineError(kind, 0, std::nullopt); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] const std::optional<QString>& message() const { return m_message; }
    [[nodiscard]] QString description() const;

    [[nodiscard]] const char* what() const noexcept override { return "rewrite engine error"; }
    friend bool operator==(const RewriteEngineError& a, const RewriteEngineError& b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_message == b.m_message;
    }

private:
    RewriteEngineError(Kind kind, int status, std::optional<QString> message)
        : m_kind(kind), m_status(status), m_message(std::move(message))
    {
    }

    Kind m_kind;
    int m_status;
    std::optional<QString> m_message;
};

// A request that never got an answer (no connection, time-out, cancellation); the platform's
// text of the failure.
class AITransportError : public std::exception
{
public:
    explicit AITransportError(QString description, bool timedOut = false)
        : m_description(std::move(description)), m_timedOut(timedOut)
    {
    }
    [[nodiscard]] const QString& description() const { return m_description; }
    [[nodiscard]] bool timedOut() const { return m_timedOut; }
    [[nodiscard]] const char* what() const noexcept override { return "transport error"; }

private:
    QString m_description;
    bool m_timedOut;
};
