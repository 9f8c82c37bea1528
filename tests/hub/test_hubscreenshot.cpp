#include "support/fakes/hub/fakehubsession.h"
#include "hub/hubshellview.h"
#include "support/testplatform.h"
#include "usagefixture.h"

#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The hub at 1200 × 800 over `session`, written to `path`.
void saveHub(FakeHubSession& session, const QString& path)
{
    HubShellView shell(session);
    shell.setFixedSize(1200, 800);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    QTest::qWait(200);
    ASSERT_TRUE(shell.grab().save(path));
}

} // namespace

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
    saveHub(session, path);
}

// The dashboard of a fresh installation (no usage yet, the streak pill at 0) to
// $MURNAVEL_HUB_FRESH_SCREENSHOT, as above.
TEST(HubScreenshot, DashboardOnAFreshInstall)
{
    const QString path = qEnvironmentVariable("MURNAVEL_HUB_FRESH_SCREENSHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "MURNAVEL_HUB_FRESH_SCREENSHOT not set";
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    testplatform::userIdentity().setFullUserName(QStringLiteral("Blue Sky Morning"));
    testplatform::defaults().setValue(QStringLiteral("hasSeenPrivacyOnboarding"), true);
    FakeHubSession session;
    saveHub(session, path);
}
