/*
 * Checks the Firebase REST client at the HTTP level: the exact URL, headers and body it sends, and
 * how it turns replies into tokens or a FirebaseAuthError. Most tests talk to a loopback server
 * whose answers they set beforehand; the transport tests inject a function that throws, or use an
 * address where nothing listens. The last test goes through the shared log store to confirm that
 * failed calls leave no key, token, code or address in it.
 */
#include "support/asynctest.h"

#include "account/firebaseauth.h"
#include "account/networksession.h"
#include "platform/log.h"
#include "support/testplatform.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Expected request targets are built from this value, and the log test searches for it.
const QString apiKey = QStringLiteral("AIzaTestKey0123456789abcdefghijklmnopq");

// Account calls answer in camelCase with expiresIn as a string; "3600" becomes the number 3600 in
// FirebaseTokens.
const QByteArray tokensBody = R"({"idToken":"id-1","refreshToken":"rt-1","localId":"uid-1","expiresIn":"3600","email":"a@b.co"})";

class FirebaseAuthTest : public testing::Test
{
protected:
    FirebaseAuthTest()
    {
        NetworkSession::shared().setProxy(QNetworkProxy::NoProxy);
        testplatform::environment().set(QStringLiteral("MURNAVEL_AUTH_LINK_HOST"), QStringLiteral("murnavel.example"));
    }

    // The first endpoint serves the accounts calls and already contains /v1/. The second serves
    // token refresh and is the bare server address, yet refresh still arrives at /v1/token, so the
    // client adds that part itself.
    FirebaseAuthREST::Endpoints endpoints() const
    {
        QUrl toolkit = server.baseURL();
        toolkit.setPath(QStringLiteral("/v1/"));
        return {toolkit, server.baseURL()};
    }

    // A body that isn't a JSON object gives an empty object rather than an error. Refresh sends a
    // form, so its test compares the raw body instead.
    QJsonObject requestJson(int index) const
    {
        return QJsonDocument::fromJson(server.requests().at(index).body).object();
    }

    LoopbackServer server;
    FirebaseAuthREST api{apiKey, endpoints()};
};

// The nonce is the one difference in shape between the two requests: Apple's postBody has three
// items, Google's has two.
TEST_F(FirebaseAuthTest, ProviderSignInRequest)
{
    server.answerAll(200, tokensBody);
    const auto apple = settle(api.signInWithIdp(QStringLiteral("apple.com"), QStringLiteral("apple+token/="),
                                                QStringLiteral("raw-nonce")));
    ASSERT_TRUE(apple.value);
    EXPECT_EQ(*apple.value, (FirebaseTokens{QStringLiteral("id-1"), QStringLiteral("rt-1"), 3600, QStringLiteral("uid-1"),
                                            QStringLiteral("a@b.co")}));
    const auto google = settle(api.signInWithIdp(QStringLiteral("google.com"), QStringLiteral("g-token"), std::nullopt));
    ASSERT_TRUE(google.value);

    const HttpRequest& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/accounts:signInWithIdp?key=" + apiKey.toLatin1());
    EXPECT_EQ(request.header("content-type"), "application/json");
    const QJsonObject body = requestJson(0);
    EXPECT_EQ(body.value(QStringLiteral("requestUri")).toString(), u"http://localhost");
    EXPECT_EQ(body.value(QStringLiteral("returnSecureToken")), QJsonValue(true));
    EXPECT_EQ(body.value(QStringLiteral("returnIdpCredential")), QJsonValue(true));
    // Decoding must give back the original token, including its plus, slash and equals sign.
    const QUrlQuery appleItems(body.value(QStringLiteral("postBody")).toString());
    EXPECT_EQ(appleItems.queryItems(QUrl::FullyDecoded),
              (QList<QPair<QString, QString>>{{QStringLiteral("id_token"), QStringLiteral("apple+token/=")},
                                              {QStringLiteral("providerId"), QStringLiteral("apple.com")},
                                              {QStringLiteral("nonce"), QStringLiteral("raw-nonce")}}));
    // Checks the encoded form as well, because a bare plus in a form body is commonly read as a
    // space and would corrupt the token.
    EXPECT_TRUE(body.value(QStringLiteral("postBody")).toString().contains(u"apple%2Btoken%2F%3D"));
    const QUrlQuery googleItems(requestJson(1).value(QStringLiteral("postBody")).toString());
    EXPECT_EQ(googleItems.queryItems().size(), 2);
    EXPECT_FALSE(googleItems.hasQueryItem(QStringLiteral("nonce")));
}

// The client sends the address exactly as given, capitals included, so normalising it is up to the
// caller.
TEST_F(FirebaseAuthTest, EmailLinkRequests)
{
    server.setHandler([](const HttpRequest& request) {
        return request.path().endsWith(u"sendOobCode") ? HttpResponse{200, R"({"email":"x"})"}
                                                       : HttpResponse{200, R"({"idToken":"i","refreshToken":"r","localId":"u","expiresIn":"60"})"};
    });
    ASSERT_TRUE(settle(api.sendSignInLink(QStringLiteral("Me@Example.com"))).value);
    const auto signedIn = settle(api.signInWithEmailLink(QStringLiteral("me@example.com"), QStringLiteral("CODE")));
    ASSERT_TRUE(signedIn.value);
    // The reply above has no email, which is allowed and leaves the optional empty; a reply
    // without localId is refused.
    EXPECT_FALSE(signedIn.value->email.has_value());

    EXPECT_EQ(server.requests()[0].target, "/v1/accounts:sendOobCode?key=" + apiKey.toLatin1());
    // The host in continueUrl is the one set through the environment in the fixture.
    EXPECT_EQ(requestJson(0), (QJsonObject{{QStringLiteral("requestType"), QStringLiteral("EMAIL_SIGNIN")},
                                           {QStringLiteral("email"), QStringLiteral("Me@Example.com")},
                                           {QStringLiteral("continueUrl"), QStringLiteral("https://murnavel.example/auth/link")},
                                           {QStringLiteral("canHandleCodeInApp"), true}}));
    EXPECT_EQ(server.requests()[1].target, "/v1/accounts:signInWithEmailLink?key=" + apiKey.toLatin1());
    EXPECT_EQ(requestJson(1), (QJsonObject{{QStringLiteral("email"), QStringLiteral("me@example.com")},
                                           {QStringLiteral("oobCode"), QStringLiteral("CODE")}}));
}

// Refresh differs from the account calls in both directions: it sends a form instead of JSON, and
// its reply uses snake_case names. It brings no email, so that field stays empty.
TEST_F(FirebaseAuthTest, RefreshRequest)
{
    server.answerAll(200, R"({"id_token":"id-2","refresh_token":"rt-2","user_id":"uid-1","expires_in":"3600"})");
    const auto refreshed = settle(api.refresh(QStringLiteral("rt+1/x")));
    ASSERT_TRUE(refreshed.value);
    EXPECT_EQ(*refreshed.value, (FirebaseTokens{QStringLiteral("id-2"), QStringLiteral("rt-2"), 3600,
                                                QStringLiteral("uid-1"), std::nullopt}));
    const HttpRequest& request = server.requests()[0];
    EXPECT_EQ(request.target, "/v1/token?key=" + apiKey.toLatin1());
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    // rt+1/x must arrive as rt%2B1%2Fx, or the server would see a different token.
    EXPECT_EQ(request.body, "grant_type=refresh_token&refresh_token=rt%2B1%2Fx");
}

// A permanent code in a 4xx reply becomes credentialRejected, which holds just the code. Other
// HTTP failures become server errors with the status and whole message, and a 200 with the wrong
// shape is badResponse.
TEST_F(FirebaseAuthTest, ErrorMapping)
{
    using K = FirebaseAuthError;
    struct Case
    {
        const char* name;
        int status;
        QByteArray body;
        int operation;   // 0 provider sign-in, 1 send link, 2 refresh
        std::optional<FirebaseAuthError> error;
    };
    // The code inside the body stays at 400 whatever the HTTP status is. The TOKEN_EXPIRED row
    // answers with 500 and expects 500, so the error's status must come from HTTP and not from the
    // body.
    auto message = [](const char* text) {
        return QByteArray(R"({"error":{"code":400,"message":")") + text + R"("}})";
    };
    // "INVALID_OOB_CODE : The action code is invalid." is cut to INVALID_OOB_CODE, while
    // "WEAK_PASSWORD : too short" is kept whole because it isn't treated as permanent.
    // needConfirmation counts as a refusal only when true, even though the reply is a 200 with an
    // idToken.
    const QList<Case> cases{
        {"permanent code with explanation", 400, message("INVALID_OOB_CODE : The action code is invalid."), 0,
         K::credentialRejected(QStringLiteral("INVALID_OOB_CODE"))},
        {"other 4xx keeps the whole message", 400, message("WEAK_PASSWORD : too short"), 0,
         K::server(400, QStringLiteral("WEAK_PASSWORD : too short"))},
        {"permanent code only for 4xx", 500, message("TOKEN_EXPIRED"), 2, K::server(500, QStringLiteral("TOKEN_EXPIRED"))},
        {"refresh refused for good", 400, message("INVALID_REFRESH_TOKEN"), 2,
         K::credentialRejected(QStringLiteral("INVALID_REFRESH_TOKEN"))},
        {"empty 403", 403, "", 0, K::server(403, QString())},
        {"array on send link", 200, "[1]", 1, K::badResponse()},
        {"array on sign-in", 200, "[1]", 0, K::badResponse()},
        {"needConfirmation", 200, R"({"needConfirmation":true,"idToken":"i"})", 0,
         K::credentialRejected(QStringLiteral("NEED_CONFIRMATION"))},
        {"needConfirmation false", 200, R"({"needConfirmation":false,"idToken":"i","refreshToken":"r","localId":"u","expiresIn":"1"})", 0,
         std::nullopt},
        {"numeric expiresIn", 200, R"({"idToken":"i","refreshToken":"r","localId":"u","expiresIn":3600})", 0, K::badResponse()},
        {"missing localId", 200, R"({"idToken":"i","refreshToken":"r","expiresIn":"1"})", 0, K::badResponse()},
        {"numeric expires_in", 200, R"({"id_token":"i","refresh_token":"r","user_id":"u","expires_in":60})", 2, K::badResponse()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answerAll(c.status, c.body);
        std::optional<FirebaseAuthError> error;
        if (c.operation == 0)
            error = settle(api.signInWithIdp(QStringLiteral("google.com"), QStringLiteral("t"), std::nullopt)).errorAs<FirebaseAuthError>();
        else if (c.operation == 1)
            error = settle(api.sendSignInLink(QStringLiteral("a@b.co"))).errorAs<FirebaseAuthError>();
        else
            error = settle(api.refresh(QStringLiteral("rt"))).errorAs<FirebaseAuthError>();
        // A row without an expected error must succeed. The guard below keeps a mismatch here from
        // reading an empty optional.
        EXPECT_EQ(error.has_value(), c.error.has_value());
        if (error && c.error) {
            // Comparing field by field shows which part of the error differs.
            EXPECT_EQ(int(error->kind()), int(c.error->kind()));
            EXPECT_EQ(error->status(), c.error->status());
            EXPECT_EQ(error->text(), c.error->text());
        }
    }
}

// A FirebaseAuthError from the transport passes through unchanged, while another exception is
// wrapped as a transport error carrying its text.
TEST_F(FirebaseAuthTest, TransportErrors)
{
    FirebaseAuthREST notHTTP(apiKey, endpoints(), [](QNetworkRequest, QByteArray) -> QCoro::Task<TransportReply> {
        throw FirebaseAuthError::badResponse();
        // Not reached, but a co_return makes the lambda a coroutine, so the exception travels in
        // the task instead of escaping from the call.
        co_return TransportReply{};
    });
    EXPECT_EQ(settle(notHTTP.refresh(QStringLiteral("rt"))).errorAs<FirebaseAuthError>(), FirebaseAuthError::badResponse());

    FirebaseAuthREST failing(apiKey, endpoints(), [](QNetworkRequest, QByteArray) -> QCoro::Task<TransportReply> {
        throw std::runtime_error("offline");
        co_return TransportReply{};
    });
    EXPECT_EQ(settle(failing.refresh(QStringLiteral("rt"))).errorAs<FirebaseAuthError>(),
              FirebaseAuthError::transport(QStringLiteral("offline")));

    QUrl closed;
    {
        // The server lives just long enough to supply a port. It is gone at the end of the block,
        // so connecting to that address should fail.
        LoopbackServer gone;
        closed = gone.baseURL();
    }
    FirebaseAuthREST unreachable(apiKey, {closed, closed});
    const auto error = settle(unreachable.refresh(QStringLiteral("rt"))).errorAs<FirebaseAuthError>();
    ASSERT_TRUE(error);
    // The kind alone is checked, as the text of a connection error depends on the platform.
    EXPECT_EQ(error->kind(), FirebaseAuthError::Kind::transport);
}

// Request URLs carry the key and bodies carry tokens and codes: none of it reaches the log.
TEST_F(FirebaseAuthTest, KeysAndTokensAreNeverLogged)
{
    // Both calls fail on purpose, one as a rejected credential and one as a server error, to cover
    // what is logged on either path.
    server.answerAll(400, R"({"error":{"message":"INVALID_REFRESH_TOKEN"}})");
    (void)settle(api.refresh(QStringLiteral("secret-refresh-token")));
    server.answerAll(500, R"({"error":{"message":"oops"}})");
    (void)settle(api.signInWithEmailLink(QStringLiteral("me@example.com"), QStringLiteral("secret-oob-code")));
    const auto entries = LogStore::shared().recent();
    // With an empty log the loop below would pass without checking anything.
    ASSERT_FALSE(entries.isEmpty());
    for (const LogEntry& entry : entries) {
        SCOPED_TRACE(entry.message.toStdString());
        EXPECT_FALSE(entry.message.contains(apiKey));
        EXPECT_FALSE(entry.message.contains(u"key="));
        // Both secrets above start with this prefix, so one check covers the refresh token and the
        // link code.
        EXPECT_FALSE(entry.message.contains(u"secret-"));
        EXPECT_FALSE(entry.message.contains(u"me@example.com"));
    }
}

} // namespace
