/*
 * Checks how PermissionsManager tracks accessibility trust and the microphone permission, and when
 * it signals a change. Being trusted and having a working accessibility layer are separate facts:
 * a grant is stale when the system reports trust but the calls are refused as disabled. A reset
 * runs a tool first and prompts after its exit, so that test has to turn the event loop.
 */
#include "desktopfixture.h"

#include "focusedfield/permissionsmanager.h"

#include <QCoreApplication>
#include <QSignalSpy>

using Permissions = DesktopTest;

TEST_F(Permissions, StaleFlagOnlyWhileTrusted)
{
    desktop->setTrusted(false);
    PermissionsManager permissions;
    // A failure without trust is explained by the missing grant, so it must not mark the grant as
    // stale.
    permissions.noteAccessibilityFunctional(false);
    EXPECT_FALSE(permissions.accessibilityGrantStale());

    // Trusted, yet the layer answers "API disabled": stale until something works again.
    desktop->setTrusted(true);
    desktop->setApiDisabled(true);
    permissions.refreshAccessibilityHealth();
    EXPECT_TRUE(permissions.accessibilityTrusted());
    EXPECT_TRUE(permissions.accessibilityGrantStale());
    EXPECT_FALSE(permissions.probeAccessibilityFunctional());
    // The desktop still has its API disabled; the report of one working call is enough to clear
    // the flag.
    permissions.noteAccessibilityFunctional(true);
    EXPECT_FALSE(permissions.accessibilityGrantStale());
}

TEST_F(Permissions, NoFocusedElementIsNotAStaleGrant)
{
    PermissionsManager permissions;
    permissions.refreshAccessibilityHealth();   // nothing in front: "no value", not "disabled"
    EXPECT_TRUE(permissions.probeAccessibilityFunctional());
    EXPECT_FALSE(permissions.accessibilityGrantStale());
}

TEST_F(Permissions, RefreshNotifiesOnlyChanges)
{
    PermissionsManager permissions;
    QSignalSpy trusted(&permissions, &PermissionsManager::accessibilityTrustedChanged);
    QSignalSpy microphone(&permissions, &PermissionsManager::microphoneRecordPermissionChanged);
    permissions.refresh();
    // The sum covers both signals: a refresh that finds the old values must stay silent.
    EXPECT_EQ(trusted.count() + microphone.count(), 0);
    // The spy of the same name hides the fixture's microphone, hence this->.
    this->microphone->setAuthorizationStatus(2);
    desktop->setTrusted(false);
    permissions.refresh();
    EXPECT_EQ(trusted.count(), 1);
    EXPECT_EQ(microphone.count(), 1);
    EXPECT_EQ(permissions.microphoneRecordPermission(), MicrophonePermission::denied);
}

TEST_F(Permissions, TrustAnsweredAfterTheLaunchReachesTheNoticesUnasked)
{
    // The launch asks without waiting; the system answers later.
    desktop->setTrusted(false);
    // Created while trust is off, so the grant below is a real change for it.
    PermissionsManager permissions;
    QSignalSpy trusted(&permissions, &PermissionsManager::accessibilityTrustedChanged);
    desktop->setTrusted(true);
    // No refresh() in between: the manager has to learn of the grant from the system's notice.
    EXPECT_TRUE(permissions.accessibilityTrusted());
    ASSERT_EQ(trusted.count(), 1);
    EXPECT_TRUE(trusted.first().first().toBool());
}

TEST_F(Permissions, MicrophoneStatuses)
{
    // Just 3 means granted. The 7 stands for a status the code does not know, which must come out
    // as denied.
    const std::pair<int, MicrophonePermission> cases[] = {
        {3, MicrophonePermission::granted}, {0, MicrophonePermission::undetermined},
        {1, MicrophonePermission::denied},  {2, MicrophonePermission::denied},
        {7, MicrophonePermission::denied},
    };
    for (const auto& [status, expected] : cases) {
        SCOPED_TRACE(status);
        EXPECT_EQ(PermissionsManager::microphonePermission(status), expected);
    }
}

TEST_F(Permissions, ResetNamesTheBundleAndPromptsAfterTheToolExits)
{
    // Without a bundle identifier of its own the process still has to name one to the tool, so a
    // fixed one is expected below.
    desktop->setOwnBundleIdentifier(QString());
    desktop->setTrusted(true);
    desktop->setApiDisabled(true);
    PermissionsManager permissions;
    permissions.refreshAccessibilityHealth();
    ASSERT_TRUE(permissions.accessibilityGrantStale());
    // Attached after the health refresh, so it counts the reset's signals alone.
    QSignalSpy trusted(&permissions, &PermissionsManager::accessibilityTrustedChanged);

    permissions.resetAccessibilityAuthorization();
    EXPECT_EQ(desktop->authorizationResets(), QStringList{QStringLiteral("com.murnavel.app")});
    EXPECT_EQ(desktop->promptCount(), 0);   // not before the tool has exited
    // The tool's exit is reported through the event loop, so the prompt can appear only once it
    // turns.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop->promptCount(), 1);
    EXPECT_FALSE(permissions.accessibilityGrantStale());
    EXPECT_EQ(trusted.count(), 1);   // notified even though the value stayed the same
}

TEST_F(Permissions, ResetWithoutTheToolPromptsAtOnce)
{
    desktop->setAuthorizationResetAvailable(false);
    desktop->setTrusted(false);
    PermissionsManager permissions;
    permissions.resetAccessibilityAuthorization();
    // With no tool there is no exit to wait for, so the prompt is there without a turn of the
    // event loop.
    EXPECT_EQ(desktop->promptCount(), 1);
    // Trust was off before the call, so the fake's prompt has granted it and the manager has
    // picked that up.
    EXPECT_TRUE(permissions.accessibilityTrusted());
}
