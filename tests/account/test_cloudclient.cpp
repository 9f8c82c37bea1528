/*
 * Tests the client for the cloud proxy: the headers it sends, how it reacts to a 401, how it sorts
 * answers into results and errors, and its overall time limit. Requests go over real HTTP to a
 * loopback server, while a scripted provider supplies the tokens and counts how often it is asked.
 * The time limit runs on the test clock, so tests reach it by advancing that clock rather than by
 * waiting. A last test checks how proxy and relay addresses are built.
 */
#include "support/asynctest.h"

#include "account/authsession.h"
#include "account/cloudclient.h"
#include "account/cloudconfig.h"
#include "account/idtokencache.h"
#include "account/resumeonce.h"
#include "settings/installid.h"
#include "support/testplatform.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class FakeAuth : public CloudAuthProviding
{
public:
    QCoro::Task<std::optional<QString>> validIDToken() override
    {
        // Counted before the wait, so a call stuck at the gate is included.
        ++tokenCalls;
        // With a gate in place the caller is suspended until the test resumes it, which imitates a
        // slow token refresh.
        if (gate)
            co_return co_await *gate;
        co_return std::optional<QString>(token);   // a copy: g++ 12 moves from a member named in co_return
    }
    QCoro::Task<std::optional<QString>> refreshAfterUnauthorized() override
    {
        ++refreshCalls;
        co_return std::optional<QString>(refreshed);
    }
    void signOut() override { ++signOutCalls; }

    std::optional<QString> token;
    std::optional<QString> refreshed;
    std::optional<ResumeOnce<std::optional<QString>>> gate;
    int tokenCalls = 0;
    int refreshCalls = 0;
    int signOutCalls = 0;
};

class CloudClientTest : public testing::Test
{
protected:
    CloudClientTest()
    {
        // Keeps loopback requests away from any proxy set on the host.
        nam.setProxy(QNetworkProxy::NoProxy);
    }

    QUrl route(QStringView path) const { return CloudConfig::appendingPath(proxy.baseURL(), path); }

    // The client is built from the two members above it, so it has to stay last.
    LoopbackServer proxy;
    QNetworkAccessManager nam;
    std::shared_ptr<FakeAuth> auth = std::make_shared<FakeAuth>();
    CloudClient client{&nam, auth};
};

TEST_F(CloudClientTest, HeadersOfEachOperation)
{
    proxy.answerAll(200, "{}");
    auth->token = QStringLiteral("tok-1");
    ASSERT_TRUE(settle(client.post<EmptyAcknowledgement>(route(u"/v1/a"), QJsonObject{{QStringLiteral("x"), 1}}, 5s)).value);
    ASSERT_TRUE(settle(client.get<EmptyAcknowledgement>(route(u"/v1/b"), 5s)).value);
    // Makes the third call a signed-out one: it must still carry the install id but no
    // authorization header.
    auth->token.reset();
    ASSERT_TRUE(settle(client.postJSONObject(route(u"/v1/c"), QJsonObject{{QStringLiteral("y"), true}}, 5s)).value);

    ASSERT_EQ(proxy.count(), 3);
    // Each call was settled before the next began, so the recorded order matches the order of the
    // calls.
    const auto& post = proxy.requests()[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path(), u"/v1/a");
    EXPECT_EQ(post.header("x-murnavel-install"), InstallID::value().toUtf8());
    EXPECT_EQ(post.header("authorization"), "Bearer tok-1");
    EXPECT_EQ(post.header("content-type"), "application/json");
    EXPECT_EQ(post.body, R"({"x":1})");

    const auto& get = proxy.requests()[1];
    EXPECT_EQ(get.method, "GET");
    // A GET has no body, so it must not announce a content type either.
    EXPECT_FALSE(get.hasHeader("content-type"));
    EXPECT_TRUE(get.body.isEmpty());
    EXPECT_EQ(get.header("authorization"), "Bearer tok-1");

    const auto& signedOut = proxy.requests()[2];
    EXPECT_EQ(signedOut.header("x-murnavel-install"), InstallID::value().toUtf8());
    EXPECT_FALSE(signedOut.hasHeader("authorization"));
    EXPECT_EQ(signedOut.header("content-type"), "application/json");
    EXPECT_EQ(signedOut.body, R"({"y":true})");
}

// The 401 rule: at most two requests; a repeat only when a token was sent and a fresh one came.
TEST_F(CloudClientTest, UnauthorizedRule)
{
    struct Case
    {
        const char* name;
        std::optional<QString> token;
        std::optional<QString> refreshed;
        QList<int> statuses;      // answers in order
        int requests;
        // Refreshes and sign-outs are counted apart: a first 401 leads to a refresh if a token was
        // sent, and only a second 401 leads to a sign-out.
        int refreshes;
        int signOuts;
        int resultStatus;
    };
    const QList<Case> cases{
        {"signed out, 401", std::nullopt, QStringLiteral("new"), {401}, 1, 0, 0, 401},
        {"refresh yields nothing", QStringLiteral("old"), std::nullopt, {401}, 1, 1, 0, 401},
        {"401 then 200", QStringLiteral("old"), QStringLiteral("new"), {401, 200}, 2, 1, 0, 200},
        {"401 twice", QStringLiteral("old"), QStringLiteral("new"), {401, 401}, 2, 1, 1, 401},
        {"401 then 500", QStringLiteral("old"), QStringLiteral("new"), {401, 500}, 2, 1, 0, 500},
        {"400", QStringLiteral("old"), QStringLiteral("new"), {400}, 1, 0, 0, 400},
        {"403", QStringLiteral("old"), QStringLiteral("new"), {403}, 1, 0, 0, 403},
        {"429", QStringLiteral("old"), QStringLiteral("new"), {429}, 1, 0, 0, 429},
        {"500", QStringLiteral("old"), QStringLiteral("new"), {500}, 1, 0, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both entry points must follow the same rule, so each case runs through each of them,
        // with a new server and provider to start the counts at zero.
        for (const bool raw : {false, true}) {
            SCOPED_TRACE(raw ? "postJSONObject" : "post");
            LoopbackServer server;
            int answered = 0;
            server.setHandler([&](const HttpRequest&) {
                // A request beyond the listed answers gets 599, a status no case expects, so a
                // surplus repeat shows up in the result as well as in the count.
                const int status = c.statuses.value(answered, 599);
                ++answered;
                // Numbers the answers in their bodies. In "401 then 500" the second body is
                // {"n":2}, which proves that the caller sees the last answer and not the first.
                return HttpResponse{status, "{\"n\":" + QByteArray::number(answered) + "}"};
            });
            auto provider = std::make_shared<FakeAuth>();
            provider->token = c.token;
            provider->refreshed = c.refreshed;
            CloudClient cloud(&nam, provider);
            const QUrl url = CloudConfig::appendingPath(server.baseURL(), u"/v1/x");

            int status = 0;
            QByteArray body;
            if (raw) {
                // This entry point returns failure statuses as ordinary results, whereas post()
                // below reports them as an error carrying the status and body.
                const auto outcome = settle(cloud.postJSONObject(url, {}, 5s));
                ASSERT_TRUE(outcome.value);
                status = outcome.value->status;
                body = outcome.value->body;
            } else {
                const auto outcome = settle(cloud.post<EmptyAcknowledgement>(url, QJsonObject{}, 5s));
                if (outcome.value) {
                    // A successful post() yields the decoded value without its status; 200 is the
                    // only success in the table, so it is filled in here.
                    status = 200;
                } else {
                    const auto error = outcome.errorAs<CloudClientError>();
                    ASSERT_TRUE(error);
                    ASSERT_EQ(error->kind(), CloudClientError::Kind::httpFailure);
                    status = error->status();
                    body = error->body().toUtf8();
                }
            }
            EXPECT_EQ(server.count(), c.requests);
            EXPECT_EQ(provider->refreshCalls, c.refreshes);
            EXPECT_EQ(provider->signOutCalls, c.signOuts);
            EXPECT_EQ(status, c.resultStatus);
            if (status != 200)
                EXPECT_EQ(body, "{\"n\":" + QByteArray::number(c.requests) + "}");   // the last answer's body
            // The repeat must carry the refreshed token; sending the old one again would only be
            // refused again.
            if (c.requests == 2)
                EXPECT_EQ(server.requests()[1].header("authorization"), "Bearer new");
        }
    }
}

// Success covers the 2xx range, hence the pair 299 and 300. A success whose body cannot be decoded
// counts as a transport error, because no usable answer arrived, while a failure status keeps its
// body as text.
TEST_F(CloudClientTest, StatusAndDecoding)
{
    struct Case
    {
        const char* name;
        int status;
        QByteArray body;
        // Empty means that the answer should decode into a token.
        std::optional<CloudClientError::Kind> error;
        QString errorBody;
    };
    const QList<Case> cases{
        {"299 decodes", 299, R"({"token":"t"})", std::nullopt, {}},
        {"300 is a failure", 300, R"({"token":"t"})", CloudClientError::Kind::httpFailure, QStringLiteral(R"({"token":"t"})")},
        {"2xx empty body", 200, "", CloudClientError::Kind::transport, {}},
        {"2xx malformed", 200, "{nope", CloudClientError::Kind::transport, {}},
        {"token missing", 200, R"({"other":"t"})", CloudClientError::Kind::transport, {}},
        {"token not text", 200, R"({"token":5})", CloudClientError::Kind::transport, {}},
        {"error body not UTF-8", 502, "\xff\xfe bad", CloudClientError::Kind::httpFailure, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy.answerAll(c.status, c.body);
        const auto outcome = settle(client.post<RealtimeTokenResponse>(route(u"/v1/realtime-token"), QJsonObject{}, 5s, 5s));
        if (!c.error) {
            ASSERT_TRUE(outcome.value);
            EXPECT_EQ(outcome.value->token, u"t");
            continue;
        }
        const auto error = outcome.errorAs<CloudClientError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), *c.error);
        if (error->kind() == CloudClientError::Kind::httpFailure) {
            EXPECT_EQ(error->status(), c.status);
            // For a body that is not valid UTF-8 the expected text is empty. QString treats null
            // and empty as equal, so this check does not tell them apart.
            EXPECT_EQ(error->body(), c.errorBody);
        }
    }
}

TEST_F(CloudClientTest, ConnectionFailureIsTransport)
{
    QUrl closed;
    {
        // Destroyed at the end of the block, leaving an address where nothing listens.
        LoopbackServer gone;
        closed = CloudConfig::appendingPath(gone.baseURL(), u"/v1/x");
    }
    const auto outcome = settle(client.postJSONObject(closed, {}, 5s));
    const auto error = outcome.errorAs<CloudClientError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), CloudClientError::Kind::transport);
    // The underlying Qt error is kept, so a caller can tell why the connection failed.
    EXPECT_NE(error->networkError(), QNetworkReply::NoError);
}

TEST_F(CloudClientTest, WallClockCapAbortsTheRequest)
{
    proxy.setHandler([](const HttpRequest&) { return std::nullopt; });   // never answers by itself
    // The two durations are the request timeout and the cap on the whole call. With 30 s against
    // 2.5 s, only the cap can end this call.
    auto call = start(client.postJSONObject(route(u"/v1/polish"), {}, 30s, 2.5s));
    ASSERT_TRUE(spinUntil([&] { return proxy.heldCount() == 1; }));
    // One millisecond short of the cap the call must still be running; the next advance reaches
    // exactly 2500 ms and ends it.
    testplatform::clock().advance(2499ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(call->done);
    testplatform::clock().advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return call->done; }));
    const auto error = call->errorAs<CloudClientError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), CloudClientError::Kind::wallClockTimeout);
    // The HTTP exchange was cancelled, not left running.
    EXPECT_TRUE(spinUntil([&] { return proxy.droppedCount() == 1; }));
}

TEST_F(CloudClientTest, WallClockCapCoversTheTokenRefresh)
{
    proxy.answerAll(200, "{}");
    // The provider now blocks, so the call is stuck waiting for its token before any request
    // exists.
    auth->gate.emplace();
    auto call = start(client.postJSONObject(route(u"/v1/polish"), {}, 30s, 1s));
    EXPECT_FALSE(call->done);
    // The cap starts with the call, not with the request, so it expires although nothing has been
    // sent.
    testplatform::clock().advance(1s);
    ASSERT_TRUE(spinUntil([&] { return call->done; }));
    EXPECT_EQ(call->errorAs<CloudClientError>()->kind(), CloudClientError::Kind::wallClockTimeout);
    // The token arriving late starts no request.
    auth->gate->resume(QStringLiteral("late"));
    // Lets the abandoned call react to the late token, so that a request started by mistake would
    // be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(proxy.count(), 0);
}

TEST_F(CloudClientTest, AnswerBeforeTheCapStopsTheSleeper)
{
    proxy.answerAll(204, "");
    const auto outcome = settle(client.postJSONObject(route(u"/v1/x"), {}, 5s, 5s));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(outcome.value->status, 204);
    // A finished call must take its cap timer with it; otherwise a timer would linger on the clock
    // after each fast answer.
    EXPECT_EQ(testplatform::clock().activeTimerCount(), 0);
}

TEST(CloudConfigTest, RelayAndRoutes)
{
    // The relay address keeps the host but changes https to wss.
    EXPECT_EQ(CloudConfig::relayURL(QUrl(QStringLiteral("https://proxy.example.org"))),
              QUrl(QStringLiteral("wss://proxy.example.org/v1/realtime/assemblyai")));
    // The base ends in a slash and the path begins with one; the result must hold just one.
    EXPECT_EQ(CloudConfig::appendingPath(QUrl(QStringLiteral("https://h.example/")), u"/v1/funnel"),
              QUrl(QStringLiteral("https://h.example/v1/funnel")));
    // Sets the base address through the environment; both addresses below are derived from it.
    testplatform::environment().set(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), QStringLiteral("https://p.example"));
    EXPECT_EQ(CloudConfig::routeURL(u"/v1/funnel"), QUrl(QStringLiteral("https://p.example/v1/funnel")));
    EXPECT_EQ(CloudConfig::realtimeRelayURL(), QUrl(QStringLiteral("wss://p.example/v1/realtime/assemblyai")));
}

} // namespace
