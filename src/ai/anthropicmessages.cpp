/*
 * Sends a request to the Messages endpoint as a coroutine and hands back status and body, leaving
 * HTTP errors for the caller to judge. send() builds the payload with body() and awaits
 * roundTrip(), which owns the network reply and the timer that aborts it. Models that refused a
 * temperature are remembered in a process-wide set behind a mutex, so later calls for such a model
 * skip the attempt that would fail.
 */
#include "ai/anthropicmessages.h"

#include "account/laterdeleter.h"
#include "account/networksession.h"
#include "ai/rewriteengineerror.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/service.h"
#include "settings/devenvfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>

#include <QCoroNetworkReply>

namespace AnthropicMessages {

namespace {

const Log transportLog(u"errors");

QMutex temperatureLock;
// Hands out the set without locking: hold temperatureLock for as long as the reference is used.
QSet<QString>& modelsRefusingTemperature()
{
    static QSet<QString> models;
    return models;
}

bool refusesTemperature(const QString& model)
{
    QMutexLocker locker(&temperatureLock);
    return modelsRefusingTemperature().contains(model);
}

void noteRefusesTemperature(const QString& model)
{
    QMutexLocker locker(&temperatureLock);
    modelsRefusingTemperature().insert(model);
}

// The 400 of a model that no longer takes a temperature.
bool isTemperatureRefusal(const Reply& reply)
{
    return reply.status == 400 && reply.body.contains("`temperature` is deprecated");
}

// `request` is a reference held by a coroutine that suspends, so it must outlive the task; send()
// keeps it in its own frame.
QCoro::Task<Reply> roundTrip(const Request& request, QByteArray payload, CancellationRef cancel)
{
    QNetworkRequest built(messagesURL());
    built.setRawHeader("content-type", "application/json");
    built.setRawHeader("x-api-key", request.apiKey.toUtf8());
    built.setRawHeader("anthropic-version", version.toUtf8());

    QNetworkReply* reply = NetworkSession::shared().post(built, payload);
    std::unique_ptr<QNetworkReply, LaterDeleter> owner(reply);
    // Shared with the timer's handler and read after the wait to tell a time-out from a cancel,
    // since both end in abort().
    auto timedOut = std::make_shared<bool>(false);
    QPointer<QNetworkReply> guarded(reply);
    // Released later: the reply may end inside this timer's own signal.
    std::unique_ptr<Timer, LaterDeleter> timer(platform::service<Clock>().createTimer().release());
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &Timer::timeout, [guarded, timedOut] {
        *timedOut = true;
        if (guarded)
            guarded->abort();
    });
    timer->start(request.timeout);
    // If `cancel` is already cancelled, the handler runs here, before the wait. Otherwise it stays
    // registered after the reply is gone, hence the guarded pointer.
    if (cancel)
        cancel->onCancel([guarded] {
            if (guarded)
                guarded->abort();
        });

    co_await qCoro(reply).waitForFinished();
    timer->stop();
    // Tested before the reply's error, because an aborted reply reports OperationCanceledError,
    // which the range test below would turn into the message about the connection.
    if (*timedOut)
        throw AITransportError(QStringLiteral("Anthropic took too long to answer. Try again."), true);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Errors below ContentAccessDenied are the connection's; above it Qt only names a status.
    // The user reads plain words; the network layer's own go to the log.
    const auto unreachable = [&] {
        transportLog.error(u"Anthropic request failed: %1", {pub(reply->errorString())});
        return AITransportError(
            QStringLiteral("Could not reach Anthropic. Check your internet connection, then try again."));
    };
    // A refused connection (error 1) throws here. A 401 answer arrives as
    // AuthenticationRequiredError (204), above ContentAccessDenied (201), and is returned with its
    // status and body.
    if (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        throw unreachable();
    if (!status.isValid()) {
        if (error != QNetworkReply::NoError)
            throw unreachable();
        throw NotHTTPResponse{};
    }
    co_return Reply{status.toInt(), reply->readAll()};
}

} // namespace

QUrl messagesURL()
{
    QString base = DevEnvFile::resolve({apiURLName.toString()})
                       .value_or(QStringLiteral(MURNAVEL_BUILD_ANTHROPIC_URL))
                       .trimmed();
    // A base ending in "//" loses both slashes, so the path added below starts with a single one;
    // an empty base ends the loop.
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QStringLiteral("/v1/messages"));
}

std::optional<QString> personalKey()
{
    return DevEnvFile::resolve({QStringLiteral("MURNAVEL_ANTHROPIC_KEY"), QStringLiteral("ANTHROPIC_API_KEY")});
}

QByteArray body(const Request& request, bool withTemperature)
{
    QJsonObject object{
        {QStringLiteral("model"), request.model},
        {QStringLiteral("max_tokens"), request.maxTokens},
        {QStringLiteral("system"), request.system},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("content"), request.userContent}}}},
    };
    // An undefined temperature leaves the key out whatever `withTemperature` says.
    if (withTemperature && !request.temperature.isUndefined())
        object.insert(QStringLiteral("temperature"), request.temperature);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QCoro::Task<Reply> send(Request request, CancellationRef cancel)
{
    const bool withTemperature = !request.temperature.isUndefined() && !refusesTemperature(request.model);
    Reply first = co_await roundTrip(request, body(request, withTemperature), cancel);
    if (!withTemperature || !isTemperatureRefusal(first))
        co_return first;
    // Noted before the cancel test, so a call cancelled at this point still spares the next one
    // the refusal.
    noteRefusesTemperature(request.model);
    if (cancel && cancel->isCancelled())
        co_return first;
    Reply second = co_await roundTrip(request, body(request, false), cancel);
    co_return second;
}

void resetForTesting()
{
    QMutexLocker locker(&temperatureLock);
    modelsRefusingTemperature().clear();
}

} // namespace AnthropicMessages
