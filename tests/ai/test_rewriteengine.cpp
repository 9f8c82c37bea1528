/*
 * Exercises a rewrite from the text to the request on the wire and back to the sentence a user
 * would see. The environment decides the road: with a key the engine calls the fake Anthropic
 * server directly, and without one it calls the fake proxy. Tests set up the environment and a
 * canned answer, run the rewrite until it settles, and then compare the recorded request or the
 * outcome. The request counts add up within a test, so they also reveal retries and calls that
 * should not have happened.
 */
#include "aitest.h"

#include "ai/prompttemplates.h"
#include "ai/rewriteengine.h"
#include "platform/log.h"

#include <QSet>

namespace {

// The headers a request may carry besides its own: what Qt's HTTP stack adds for transport.
const QSet<QByteArray> transportHeaders{"content-length", "host", "connection", "accept-encoding",
                                       "accept-language", "user-agent"};

// The engine is created anew with each test, while environment changes are made inside the tests
// before the call they should affect.
class RewriteEngineTest : public AIRouteTest
{
protected:
    Outcome<QString> rewrite(const QString& text = QStringLiteral("teh cat"), RewriteKind kind = RewriteKind::fix)
    {
        return settle(engine.rewrite(text, kind));
    }
    // Folds the outcome into one string so that a table needs a single expected column. Engine
    // errors appear bare, transport errors and successful output carry a prefix, so one cannot
    // pass for another.
    QString failure(const Outcome<QString>& outcome)
    {
        if (const auto e = outcome.errorAs<RewriteEngineError>())
            return e->description();
        if (const auto e = outcome.errorAs<AITransportError>())
            return QStringLiteral("transport: ") + e->description();
        return outcome.value ? QStringLiteral("output: ") + *outcome.value : QStringLiteral("?");
    }
    RewriteEngine engine;
};

TEST_F(RewriteEngineTest, OwnKeyRequestIsTheMessagesCallByteForByte)
{
    useKey();
    anthropic.answerAll(200, messages(R"([{"type":"text","text":"  The cat.\n"}])"));
    // The answer is trimmed but the question is not: " teh cat " must appear with its spaces in
    // the body checked below.
    const auto outcome = rewrite(QStringLiteral(" teh cat "), RewriteKind::fix);
    ASSERT_EQ(outcome.value, QStringLiteral("The cat."));
    ASSERT_EQ(anthropic.count(), 1);
    EXPECT_EQ(proxy.count(), 0);
    const HttpRequest& r = anthropic.requests().first();
    EXPECT_EQ(r.requestLine, "POST /v1/messages HTTP/1.1");
    EXPECT_EQ(r.value("content-type"), QByteArray("application/json"));
    EXPECT_EQ(r.value("x-api-key"), QByteArray("sk-test-key"));
    EXPECT_EQ(r.value("anthropic-version"), QByteArray("2023-06-01"));
    // Names outside the list fail, so a header added by accident cannot go out unnoticed.
    for (const QByteArray& name : r.names())
        EXPECT_TRUE(transportHeaders.contains(name) || name == "content-type" || name == "x-api-key"
                    || name == "anthropic-version")
            << name.constData();
    // Compact JSON with its keys in alphabetical order. The prompt parts come from
    // PromptTemplates, so a change of wording there does not break this test, but a change in the
    // structure of the request does.
    const QByteArray expected = R"({"max_tokens":1024,"messages":[{"content":)"
        + jsonString(PromptTemplates::userMessage(QStringLiteral(" teh cat "), RewriteKind::fix))
        + R"(,"role":"user"}],"model":"claude-sonnet-4-6","system":)"
        + jsonString(PromptTemplates::systemPreamble(RewriteKind::fix)) + R"(,"temperature":0.3})";
    EXPECT_EQ(r.body, expected);
}

TEST_F(RewriteEngineTest, ProxyRequestCarriesTextKindAndInstallHeaderButNoKey)
{
    proxy.answerAll(200, R"({"output":" \n Hola \n"})");
    const auto outcome = rewrite(QStringLiteral("Hello"), RewriteKind::translateES);
    ASSERT_EQ(outcome.value, QStringLiteral("Hola"));
    ASSERT_EQ(proxy.count(), 1);
    EXPECT_EQ(anthropic.count(), 0);
    const HttpRequest& r = proxy.requests().first();
    EXPECT_EQ(r.requestLine, "POST /v1/rewrite HTTP/1.1");
    EXPECT_EQ(r.value("content-type"), QByteArray("application/json"));
    // The value differs between installs, so the test asks for its presence alone.
    EXPECT_TRUE(r.value("x-murnavel-install").has_value());
    EXPECT_TRUE(r.values("authorization").isEmpty());   // not signed in
    for (const QByteArray& name : r.names())
        EXPECT_TRUE(transportHeaders.contains(name) || name == "content-type" || name == "x-murnavel-install")
            << name.constData();
    // The proxy gets the kind by name and the bare text; prompt, model and temperature are not
    // part of this request.
    EXPECT_EQ(r.body, R"({"kind":"translateES","text":"Hello"})");
}

TEST_F(RewriteEngineTest, KeyAndModelResolution)
{
    anthropic.answerAll(200, messages(R"([{"type":"text","text":"ok"}])"));
    proxy.answerAll(200, R"({"output":"ok"})");
    auto& env = testplatform::environment();

    // An empty first name falls through to the second.
    env.set(QStringLiteral("MURNAVEL_ANTHROPIC_KEY"), QString());
    env.set(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-second"));
    env.set(QStringLiteral("MURNAVEL_ANTHROPIC_MODEL"), QString());
    env.set(QStringLiteral("ANTHROPIC_MODEL"), QStringLiteral("claude-x"));
    // Key and model are looked up separately, and for both an empty first variable counts as not
    // set.
    rewrite();
    // The lines below take the last request, which must exist.
    ASSERT_EQ(anthropic.count(), 1);
    EXPECT_EQ(anthropic.requests().last().value("x-api-key"), QByteArray("sk-second"));
    EXPECT_TRUE(anthropic.requests().last().body.contains(R"("model":"claude-x")"));

    // A key only in the developer file is used; a model there is not.
    env.unset(QStringLiteral("ANTHROPIC_API_KEY"));
    env.unset(QStringLiteral("ANTHROPIC_MODEL"));
    // The first key variable is still set to empty text here, so the lookup has to pass over it
    // and reach the file as well.
    const QString file = testplatform::homePath() + QStringLiteral("/dev.env");
    testplatform::writeFile(file, "MURNAVEL_ANTHROPIC_KEY=sk-file\nMURNAVEL_ANTHROPIC_MODEL=claude-file\n");
    env.set(QStringLiteral("MURNAVEL_ENV_FILE"), file);
    rewrite();
    ASSERT_EQ(anthropic.count(), 2);
    EXPECT_EQ(anthropic.requests().last().value("x-api-key"), QByteArray("sk-file"));
    // The file names a model too, but the built-in one is used.
    EXPECT_TRUE(anthropic.requests().last().body.contains(R"("model":"claude-sonnet-4-6")"));
}

TEST_F(RewriteEngineTest, OwnKeyAnswers)
{
    useKey();
    // Longer than the 400 characters of an unreadable error body that reach the user.
    const QString longBody = QString(500, u'x');
    struct Row
    {
        int status;
        QByteArray body;
        QString expected;
    };
    // A 429 gives one fixed sentence whatever its body says. A 404 is blamed on the model when the
    // body reports a type of not found; with an unreadable body it stays a general error. Error
    // fields are trimmed, and both shapes, an object with type and message or a string with
    // detail, are understood. In a good answer, text blocks are joined by a line feed and other
    // types are skipped, but one block without a type makes the whole answer unreadable.
    const QList<Row> rows{
        {429, R"({"error":{"type":"rate_limit_error","message":"slow down"}})",
         QString::fromUtf16(u"You’re sending requests too quickly. Try again in a moment.")},
        {404, R"({"error":{"type":"not_found_error","message":"model: x"}})",
         QStringLiteral("Anthropic model not found. Check MURNAVEL_ANTHROPIC_MODEL or ANTHROPIC_MODEL, then relaunch Murnavel.")},
        {404, longBody.toUtf8(), QStringLiteral("Anthropic service error (HTTP 404). ") + QString(400, u'x')},
        {500, R"({"error":{"type":" api_error ","message":"boom"}})",
         QStringLiteral("Anthropic service error (HTTP 500). api_error: boom")},
        {500, R"({"error":"budget","detail":"spent"})",
         QString::fromUtf16(u"Anthropic service error (HTTP 500). budget — spent")},
        {502, "", QStringLiteral("Anthropic service error (HTTP 502).")},
        {200, messages(R"([{"type":"text","text":"Hello"},{"type":"tool_use"},{"type":"text"},{"type":"text","text":"world"}])"),
         QStringLiteral("output: Hello\nworld")},
        {200, messages(R"([{"type":"text","text":" \n "}])"), QStringLiteral("The model returned an empty string.")},
        {200, messages(R"([{"type":"thinking","text":"hm"}])"), QStringLiteral("The model returned an empty string.")},
        {200, messages(R"([{"text":"typeless"},{"type":"text","text":"x"}])"),
         QStringLiteral("Could not read the model response.")},
        {200, "not json", QStringLiteral("Could not read the model response.")},
    };
    for (const Row& row : rows) {
        // Shortened because one of the bodies is 500 characters long.
        SCOPED_TRACE(row.body.left(60).toStdString());
        anthropic.answerAll(row.status, row.body);
        EXPECT_EQ(failure(rewrite()), row.expected);
    }
}

TEST_F(RewriteEngineTest, ProxyAnswers)
{
    struct Row
    {
        int status;
        QByteArray body;
        QString expected;
    };
    // The error code in the body chooses the sentence where the status is not enough. Of the 401
    // answers, two codes mean an expired sign-in and the others point to the install header, with
    // the server's own words placed before the advice to reopen. A 503 with an unknown code falls
    // back to the general form. JSON without an output counts as an empty answer, while a body
    // that is not JSON counts as unreadable.
    const QList<Row> rows{
        {401, R"({"error":"auth_required"})", QStringLiteral("Your Murnavel sign-in has expired. Sign in again to use rewrites.")},
        {401, R"({"error":"invalid_token"})", QStringLiteral("Your Murnavel sign-in has expired. Sign in again to use rewrites.")},
        {401, "", QStringLiteral("AI service error (HTTP 401). Missing or invalid install header. Quit and reopen Murnavel.")},
        {401, R"({"error":"no_install","detail":"header"})",
         QString::fromUtf16(u"AI service error (HTTP 401). Missing or invalid install header. no_install — header Quit and reopen Murnavel.")},
        {503, R"({"error":"budget_exhausted"})", QStringLiteral("Murnavel is temporarily over capacity. Try again later.")},
        {503, R"({"error":"metering_unavailable"})", QStringLiteral("AI features are temporarily unavailable. Try again later.")},
        {503, R"({"error":"maintenance","detail":"back soon"})",
         QString::fromUtf16(u"AI service error (HTTP 503). maintenance — back soon")},
        {429, "", QString::fromUtf16(u"You’re sending requests too quickly. Try again in a moment.")},
        {500, "  oops  ", QStringLiteral("AI service error (HTTP 500). oops")},
        {200, "{}", QStringLiteral("The model returned an empty string.")},
        {200, R"({"output":""})", QStringLiteral("The model returned an empty string.")},
        {200, "<html>", QStringLiteral("Could not read the model response.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body.toStdString());
        proxy.answerAll(row.status, row.body);
        EXPECT_EQ(failure(rewrite()), row.expected);
    }
}

TEST_F(RewriteEngineTest, TransportFailuresSayWhatHappenedInPlainWords)
{
    // Nothing listens: both roads say so in plain words, without a status or the network
    // layer's own text.
    testplatform::environment().set(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), QStringLiteral("http://127.0.0.1:1"));
    const auto viaProxy = rewrite();
    // Stops here on another kind of error, because the next line dereferences the result.
    ASSERT_TRUE(viaProxy.errorAs<RewriteEngineError>());
    EXPECT_EQ(viaProxy.errorAs<RewriteEngineError>()->kind(), RewriteEngineError::Kind::unreachable);
    EXPECT_EQ(failure(viaProxy), u"Could not reach the AI service. Check your internet connection, then try again.");

    // The proxy address is still set, so from here on the key must take precedence. On this road
    // the failure arrives as a transport error, hence the prefix in the expected text.
    useKey();
    testplatform::environment().set(QStringLiteral("MURNAVEL_ANTHROPIC_URL"), QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(failure(rewrite()), u"transport: Could not reach Anthropic. Check your internet connection, then try again.");
}

TEST_F(RewriteEngineTest, WithoutKeyOrProxyItSaysWhatToSetUp)
{
    // An empty address means no proxy, and no key is set either, so the engine has to fail before
    // it sends anything.
    testplatform::environment().set(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), QString());
    const auto outcome = rewrite();
    ASSERT_TRUE(outcome.errorAs<RewriteEngineError>());
    EXPECT_EQ(outcome.errorAs<RewriteEngineError>()->kind(), RewriteEngineError::Kind::notConfigured);
    const QString shown = failure(outcome);
    // The message must name both variables and the file, the places where a user can put this
    // right.
    for (const char* part : {"MURNAVEL_ANTHROPIC_KEY", "~/.murnavel/dev.env", "MURNAVEL_PROXY_BASE_URL"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(part))) << shown.toStdString();
    EXPECT_EQ(proxy.count(), 0);
}

TEST_F(RewriteEngineTest, ModelRefusingTemperatureIsAskedOnceMoreWithoutIt)
{
    useKey();
    // The answer depends on the request: a body that mentions temperature is refused, and one
    // without it succeeds.
    anthropic.setHandler([](const HttpRequest& r) -> std::optional<HttpResponse> {
        if (r.body.contains("temperature"))
            return HttpResponse{400, R"({"type":"error","error":{"type":"invalid_request_error","message":"`temperature` is deprecated for this model."}})"};
        return HttpResponse{200, R"({"content":[{"type":"text","text":"ok"}]})"};
    });
    EXPECT_EQ(rewrite().value, QStringLiteral("ok"));
    // Two requests for one rewrite: the refused one and its repeat.
    ASSERT_EQ(anthropic.count(), 2);
    EXPECT_TRUE(anthropic.requests().at(0).body.contains(R"("temperature":0.3)"));
    EXPECT_FALSE(anthropic.requests().at(1).body.contains("temperature"));

    // For the rest of the run that model gets no temperature: one request.
    EXPECT_EQ(rewrite().value, QStringLiteral("ok"));
    // Three in total, so the second rewrite took one request and did not try the temperature
    // again.
    EXPECT_EQ(anthropic.count(), 3);

    // Any other 400 is not retried.
    testplatform::environment().set(QStringLiteral("MURNAVEL_ANTHROPIC_MODEL"), QStringLiteral("claude-other"));
    anthropic.answerAll(400, R"({"error":{"type":"invalid_request_error","message":"max_tokens too large"}})");
    // A different model is set first, so what was learned about the earlier one cannot influence
    // this result. The total of four shows that the request was sent once.
    EXPECT_EQ(failure(rewrite()),
              QStringLiteral("Anthropic service error (HTTP 400). invalid_request_error: max_tokens too large"));
    EXPECT_EQ(anthropic.count(), 4);
}

TEST_F(RewriteEngineTest, KeyNeverReachesLogsOrProxy)
{
    LogStore::shared().clear();
    // A distinctive key that can be searched for in the shown text and in the log.
    useKey(QStringLiteral("sk-secret-123"));
    // A failure is provoked because errors are what gets shown and logged.
    anthropic.answerAll(500, R"({"error":{"type":"api_error","message":"bad"}})");
    const QString shown = failure(rewrite());
    EXPECT_FALSE(shown.contains(u"sk-secret"));
    for (const LogEntry& entry : LogStore::shared().recent())
        EXPECT_FALSE(entry.message.contains(u"sk-secret")) << entry.message.toStdString();
}

TEST(RewriteEngineErrorTest, Descriptions)
{
    using K = RewriteEngineError::Kind;
    EXPECT_EQ(RewriteEngineError::of(K::timedOut).description(), QStringLiteral("The AI service took too long to answer. Try again."));
    // Without a detail the sentence ends at the full stop, with no trailing space.
    EXPECT_EQ(RewriteEngineError::httpFailure(500, QString()).description(), QStringLiteral("AI service error (HTTP 500)."));
    // The code is given in capitals and without "_error", yet leads to the same advice as the
    // not_found_error answer above, so the match must not depend on case or on the full name.
    EXPECT_EQ(RewriteEngineError::anthropicError(404, QStringLiteral("NOT_FOUND")).description(),
              QStringLiteral("Anthropic model not found. Check MURNAVEL_ANTHROPIC_MODEL or ANTHROPIC_MODEL, then relaunch Murnavel."));
    EXPECT_EQ(RewriteEngineError::of(K::decoding).description(), QStringLiteral("Could not read the model response."));
    EXPECT_EQ(RewriteEngineError::of(K::emptyOutput).description(), QStringLiteral("The model returned an empty string."));
    EXPECT_EQ(RewriteEngineError::of(K::overCapacity).description(),
              QStringLiteral("Murnavel is temporarily over capacity. Try again later."));
    EXPECT_EQ(RewriteEngineError::of(K::temporarilyUnavailable).description(),
              QStringLiteral("AI features are temporarily unavailable. Try again later."));
    EXPECT_EQ(RewriteEngineError::of(K::signInRequired).description(),
              QStringLiteral("Your Murnavel sign-in has expired. Sign in again to use rewrites."));
}

} // namespace
