#pragma once

#include "ai/rewriteengineerror.h"
#include "settings/rewritekind.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// Turns a source text and a rewrite kind into the rewritten text: with the user's personal
// Anthropic key straight through the Messages API, without one through the cloud proxy's
// "/v1/rewrite". Keeps no state; every failure is a RewriteEngineError (or an
// AITransportError for a request that never got an answer), whose description the user sees.
//
// The output is never empty and has no white space at either end. rewrite() is virtual so
// that the rewrite command can be tested with an engine that answers by hand.
class RewriteEngine
{
public:
    static constexpr QStringView defaultModel = u"claude-sonnet-4-6";
    static constexpr int maxTokens = 1024;
    static constexpr double temperature = 0.3;
    static constexpr int timeoutSeconds = 30;

    virtual ~RewriteEngine() = default;

    virtual QCoro::Task<QString> rewrite(QString text, RewriteKind kind);
    QCoro::Task<QString> rewriteWithAnthropic(QString text, RewriteKind kind, QString apiKey);
    QCoro::Task<QString> rewriteWithProxy(QString text, RewriteKind kind);
    QCoro::Task<QString> rewriteWithProxyPayload(QJsonObject payload);

    // "MURNAVEL_ANTHROPIC_MODEL", else "ANTHROPIC_MODEL", from the process environment only
    // (set and not empty, untrimmed), else the default model.
    [[nodiscard]] static QString anthropicModelName();
    [[nodiscard]] static std::optional<QString> anthropicServerMessage(const QByteArray& body);
    [[nodiscard]] static std::optional<QString> serverMessage(const QByteArray& body);
    [[nodiscard]] static RewriteEngineError proxyFailure(int status, const QByteArray& body);
    // The text blocks of a Messages answer joined with `separator` and trimmed; none when the
    // body is not a Messages answer (no content list, or a block without a type).
    [[nodiscard]] static std::optional<QString> messageText(const QByteArray& body, QStringView separator);
};
