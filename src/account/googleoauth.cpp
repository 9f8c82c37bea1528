/*
 * Handles the two ends of Google's code flow that lie on either side of the browser. code() checks
 * the redirect and extracts the authorization code, and exchange() posts that code with the PKCE
 * verifier to obtain an ID token. The redirect URI in the exchange has to equal the one used for
 * the authorization request.
 */
#include "account/googleoauth.h"

#include "account/cloudconfig.h"
#include "account/signinerror.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

// A parameter that is present but empty gives an empty string, not none, so "?error=" still counts
// as an error.
std::optional<QString> firstItem(const QUrlQuery& query, const QString& name)
{
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

// An error is reported before the state is compared, so a refusal without a state still gets its
// own message. A code is returned only after the state has matched.
QString GoogleOAuth::code(const QUrl& callback, const QString& expectedState)
{
    const QUrlQuery query(callback);
    if (const auto error = firstItem(query, QStringLiteral("error"))) {
        if (*error == u"access_denied")
            throw SignInError::cancelled();
        throw SignInError::providerError(*error);
    }
    const auto state = firstItem(query, QStringLiteral("state"));
    if (!state || *state != expectedState)
        throw SignInError::stateMismatch();
    const auto code = firstItem(query, QStringLiteral("code"));
    if (!code || code->isEmpty())
        throw SignInError::missingToken();
    return *code;
}

QCoro::Task<QString> GoogleOAuth::exchange(Exchange request, AuthTransport transport)
{
    QNetworkRequest http(CloudConfig::appendingPath(request.tokenBase, u"/token"));
    http.setTransferTimeout(15000);
    http.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    QList<QPair<QString, QString>> items{{QStringLiteral("client_id"), request.clientID},
                                         {QStringLiteral("code"), request.code},
                                         {QStringLiteral("code_verifier"), request.verifier},
                                         {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                         {QStringLiteral("redirect_uri"), request.redirectURI}};
    if (!request.clientSecret.isEmpty())
        items.insert(1, {QStringLiteral("client_secret"), request.clientSecret});

    TransportReply reply;
    try {
        reply = co_await transport(http, FirebaseAuthREST::formEncoded(items));
    } catch (const FirebaseAuthError& error) {
        if (error.kind() == FirebaseAuthError::Kind::transport)
            throw;
        // Any other kind, such as badResponse, is turned into transport, leaving callers a single
        // FirebaseAuthError kind to handle.
        throw FirebaseAuthError::transport(QStringLiteral("The token answer was not an HTTP response."));
    } catch (const std::exception& error) {
        throw FirebaseAuthError::transport(QString::fromUtf8(error.what()));
    }

    // A body that is not a JSON object becomes an empty one: with status 200 it ends in
    // missingToken, with status 500 in "HTTP 500".
    const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
    if (reply.status < 200 || reply.status > 299) {
        const QJsonValue error = object.value(QStringLiteral("error"));
        throw SignInError::providerError(error.isString() ? error.toString()
                                                          : QStringLiteral("HTTP %1").arg(reply.status));
    }
    const QJsonValue idToken = object.value(QStringLiteral("id_token"));
    if (!idToken.isString())
        throw SignInError::missingToken();
    co_return idToken.toString();
}
