/*
 * Checks that a funnel step is posted until the server accepts it once and is then remembered in
 * defaults. The fixture's funnel uses the real posting code, pointed at a loopback server through
 * the environment and wrapped to count finished posts. Tests hold or choose the server's replies,
 * then wait for the stored list or the counter to change, because record returns before the post
 * is done.
 */
#include "support/asynctest.h"

#include "account/cloudclient.h"
#include "account/networksession.h"
#include "account/signinfunnel.h"
#include "settings/installid.h"
#include "support/testplatform.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>

#include <gtest/gtest.h>

namespace {

// The real post, counting the posts that have come back.
QCoro::Task<bool> countedPost(QString raw, std::shared_ptr<int> finished)
{
    // The parameters are taken by value so that they live in the coroutine while it is suspended
    // here. The counter rises after the reply, whether or not it was accepted.
    const bool accepted = co_await SignInFunnel::post(std::move(raw));
    ++*finished;
    co_return accepted;
}

class FunnelTest : public testing::Test
{
protected:
    FunnelTest()
    {
        NetworkSession::shared().setProxy(QNetworkProxy::NoProxy);
        testplatform::environment().set(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), proxy.baseURL().toString());
    }
    // The application version is global to the process, and another test expects it to be empty.
    ~FunnelTest() override { QCoreApplication::setApplicationVersion(QString()); }

    // Reads the stored list itself, so it shows what would survive a restart.
    QStringList acknowledged() const
    {
        return testplatform::defaults().stringArrayReading(SignInFunnel::sentKey.toString()).value_or(QStringList());
    }
    QJsonObject body(int index) const { return QJsonDocument::fromJson(proxy.requests().at(index).body).object(); }

    LoopbackServer proxy;
    // The real posting path: the shared cloud client, signed out.
    std::shared_ptr<int> finished = std::make_shared<int>(0);
    // The closure shares ownership of the counter, so a post that ends late still has something
    // valid to increment.
    SignInFunnel funnel{testplatform::defaults(), [counter = finished](QString raw) { return countedPost(std::move(raw), counter); }};
};

TEST_F(FunnelTest, PostsEachStepOnceUntilAccepted)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("2.4.1"));
    // Returning nullopt holds the request open until release, which keeps the step in flight for
    // the second record.
    proxy.setHandler([](const HttpRequest&) { return std::nullopt; });
    funnel.record(SignInFunnel::Step::signedInApple);
    funnel.record(SignInFunnel::Step::signedInApple);   // still in flight: no second request
    ASSERT_TRUE(spinUntil([&] { return proxy.heldCount() == 1; }));
    proxy.release({200, "{}"});
    ASSERT_TRUE(spinUntil([&] { return acknowledged() == QStringList{QStringLiteral("signed_in_apple")}; }));
    EXPECT_EQ(proxy.count(), 1);

    const HttpRequest& request = proxy.requests()[0];
    EXPECT_EQ(request.path(), u"/v1/funnel");
    EXPECT_EQ(request.header("x-murnavel-install"), InstallID::value().toUtf8());
    // Signed out, the request is identified by the install ID alone.
    EXPECT_FALSE(request.hasHeader("authorization"));
    EXPECT_EQ(body(0), (QJsonObject{{QStringLiteral("step"), QStringLiteral("signed_in_apple")},
                                    {QStringLiteral("version"), QStringLiteral("2.4.1")}}));

    funnel.record(SignInFunnel::Step::signedInApple);   // acknowledged: never again
    // Gives a wrongly started post a chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(proxy.count(), 1);
}

TEST_F(FunnelTest, RefusedOrFailedPostsAreTriedAgainOnTheNextRecord)
{
    for (const int status : {500, 404}) {
        SCOPED_TRACE(status);
        proxy.answerAll(status, "{}");
        const int before = *finished;
        funnel.record(SignInFunnel::Step::gateShown);
        // Waits for the post to finish, not just to arrive: a record made while the step is still
        // in flight would be ignored and the next pass would stall.
        ASSERT_TRUE(spinUntil([&] { return *finished == before + 1; }));
        EXPECT_TRUE(acknowledged().isEmpty());
    }
    proxy.answerAll(200, "{}");
    funnel.record(SignInFunnel::Step::gateShown);
    ASSERT_TRUE(spinUntil([&] { return acknowledged() == QStringList{QStringLiteral("gate_shown")}; }));
    // One request each for the 500, the 404 and the accepted 200.
    EXPECT_EQ(proxy.count(), 3);
    EXPECT_EQ(body(0).value(QStringLiteral("version")).toString(), QString());   // no version: empty text
}

// Two posts are in flight at once and are released together. If each saved a list read before its
// post began, the second would erase the first one's step.
TEST_F(FunnelTest, StepsAcknowledgedTogetherAreAllKept)
{
    testplatform::defaults().setValue(SignInFunnel::sentKey.toString(), QStringList{QStringLiteral("dmg_warning")});
    proxy.setHandler([](const HttpRequest&) { return std::nullopt; });
    funnel.record(SignInFunnel::Step::dmgWarning);   // already sent
    funnel.record(SignInFunnel::Step::googleStarted);
    funnel.record(SignInFunnel::Step::micGranted);
    ASSERT_TRUE(spinUntil([&] { return proxy.heldCount() == 2; }));
    proxy.release({204, {}});
    // One stored beforehand plus two new ones; 204 counts as accepted too. The order of the two
    // new steps is left open.
    ASSERT_TRUE(spinUntil([&] { return acknowledged().size() == 3; }));
    EXPECT_EQ(acknowledged().first(), u"dmg_warning");
    EXPECT_TRUE(acknowledged().contains(u"google_started"));
    EXPECT_TRUE(acknowledged().contains(u"mic_granted"));
    EXPECT_EQ(proxy.count(), 2);
}

// These names are both posted and stored, so renaming one makes an already accepted step look new.
// A partial name such as signed_in must not match.
TEST(FunnelStepTest, RawNames)
{
    EXPECT_EQ(toRaw(SignInFunnel::Step::dictationBlockedAccessibility), u"dictation_blocked_accessibility");
    EXPECT_EQ(fromRaw<SignInFunnel::Step>(u"email_link_opened"), SignInFunnel::Step::emailLinkOpened);
    EXPECT_FALSE(fromRaw<SignInFunnel::Step>(u"signed_in").has_value());
    // Update this count when a step is added or removed.
    EXPECT_EQ(allCases<SignInFunnel::Step>().size(), 17u);
}

} // namespace
