#include "account/cloudclient.h"

#include "account/authsession.h"
#include "account/cloudrequestauth.h"
#include "account/laterdeleter.h"
#include "account/networksession.h"
#include "account/resumeonce.h"
#include "platform/clock.h"
#include "platform/service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

#include <QCoroNetworkReply>

// What a capped call shares with its attempts: the reply in flight, so the cap can abort it,
// and whether the cap has already ended the call, so no attempt starts after it.
struct CloudClient::CallGuard
{
    QPointer<QNetworkReply> reply;
    bool cutOff = false;
};

QCoro::Task<std::optional<QString>> AuthSessionCloudAuth::validIDToken()
{
    co_return co_await AuthSession::shared().validIDToken();
}

QCoro::Task<std::optional<QString>> AuthSessionCloudAuth::refreshAfterUnauthorized()
{
    co_return co_await AuthSession::shared().refreshAfterUnauthorized();
}

void AuthSessionCloudAuth::signOut()
{
    AuthSession::shared().signOut();
}

std::optional<RealtimeTokenResponse> RealtimeTokenResponse::fromJson(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue token = doc.object().value(QStringLiteral("token"));
    if (!doc.isObject() || !token.isString())
        return std::nullopt;
    return RealtimeTokenResponse{token.toString()};
}

std::optional<EmptyAcknowledgement> EmptyAcknowledgement::fromJson(const QByteArray& body)
{
    if (!QJsonDocument::fromJson(body).isObject())
        return std::nullopt;
    return EmptyAcknowledgement{};
}

CloudClient::CloudClient(QNetworkAccessManager* session, std::shared_ptr<CloudAuthProviding> auth)
    : m_session(session), m_auth(std::move(auth))
{
}

CloudClient& CloudClient::shared()
{
    static CloudClient client(&NetworkSession::shared(), std::make_shared<AuthSessionCloudAuth>());
    return client;
}

QByteArray CloudClient::encode(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A bare value: QJsonDocument holds only containers, so write it inside one and unwrap.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

void CloudClient::checkStatus(const CloudRawReply& reply)
{
    if (reply.status >= 200 && reply.status <= 299)
        return;
    // QString::fromUtf8 would replace bad sequences; the body must be valid UTF-8 or nothing.
    QString body;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(reply.body);
    if (!decoder.hasError())
        body = decoded;
    throw CloudClientError::httpFailure(reply.status, body);
}

void CloudClient::throwUndecodable()
{
    throw CloudClientError::transport(QNetworkReply::NoError, QStringLiteral("The reply could not be decoded."));
}

QCoro::Task<CloudRawReply> CloudClient::postJSONObject(QUrl url, QJsonObject payload, Seconds timeout,
                                                       std::optional<Seconds> wallClockCap)
{
    const QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    co_return co_await send(makeRequest(Method::postObject, std::move(url), body, timeout), wallClockCap);
}

QCoro::Task<CloudRawReply> CloudClient::send(Request request, std::optional<Seconds> wallClockCap)
{
    if (wallClockCap)
        co_return co_await capped(std::move(request), *wallClockCap);
    co_return co_await perform(std::move(request), std::make_shared<CallGuard>());
}

QCoro::Task<CloudRawReply> CloudClient::perform(Request request, std::shared_ptr<CallGuard> guard)
{
    const auto auth = m_auth;
    const std::optional<QString> token = co_await auth->validIDToken();
    CloudRawReply first = co_await roundTrip(request, token, guard);
    if (first.status != 401 || !token)
        co_return first;
    const std::optional<QString> fresh = co_await auth->refreshAfterUnauthorized();
    if (!fresh)
        co_return first;
    CloudRawReply second = co_await roundTrip(request, fresh, guard);
    if (second.status == 401)
        auth->signOut();
    co_return second;
}

QCoro::Task<CloudRawReply> CloudClient::roundTrip(const Request& request, const std::optional<QString>& token,
                                                  std::shared_ptr<CallGuard> guard)
{
    if (guard->cutOff)
        throw CloudClientError::wallClockTimeout();

    QNetworkRequest built(request.url);
    built.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    built.setTransferTimeout(int(std::chrono::ceil<std::chrono::milliseconds>(request.timeout).count()));
    if (request.method == Method::post)
        built.setRawHeader("Content-Type", "application/json");
    else if (request.method == Method::postObject)
        built.setRawHeader("content-type", "application/json");
    CloudRequestAuth::apply(built, token);

    QNetworkReply* reply = request.method == Method::get ? m_session->get(built)
                                                         : m_session->post(built, request.body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
    guard->reply = reply;
    co_await qCoro(reply).waitForFinished();
    guard->reply = nullptr;
    if (guard->cutOff)
        throw CloudClientError::wallClockTimeout();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Errors below 200 are the connection's (refused, time-out, cancelled, cut short, proxy):
    // no usable answer. Any other error is only Qt's reading of an HTTP status (it calls a 400
    // a protocol error), and the caller receives the status as such.
    if (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        throw CloudClientError::transport(error, reply->errorString());
    if (!status.isValid()) {
        if (error != QNetworkReply::NoError)
            throw CloudClientError::transport(error, reply->errorString());
        throw CloudClientError::notHTTP();
    }
    co_return CloudRawReply{reply->readAll(), status.toInt()};
}

QCoro::Task<CloudRawReply> CloudClient::capped(Request request, Seconds cap)
{
    auto guard = std::make_shared<CallGuard>();
    ResumeOnce<CloudRawReply> outcome;

    // The sleeper: the clock's timer, so tests move time by hand.
    // Released later: the call ends inside this timer's own signal when the cap wins.
    std::unique_ptr<Timer, LaterDeleter> sleeper(platform::service<Clock>().createTimer().release());
    sleeper->setSingleShot(true);
    QObject::connect(sleeper.get(), &Timer::timeout, [guard, outcome]() mutable {
        guard->cutOff = true;
        outcome.resumeWithError(CloudClientError::wallClockTimeout());
        if (guard->reply)
            guard->reply->abort();   // the call: its HTTP task is cancelled, not left running
    });
    sleeper->start(std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(cap)));

    // The call, detached: when the cap wins it ends on its own with an error nobody reads.
    [](CloudClient* self, Request request, std::shared_ptr<CallGuard> guard,
       ResumeOnce<CloudRawReply> outcome) -> QCoro::Task<> {
        try {
            CloudRawReply reply = co_await self->perform(std::move(request), guard);
            outcome.resume(std::move(reply));
        } catch (...) {
            outcome.resumeWithError(std::current_exception());
        }
    }(this, std::move(request), guard, outcome);

    co_return co_await outcome;
}
