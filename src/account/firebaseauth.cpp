/*
 * Talks to Firebase Authentication over HTTP and turns its answers into tokens or a
 * FirebaseAuthError. The sign-in calls build a JSON body and go through postJSON(), while
 * refresh() builds a form for a different host; both paths meet in send(), which runs the
 * transport and sorts the outcome by status and body. A successful object then has its token
 * fields checked before the caller gets them. The transport is injected, and its default posts
 * through the shared network session.
 */
#include "account/firebaseauth.h"

#include "account/accountsettings.h"
#include "account/authconfig.h"
#include "account/cloudconfig.h"
#include "account/networksession.h"
#include "platform/log.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QUrlQuery>

#include <QCoroNetworkReply>

#include <memory>

namespace {

const Log logger(u"auth.firebase");
constexpr int requestTimeoutMs = 15000;

// The timeout covers a stalled transfer: after 15 seconds without any bytes Qt aborts the request,
// which the default transport reports as a transport error.
QNetworkRequest makeRequest(const QUrl& url, const char* contentType)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(requestTimeoutMs);
    request.setRawHeader("Content-Type", contentType);
    return request;
}

// Reads lifetimes that arrive as JSON strings: "3600" gives 3600.0. A bare JSON number or
// unreadable text gives none, which the callers treat as a bad response.
std::optional<double> numberText(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

} // namespace

// The comparison is exact and case-sensitive, so the caller has to cut the code out of a longer
// message first.
bool isPermanentFirebaseCode(const QString& code)
{
    static const QSet<QString> codes{
        QStringLiteral("TOKEN_EXPIRED"),        QStringLiteral("USER_DISABLED"),
        QStringLiteral("USER_NOT_FOUND"),       QStringLiteral("INVALID_REFRESH_TOKEN"),
        QStringLiteral("INVALID_GRANT_TYPE"),   QStringLiteral("MISSING_REFRESH_TOKEN"),
        QStringLiteral("INVALID_IDP_RESPONSE"), QStringLiteral("INVALID_OOB_CODE"),
        QStringLiteral("EXPIRED_OOB_CODE"),     QStringLiteral("INVALID_EMAIL"),
        QStringLiteral("OPERATION_NOT_ALLOWED"),
    };
    return codes.contains(code);
}

FirebaseAuthREST::FirebaseAuthREST(QString apiKey, Endpoints endpoints, AuthTransport transport)
    : m_apiKey(std::move(apiKey)), m_endpoints(std::move(endpoints)), m_transport(std::move(transport))
{
}

FirebaseAuthREST::Endpoints FirebaseAuthREST::buildEndpoints()
{
    return {AccountSettings::identityToolkitBaseURL(), AccountSettings::secureTokenBaseURL()};
}

AuthTransport FirebaseAuthREST::urlSessionTransport()
{
    // The lambda captures nothing and takes its arguments by value, so they live in the
    // coroutine's frame and stay valid while it is suspended.
    return [](QNetworkRequest request, QByteArray body) -> QCoro::Task<TransportReply> {
        QNetworkReply* reply = NetworkSession::shared().post(request, body);
        // The coroutine can be resumed from inside the reply's own finished signal, where a direct
        // delete would destroy the sender. The owner defers deletion, and does so on the throwing
        // paths as well.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
        co_await qCoro(reply).waitForFinished();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const auto error = reply->error();
        // Below 200: the connection failed. Other errors are Qt's names for HTTP statuses.
        if (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
            throw FirebaseAuthError::transport(reply->errorString());
        if (!status.isValid()) {
            if (error != QNetworkReply::NoError)
                throw FirebaseAuthError::transport(reply->errorString());
            throw FirebaseAuthError::badResponse();
        }
        // An HTTP refusal such as 400 also ends here, not as an exception: its Qt error lies
        // outside the connection range and it has a status. send() needs that body to read the
        // error code.
        co_return TransportReply{reply->readAll(), status.toInt()};
    };
}

// Names and values are encoded before they are joined, so a separator inside a value cannot split
// a pair: the value "x&y" becomes "x%26y". The result is plain ASCII, which lets callers convert
// it with fromLatin1().
QByteArray FirebaseAuthREST::formEncoded(const QList<QPair<QString, QString>>& items)
{
    QByteArray out;
    for (const auto& [name, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

// The method name is joined directly to the base path, with a slash added if the base lacks one:
// "/v1/" and "accounts:sendOobCode" give "/v1/accounts:sendOobCode". Setting the query replaces
// any query the endpoint had.
QCoro::Task<QJsonObject> FirebaseAuthREST::postJSON(QString method, QJsonObject body)
{
    QUrl url = m_endpoints.identityToolkit;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + method);
    url.setQuery(QUrlQuery{{QStringLiteral("key"), m_apiKey}});
    co_return co_await send(makeRequest(url, "application/json"), QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Returns the JSON object of a 2xx answer; every other outcome handled here leaves as a
// FirebaseAuthError, so callers need to check only the fields they want.
QCoro::Task<QJsonObject> FirebaseAuthREST::send(QNetworkRequest request, QByteArray body)
{
    TransportReply reply;
    try {
        reply = co_await m_transport(std::move(request), std::move(body));
    } catch (const FirebaseAuthError&) {
        // FirebaseAuthError is itself a std::exception. Without this handler the next one would
        // catch it and turn a badResponse into a transport error.
        throw;
    } catch (const std::exception& e) {
        throw FirebaseAuthError::transport(QString::fromUtf8(e.what()));
    }

    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    const std::optional<QJsonObject> object = doc.isObject() ? std::optional<QJsonObject>(doc.object()) : std::nullopt;
    if (reply.status >= 200 && reply.status <= 299) {
        if (!object)
            throw FirebaseAuthError::badResponse();
        co_return *object;
    }

    // A missing or oddly typed "error" yields an empty message rather than a failure, so an HTML
    // error page still produces a server error with its status.
    const QJsonValue messageValue = object ? object->value(QStringLiteral("error")).toObject().value(QStringLiteral("message"))
                                           : QJsonValue();
    const QString message = messageValue.isString() ? messageValue.toString() : QString();
    // Only the first word is the code: "USER_DISABLED : detail" gives "USER_DISABLED". The log
    // gets this code, while the full message travels in the server error.
    const QStringList words = message.split(u' ', Qt::SkipEmptyParts);
    const QString code = words.isEmpty() ? QString() : words.first();
    logger.notice(u"request refused with status %1, code %2", {pub(reply.status), pub(code)});
    // Both conditions are needed. A listed code with status 503 stays a server error, as does an
    // unlisted code with status 400.
    if (reply.status >= 400 && reply.status <= 499 && isPermanentFirebaseCode(code))
        throw FirebaseAuthError::credentialRejected(code);
    throw FirebaseAuthError::server(reply.status, message);
}

// Shared by both sign-in calls. The tokens, the user's identifier and the lifetime are required;
// the email is optional and its absence is no error.
FirebaseTokens FirebaseAuthREST::identityToolkitTokens(const QJsonObject& object)
{
    const QJsonValue idToken = object.value(QStringLiteral("idToken"));
    const QJsonValue refreshToken = object.value(QStringLiteral("refreshToken"));
    const QJsonValue localId = object.value(QStringLiteral("localId"));
    const std::optional<double> expiresIn = numberText(object.value(QStringLiteral("expiresIn")));
    if (!idToken.isString() || !refreshToken.isString() || !localId.isString() || !expiresIn)
        throw FirebaseAuthError::badResponse();
    const QJsonValue email = object.value(QStringLiteral("email"));
    return FirebaseTokens{idToken.toString(), refreshToken.toString(), *expiresIn, localId.toString(),
                          email.isString() ? std::optional<QString>(email.toString()) : std::nullopt};
}

QCoro::Task<FirebaseTokens> FirebaseAuthREST::signInWithIdp(QString providerID, QString idToken,
                                                            std::optional<QString> rawNonce)
{
    QList<QPair<QString, QString>> items{{QStringLiteral("id_token"), idToken}, {QStringLiteral("providerId"), providerID}};
    if (rawNonce)
        items.append({QStringLiteral("nonce"), *rawNonce});
    // The provider's credential is a form-encoded string carried inside the JSON body, so it is
    // encoded once as a form and then again as a JSON string.
    const QJsonObject body{
        {QStringLiteral("postBody"), QString::fromLatin1(formEncoded(items))},
        {QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
        {QStringLiteral("returnSecureToken"), true},
        {QStringLiteral("returnIdpCredential"), true},
    };
    const QJsonObject answer = co_await postJSON(QStringLiteral("accounts:signInWithIdp"), body);
    // This answer comes with a success status, so send() lets it through. It has to be caught
    // before the token fields are read.
    if (answer.value(QStringLiteral("needConfirmation")) == QJsonValue(true))
        throw FirebaseAuthError::credentialRejected(QStringLiteral("NEED_CONFIRMATION"));
    co_return identityToolkitTokens(answer);
}

// The answer's content is not used; returning without an exception is the sign of success.
QCoro::Task<void> FirebaseAuthREST::sendSignInLink(QString email)
{
    const QJsonObject body{
        {QStringLiteral("requestType"), QStringLiteral("EMAIL_SIGNIN")},
        {QStringLiteral("email"), email},
        {QStringLiteral("continueUrl"), AuthConfig::emailLinkContinueURL().toString(QUrl::FullyEncoded)},
        {QStringLiteral("canHandleCodeInApp"), true},
    };
    co_await postJSON(QStringLiteral("accounts:sendOobCode"), body);
}

// A used or outdated code that the service refuses with a listed code and a 4xx status surfaces as
// credentialRejected, not as a server error.
QCoro::Task<FirebaseTokens> FirebaseAuthREST::signInWithEmailLink(QString email, QString oobCode)
{
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("oobCode"), oobCode}};
    const QJsonObject answer = co_await postJSON(QStringLiteral("accounts:signInWithEmailLink"), body);
    co_return identityToolkitTokens(answer);
}

// This endpoint takes a form and answers in snake_case, so identityToolkitTokens() cannot read it.
// The refresh token returned is the one in the answer, which may differ from the argument. The
// email is left empty because none is read here; that says nothing about the account.
QCoro::Task<FirebaseTokens> FirebaseAuthREST::refresh(QString refreshToken)
{
    QUrl url = CloudConfig::appendingPath(m_endpoints.secureToken, u"/v1/token");
    url.setQuery(QUrlQuery{{QStringLiteral("key"), m_apiKey}});
    const QByteArray body = formEncoded({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                         {QStringLiteral("refresh_token"), refreshToken}});
    const QJsonObject answer = co_await send(makeRequest(url, "application/x-www-form-urlencoded"), body);

    const QJsonValue idToken = answer.value(QStringLiteral("id_token"));
    const QJsonValue newRefreshToken = answer.value(QStringLiteral("refresh_token"));
    const QJsonValue userId = answer.value(QStringLiteral("user_id"));
    const std::optional<double> expiresIn = numberText(answer.value(QStringLiteral("expires_in")));
    if (!idToken.isString() || !newRefreshToken.isString() || !userId.isString() || !expiresIn)
        throw FirebaseAuthError::badResponse();
    co_return FirebaseTokens{idToken.toString(), newRefreshToken.toString(), *expiresIn, userId.toString(), std::nullopt};
}
