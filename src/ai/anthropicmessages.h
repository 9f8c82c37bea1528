#pragma once

#include "ai/cancellation.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

// How the system talks to the Anthropic Messages API with the user's own key: the endpoint,
// the personal key, the request (three headers, a five-member JSON body) and the round trip.
// The rewrite engine and the polish service judge the answers themselves.
namespace AnthropicMessages {

inline constexpr QStringView apiURLName = u"MURNAVEL_ANTHROPIC_URL";
inline constexpr QStringView version = u"2023-06-01";

// MURNAVEL_ANTHROPIC_URL (build value, overridable through DevEnvFile) + "/v1/messages".
[[nodiscard]] QUrl messagesURL();

// "MURNAVEL_ANTHROPIC_KEY", else "ANTHROPIC_API_KEY", through DevEnvFile; looked up at every
// call and never kept.
[[nodiscard]] std::optional<QString> personalKey();

struct Request
{
    QString apiKey;
    QString model;
    int maxTokens = 1024;
    // The number as it is written (0.3, or the integer 0).
    QJsonValue temperature;
    QString system;
    QString userContent;
    std::chrono::milliseconds timeout{30000};
};

struct Reply
{
    int status = 0;
    QByteArray body;
};

// The body as the serializer writes it; without "temperature" when `withTemperature` is false.
[[nodiscard]] QByteArray body(const Request& request, bool withTemperature);

// Thrown when the answer is not an HTTP response.
struct NotHTTPResponse
{
};

// POSTs the request and returns the answer whatever its status. The time-out bounds the whole
// call on the Clock. A model that refuses "temperature" (400, "`temperature` is deprecated")
// gets the request once more without it, and no temperature for the rest of the run. Throws
// AITransportError when no answer came (refused, timed out, cancelled) and NotHTTPResponse.
QCoro::Task<Reply> send(Request request, CancellationRef cancel = {});

// Tests: forget the models that refused a temperature.
void resetForTesting();

} // namespace AnthropicMessages
