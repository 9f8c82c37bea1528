/*
 * Runs a rewrite through the user's own Anthropic key or, without one, through the cloud proxy,
 * and returns trimmed, non-empty text. Unlike the dictation service, it reports trouble by
 * exception: statuses, undecodable bodies and empty answers each become a RewriteEngineError.
 * Response bodies are decoded strictly, so a member of the wrong type fails the whole decoding,
 * whereas a missing or null one is let through. Error bodies go through helpers that look for a
 * structured message first and fall back to the raw text.
 */
#include "ai/rewriteengine.h"

#include "account/cloudclient.h"
#include "account/cloudconfig.h"
#include "ai/anthropicmessages.h"
#include "ai/prompttemplates.h"
#include "platform/environment.h"
#include "platform/log.h"
#include "platform/service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace {

const Log errorsLog(u"errors");

std::optional<QJsonObject> jsonObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// An optional string member: absent or null is none; any other type fails the decoding.
bool optionalString(const QJsonObject& object, QStringView name, std::optional<QString>& out)
{
    const QJsonValue value = object.value(name);
    // Leaves out as it was, so callers pass in an empty optional and can tell an absent member
    // from an empty string.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// Blank parts are left out, so the separator appears only between two real ones: "overloaded" and
// "Try later" with ": " give "overloaded: Try later", and "overloaded" alone stays as it is.
QString joinedParts(const std::optional<QString>& first, const std::optional<QString>& second, QStringView separator)
{
    QStringList parts;
    for (const auto& part : {first, second})
        if (part && !part->trimmed().isEmpty())
            parts << part->trimmed();
    return parts.join(separator);
}

// Steps from one grapheme boundary to the next, so the cut does not split an emoji or an accented
// letter. With count 2, "abc" stops at position 2 and gives "ab"; a text that runs out first is
// returned whole.
QString firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    return seen < count || finder.position() < 0 ? text : text.left(finder.position());
}

} // namespace

// The proxy address is checked only when there is no personal key, so a user with a key can
// rewrite without a configured proxy.
QCoro::Task<QString> RewriteEngine::rewrite(QString text, RewriteKind kind)
{
    if (const auto key = AnthropicMessages::personalKey())
        co_return co_await rewriteWithAnthropic(std::move(text), kind, *key);
    if (CloudConfig::proxyBaseURL().host().isEmpty())
        throw RewriteEngineError::of(RewriteEngineError::Kind::notConfigured);
    co_return co_await rewriteWithProxy(std::move(text), kind);
}

QString RewriteEngine::anthropicModelName()
{
    const Environment& environment = platform::service<Environment>();
    // The first variable with a non-empty value wins; one that is set but empty counts as unset
    // and the search goes on.
    for (const QString name : {QStringLiteral("MURNAVEL_ANTHROPIC_MODEL"), QStringLiteral("ANTHROPIC_MODEL")})
        if (const auto value = environment.value(name); value && !value->isEmpty())
            return *value;
    return defaultModel.toString();
}

// An empty optional means the body is not a well-formed message; an empty string means it is well
// formed but holds no text. Callers report the two differently. Blocks of other types are skipped,
// yet one block without a string "type" fails the whole body. The dictation service uses this as
// well.
std::optional<QString> RewriteEngine::messageText(const QByteArray& body, QStringView separator)
{
    const auto object = jsonObject(body);
    if (!object)
        return std::nullopt;
    const QJsonValue content = object->value(u"content");
    if (!content.isArray())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue& block : content.toArray()) {
        if (!block.isObject())
            return std::nullopt;
        const QJsonObject b = block.toObject();
        if (!b.value(u"type").isString())
            return std::nullopt;
        std::optional<QString> text;
        if (!optionalString(b, u"text", text))
            return std::nullopt;
        if (b.value(u"type").toString() == u"text" && text)
            texts << *text;
    }
    return texts.join(separator).trimmed();
}

// Translates only the non-HTTP case of a failed send; an AITransportError, which the dictation
// service catches around the same call, passes through to the caller.
QCoro::Task<QString> RewriteEngine::rewriteWithAnthropic(QString text, RewriteKind kind, QString apiKey)
{
    AnthropicMessages::Request request;
    request.apiKey = std::move(apiKey);
    request.model = anthropicModelName();
    request.maxTokens = maxTokens;
    request.temperature = temperature;
    request.system = PromptTemplates::systemPreamble(kind);
    request.userContent = PromptTemplates::userMessage(text, kind);
    request.timeout = std::chrono::seconds(timeoutSeconds);

    AnthropicMessages::Reply reply;
    try {
        reply = co_await AnthropicMessages::send(std::move(request));
    } catch (const AnthropicMessages::NotHTTPResponse&) {
        throw RewriteEngineError::of(RewriteEngineError::Kind::unreachable);
    }
    // Tested before the general range check, which would otherwise report 429 as an ordinary
    // Anthropic error.
    if (reply.status == 429)
        throw RewriteEngineError::of(RewriteEngineError::Kind::rateLimited);
    if (reply.status < 200 || reply.status > 299)
        throw RewriteEngineError::anthropicError(reply.status, anthropicServerMessage(reply.body));
    const auto output = messageText(reply.body, u"\n");
    if (!output)
        throw RewriteEngineError::of(RewriteEngineError::Kind::decoding);
    if (output->isEmpty())
        throw RewriteEngineError::of(RewriteEngineError::Kind::emptyOutput);
    co_return *output;
}

QCoro::Task<QString> RewriteEngine::rewriteWithProxy(QString text, RewriteKind kind)
{
    QJsonObject payload{{QStringLiteral("text"), text}, {QStringLiteral("kind"), toRaw(kind)}};
    co_return co_await rewriteWithProxyPayload(std::move(payload));
}

QCoro::Task<QString> RewriteEngine::rewriteWithProxyPayload(QJsonObject payload)
{
    CloudRawReply reply;
    try {
        reply = co_await CloudClient::shared().postJSONObject(CloudConfig::routeURL(u"/v1/rewrite"), payload,
                                                              std::chrono::seconds(timeoutSeconds));
    } catch (const CloudClientError& error) {
        switch (error.kind()) {
        case CloudClientError::Kind::httpFailure: throw RewriteEngineError::httpFailure(error.status(), std::nullopt);
        case CloudClientError::Kind::wallClockTimeout: throw RewriteEngineError::of(RewriteEngineError::Kind::timedOut);
        case CloudClientError::Kind::transport:
            // The network layer's own words go to the log, not to the user.
            errorsLog.error(u"proxy rewrite failed: %1", {pub(error.description())});
            throw RewriteEngineError::of(RewriteEngineError::Kind::unreachable);
        case CloudClientError::Kind::notHTTP: throw RewriteEngineError::of(RewriteEngineError::Kind::unreachable);
        }
        // Reached only by a kind outside the cases above; the original exception then goes on to
        // the caller.
        throw;
    }
    if (reply.status < 200 || reply.status > 299)
        throw proxyFailure(reply.status, reply.body);
    const auto object = jsonObject(reply.body);
    std::optional<QString> output;
    // A missing or null "output" gets past this test and is reported as emptyOutput below, not as
    // decoding.
    if (!object || !optionalString(*object, u"output", output))
        throw RewriteEngineError::of(RewriteEngineError::Kind::decoding);
    const QString trimmed = output.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        throw RewriteEngineError::of(RewriteEngineError::Kind::emptyOutput);
    co_return trimmed;
}

// Reads the nested form first: {"error": {"type": "a", "message": "b"}} gives "a: b". If "error"
// is a string, or the nested parts are blank or of the wrong type, serverMessage tries the flat
// form and then the raw body.
std::optional<QString> RewriteEngine::anthropicServerMessage(const QByteArray& body)
{
    if (const auto object = jsonObject(body)) {
        const QJsonValue error = object->value(u"error");
        if (error.isUndefined() || error.isNull() || error.isObject()) {
            std::optional<QString> type, message;
            const QJsonObject payload = error.toObject();
            if (optionalString(payload, u"type", type) && optionalString(payload, u"message", message)) {
                const QString joined = joinedParts(type, message, u": ");
                if (!joined.isEmpty())
                    return joined;
            }
        }
    }
    return serverMessage(body);
}

// {"error": "bad_kind", "detail": "Not known"} gives "bad_kind — Not known". Anything without such
// members comes back as plain text, cut to 400 characters; a blank body or one that is not UTF-8
// gives none.
std::optional<QString> RewriteEngine::serverMessage(const QByteArray& body)
{
    if (const auto object = jsonObject(body)) {
        std::optional<QString> code, detail;
        if (optionalString(*object, u"error", code) && optionalString(*object, u"detail", detail)) {
            const QString joined = joinedParts(code, detail, u" — ");
            if (!joined.isEmpty())
                return joined;
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(decoder.decode(body)).trimmed();
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return firstCharacters(text, 400);
}

// Picks the error by status first and by the body's "error" code second. A 401 or 503 whose code
// is not listed still keeps its status, and the server's text where there is one.
RewriteEngineError RewriteEngine::proxyFailure(int status, const QByteArray& body)
{
    std::optional<QString> code;
    if (const auto object = jsonObject(body)) {
        std::optional<QString> detail;
        if (optionalString(*object, u"error", code) && optionalString(*object, u"detail", detail)) {
        } else {
            // The code may already be set when "detail" turns out to have the wrong type; clearing
            // it keeps a half-decoded body from choosing the error.
            code.reset();
        }
    }
    using Kind = RewriteEngineError::Kind;
    if (status == 401) {
        // An absent code compares unequal to both strings, so a 401 without a readable body takes
        // the install-header message below.
        if (code == u"auth_required" || code == u"invalid_token")
            return RewriteEngineError::of(Kind::signInRequired);
        QString message = QStringLiteral("Missing or invalid install header.");
        if (const auto server = serverMessage(body))
            message += u' ' + *server;
        message += QStringLiteral(" Quit and reopen Murnavel.");
        return RewriteEngineError::httpFailure(401, message);
    }
    if (status == 503) {
        if (code == u"budget_exhausted")
            return RewriteEngineError::of(Kind::overCapacity);
        if (code == u"metering_unavailable")
            return RewriteEngineError::of(Kind::temporarilyUnavailable);
    }
    if (status == 429)
        return RewriteEngineError::of(Kind::rateLimited);
    return RewriteEngineError::httpFailure(status, serverMessage(body));
}
