// End to end on a private desktop: a click on the real keyboard's "rewrite" chip sends the
// selection of another application's field to the model (a loopback server playing Anthropic
// or the cloud proxy) and puts the answer in place of the selection only.

// Qt first: the X11 headers define None and friends.
#include "support/loopbackserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "keyboardprocesstest.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;

namespace {

class RewriteEndToEnd : public KeyboardProcessTest
{
protected:
    // Starts the keyboard beside "Hello wrold, bye" with "wrold" selected, clicks "rewrite" until
    // the server hears the request, and waits for the answer to reach the field.
    void rewriteSelection(LoopbackServer& server, const QProcessEnvironment& extra, const QByteArray& answer)
    {
        startTarget(QStringLiteral("line"), QStringLiteral("Hello wrold, bye"), QStringLiteral("6,5"));
        server.answerAll(200, answer);
        startKeyboard(extra);
        const qint32 keyboardPID = qint32(m_keyboard.processId());
        std::optional<QPoint> chip;
        ASSERT_TRUE(waitUntil([&] {
            for (const Node& node : accessibleNodes(keyboardPID))
                if (node.name == u"rewrite")
                    chip = node.extents.center();
            return keyboardOutput().contains(u"Murnavel started") && chip.has_value();
        }, 30s)) << "no rewrite chip among " << describe(accessibleNodes(keyboardPID)).toStdString()
                  << "; keyboard said:\n" << keyboardOutput().toStdString();
        // The chip acts once the keyboard has seen the selection (its first field read).
        ASSERT_TRUE(waitUntil([&] {
            click(*chip);
            return waitUntil([&] { return server.count() > 0; }, 1s);
        }, 30s)) << "no request; keyboard said:\n" << keyboardOutput().toStdString();
        ASSERT_TRUE(waitUntil([&] { return m_target->lastReportedText() == u"Hello world, bye"; }, 15s))
            << "the field shows " << m_target->lastReportedText().toStdString() << "\nkeyboard said:\n"
            << keyboardOutput().toStdString();
        EXPECT_EQ(server.count(), 1);
    }
};

TEST_F(RewriteEndToEnd, WithThePersonalKeyTheMessagesAPIAnswers)
{
    LoopbackServer anthropic;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("MURNAVEL_ANTHROPIC_URL"), anthropic.baseURL().toString());
    extra.insert(QStringLiteral("MURNAVEL_ANTHROPIC_KEY"), QStringLiteral("sk-e2e"));
    rewriteSelection(anthropic, extra, R"({"content":[{"type":"text","text":"world"}]})");
    if (HasFatalFailure())
        return;
    const HttpRequest& r = anthropic.requests().first();
    EXPECT_EQ(r.requestLine, "POST /v1/messages HTTP/1.1");
    EXPECT_EQ(r.value("x-api-key"), QByteArray("sk-e2e"));
    EXPECT_EQ(r.value("anthropic-version"), QByteArray("2023-06-01"));
    EXPECT_TRUE(r.values("x-murnavel-install").isEmpty());
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(body.value(u"model").toString(), QStringLiteral("claude-sonnet-4-6"));
    EXPECT_EQ(body.value(u"messages").toArray().first().toObject().value(u"content").toString(),
              QStringLiteral("Text to transform:\n\nwrold"));
}

TEST_F(RewriteEndToEnd, WithoutAKeyTheCloudProxyAnswers)
{
    LoopbackServer proxy;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), proxy.baseURL().toString());
    // No key anywhere: the process environment is the test's, which may carry one.
    extra.insert(QStringLiteral("MURNAVEL_ANTHROPIC_KEY"), QString());
    extra.insert(QStringLiteral("ANTHROPIC_API_KEY"), QString());
    rewriteSelection(proxy, extra, R"({"output":"world"})");
    if (HasFatalFailure())
        return;
    const HttpRequest& r = proxy.requests().first();
    EXPECT_EQ(r.requestLine, "POST /v1/rewrite HTTP/1.1");
    EXPECT_TRUE(r.value("x-murnavel-install").has_value());
    EXPECT_TRUE(r.values("x-api-key").isEmpty());
    EXPECT_EQ(r.body, R"({"kind":"rewrite","text":"wrold"})");
}

} // namespace
