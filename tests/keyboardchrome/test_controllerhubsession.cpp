#include "app/controllerhubsession.h"
#include "chromewiringfixture.h"
#include "hub/hubshellview.h"
#include "typing/murnavelnotifications.h"

// The hub's session over the running controller: the controller's settings and usage store,
// its change signal (usage changes throttled), the chrome's bindings, the notification centre.
TEST_F(ControllerChromeTest, HubSessionReachesTheController)
{
    ControllerHubSession hub(*controller, session->bindingsSession(), nullptr, nullptr);
    EXPECT_EQ(&hub.preferences(), &controller->preferences());
    EXPECT_EQ(&hub.usage(), &usage);
    EXPECT_FALSE(hub.accessibilityTrusted());

    int changes = 0;
    QObject::connect(&hub, &HubSession::changed, [&] { ++changes; });
    usage.recordWord(3);
    // Moving the test clock by the whole throttle interval lets the held-back usage change through
    // without real waiting.
    testplatform::clock().advance(MurnavelController::usageChangeThrottle);
    EXPECT_GE(changes, 1);

    changes = 0;
    hub.bindings().sendCrashReportsBinding().set(true);
    EXPECT_TRUE(controller->preferences().sendCrashReports());
    EXPECT_GE(changes, 1);

    QStringList posted;
    QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                     [&](const QString& name, const QVariantMap&) { posted << name; });
    hub.post(MurnavelNotification::openFeedback());
    EXPECT_EQ(posted, QStringList{QStringLiteral("murnavel.openFeedback")});

    testplatform::environment().set(QStringLiteral("MURNAVEL_SENTRY_DSN"), QStringLiteral("https://key@host.example/3"));
    EXPECT_TRUE(hub.crashReportsConfigured());
    testplatform::environment().set(QStringLiteral("MURNAVEL_SENTRY_DSN"), QStringLiteral("nonsense"));
    EXPECT_FALSE(hub.crashReportsConfigured());

    int prompts = 0;
    hub.setFeedbackPrompt([&] { ++prompts; });
    // Set before the shell is built and shown, as is the prompt callback, which showing must call
    // exactly once.
    testplatform::defaults().setValue(QStringLiteral("hasSeenPrivacyOnboarding"), true);
    HubShellView shell(hub);
    shell.show();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(shell.page()->objectName(), QStringLiteral("hub-page-today"));
}
