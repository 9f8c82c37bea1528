/*
 * Renders the sign-in window, the privacy card and two settings pages as real widgets and writes
 * each one to a PNG. Every test builds its widget over the fixture's coordinator and session or
 * over the hub fakes, brings it into a fixed state, and passes it to save(), which shows, waits
 * and grabs. The assertions prove that the pictures were written, not how they look. Stored
 * defaults, the session and the factories have to be set before the grab, because a picture holds
 * just what the widget shows at that moment.
 */
#include "accountviewsfixture.h"

#include "accountviews/accountdiagnosticssection.h"
#include "accountviews/accountpanelview.h"
#include "accountviews/onboardingprivacyview.h"
#include "accountviews/signinwindowcontroller.h"
#include "support/fakes/hub/fakehubsession.h"
#include "hub/hubshellview.h"
#include "support/fakes/hub/fakesettingsservices.h"
#include "hub/settings/settingspanelview.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

// Writes the sign-in window, the privacy card over the hub, the Account and the Diagnostics
// pages into the folder $MURNAVEL_ACCOUNT_SCREENSHOTS (run under Xvfb with QT_QPA_PLATFORM=xcb;
// see docs/development.md). Skipped when the variable is unset.
namespace {

// Returns false if the window is not exposed in time or the image cannot be written, for example
// because the folder does not exist. The file's suffix picks the image format.
bool save(QWidget& widget, const QString& path)
{
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return false;
    // Exposure only means the window has come up. The extra 200 ms keep the event loop running so
    // that pending layout and paint events are done before the grab.
    QTest::qWait(200);
    return widget.grab().save(path);
}

class AccountScreenshot : public AccountViewsTest
{
protected:
    void SetUp() override
    {
        folder = qEnvironmentVariable("MURNAVEL_ACCOUNT_SCREENSHOTS");
        // An empty value counts as unset. A skip in SetUp keeps the test body from running, so
        // path() is not used with an empty folder.
        if (folder.isEmpty())
            GTEST_SKIP() << "MURNAVEL_ACCOUNT_SCREENSHOTS not set";
    }
    QString path(const char* file) const { return QDir(folder).filePath(QString::fromUtf8(file)); }

    QString folder;
};

TEST_F(AccountScreenshot, SignInWindow)
{
    QIcon icon(QStringLiteral(MURNAVEL_SOURCE_DIR "/src/app/resources/com.murnavel.app.svg"));
    // The braces turn Apple off and Google on.
    SignInWindowController gate(coordinator, session, icon, {false, true});
    gate.view()->emailField()->setText(QStringLiteral("ada@example.com"));
    gate.present();
    ASSERT_TRUE(save(*gate.window(), path("signin-window.png")));
    // The phase is set by hand, so no mail is sent. The same window then gives the second picture.
    coordinator.setPhase(SignInCoordinator::Phase::emailSent(QStringLiteral("ada@example.com")));
    ASSERT_TRUE(save(*gate.window(), path("signin-link-sent.png")));
}

TEST_F(AccountScreenshot, PrivacyCardOverTheHub)
{
    // Clears the flag that the last test stores as true, so this shell starts as for a user who
    // has not seen the card.
    testplatform::defaults().remove(QStringLiteral("hasSeenPrivacyOnboarding"));
    FakeHubSession hub;
    hub.setAccessibilityTrusted(true);
    HubShellView shell(hub);
    shell.setPrivacyCardFactory([](const HubPrivacyCardArgs& args) { return new OnboardingPrivacyView(args); });
    shell.setFixedSize(1200, 800);
    ASSERT_TRUE(save(shell, path("privacy-card.png")));
}

TEST_F(AccountScreenshot, AccountAndDiagnosticsPages)
{
    testplatform::defaults().setValue(QStringLiteral("hasSeenPrivacyOnboarding"), true);
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    session.complete(FirebaseTokens{QStringLiteral("id"), QStringLiteral("rt"), 3600, QStringLiteral("uid"),
                                    QStringLiteral("ada@example.com")});
    FakeHubSession hub;
    FakeSettingsServices services(&hub);
    HubPendingValue pending;
    SettingsPanelView account(hub, services, pending, QStringLiteral("account"));
    account.setAccountPageFactory([this] { return new AccountPanelView(session, true); });
    // The panel was constructed before it had a factory. Leaving for privacy and returning enters
    // the account category afresh, now with the factory in place.
    account.setCategory(SettingsCategory::privacy);
    account.setCategory(SettingsCategory::account);
    account.setFixedSize(1040, 720);
    ASSERT_TRUE(save(account, path("settings-account.png")));

    SettingsPanelView diagnostics(hub, services, pending);
    AccountDiagnosticsSection* section = nullptr;
    diagnostics.setDiagnosticsPageFactory([&section] {
        // This probe answers inside the call, so the rows have been handed over when runProbe()
        // returns and no waiting is needed. The mix of passed and failed rows puts both looks into
        // one picture.
        section = new AccountDiagnosticsSection([] { return true; }, [](AccountDiagnosticsSection::ProbeDone done) {
            done({{QStringLiteral("spell"), QStringLiteral("Spell-checker completions"), true, 4,
                   QStringLiteral("schedule, scheduled, scheduling")},
                  {QStringLiteral("rewrite"), QStringLiteral("AI rewrite"), false, 0,
                   QStringLiteral("Rewrite engine not configured")},
                  {QStringLiteral("fallback"), QStringLiteral("On-device word model"), true, 12,
                   QStringLiteral("the, a, this")}});
        });
        return section;
    });
    diagnostics.setCategory(SettingsCategory::diagnostics);
    // The pointer is filled when the page factory runs, so this proves that opening the category
    // built the page before the section is used.
    ASSERT_NE(section, nullptr);
    section->runProbe();
    diagnostics.setFixedSize(1040, 720);
    ASSERT_TRUE(save(diagnostics, path("settings-diagnostics.png")));
    // The version belongs to the whole process, so it is emptied again for tests that run later.
    QCoreApplication::setApplicationVersion(QString());
}

} // namespace
