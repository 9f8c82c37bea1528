/*
 * Tests the sign-in session against a loopback server that plays the token refresh endpoint, a
 * test keychain and a clock moved by hand. Most tests sign in with complete(), ask for a token,
 * and then compare the token, the number of refresh requests and what the keychain still holds.
 * settle() gives a finished outcome, while start() leaves a call pending so that a test can act in
 * the middle of a refresh. A handler that returns nullopt holds the request open until release()
 * answers it.
 */
#include "support/asynctest.h"

#include "account/authsession.h"
#include "account/cloudclient.h"
#include "account/cloudconfig.h"
#include "account/idtokencache.h"
#include "account/networksession.h"
#include "platform/log.h"
#include "support/testplatform.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString service = QStringLiteral("com.murnavel.auth.firebase");
const QString account = QStringLiteral("default");

// The keychain store, counting reads.
class CountingStore : public KeychainAuthTokenStore
{
public:
    // Counts before delegating, so a failed read is counted too. SignedOutAsksNothing relies on
    // this to show that the store was left alone.
    TokenStoreReadResult read() override
    {
        ++reads;
        return KeychainAuthTokenStore::read();
    }
    int reads = 0;
};

// Builds the JSON by plain concatenation, so the arguments must not contain quotes or backslashes.
// The user id matches the one in signInTokens().
QByteArray refreshAnswer(const char* idToken, const char* refreshToken = "rt-2")
{
    return QByteArray(R"({"id_token":")") + idToken + R"(","refresh_token":")" + refreshToken
        + R"(","user_id":"uid-1","expires_in":"3600"})";
}

class AuthSessionTest : public testing::Test
{
protected:
    AuthSessionTest()
    {
        // The servers listen on this machine, so a proxy configured on the host must not get in
        // between.
        NetworkSession::shared().setProxy(QNetworkProxy::NoProxy);
        // Sign-in hands out id-1 and a refresh hands out id-2, so the token a test receives shows
        // whether a refresh took place.
        firebase.answerAll(200, refreshAnswer("id-2"));
    }

    // The lifetime is in seconds. Passing 0 gives a token that already needs a refresh, which is
    // how many tests force one.
    FirebaseTokens signInTokens(double expiresIn = 3600) const
    {
        return {QStringLiteral("id-1"), QStringLiteral("rt-1"), expiresIn, QStringLiteral("uid-1"), QStringLiteral("me@example.com")};
    }
    // Reads the keychain directly instead of through the store, so checks made with it do not add
    // to the read count. Any status other than Ok comes back as nullopt, as does an item that
    // cannot be parsed if fromJson() reports it that way.
    std::optional<StoredCredential> stored() const
    {
        const auto item = testplatform::keychain().read(service, account);
        if (item.status != Keychain::Status::Ok)
            return std::nullopt;
        return StoredCredential::fromJson(item.secret);
    }
    int refreshRequests() const { return firebase.count(); }

    // The order of these members matters: the initializer of session uses the server's address,
    // the cache and the store, so all three must be declared before it.
    LoopbackServer firebase;
    IDTokenCache cache;
    std::shared_ptr<CountingStore> store = std::make_shared<CountingStore>();
    AuthSession session{store,
                        std::make_shared<FirebaseAuthREST>(QStringLiteral("key"),
                                                           FirebaseAuthREST::Endpoints{firebase.baseURL(), firebase.baseURL()}),
                        cache};
};

// An unusable item is deleted by restore(), whereas an item that merely could not be read stays in
// place for a later attempt.
TEST_F(AuthSessionTest, Restore)
{
    struct Case
    {
        const char* name;
        std::optional<QByteArray> item;
        bool keychainFails;
        AuthSession::State state;
        bool itemRemains;
    };
    const QList<Case> cases{
        {"no item", std::nullopt, false, AuthSession::State::signedOut(), false},
        {"malformed JSON", QByteArray("{uid"), false, AuthSession::State::signedOut(), false},
        {"missing refresh token", QByteArray(R"({"uid":"u"})"), false, AuthSession::State::signedOut(), false},
        {"valid", QByteArray(R"({"uid":"u","email":"e@x.io","refreshToken":"r","extra":1})"), false,
         AuthSession::State::signedIn(QStringLiteral("u"), QStringLiteral("e@x.io")), true},
        {"no email", QByteArray(R"({"uid":"u","refreshToken":"r"})"), false,
         AuthSession::State::signedIn(QStringLiteral("u"), std::nullopt), true},
        {"null email", QByteArray(R"({"uid":"u","email":null,"refreshToken":"r"})"), false,
         AuthSession::State::signedIn(QStringLiteral("u"), std::nullopt), true},
        // A locked or absent keyring must not cost the user the credential.
        {"keychain unavailable", QByteArray(R"({"uid":"u","refreshToken":"r"})"), true, AuthSession::State::signedOut(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one session and one keychain, so the item left by the previous case has
        // to go first.
        testplatform::keychain().remove(service, account);
        if (c.item)
            testplatform::keychain().write(service, account, *c.item);
        // Armed after the write above, so that the failure hits the read inside restore() and not
        // the setup.
        if (c.keychainFails)
            testplatform::keychain().failNextWith(QStringLiteral("locked"));
        session.restore();
        EXPECT_EQ(session.state(), c.state);
        EXPECT_EQ(testplatform::keychain().contains(service, account), c.itemRemains);
    }
    // Restoring relies on the stored credential alone; no case may have contacted the server.
    EXPECT_EQ(refreshRequests(), 0);
}

TEST_F(AuthSessionTest, CompleteStoresTheCredential)
{
    QSignalSpy changes(&session, &AuthSession::stateChanged);
    session.complete(signInTokens());
    EXPECT_EQ(session.state(), AuthSession::State::signedIn(QStringLiteral("uid-1"), QStringLiteral("me@example.com")));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(stored(), (StoredCredential{QStringLiteral("uid-1"), QStringLiteral("me@example.com"), QStringLiteral("rt-1")}));

    FirebaseTokens noEmail = signInTokens();
    // Without an e-mail the key is left out of the JSON altogether rather than written as null.
    // Comparing the whole object also catches any unexpected extra key.
    noEmail.email.reset();
    session.complete(noEmail);
    const QJsonObject json = QJsonDocument::fromJson(testplatform::keychain().read(service, account).secret).object();
    EXPECT_EQ(json, (QJsonObject{{QStringLiteral("uid"), QStringLiteral("uid-1")}, {QStringLiteral("refreshToken"), QStringLiteral("rt-1")}}));
    // Getting id-1 shows that the token came from the sign-in itself; a refresh would have
    // produced id-2.
    EXPECT_EQ(settle(session.validIDToken()).value, std::optional<QString>(QStringLiteral("id-1")));
}

// Pins the boundary of the refresh margin: with 301 seconds left the token is still used, with
// exactly 300 it is replaced.
TEST_F(AuthSessionTest, TokenWithThreeHundredSecondsLeftIsRefreshed)
{
    struct Case
    {
        const char* name;
        std::chrono::seconds left;
        QString token;
        int requests;
    };
    const QList<Case> cases{
        {"301 s left", 301s, QStringLiteral("id-1"), 0},
        {"300 s left", 300s, QStringLiteral("id-2"), 1},
        {"expired", -5s, QStringLiteral("id-2"), 1},
    };
    // The server's count keeps growing across the cases, so each case is judged by the difference
    // from the count before it.
    int requestsBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.complete(signInTokens(3600));
        // For 301 s left the clock moves 3299 s into a lifetime of 3600 s. For the expired case it
        // moves 3605 s, five seconds past the end.
        testplatform::clock().advance(3600s - c.left);
        EXPECT_EQ(settle(session.validIDToken()).value, std::optional<QString>(c.token));
        EXPECT_EQ(refreshRequests() - requestsBefore, c.requests);
        requestsBefore = refreshRequests();
    }
    // The refresh sent the stored refresh token and saved the one that came back, keeping the e-mail.
    EXPECT_EQ(firebase.requests().last().body, "grant_type=refresh_token&refresh_token=rt-1");
    // The refresh answer holds no e-mail, so the address seen here must have been carried over
    // from the earlier credential.
    EXPECT_EQ(stored(), (StoredCredential{QStringLiteral("uid-1"), QStringLiteral("me@example.com"), QStringLiteral("rt-2")}));
    EXPECT_EQ(session.state(), AuthSession::State::signedIn(QStringLiteral("uid-1"), QStringLiteral("me@example.com")));
}

TEST_F(AuthSessionTest, ConcurrentCallersShareOneRefresh)
{
    session.complete(signInTokens(100));   // already inside the 300 s margin
    // Holding the answer keeps the first refresh in flight while the other callers arrive.
    firebase.setHandler([](const HttpRequest&) { return std::nullopt; });
    auto first = start(session.validIDToken());
    auto second = start(session.validIDToken());
    // A caller reporting a 401 joins the refresh already running instead of starting its own.
    auto third = start(session.refreshAfterUnauthorized());
    ASSERT_TRUE(spinUntil([&] { return firebase.heldCount() == 1; }));
    // Gives a second request, if one had been sent by mistake, a chance to show up before the
    // count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(firebase.count(), 1);
    firebase.release({200, refreshAnswer("id-2")});
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done && third->done; }));
    for (const auto& outcome : {first, second, third})
        EXPECT_EQ(outcome->value, std::optional<QString>(QStringLiteral("id-2")));
    EXPECT_EQ(firebase.count(), 1);
}

// Only an answer that rules the credential out for good ends the session. The status code does not
// decide this alone: of the three 400 answers, QUOTA_EXCEEDED keeps the session and the other two
// end it. An error code followed by further text, as in the USER_DISABLED case, must still be
// recognised.
TEST_F(AuthSessionTest, FailedRefreshKeepsOrEndsTheSession)
{
    struct Case
    {
        const char* name;
        int status;
        QByteArray body;
        bool signsOut;
    };
    const QList<Case> cases{
        {"server error", 503, R"({"error":{"message":"UNAVAILABLE"}})", false},
        {"malformed reply", 200, "[]", false},
        {"temporary 4xx", 400, R"({"error":{"message":"QUOTA_EXCEEDED"}})", false},
        {"refused for good", 400, R"({"error":{"message":"TOKEN_EXPIRED"}})", true},
        {"user disabled", 400, R"({"error":{"message":"USER_DISABLED : gone"}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Signs in afresh for each case, because the case before may have signed out, and with a
        // lifetime of 0 so that the next call must refresh.
        session.complete(signInTokens(0));
        firebase.answerAll(c.status, c.body);
        // Created after complete(), so that the sign-in's own state change is not counted.
        QSignalSpy changes(&session, &AuthSession::stateChanged);
        // Two optionals are nested here: the outer one says that the task finished with a value,
        // the inner one is the token. A failed refresh is thus reported as a missing token, not as
        // an exception.
        EXPECT_FALSE(settle(session.validIDToken()).value->has_value());
        EXPECT_EQ(session.state().isSignedIn, !c.signsOut);
        EXPECT_EQ(testplatform::keychain().contains(service, account), !c.signsOut);
        EXPECT_EQ(changes.count(), c.signsOut ? 1 : 0);
        if (!c.signsOut)
            EXPECT_EQ(stored()->refreshToken, u"rt-1");
    }
}

TEST_F(AuthSessionTest, OfflineRefreshKeepsTheSession)
{
    session.complete(signInTokens(0));
    QUrl closed;
    {
        // The server lives only in this block. Once it is gone its address refuses connections,
        // which stands for being offline.
        LoopbackServer gone;
        closed = gone.baseURL();
    }
    // A second session over the same store and cache; it learns of the sign-in through restore(),
    // which reads the credential that the first session saved.
    AuthSession offline(store, std::make_shared<FirebaseAuthREST>(QStringLiteral("key"), FirebaseAuthREST::Endpoints{closed, closed}),
                        cache);
    offline.restore();
    ASSERT_TRUE(offline.state().isSignedIn);
    EXPECT_FALSE(settle(offline.validIDToken()).value->has_value());
    EXPECT_TRUE(offline.state().isSignedIn);
    EXPECT_EQ(stored()->refreshToken, u"rt-1");
}

TEST_F(AuthSessionTest, LockedKeychainDuringRefreshKeepsTheCredential)
{
    session.complete(signInTokens(0));
    // The refresh token is read from the keychain when a refresh begins, so this failure strikes
    // before anything is sent. That is why the request count below stays at 0.
    testplatform::keychain().failNextWith(QStringLiteral("locked"));
    EXPECT_FALSE(settle(session.validIDToken()).value->has_value());
    EXPECT_TRUE(session.state().isSignedIn);
    EXPECT_TRUE(testplatform::keychain().contains(service, account));
    EXPECT_EQ(refreshRequests(), 0);
}

TEST_F(AuthSessionTest, SignOutDuringRefreshDiscardsItsResult)
{
    session.complete(signInTokens(0));
    firebase.setHandler([](const HttpRequest&) { return std::nullopt; });
    auto waiting = start(session.validIDToken());
    ASSERT_TRUE(spinUntil([&] { return firebase.heldCount() == 1; }));
    session.signOut();
    // Checked without spinning the event loop: signOut() itself must release the waiting caller,
    // with no token, rather than leave it until the server answers.
    ASSERT_TRUE(waiting->done);
    EXPECT_FALSE(waiting->value->has_value());

    firebase.release({200, refreshAnswer("id-late", "rt-late")});
    ASSERT_TRUE(spinUntil([&] { return firebase.heldCount() == 0; }));
    // The late answer has left the server, but the session may not have handled it yet. These
    // turns let it arrive, so that the checks below would notice a credential or token brought
    // back by it.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(session.state().isSignedIn);
    EXPECT_FALSE(testplatform::keychain().contains(service, account));
    EXPECT_FALSE(cache.token(testplatform::clock().now(), 0s).has_value());
}

// When another user signs in during a refresh, the old answer must not overwrite the new
// credential. The caller that waited for the old user gets no token, not the new user's.
TEST_F(AuthSessionTest, NewSignInDuringRefreshWins)
{
    session.complete(signInTokens(0));
    firebase.setHandler([](const HttpRequest&) { return std::nullopt; });
    auto waiting = start(session.validIDToken());
    ASSERT_TRUE(spinUntil([&] { return firebase.heldCount() == 1; }));
    FirebaseTokens other{QStringLiteral("id-new"), QStringLiteral("rt-new"), 3600, QStringLiteral("uid-9"), std::nullopt};
    session.complete(other);
    firebase.release({200, refreshAnswer("id-late", "rt-late")});
    ASSERT_TRUE(spinUntil([&] { return waiting->done; }));
    EXPECT_FALSE(waiting->value->has_value());
    EXPECT_EQ(stored()->refreshToken, u"rt-new");
    // The new user's token is still served, so the late answer did not replace it in the cache
    // either.
    EXPECT_EQ(settle(session.validIDToken()).value, std::optional<QString>(QStringLiteral("id-new")));
}

TEST_F(AuthSessionTest, UnauthorizedDropsAFreshToken)
{
    // Ten hours are left, far outside the refresh margin, so only the reported 401 can cause the
    // request counted below.
    session.complete(signInTokens(36000));
    EXPECT_EQ(settle(session.refreshAfterUnauthorized()).value, std::optional<QString>(QStringLiteral("id-2")));
    EXPECT_EQ(refreshRequests(), 1);
}

TEST_F(AuthSessionTest, SignedOutAsksNothing)
{
    EXPECT_FALSE(settle(session.validIDToken()).value->has_value());
    EXPECT_FALSE(settle(session.refreshAfterUnauthorized()).value->has_value());
    // With nobody signed in, both calls finish without touching the keychain or the network.
    EXPECT_EQ(store->reads, 0);
    EXPECT_EQ(refreshRequests(), 0);
}

TEST_F(AuthSessionTest, SaveReplacesInPlaceAndAFailedSaveKeepsTheOldCredential)
{
    KeychainAuthTokenStore keychainStore;
    ASSERT_TRUE(keychainStore.save({QStringLiteral("u1"), std::nullopt, QStringLiteral("r1")}));
    ASSERT_TRUE(keychainStore.save({QStringLiteral("u2"), QStringLiteral("e@x.io"), QStringLiteral("r2")}));
    EXPECT_EQ(stored(), (StoredCredential{QStringLiteral("u2"), QStringLiteral("e@x.io"), QStringLiteral("r2")}));

    // Applies to the third save only; the entry written by the second one must survive it intact.
    testplatform::keychain().failNextWith(QStringLiteral("keyring locked"));
    EXPECT_FALSE(keychainStore.save({QStringLiteral("u3"), std::nullopt, QStringLiteral("secret-r3")}));
    EXPECT_EQ(stored()->uid, u"u2");
    const auto entries = LogStore::shared().recent();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.last().message.contains(u"could not be saved"));
    EXPECT_EQ(entries.last().level, LogLevel::Error);
    // Covers every recent entry, not just the last, since a refresh token must not reach the log
    // through any message.
    for (const LogEntry& entry : entries)
        EXPECT_FALSE(entry.message.contains(u"secret-r3"));
}

// Concurrent proxy calls refused with 401 share the session's one refresh; a second 401 signs out.
TEST_F(AuthSessionTest, CloudCallsThroughTheSession)
{
    // Adapts the real session to the interface the client expects, so this test runs both
    // together. It holds a reference, so the session must outlive it.
    struct SessionAuth : CloudAuthProviding
    {
        explicit SessionAuth(AuthSession& s) : session(s) {}
        QCoro::Task<std::optional<QString>> validIDToken() override { return session.validIDToken(); }
        QCoro::Task<std::optional<QString>> refreshAfterUnauthorized() override { return session.refreshAfterUnauthorized(); }
        void signOut() override { session.signOut(); }
        AuthSession& session;
    };
    LoopbackServer proxy;
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    CloudClient client(&nam, std::make_shared<SessionAuth>(session));
    const QUrl url = CloudConfig::appendingPath(proxy.baseURL(), u"/v1/x");

    session.complete(signInTokens());
    // Accepts only the refreshed token, so both calls below first fail with id-1 and must be
    // repeated with id-2.
    proxy.setHandler([](const HttpRequest& request) {
        return request.header("authorization") == "Bearer id-2" ? HttpResponse{200, "{}"} : HttpResponse{401, "{}"};
    });
    auto a = start(client.postJSONObject(url, {}, 5s));
    auto b = start(client.postJSONObject(url, {}, 5s));
    ASSERT_TRUE(spinUntil([&] { return a->done && b->done; }));
    EXPECT_EQ(a->value->status, 200);
    EXPECT_EQ(b->value->status, 200);
    EXPECT_EQ(refreshRequests(), 1);

    // From here each request is refused. The call sends id-2, gets a 401, refreshes, is refused
    // again and then signs the session out, which also removes the stored credential.
    proxy.answerAll(401, R"({"error":"invalid_token"})");
    const auto refused = settle(client.post<EmptyAcknowledgement>(url, QJsonObject{}, 5s));
    EXPECT_EQ(refused.errorAs<CloudClientError>()->status(), 401);
    EXPECT_EQ(refused.errorAs<CloudClientError>()->body(), u"{\"error\":\"invalid_token\"}");
    EXPECT_FALSE(session.state().isSignedIn);
    EXPECT_FALSE(testplatform::keychain().contains(service, account));
}

} // namespace
