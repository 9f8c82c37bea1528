#pragma once

#include "account/cloudclienterror.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Supplies tokens to the cloud client; for the shared client that is the auth session.
class CloudAuthProviding
{
public:
    virtual ~CloudAuthProviding() = default;

    virtual QCoro::Task<std::optional<QString>> validIDToken() = 0;
    virtual QCoro::Task<std::optional<QString>> refreshAfterUnauthorized() = 0;
    virtual void signOut() = 0;
};

// The provider of the shared client: AuthSession::shared().
class AuthSessionCloudAuth : public CloudAuthProviding
{
public:
    QCoro::Task<std::optional<QString>> validIDToken() override;
    QCoro::Task<std::optional<QString>> refreshAfterUnauthorized() override;
    void signOut() override;
};

// An answer of the proxy, whatever its status.
struct CloudRawReply
{
    QByteArray body;
    int status = 0;
};

// The single-use token of a realtime transcription session.
struct RealtimeTokenResponse
{
    QString token;
    [[nodiscard]] static std::optional<RealtimeTokenResponse> fromJson(const QByteArray& body);
};

// A reply whose content does not matter, as long as it is a JSON object.
struct EmptyAcknowledgement
{
    [[nodiscard]] static std::optional<EmptyAcknowledgement> fromJson(const QByteArray& body);
};

// The one client of the maker's cloud proxy. Every request carries the install identifier and,
// while signed in, the bearer ID token. A 401 to a request that carried a token is repeated
// once with a fresh token; a second 401 signs the user out and is still the call's answer.
// A wall-clock cap, when given, bounds the whole call including the token refresh.
//
// The decoding operations (`post`, `get`) need a reply type with
// `static std::optional<T> fromJson(const QByteArray&)`.
class CloudClient
{
public:
    using Seconds = std::chrono::duration<double>;

    CloudClient(QNetworkAccessManager* session, std::shared_ptr<CloudAuthProviding> auth);

    // Uses the process's network session and the auth session.
    static CloudClient& shared();

    template <class T>
    QCoro::Task<T> post(QUrl url, QJsonValue body, Seconds timeout, std::optional<Seconds> wallClockCap = std::nullopt)
    {
        const CloudRawReply reply = co_await send(makeRequest(Method::post, std::move(url), encode(body), timeout),
                                                  wallClockCap);
        co_return decode<T>(reply);
    }

    template <class T>
    QCoro::Task<T> get(QUrl url, Seconds timeout)
    {
        const CloudRawReply reply = co_await send(makeRequest(Method::get, std::move(url), {}, timeout), std::nullopt);
        co_return decode<T>(reply);
    }

    // Every answer, 4xx and 5xx included, comes back with its body.
    QCoro::Task<CloudRawReply> postJSONObject(QUrl url, QJsonObject payload, Seconds timeout,
                                              std::optional<Seconds> wallClockCap = std::nullopt);

private:
    enum class Method { get, post, postObject };
    struct Request
    {
        Method method = Method::get;
        QUrl url;
        QByteArray body;
        Seconds timeout{0};
    };
    struct CallGuard;

    static Request makeRequest(Method method, QUrl url, QByteArray body, Seconds timeout)
    {
        return Request{method, std::move(url), std::move(body), timeout};
    }
    static QByteArray encode(const QJsonValue& value);
    // Throws httpFailure outside 2xx and transport when the body does not decode.
    static void checkStatus(const CloudRawReply& reply);
    [[noreturn]] static void throwUndecodable();

    template <class T>
    static T decode(const CloudRawReply& reply)
    {
        checkStatus(reply);
        auto value = T::fromJson(reply.body);
        if (!value)
            throwUndecodable();
        return std::move(*value);
    }

    QCoro::Task<CloudRawReply> send(Request request, std::optional<Seconds> wallClockCap);
    QCoro::Task<CloudRawReply> perform(Request request, std::shared_ptr<CallGuard> guard);
    QCoro::Task<CloudRawReply> roundTrip(const Request& request, const std::optional<QString>& token,
                                         std::shared_ptr<CallGuard> guard);
    QCoro::Task<CloudRawReply> capped(Request request, Seconds cap);

    QNetworkAccessManager* m_session;
    std::shared_ptr<CloudAuthProviding> m_auth;
};
