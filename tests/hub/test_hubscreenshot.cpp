#include "support/fakes/hub/fakehubsession.h"
#include "hub/hubshellview.h"
#include "support/testplatform.h"
#include "usagefixture.h"

#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

// Writes the hub at 1200 × 800 on the usage fixture to $MURNAVEL_HUB_SCREENSHOT (run under
// Xvfb with QT_QPA_PLATFORM=xcb; see docs/development.md). Skipped when the variable is unset.
TEST(HubScreenshot, DashboardOnTheUsageFixture)
{
    const QString path = qEnvironmentVariable("MURNAVEL_HUB_SCREENSHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "MURNAVEL_HUB_SCREENSHOT not set";
    useNewYorkTime();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    testplatform::clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(19, 0), Qt::UTC));
    testplatform::userIdentity().setFullUserName(QStringLiteral("Blue Sky Morning"));
    testplatform::userIdentity().setComputerName(QStringLiteral("studio"));
    testplatform::defaults().setValue(QStringLiteral("hasSeenPrivacyOnboarding"), true);
    testplatform::writeFile(testplatform::dataPath() + QStringLiteral("/usage.json"), usageFixture);
    FakeHubSession session;
    session.setAccessibilityTrusted(false);
    HubShellView shell(session);
    shell.setFixedSize(1200, 800);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    QTest::qWait(200);
    ASSERT_TRUE(shell.grab().save(path));
}
