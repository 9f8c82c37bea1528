/*
 * Works the privacy panel through its own controls and checks what comes out on the other side:
 * stored settings, notifications posted by the session, and alerts recorded by the services. The
 * fixture's session and services replace the running application, and time comes from a test clock
 * that moves when a test moves it, so a delay can be checked to the millisecond. Controls are
 * looked up by object name, so renaming one in the panel breaks these tests.
 */
#include "hub/kit/hubcontrols.h"
#include "hub/kit/hubsurfaces.h"
#include "hub/settings/privacypanelview.h"
#include "settingsfixture.h"
#include "typing/murnavelnotifications.h"

#include <QLabel>

using namespace std::chrono_literals;

namespace {

class PrivacyPageTest : public SettingsFixture
{
protected:
    // Looks the row up afresh at each call, so the tests can compare the title before, during and
    // after the "Erased" state. The page has to contain a row named erase-row, because the result
    // is dereferenced directly.
    [[nodiscard]] static QString eraseTitle(QWidget* page)
    {
        return page->findChild<HubSettingRow*>(u"erase-row"_s)->titleLabel()->text();
    }
};

TEST_F(PrivacyPageTest, CrashReportRowExistsOnlyWithAParsableDsn)
{
    // The flag is set before the page is built, and a second page is built after it changes.
    // Whether an open page would gain or lose the row is not covered.
    session.setCrashReportsConfigured(false);
    auto without = show<PrivacyPanelView>();
    EXPECT_EQ(without->findChild<QWidget*>(u"sendCrashReports"_s), nullptr);
    EXPECT_EQ(without->findChild<QWidget*>(u"your-data"_s)->findChildren<HubDivider*>().size(), 1);

    session.setCrashReportsConfigured(true);
    auto page = show<PrivacyPanelView>();
    auto* crashes = control<HubToggle>(page.get(), u"sendCrashReports"_s);
    // Switching on stamps the current time in seconds and switching off leaves the stamp alone. On
    // at 1,800,000,000 stores that number, off 100 seconds later keeps it, and on again moves it
    // to 1,800,000,100.
    testplatform::clock().setNow(QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    click(crashes);
    EXPECT_TRUE(stored(u"sendCrashReports"_s).toBool());
    EXPECT_DOUBLE_EQ(stored(u"murnavel.crashReports.sentThrough"_s).toDouble(), 1'800'000'000.0);
    testplatform::clock().setNow(QDateTime::fromSecsSinceEpoch(1'800'000'100, Qt::UTC));
    click(crashes);
    EXPECT_DOUBLE_EQ(stored(u"murnavel.crashReports.sentThrough"_s).toDouble(), 1'800'000'000.0);
    click(crashes);
    EXPECT_DOUBLE_EQ(stored(u"murnavel.crashReports.sentThrough"_s).toDouble(), 1'800'000'100.0);

    auto* retention = control<QComboBox>(page.get(), u"dictationAudioRetention"_s);
    EXPECT_EQ(retention->currentText(), QStringLiteral("7 days"));
    // The visible text and the stored value differ, so the choice is made by one and checked by
    // the other.
    choose(retention, u"Don't save recordings"_s);
    EXPECT_EQ(stored(u"dictationAudioRetention"_s).toString(), QStringLiteral("off"));
}

TEST_F(PrivacyPageTest, ManageOpensTheHubThenItsDictionary)
{
    auto page = show<PrivacyPanelView>();
    click(page->findChild<QAbstractButton*>(u"manage-dictionary"_s));
    ASSERT_EQ(session.posts.size(), 1);
    EXPECT_EQ(session.posts.at(0).first, MurnavelNotification::openSettings());
    EXPECT_TRUE(session.posts.at(0).second.isEmpty());
    // The second post is due 350 ms after the click: still one post at 349 ms, two at 350 ms.
    // Testing both sides catches a delay that is too short as well as one that is too long.
    testplatform::clock().advance(349ms);
    EXPECT_EQ(session.posts.size(), 1);
    testplatform::clock().advance(1ms);
    ASSERT_EQ(session.posts.size(), 2);
    EXPECT_EQ(session.posts.at(1).first, MurnavelNotification::hubNavigate());
    EXPECT_EQ(session.posts.at(1).second, (QVariantMap{{u"destination"_s, u"vocabulary"_s}}));
}

TEST_F(PrivacyPageTest, EraseAfterConfirmationKeepsSettingsButTheKeyTerms)
{
    UserPreferences& prefs = session.preferences();
    // Three settings get values so the end of the test can tell the one that erasing clears from
    // the two that it has to keep.
    prefs.setElevenLabsSTTKeytermsRaw(QStringLiteral("Murnavel, Kubernetes"));
    prefs.setThemePreset(ThemePreset::royalPlum);
    prefs.setHotkeyKeyCode(12);
    prefs.persist();
    auto page = show<PrivacyPanelView>();
    auto* erase = page->findChild<QAbstractButton*>(u"erase"_s);

    // An answer is an index into the alert's buttons, 0 for Erase and 1 for Cancel. It is queued
    // before the click because the outcome is checked directly after it.
    services.recordedAlerts.queueAnswer(1);   // Cancel
    click(erase);
    ASSERT_EQ(services.recordedAlerts.shown().size(), 1);
    const HubAlert& alert = services.recordedAlerts.shown().at(0);
    EXPECT_EQ(alert.title, QStringLiteral("Erase all Murnavel data?"));
    EXPECT_EQ(alert.buttons, QStringList({u"Erase"_s, u"Cancel"_s}));
    EXPECT_EQ(alert.destructiveButton, 0);
    EXPECT_EQ(services.erases, 0);
    EXPECT_EQ(eraseTitle(page.get()), QStringLiteral("Erase all Murnavel data"));

    services.recordedAlerts.queueAnswer(0);
    click(erase);
    EXPECT_EQ(services.erases, 1);
    EXPECT_EQ(eraseTitle(page.get()), QStringLiteral("Erased"));
    EXPECT_FALSE(erase->isEnabled());
    EXPECT_EQ(stored(u"elevenLabsSTTKeytermsRaw"_s).toString(), QString());
    EXPECT_EQ(stored(u"themePreset"_s).toString(), QStringLiteral("royalPlum"));
    EXPECT_EQ(stored(u"hotkeyKeyCode"_s).toLongLong(), 12);

    // The "Erased" title and the disabled button last two seconds: unchanged at 1999 ms, back to
    // normal at 2000 ms.
    testplatform::clock().advance(1999ms);
    EXPECT_EQ(eraseTitle(page.get()), QStringLiteral("Erased"));
    testplatform::clock().advance(1ms);
    EXPECT_EQ(eraseTitle(page.get()), QStringLiteral("Erase all Murnavel data"));
    EXPECT_TRUE(erase->isEnabled());
}

} // namespace
