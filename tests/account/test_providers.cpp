/*
 * Checks the sign-in building blocks over loopback connections: PKCE values, parsing of the Google
 * redirect, the token exchange and complete Google attempts, then e-mail link parsing, the
 * configuration check and the one-shot awaitable. The provider tests share a fixture with a
 * controllable random source, a URL opener that hands each address to a callback, and a local
 * server that answers the token request. In a full attempt the callback receives the authorization
 * URL, requests its redirect_uri as a browser would, and the provider then posts the code to that
 * server. Switches set on the shared fakes stay set within a test, so the order of steps matters.
 */
#include "support/asynctest.h"

#include "account/accountsettings.h"
#include "account/applesigninprovider.h"
#include "account/authconfig.h"
#include "account/emaillink.h"
#include "account/googleoauth.h"
#include "account/googlesigninprovider.h"
#include "account/networksession.h"
#include "account/pkce.h"
#include "account/resumeonce.h"
#include "account/signinerror.h"
#include "support/fakes/platform/fakesecurerandom.h"
#include "support/fakes/platform/fakeurlopener.h"
#include "platform/log.h"
#include "platform/service.h"
#include "support/testplatform.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

class ProvidersTest : public testing::Test
{
protected:
    ProvidersTest()
    {
        // The members below are initialised before this body runs, so both services get live
        // objects. The fixture keeps its own pointers to them, which lets a test change their
        // behaviour after installation.
        platform::install<SecureRandom>(random);
        platform::install<UrlOpener>(opener);
        // All traffic here goes to 127.0.0.1. With a proxy taken from the machine's settings, the
        // requests might never reach the local listeners.
        NetworkSession::shared().setProxy(QNetworkProxy::NoProxy);
        browser.setProxy(QNetworkProxy::NoProxy);
    }

    // Plays the browser: follows the redirect to the loopback listener with these items.
    void redirect(const QUrl& authorization, QList<QPair<QString, QString>> items, bool keepState = true)
    {
        const QUrlQuery sent(authorization);
        // The state is copied from the authorization URL so that the answer matches the attempt. A
        // caller that supplies its own state item passes false, otherwise the query would carry
        // two.
        if (keepState)
            items.append({QStringLiteral("state"), sent.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)});
        // The listener's port is known only from this parameter, and it must be fully decoded
        // before it can be parsed as a URL again.
        QUrl target(sent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery query;
        query.setQueryItems(items);
        target.setQuery(query);
        QNetworkReply* reply = browser.get(QNetworkRequest(target));
        // Nobody reads this reply, so it deletes itself when done; until then the manager owns it.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

    std::shared_ptr<FakeSecureRandom> random = std::make_shared<FakeSecureRandom>();
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    QNetworkAccessManager browser;
    // Serves as the base for both the authorization and the token address. The authorization URL
    // goes only to the fake opener, so the requests recorded here are token exchanges.
    LoopbackServer google;
};

TEST_F(ProvidersTest, VerifierAndChallenge)
{
    const auto first = PKCE::makeVerifier();
    const auto second = PKCE::makeVerifier();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // A SHA-256 digest has 256 bits; at 6 bits a character that takes 43 base64url characters
    // without padding. The verifier is held to the same length and alphabet, so neither needs
    // escaping in a query.
    const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    for (const QString& v : {*first, *second, PKCE::challenge(*first)})
        EXPECT_TRUE(urlSafe.match(v).hasMatch()) << v.toStdString();
    // RFC 7636, appendix B.
    EXPECT_EQ(PKCE::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // Unlike the challenge, the hashed nonce is written as lowercase hex, 64 characters for the 32
    // digest bytes.
    EXPECT_EQ(AppleSignInProvider::hashedNonce(QStringLiteral("abc")),
              u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Comes last because the source keeps failing from here on. A failed random source must give
    // no verifier at all, not a predictable one.
    random->setFailing(true);
    EXPECT_FALSE(PKCE::makeVerifier().has_value());
}

TEST_F(ProvidersTest, AppleIsUnavailableHere)
{
    AppleSignInProvider apple;
    EXPECT_FALSE(apple.isAvailable());
    // Calling signIn() in spite of isAvailable() must still finish, with an error the caller can
    // handle, and not leave the task pending.
    EXPECT_EQ(settle(apple.signIn()).errorAs<SignInError>(), SignInError::couldNotStart());
}

TEST_F(ProvidersTest, GoogleCallback)
{
    struct Case
    {
        const char* name;
        QString query;
        std::optional<SignInError> error;
    };
    // The expected state is "S" in each row. An error parameter wins even when a code comes with
    // it, a wrong or absent state voids a good code, and an empty code counts the same as none.
    const QList<Case> cases{
        {"code", QStringLiteral("code=C1&state=S"), std::nullopt},
        {"user declined", QStringLiteral("error=access_denied&state=S"), SignInError::cancelled()},
        {"other error", QStringLiteral("error=server_error&code=C1&state=S"), SignInError::providerError(QStringLiteral("server_error"))},
        {"state differs", QStringLiteral("code=C1&state=T"), SignInError::stateMismatch()},
        {"state missing", QStringLiteral("code=C1"), SignInError::stateMismatch()},
        {"empty code", QStringLiteral("code=&state=S"), SignInError::missingToken()},
        {"no code", QStringLiteral("state=S"), SignInError::missingToken()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QUrl url(QStringLiteral("http://127.0.0.1:5000/"));
        url.setQuery(c.query);
        // The parser returns the code or throws, so both ways out are checked: a normal return
        // fails any row that expects an error, and a throw fails the row that expects none.
        try {
            EXPECT_EQ(GoogleOAuth::code(url, QStringLiteral("S")), u"C1");
            EXPECT_FALSE(c.error);
        } catch (const SignInError& e) {
            // Must be an ASSERT, since the next line dereferences the optional.
            ASSERT_TRUE(c.error);
            EXPECT_EQ(e, *c.error);
        }
    }
}

TEST_F(ProvidersTest, TokenExchange)
{
    struct Case
    {
        const char* name;
        int status;
        QByteArray body;
        std::optional<SignInError> error;
    };
    // A 200 answer without id_token is still a failure. For a refusal the error text comes from
    // the JSON body when there is one, otherwise from the status, so 502 with plain text gives
    // "HTTP 502".
    const QList<Case> cases{
        {"token", 200, R"({"id_token":"g-id"})", std::nullopt},
        {"no id_token", 200, R"({"access_token":"a"})", SignInError::missingToken()},
        {"refused with a reason", 400, R"({"error":"invalid_grant"})", SignInError::providerError(QStringLiteral("invalid_grant"))},
        {"refused without JSON", 502, "Bad gateway", SignInError::providerError(QStringLiteral("HTTP 502"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        google.answerAll(c.status, c.body);
        // The plus sign in the code is deliberate test data: in a form body a bare "+" is read as
        // a space, so it has to arrive as %2B, which the body check after the loop confirms.
        const auto outcome = settle(GoogleOAuth::exchange({QStringLiteral("C+1"), QStringLiteral("V"), QStringLiteral("cid"),
                                                           QString(), QStringLiteral("http://127.0.0.1:9/"), google.baseURL()}));
        if (c.error)
            EXPECT_EQ(outcome.errorAs<SignInError>(), *c.error);
        else
            EXPECT_EQ(outcome.value, std::optional<QString>(QStringLiteral("g-id")));
    }
    // Each row sends the same fields, so the last recorded request speaks for them all.
    const HttpRequest& request = google.requests().last();
    EXPECT_EQ(request.path(), u"/token");
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, "client_id=cid&code=C%2B1&code_verifier=V&grant_type=authorization_code"
                            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2F");

    // The inner scope destroys the server but keeps its address, which leaves a port with no
    // listener. The exchange then fails before any HTTP answer exists, and that is reported as a
    // FirebaseAuthError of kind transport, not as a SignInError.
    QUrl closed;
    {
        LoopbackServer gone;
        closed = gone.baseURL();
    }
    const auto offline = settle(GoogleOAuth::exchange({QStringLiteral("C"), QStringLiteral("V"), QStringLiteral("cid"), {}, {}, closed}));
    ASSERT_TRUE(offline.errorAs<FirebaseAuthError>());
    EXPECT_EQ(offline.errorAs<FirebaseAuthError>()->kind(), FirebaseAuthError::Kind::transport);
}

TEST_F(ProvidersTest, GoogleSignInThroughTheBrowser)
{
    google.answerAll(200, R"({"id_token":"g-id"})");
    QUrl authorization;
    // Runs while settle() below is driving the attempt, so the locals captured by reference are
    // still alive.
    opener->onOpen = [&](const QUrl& url) {
        authorization = url;
        // A browser's stray request first; it must not end the attempt.
        QNetworkReply* favicon = browser.get(QNetworkRequest(QUrl(QUrlQuery(url).queryItemValue(
            QStringLiteral("redirect_uri"), QUrl::FullyDecoded) + QStringLiteral("/favicon.ico"))));
        // The real redirect is sent only after the stray request has finished, which proves that
        // the listener survived it. The URL is captured by value because the callback's reference
        // parameter may be gone by then.
        QObject::connect(favicon, &QNetworkReply::finished, favicon, [this, favicon, url] {
            favicon->deleteLater();
            redirect(url, {{QStringLiteral("code"), QStringLiteral("the-code")}});
        });
    };
    GoogleSignInProvider provider({QStringLiteral("123456789012-abc.apps.googleusercontent.com"), QString(),
                                   google.baseURL(), google.baseURL()});
    const auto outcome = settle(provider.signIn());
    // On failure this prints the error's kind as a number, or -1 if the error is not a
    // SignInError. It must stop the test, because the value is dereferenced next.
    ASSERT_TRUE(outcome.value) << (outcome.errorAs<SignInError>() ? int(outcome.errorAs<SignInError>()->kind()) : -1);
    EXPECT_EQ(outcome.value->idToken, u"g-id");
    EXPECT_FALSE(outcome.value->rawNonce);

    EXPECT_EQ(authorization.path(), u"/o/oauth2/v2/auth");
    const auto items = QUrlQuery(authorization).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto& item : items)
        names.append(item.first);
    // Comparing the whole list of names catches a missing, an extra and a reordered parameter
    // alike.
    EXPECT_EQ(names, (QStringList{QStringLiteral("client_id"), QStringLiteral("redirect_uri"), QStringLiteral("response_type"),
                                  QStringLiteral("scope"), QStringLiteral("code_challenge"),
                                  QStringLiteral("code_challenge_method"), QStringLiteral("state"), QStringLiteral("prompt")}));
    const QUrlQuery query(authorization);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), u"openid email");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge_method")), u"S256");
    // Only the prefix can be fixed, as the listener's port differs from run to run.
    EXPECT_TRUE(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded).startsWith(u"http://127.0.0.1:"));

    // The exchange proves the verifier behind the challenge sent.
    const QUrlQuery exchange(QString::fromLatin1(google.requests().last().body));
    EXPECT_EQ(exchange.queryItemValue(QStringLiteral("code")), u"the-code");
    EXPECT_EQ(PKCE::challenge(exchange.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded)),
              query.queryItemValue(QStringLiteral("code_challenge")));
    // OAuth requires the redirect_uri of the exchange to equal the one in the authorization
    // request, port included.
    EXPECT_EQ(exchange.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
              query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
}

// The blocks share one opener and one random source. Each therefore undoes or replaces what the
// one before it set, and the random failure, which is not undone, comes last.
TEST_F(ProvidersTest, GoogleSignInFailures)
{
    const GoogleSignInProvider::Config config{QStringLiteral("cid"), QString(), google.baseURL(), google.baseURL()};
    {
        SCOPED_TRACE("browser did not open");
        opener->setAccepts(false);
        GoogleSignInProvider provider(config);
        EXPECT_EQ(settle(provider.signIn()).errorAs<SignInError>(), SignInError::couldNotStart());
        opener->setAccepts(true);
    }
    {
        SCOPED_TRACE("forged state");
        // The answer carries a valid-looking code, so only the state comparison can reject it.
        // Passing false keeps the genuine state out of the query.
        opener->onOpen = [&](const QUrl& url) {
            redirect(url, {{QStringLiteral("code"), QStringLiteral("c")}, {QStringLiteral("state"), QStringLiteral("forged")}}, false);
        };
        GoogleSignInProvider provider(config);
        EXPECT_EQ(settle(provider.signIn()).errorAs<SignInError>(), SignInError::stateMismatch());
    }
    {
        SCOPED_TRACE("browser closed without an answer");
        // Without this the forged redirect from the block above would answer this attempt too, and
        // it would never reach its time limit.
        opener->onOpen = nullptr;
        GoogleSignInProvider provider(config);
        // Uses start() and not settle(), because the attempt has to stay pending while the test
        // moves the clock.
        auto attempt = start(provider.signIn());
        testplatform::clock().advance(GoogleSignInProvider::browserWaitLimit - std::chrono::seconds(1));
        // Gives an early timeout the chance to show itself before the attempt is checked one
        // second short of the limit.
        QCoreApplication::processEvents();
        EXPECT_FALSE(attempt->done);
        testplatform::clock().advance(std::chrono::seconds(1));
        ASSERT_TRUE(attempt->done);
        EXPECT_EQ(attempt->errorAs<SignInError>(), SignInError::cancelled());
    }
    {
        SCOPED_TRACE("secure random failed");
        random->setFailing(true);
        // Counts from the current number, since earlier blocks have already opened addresses. An
        // equal count afterwards shows that the browser is not bothered when no verifier can be
        // made.
        const qsizetype opened = opener->opened().size();
        GoogleSignInProvider provider(config);
        EXPECT_EQ(settle(provider.signIn()).errorAs<SignInError>()->kind(), SignInError::Kind::providerError);
        EXPECT_EQ(opener->opened().size(), opened);
    }
    // None of the failures above may get as far as the token exchange.
    EXPECT_EQ(google.count(), 0);
}

TEST(EmailLinkTest, OneTimeCode)
{
    // Each inner link is percent-encoded once per level, so its own "&" and "=" do not split the
    // query around it. The table wraps this once more, so the path to DEEP runs through link, link
    // and continueUrl.
    const QString nestedTwice = QStringLiteral("https://x.example/?link=")
        + QString::fromLatin1(QUrl::toPercentEncoding(
            QStringLiteral("https://y.example/?continueUrl=")
            + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("https://z.example/?mode=signIn&oobCode=DEEP")))));
    struct Case
    {
        const char* name;
        QString url;
        std::optional<QString> code;
    };
    // A missing mode is accepted, but a mode other than signIn is refused even with a code
    // present. An empty code counts as no code.
    QList<Case> cases{
        {"direct", QStringLiteral("murnavel://auth?mode=signIn&oobCode=C1"), QStringLiteral("C1")},
        {"no mode", QStringLiteral("murnavel://auth?oobCode=C1"), QStringLiteral("C1")},
        {"other mode", QStringLiteral("murnavel://auth?mode=resetPassword&oobCode=C1"), std::nullopt},
        {"empty code", QStringLiteral("murnavel://auth?oobCode="), std::nullopt},
        {"no query", QStringLiteral("murnavel://auth"), std::nullopt},
        {"nested twice", QStringLiteral("murnavel://auth?link=") + QString::fromLatin1(QUrl::toPercentEncoding(nestedTwice)),
         QStringLiteral("DEEP")},
        {"deep_link_id", QStringLiteral("murnavel://auth?deep_link_id=")
             + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("https://a.example/?oobCode=D"))),
         QStringLiteral("D")},
    };
    // Nesting beyond the limit, and an over-long link, are refused rather than followed.
    QString deep = QStringLiteral("https://z.example/?oobCode=TOO_DEEP");
    // Counting from 0 up to and including the limit adds one wrapper more than the limit allows; a
    // limit of 3, say, would give 4 wrappers.
    for (int i = 0; i <= EmailLink::maxNestingDepth; ++i)
        deep = QStringLiteral("https://n.example/?link=") + QString::fromLatin1(QUrl::toPercentEncoding(deep));
    cases.append({"nested past the limit", deep, std::nullopt});
    // The padding alone is as long as the limit, so the rest of the address takes it over whatever
    // the limit is. The code is otherwise readable, which leaves the length as the reason for
    // refusal.
    cases.append({"over-long", QStringLiteral("murnavel://auth?oobCode=C&pad=") + QString(EmailLink::maxURLLength, u'a'), std::nullopt});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EmailLink::oobCode(QUrl(c.url)), c.code);
    }
}

TEST(EmailLinkTest, PlausibleAddresses)
{
    const QList<std::pair<const char*, bool>> cases{
        {"me@example.com", true},   {"@example.com", false},       {"me@example", false},
        {"a@b@c.com", false},       {"me @example.com", false},    {"me@@example.com", true},
        {"me@example.com@", true},  {"", false},
    };
    for (const auto& [address, plausible] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(EmailLink::isPlausibleEmail(QString::fromUtf8(address)), plausible);
    }
}

TEST(AuthConfigTest, RedirectURIAndContinueURL)
{
    // The client ID's dot-separated parts are reversed to form the URI scheme, followed by a
    // single slash. An ID without dots stays as it is.
    EXPECT_EQ(AuthConfig::redirectURI(QStringLiteral("A.B.C.D")), u"D.C.B.A:/oauth2redirect");
    EXPECT_EQ(AuthConfig::redirectURI(QStringLiteral("nodots")), u"nodots:/oauth2redirect");
    testplatform::environment().set(QStringLiteral("MURNAVEL_AUTH_LINK_HOST"), QStringLiteral("murnavel.example"));
    EXPECT_EQ(AuthConfig::emailLinkContinueURL(), QUrl(QStringLiteral("https://murnavel.example/auth/link")));
}

// A key without a usable link host would send "https:///auth/link" with every e-mail link: such
// a build keeps sign-in off and says why, once.
TEST(AuthConfigTest, SignInNeedsAUsableLinkHost)
{
    struct Row
    {
        const char* key;
        const char* host;
        bool configured;
    };
    const QString keyName = AccountSettings::firebaseAPIKeyName.toString();
    const QString hostName = AccountSettings::authLinkHostName.toString();
    // Only a key together with a bare host name turns sign-in on. Blanks, an inner space and a
    // full URL with its scheme are not accepted as hosts.
    for (const Row& row : {Row{"", "", false}, Row{"", "murnavel.example", false}, Row{"key", "murnavel.example", true},
                           Row{"key", "", false}, Row{"key", "  ", false}, Row{"key", "no host", false},
                           Row{"key", "https://murnavel.example", false}}) {
        SCOPED_TRACE(std::string(row.key) + " / " + row.host);
        testplatform::environment().set(keyName, QString::fromUtf8(row.key));
        testplatform::environment().set(hostName, QString::fromUtf8(row.host));
        LogStore::shared().clear();
        EXPECT_EQ(AccountSettings::isSignInConfigured(), row.configured);
        // The first character of an empty key is the terminating zero, which is false. So a build
        // without a key is off without any problem to report, while a key with a bad host has one.
        EXPECT_EQ(AccountSettings::signInConfigurationProblem().has_value(), *row.key && !row.configured);
        if (row.configured) {
            EXPECT_EQ(AuthConfig::emailLinkContinueURL().toString(), u"https://murnavel.example/auth/link");
        }
    }

    // Asked again and again, the refusal is logged once.
    testplatform::environment().set(keyName, QStringLiteral("key"));
    // The table ended on a refused configuration. Checking a usable one first makes the unset
    // below a fresh change from on to off.
    testplatform::environment().set(hostName, QStringLiteral("murnavel.example"));
    EXPECT_TRUE(AccountSettings::isSignInConfigured());
    testplatform::environment().unset(hostName);
    // Cleared after the change and before the loop, so the log holds just what the three calls
    // write.
    LogStore::shared().clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(AccountSettings::isSignInConfigured());
    QStringList lines;
    for (const LogEntry& entry : LogStore::shared().recent())
        lines << entry.message;
    EXPECT_EQ(lines, QStringList{QStringLiteral("sign-in is off: a Firebase key is set but MURNAVEL_AUTH_LINK_HOST is empty or not a host name")});
    testplatform::environment().unset(keyName);
}

TEST(ResumeOnceTest, ResumesOnce)
{
    ResumeOnce<int> once;
    int resumed = 0;
    // The lambda captures nothing on purpose: the closure is a temporary that dies with this
    // statement, while parameters are kept in the coroutine's own frame. The copy of the awaitable
    // passed in shares its state with the test's, so resuming one wakes the other.
    auto waiter = start([](ResumeOnce<int> once, int* resumed) -> QCoro::Task<int> {
        const int value = co_await once;
        ++*resumed;
        co_return value;
    }(once, &resumed));
    EXPECT_FALSE(waiter->done);
    // The first resume wins and runs the waiter before the checks below. The later value and the
    // later error both return false and leave the result at 7.
    EXPECT_TRUE(once.resume(7));
    EXPECT_FALSE(once.resume(8));
    EXPECT_FALSE(once.resumeWithError(SignInError::cancelled()));
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(waiter->value, 7);
}

} // namespace
