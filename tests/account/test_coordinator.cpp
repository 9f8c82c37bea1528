/*
 * Drives the sign-in coordinator from outside and checks four results: its phase, the pending
 * address kept in defaults, the requests that reach a loopback server playing the Firebase
 * endpoints, and the funnel steps it records. The fixture wires the REST client, session, funnel
 * and coordinator around that server, with fake providers that return or throw a credential. Tests
 * run a coroutine to its end with settle, or leave it suspended with start when they need to act
 * while it waits. The mapping from errors to user messages is tested last, without the fixture.
 */
#include "support/asynctest.h"

#include "account/authsession.h"
#include "account/idtokencache.h"
#include "account/networksession.h"
#include "account/resumeonce.h"
#include "account/signincoordinator.h"
#include "account/signinerror.h"
#include "support/testplatform.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using Phase = SignInCoordinator::Phase;
// Compared as a whole string, so the curly apostrophe must match the coordinator's text exactly.
const QString tryAgain = QStringLiteral("Sign-in didn\u2019t work. Try again.");
const QByteArray tokens = R"({"idToken":"id-1","refreshToken":"rt-1","localId":"uid-1","expiresIn":"3600","email":"me@example.com"})";

// Runs its closure inside the coroutine, so a closure that throws fails the awaited task just as a
// real provider would, instead of throwing at the call to signIn.
class FakeProvider : public SignInProvider
{
public:
    explicit FakeProvider(std::function<ProviderCredential()> result) : m_result(std::move(result)) {}
    QCoro::Task<ProviderCredential> signIn() override { co_return m_result(); }

private:
    std::function<ProviderCredential()> m_result;
};

// Members are built in declaration order and later ones use earlier ones: the server gives the
// client its URLs, the client goes into the session, and the coordinator takes all of these. Keep
// that order when adding members.
class CoordinatorTest : public testing::Test
{
protected:
    CoordinatorTest()
    {
        // Requests must go straight to the loopback server, even on a machine with a proxy
        // configured.
        NetworkSession::shared().setProxy(QNetworkProxy::NoProxy);
        testplatform::environment().set(QStringLiteral("MURNAVEL_AUTH_LINK_HOST"), QStringLiteral("murnavel.example"));
        firebase.setHandler([this](const HttpRequest& request) { return answer(request); });
    }

    // Picks the answer by the end of the path. linkError is read for each request, so a test can
    // set it halfway through, and it affects email link sign-in alone: provider sign-ins still
    // fall through to the tokens.
    HttpResponse answer(const HttpRequest& request)
    {
        const QString path = request.path();
        if (path.endsWith(u"sendOobCode"))
            return {200, "{}"};
        if (path.endsWith(u"signInWithEmailLink") && linkError)
            return {400, R"({"error":{"message":")" + *linkError + R"("}})"};
        return {200, tokens};
    }

    // The factory copies the closure into a new provider on each call, so one attempt shares no
    // provider object with the next.
    SignInCoordinator::ProviderFactory provider(std::function<ProviderCredential()> result)
    {
        return [result] { return std::make_unique<FakeProvider>(result); };
    }
    // A key that was never stored or was removed reads as empty text, which is how the tests
    // recognise a cleared address.
    QString pending() const
    {
        return testplatform::defaults().stringReading(SignInCoordinator::pendingEmailKey.toString()).value_or(QString());
    }
    // The index must exist, so check the request count first where a request might not have been
    // sent.
    QJsonObject body(int index) const { return QJsonDocument::fromJson(firebase.requests().at(index).body).object(); }

    LoopbackServer firebase;
    std::optional<QByteArray> linkError;
    QStringList steps;
    // Both endpoints point at the same server, so firebase.count() covers account calls and token
    // refreshes together.
    std::shared_ptr<FirebaseAuthREST> api = std::make_shared<FirebaseAuthREST>(
        QStringLiteral("key"), FirebaseAuthREST::Endpoints{firebase.baseURL(), firebase.baseURL()});
    IDTokenCache cache;
    AuthSession session{std::make_shared<KeychainAuthTokenStore>(), api, cache};
    // Steps are captured here instead of being posted, so they don't add to firebase.count().
    SignInFunnel funnel{testplatform::defaults(), [this](QString raw) -> QCoro::Task<bool> {
                            steps.append(raw);
                            co_return false;   // never acknowledged: every record shows here
                        }};
    // Apple's credential carries a nonce and Google's has none. Both closures are members so that
    // a test can replace them after the coordinator has been built.
    std::function<ProviderCredential()> appleResult = [] {
        return ProviderCredential{QStringLiteral("apple-id"), QStringLiteral("raw-nonce")};
    };
    std::function<ProviderCredential()> googleResult = [] { return ProviderCredential{QStringLiteral("google-id"), std::nullopt}; };
    // The factories capture the fixture and read appleResult or googleResult when a provider is
    // made, which is why a later assignment takes effect.
    SignInCoordinator coordinator{api, session, testplatform::defaults(), funnel,
                                  [this] { return std::make_unique<FakeProvider>(appleResult); },
                                  [this] { return std::make_unique<FakeProvider>(googleResult); },
                                  QStringLiteral("help@murnavel.example")};
};

TEST_F(CoordinatorTest, SendsALinkToTheNormalizedAddress)
{
    QSignalSpy phases(&coordinator, &SignInCoordinator::phaseChanged);
    settle(coordinator.sendEmailLink(QStringLiteral("  Me@Example.COM\n")));
    EXPECT_EQ(coordinator.phase(), Phase::emailSent(QStringLiteral("me@example.com")));
    // Exactly two changes, working and then emailSent. It is an ASSERT because the next check
    // indexes into the spy.
    ASSERT_EQ(phases.count(), 2);
    EXPECT_EQ(phases[0][0].value<Phase>(), Phase::working());
    EXPECT_EQ(pending(), u"me@example.com");
    EXPECT_EQ(body(0).value(QStringLiteral("email")).toString(), u"me@example.com");
    EXPECT_EQ(steps, QStringList{QStringLiteral("email_link_sent")});
}

// A refused address stops before the request and the funnel step. The earlier pending address
// survives, since a link already mailed to it can't be completed without it.
TEST_F(CoordinatorTest, RefusesAnImplausibleAddress)
{
    testplatform::defaults().setValue(SignInCoordinator::pendingEmailKey.toString(), QStringLiteral("old@example.com"));
    settle(coordinator.sendEmailLink(QStringLiteral("me@example")));
    EXPECT_EQ(coordinator.phase(), Phase::failed(QStringLiteral("Enter a valid email address.")));
    EXPECT_EQ(firebase.count(), 0);
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(pending(), u"old@example.com");
}

// Each URL breaks one condition: the scheme, the host, the presence of oobCode, or a mode other
// than signIn. A false result means the URL was not taken as a sign-in link. Leaving mode out
// altogether is accepted, as the later tests do.
TEST_F(CoordinatorTest, IgnoresURLsThatAreNotSignInLinks)
{
    for (const char* url : {"https://auth?oobCode=C", "murnavel://other?oobCode=C", "murnavel://auth?mode=signIn",
                            "murnavel://auth?mode=verifyEmail&oobCode=C"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(settle(coordinator.handle(QUrl(QString::fromUtf8(url)))).value, false);
    }
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(coordinator.phase(), Phase::idle());
}

TEST_F(CoordinatorTest, CompletesALinkSignIn)
{
    testplatform::defaults().setValue(SignInCoordinator::pendingEmailKey.toString(), QStringLiteral("me@example.com"));
    EXPECT_EQ(settle(coordinator.handle(QUrl(QStringLiteral("murnavel://auth?mode=signIn&oobCode=CODE-1")))).value, true);
    // Later lines read request 0, so stop here if it was not sent. The phase text and steps are
    // printed to show how far the attempt got.
    ASSERT_EQ(firebase.count(), 1) << coordinator.phase().text.toStdString() << steps.join(u',').toStdString();
    EXPECT_EQ(body(0), (QJsonObject{{QStringLiteral("email"), QStringLiteral("me@example.com")},
                                    {QStringLiteral("oobCode"), QStringLiteral("CODE-1")}}));
    EXPECT_EQ(session.state(), AuthSession::State::signedIn(QStringLiteral("uid-1"), QStringLiteral("me@example.com")));
    // A completed sign-in uses up the pending address.
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(coordinator.phase(), Phase::idle());
    EXPECT_EQ(steps, (QStringList{QStringLiteral("email_link_opened"), QStringLiteral("signed_in_email")}));

    // A second link while signed in changes nothing.
    steps.clear();
    // The result is true because the link was recognised, not because it signed anyone in. The
    // opened step is still recorded, but the code is not sent.
    EXPECT_EQ(settle(coordinator.handle(QUrl(QStringLiteral("murnavel://auth?oobCode=CODE-2")))).value, true);
    EXPECT_EQ(steps, QStringList{QStringLiteral("email_link_opened")});
    EXPECT_EQ(firebase.count(), 1);
}

// Redeeming a link takes both the code and the address, so without a stored address the attempt
// fails before any request. Both halves still return true, since the URL itself was a valid link.
TEST_F(CoordinatorTest, LinkWithoutPendingAddressOrAlreadyUsed)
{
    EXPECT_EQ(settle(coordinator.handle(QUrl(QStringLiteral("murnavel://auth?oobCode=C")))).value, true);
    EXPECT_EQ(coordinator.phase(), Phase::failed(QStringLiteral("Enter your email again, then open the new link on this computer.")));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("email_link_opened"), QStringLiteral("sign_in_failed")}));
    EXPECT_EQ(firebase.count(), 0);

    steps.clear();
    // The text before " : " is the code that selects the expired-link message; the rest is
    // explanation.
    linkError = "INVALID_OOB_CODE : used";
    testplatform::defaults().setValue(SignInCoordinator::pendingEmailKey.toString(), QStringLiteral("me@example.com"));
    EXPECT_EQ(settle(coordinator.handle(QUrl(QStringLiteral("murnavel://auth?oobCode=C")))).value, true);
    EXPECT_EQ(coordinator.phase(), Phase::failed(QStringLiteral("That sign-in link has expired or was already used. Send a new one.")));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("email_link_opened"), QStringLiteral("sign_in_failed")}));
    // A refused code leaves the address stored, in contrast to a successful sign-in.
    EXPECT_EQ(pending(), u"me@example.com");
    EXPECT_FALSE(session.state().isSignedIn);
}

// A provider sign-in also clears an address left over from an unfinished email link. Google
// records a start step before its result, while Apple records the result alone.
TEST_F(CoordinatorTest, ProviderSignIns)
{
    testplatform::defaults().setValue(SignInCoordinator::pendingEmailKey.toString(), QStringLiteral("old@example.com"));
    settle(coordinator.signInWithApple());
    EXPECT_EQ(coordinator.phase(), Phase::idle());
    EXPECT_TRUE(session.state().isSignedIn);
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(steps, QStringList{QStringLiteral("signed_in_apple")});
    // postBody is a form-encoded string inside the JSON body, so it has to be parsed a second
    // time.
    const QUrlQuery apple(body(0).value(QStringLiteral("postBody")).toString());
    EXPECT_EQ(apple.queryItemValue(QStringLiteral("providerId")), u"apple.com");
    EXPECT_EQ(apple.queryItemValue(QStringLiteral("nonce")), u"raw-nonce");

    steps.clear();
    // The session is still signed in from the Apple half. Unlike a second email link, a provider
    // sign-in goes ahead anyway and sends request 1.
    settle(coordinator.signInWithGoogle());
    EXPECT_EQ(coordinator.phase(), Phase::idle());
    EXPECT_EQ(steps, (QStringList{QStringLiteral("google_started"), QStringLiteral("signed_in_google")}));
    const QUrlQuery google(body(1).value(QStringLiteral("postBody")).toString());
    EXPECT_EQ(google.queryItemValue(QStringLiteral("providerId")), u"google.com");
    EXPECT_EQ(google.queryItemValue(QStringLiteral("id_token")), u"google-id");
    EXPECT_FALSE(google.hasQueryItem(QStringLiteral("nonce")));
}

// Cancelling returns to idle with no message, while other provider errors end in the general
// failure text. A Google cancellation is recorded as a step, an Apple one leaves no trace.
TEST_F(CoordinatorTest, ProviderFailures)
{
    struct Case
    {
        const char* name;
        bool google;
        SignInError error;
        QStringList steps;
        Phase phase;
    };
    const QList<Case> cases{
        {"Google cancelled", true, SignInError::cancelled(),
         {QStringLiteral("google_started"), QStringLiteral("google_cancelled")}, Phase::idle()},
        {"Google without token", true, SignInError::missingToken(),
         {QStringLiteral("google_started"), QStringLiteral("sign_in_failed")}, Phase::failed(tryAgain)},
        {"Apple cancelled", false, SignInError::cancelled(), {}, Phase::idle()},
        {"Apple unavailable", false, SignInError::couldNotStart(), {QStringLiteral("sign_in_failed")}, Phase::failed(tryAgain)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        // The closure stays in the fixture after this pass of the loop, so it captures its own
        // copy of the error.
        const SignInError error = c.error;
        (c.google ? googleResult : appleResult) = [error]() -> ProviderCredential { throw error; };
        settle(c.google ? coordinator.signInWithGoogle() : coordinator.signInWithApple());
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(coordinator.phase(), c.phase);
    }
    // These errors come from the provider, before there is a credential to send, so the server
    // must see nothing.
    EXPECT_EQ(firebase.count(), 0);
    EXPECT_FALSE(session.state().isSignedIn);
}

// A Google attempt waiting on the browser ends as cancelled when the user gives up on it.
TEST_F(CoordinatorTest, CancelsAWaitingGoogleAttempt)
{
    // signIn suspends on m_browser, which gets no value in this test. cancel resumes it with an
    // error, so the co_await throws and the attempt ends through the same path as a provider's own
    // cancellation.
    class WaitingProvider : public SignInProvider
    {
    public:
        QCoro::Task<ProviderCredential> signIn() override { co_return ProviderCredential{co_await m_browser, std::nullopt}; }
        void cancel() override { m_browser.resumeWithError(SignInError::cancelled()); }

    private:
        ResumeOnce<QString> m_browser;
    };
    SignInCoordinator waiting{api, session, testplatform::defaults(), funnel, provider(appleResult),
                              [] { return std::make_unique<WaitingProvider>(); }, QString()};
    waiting.cancelGoogleSignIn();   // nothing runs: nothing happens
    // start returns while the attempt is still suspended; settle would wait for an end that comes
    // only after the cancel below.
    const auto attempt = start(waiting.signInWithGoogle());
    EXPECT_EQ(waiting.phase(), Phase::working());
    EXPECT_FALSE(attempt->done);
    waiting.cancelGoogleSignIn();
    // Waits for the attempt to finish instead of assuming that it ends inside cancelGoogleSignIn.
    spinUntil([&] { return attempt->done; });
    EXPECT_EQ(waiting.phase(), Phase::idle());
    EXPECT_EQ(steps, (QStringList{QStringLiteral("google_started"), QStringLiteral("google_cancelled")}));
    EXPECT_FALSE(session.state().isSignedIn);
}

// An empty optional means there is nothing to show the user, which applies to cancellation. Codes
// without a text of their own, server errors and unrelated exceptions share the general message.
TEST(CoordinatorMessageTest, Messages)
{
    const QString support = QStringLiteral("help@murnavel.example");
    struct Case
    {
        const char* name;
        // An exception_ptr lets SignInError, FirebaseAuthError and standard exceptions sit in one
        // table.
        std::exception_ptr error;
        std::optional<QString> message;
    };
    // The support address is inserted into the disabled-account text, so that row depends on the
    // value of support above.
    const QList<Case> cases{
        {"cancelled", std::make_exception_ptr(SignInError::cancelled()), std::nullopt},
        {"state mismatch", std::make_exception_ptr(SignInError::stateMismatch()), tryAgain},
        {"offline", std::make_exception_ptr(FirebaseAuthError::transport(QStringLiteral("x"))),
         QStringLiteral("Can\u2019t reach Murnavel \u2014 check your connection.")},
        {"other method", std::make_exception_ptr(FirebaseAuthError::credentialRejected(QStringLiteral("NEED_CONFIRMATION"))),
         QStringLiteral("This email already signs in another way. Use the method you used before.")},
        {"expired link", std::make_exception_ptr(FirebaseAuthError::credentialRejected(QStringLiteral("EXPIRED_OOB_CODE"))),
         QStringLiteral("That sign-in link has expired or was already used. Send a new one.")},
        {"disabled", std::make_exception_ptr(FirebaseAuthError::credentialRejected(QStringLiteral("USER_DISABLED"))),
         QStringLiteral("This account is disabled. Email help@murnavel.example.")},
        {"other code", std::make_exception_ptr(FirebaseAuthError::credentialRejected(QStringLiteral("INVALID_EMAIL"))), tryAgain},
        {"server", std::make_exception_ptr(FirebaseAuthError::server(500, {})), tryAgain},
        {"bad response", std::make_exception_ptr(FirebaseAuthError::badResponse()), tryAgain},
        {"anything else", std::make_exception_ptr(std::runtime_error("x")), tryAgain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SignInCoordinator::message(c.error, support), c.message);
    }
}

} // namespace
