/*
 * Compares the notification names and userInfo keys that the chrome declares for itself with those
 * the application declares. The two sets are separate definitions that have to agree as text, so
 * changing one side alone fails here. Without that agreement a posted name would match no
 * observer, or a value would sit under a key nobody reads.
 */
#include "keyboard/chrome/chromenotifications.h"
#include "typing/murnavelnotifications.h"

#include <gtest/gtest.h>

// The chrome posts the application's own notification names and userInfo keys.
TEST(ChromeNotification, NamesAndKeysAreTheApplicationsOwn)
{
    EXPECT_EQ(ChromeNotification::hidePanel, MurnavelNotification::hidePanel());
    EXPECT_EQ(ChromeNotification::minimizePanel, MurnavelNotification::minimizePanel());
    EXPECT_EQ(ChromeNotification::openSettings, MurnavelNotification::openSettings());
    EXPECT_EQ(ChromeNotification::openSettingsWindow, MurnavelNotification::openSettingsWindow());
    EXPECT_EQ(ChromeNotification::openPanelEditor, MurnavelNotification::openPanelEditor());
    EXPECT_EQ(ChromeNotification::openBugReport, MurnavelNotification::openBugReport());
    EXPECT_EQ(ChromeNotification::setKeyboardSizeScale, MurnavelNotification::setKeyboardSizeScale());
    EXPECT_EQ(ChromeNotification::toggleEmojiPicker, MurnavelNotification::toggleEmojiPicker());
    // Keys are compared as well as names, because a notification can arrive under the right name
    // and still carry data its receiver cannot find.
    EXPECT_EQ(ChromeNotification::categoryKey, MurnavelNotification::categoryKey);
    EXPECT_EQ(ChromeNotification::kindKey, MurnavelNotification::kindKey);
    EXPECT_EQ(ChromeNotification::frontmostBundleIDKey, MurnavelNotification::frontmostBundleIDKey);
    EXPECT_EQ(ChromeNotification::scaleKey, MurnavelNotification::scaleKey);
}
