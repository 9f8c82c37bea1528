#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

// The result of every Firebase sign-in and refresh.
struct FirebaseTokens
{
    QString idToken;
    QString refreshToken;
    double expiresIn = 0;      // seconds until idToken expires
    QString uid;
    std::optional<QString> email;

    friend bool operator==(const FirebaseTokens&, const FirebaseTokens&) = default;
};

class FirebaseAuthError : public std::exception
{
public:
    enum class Kind { credentialRejected, server, transport, badResponse };

    [[nodiscard]] static FirebaseAuthError credentialRejected(QString code) { return {Kind::credentialRejected, 0, std::move(code)}; }
    [[nodiscard]] static FirebaseAuthError server(int status, QString message) { return {Kind::server, status, std::move(message)}; }
    [[nodiscard]] static FirebaseAuthError transport(QString message) { return {Kind::transport, 0, std::move(message)}; }
    [[nodiscard]] static FirebaseAuthError badResponse() { return {Kind::badResponse, 0, {}}; }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int status() const { return m_status; }
    // The code of credentialRejected, or the message of server and transport.
    [[nodiscard]] const QString& text() const { return m_text; }

    [[nodiscard]] const char* what() const noexcept override { return "firebase auth error"; }
    friend bool operator==(const FirebaseAuthError& a, const FirebaseAuthError& b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_text == b.m_text;
    }

private:
    FirebaseAuthError(Kind kind, int status, QString text) : m_kind(kind), m_status(status), m_text(std::move(text)) {}

    Kind m_kind;
    int m_status;
    QString m_text;
};

// Codes of the service that refuse a credential for good.
[[nodiscard]] bool isPermanentFirebaseCode(const QString& code);

// Firebase Authentication as the coordinator and the session see it.
class FirebaseAuthAPI
{
public:
    virtual ~FirebaseAuthAPI() = default;

    virtual QCoro::Task<FirebaseTokens> signInWithIdp(QString providerID, QString idToken,
                                                      std::optional<QString> rawNonce) = 0;
    virtual QCoro::Task<void> sendSignInLink(QString email) = 0;
    virtual QCoro::Task<FirebaseTokens> signInWithEmailLink(QString email, QString oobCode) = 0;
    virtual QCoro::Task<FirebaseTokens> refresh(QString refreshToken) = 0;
};

// One HTTP round trip: the body and the status. Throws FirebaseAuthError (transport for a
// failed connection, badResponse for an answer that is not HTTP).
struct TransportReply
{
    QByteArray body;
    int status = 0;
};
using AuthTransport = std::function<QCoro::Task<TransportReply>(QNetworkRequest request, QByteArray body)>;

// Firebase's provider identifiers: the providers' bare domain names.
inline constexpr QStringView appleProviderID = u"apple.com";
inline constexpr QStringView googleProviderID = u"google.com";

// The client of Firebase Authentication's REST API. The key travels only in the query of the
// request URL, which is never logged.
class FirebaseAuthREST : public FirebaseAuthAPI
{
public:
    struct Endpoints
    {
        QUrl identityToolkit;   // ends in "/v1/"
        QUrl secureToken;       // the service's origin; "/v1/token" is appended
    };

    FirebaseAuthREST(QString apiKey, Endpoints endpoints, AuthTransport transport = urlSessionTransport());
    // The build's key and hosts.
    [[nodiscard]] static Endpoints buildEndpoints();

    QCoro::Task<FirebaseTokens> signInWithIdp(QString providerID, QString idToken,
                                              std::optional<QString> rawNonce) override;
    QCoro::Task<void> sendSignInLink(QString email) override;
    QCoro::Task<FirebaseTokens> signInWithEmailLink(QString email, QString oobCode) override;
    QCoro::Task<FirebaseTokens> refresh(QString refreshToken) override;

    // Round trips through the process's network session.
    [[nodiscard]] static AuthTransport urlSessionTransport();
    // "a=1&b=2" with every key and value percent-encoded (all but the unreserved characters).
    [[nodiscard]] static QByteArray formEncoded(const QList<QPair<QString, QString>>& items);
    [[nodiscard]] static FirebaseTokens identityToolkitTokens(const QJsonObject& object);

private:
    QCoro::Task<QJsonObject> postJSON(QString method, QJsonObject body);
    QCoro::Task<QJsonObject> send(QNetworkRequest request, QByteArray body);

    QString m_apiKey;
    Endpoints m_endpoints;
    AuthTransport m_transport;
};
