#include "platform/linux/atspiaccessibility.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Without a session bus there is no accessibility bus: not trusted, and nothing to reset.
TEST(AtspiWithoutABus, IsNotTrustedAndHasNoResetTool)
{
    QTemporaryDir runtime;   // an empty runtime folder: no "bus" socket in it
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    AtspiAccessibility ax;
    EXPECT_FALSE(ax.isProcessTrusted());
    EXPECT_FALSE(ax.requestTrustWithPrompt());
    bool called = false;
    EXPECT_FALSE(ax.launchAuthorizationReset(QStringLiteral("com.murnavel.app"), [&] { called = true; }));
    EXPECT_FALSE(called);
}
