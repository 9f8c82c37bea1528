/*
 * Drives a whole hub shell and checks which page it shows, which sidebar row it marks and when the
 * privacy overlay covers it. Input arrives in three ways: a posted hubNavigate notification, a
 * click on a sidebar row or a direct select(). The results are read back from the shell, from the
 * list of pages the recording factory built, and from the fake session. Settings such as the
 * onboarding flag live in the test platform's defaults and must be in place before the shell is
 * shown, because showing it decides about the overlay.
 */
#include "support/fakes/hub/fakehubsession.h"
#include "hub/hubpanelchrome.h"
#include "hub/hubshellview.h"
#include "hub/hubsidebarview.h"
#include "hub/kit/hubtransition.h"
#include "hubtestpages.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"
#include "typing/murnavelnotifications.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Posts hubNavigate with the value under destinationKey. The tests read the shell straight after
// this call, so they rely on the shell reacting within post() and not on a later turn of the event
// loop. The parameter is a QVariant so that values other than strings can be sent too.
void navigate(const QVariant& destination)
{
    NotificationCenter::defaultCenter().post(MurnavelNotification::hubNavigate(),
                                             {{MurnavelNotification::destinationKey.toString(), destination}});
}

// Gives an empty string when the shell has no page, so a comparison fails with a readable message
// and no null pointer is followed.
QString pageName(const HubShellView& shell)
{
    return shell.page() ? shell.page()->objectName() : QString();
}

// A privacy card with the two buttons of the real one and the crash-report choice it got.
struct TestCard
{
    // Empty until the shell has called the factory, so a value here also proves that a card was
    // built.
    std::optional<HubPrivacyCardArgs> args;
    int built = 0;

    // The returned function writes through this pointer, so the TestCard has to be alive whenever
    // the shell calls it.
    HubPrivacyCardFactory factory()
    {
        return [this](const HubPrivacyCardArgs& a) -> QWidget* {
            args = a;
            ++built;
            auto* card = new QWidget;
            card->setObjectName(QStringLiteral("test-privacy-card"));
            card->setFixedSize(300, 200);
            auto* column = new QVBoxLayout(card);
            auto* gotIt = new QPushButton(QStringLiteral("Got it"));
            // The handler holds its own copy of onContinue, because the args reference need not
            // outlive the factory call while the button can be clicked much later.
            QObject::connect(gotIt, &QPushButton::clicked, card, [on = a.onContinue] { on(); });
            column->addWidget(gotIt);
            return card;
        };
    }
};

// Holds what a shell works on. Tests keep the shell in a local variable, so it is destroyed before
// the session and the page list it refers to.
class HubShellTest : public ::testing::Test
{
protected:
    // With the flag set, a shell opens without the privacy overlay. Tests of the first run remove
    // the key again before they call makeShell().
    void SetUp() override { testplatform::defaults().setValue(QStringLiteral("hasSeenPrivacyOnboarding"), true); }

    // A shell shown at the hub's size.
    std::unique_ptr<HubShellView> makeShell(HubPrivacyCardFactory card = {})
    {
        auto shell = std::make_unique<HubShellView>(session, recordingPages(built));
        // The factory has to be in place before show(), since that is when the overlay is built.
        // Without a factory the shell opens with no overlay, even on a first run.
        if (card)
            shell->setPrivacyCardFactory(std::move(card));
        shell->resize(1200, 800);
        shell->show();
        return shell;
    }

    // Gives null when the shown page is of another type or there is none, so the tests assert on
    // the result before they read its category.
    TestSettingsPage* settingsPage(const HubShellView& shell) { return dynamic_cast<TestSettingsPage*>(shell.page()); }

    FakeHubSession session;
    // Filled by the recording page factory while a shell runs; each entry keeps the tab its page
    // was built with.
    QList<BuiltPage> built;
};

} // namespace

TEST_F(HubShellTest, StartsAtTheDashboardInAScrollingFrame)
{
    auto shell = makeShell();
    EXPECT_EQ(shell->selection(), HubDestination::today);
    EXPECT_EQ(pageName(*shell), QStringLiteral("hub-page-today"));
    // The chrome wraps the dashboard in a scroll area. The Settings page is the opposite case:
    // there scrollArea() is null.
    ASSERT_NE(shell->chrome()->scrollArea(), nullptr);
    EXPECT_TRUE(shell->sidebar()->row(HubDestination::today)->isSelected());
    EXPECT_EQ(shell->sidebar()->width(), 228);
    // The page sits 24 in from the frame's edges.
    EXPECT_EQ(shell->page()->mapTo(shell->chrome(), QPoint(0, 0)), QPoint(24, 24));
}

TEST_F(HubShellTest, DeepLinksOpenTheirPageWithItsTabOrCategory)
{
    struct Row
    {
        QVariant link;
        const char16_t* page;
        const char16_t* tabOrCategory;   // the Transcripts tab or the Settings page's category
    };
    // The bare "settings" link carries no tab of its own, so "keyboard" in its row is the category
    // a new Settings page starts with. "dictation" and the links like it bring their category
    // along.
    const QList<Row> rows{
        {QStringLiteral("today"), u"hub-page-today", nullptr},
        {QStringLiteral("history"), u"hub-page-history", u"activity"},
        {QStringLiteral("streak"), u"hub-page-history", u"streak"},
        {QStringLiteral("vocabulary"), u"hub-page-vocabulary", nullptr},
        {QStringLiteral("inserts"), u"hub-page-inserts", nullptr},
        {QStringLiteral("customKeys"), u"hub-page-customKeys", nullptr},
        {QStringLiteral("vibe"), u"hub-page-vibe", nullptr},
        {QStringLiteral("settings"), u"hub-page-settings", u"keyboard"},
        {QStringLiteral("dictation"), u"hub-page-settings", u"dictation"},
        {QStringLiteral("typing"), u"hub-page-settings", u"keyboard"},
        {QStringLiteral("accessibility"), u"hub-page-settings", u"accessibility"},
        {QStringLiteral("account"), u"hub-page-settings", u"privacy"},
        {QStringLiteral("support"), u"hub-page-settings", u"diagnostics"},
        // Not strings or not deep links: nothing changes.
        {QVariant(5), u"hub-page-today", nullptr},
        {QStringLiteral("Settings"), u"hub-page-today", nullptr},
        {QVariant(), u"hub-page-today", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link.toString().toStdString());
        // The list is shared by all rows and has to be emptied, or the size checks below would
        // count the pages of earlier rows.
        built.clear();
        auto shell = makeShell();
        navigate(row.link);
        EXPECT_EQ(pageName(*shell), QString::fromUtf16(row.page));
        const std::optional<QString> expected =
            row.tabOrCategory ? std::optional<QString>(QString::fromUtf16(row.tabOrCategory)) : std::nullopt;
        if (shell->selection() == HubDestination::history) {
            // One entry means that the link built its page once; the dashboard the shell starts on
            // adds none.
            ASSERT_EQ(built.size(), 1);
            EXPECT_EQ(built.first().tab, expected);
            // Building the page uses up the pending tab. Were it left in place, the next visit to
            // the page would open on it again.
            EXPECT_EQ(shell->pendingHistoryTab(), std::nullopt);
        } else if (shell->selection() == HubDestination::settings) {
            ASSERT_NE(settingsPage(*shell), nullptr);
            EXPECT_EQ(settingsPage(*shell)->category, *expected);
            EXPECT_EQ(shell->pendingSettingsCategory().value(), std::nullopt);
            EXPECT_EQ(shell->chrome()->scrollArea(), nullptr) << "the Settings page scrolls itself";
            EXPECT_TRUE(shell->sidebar()->row(HubDestination::settings)->isSelected());
        } else if (shell->selection() != HubDestination::today) {
            // For the remaining pages a link must build one page and hand it no tab.
            EXPECT_TRUE(built.size() == 1 && !built.first().tab);
        }
    }
    // A missing destination key is ignored too.
    auto shell = makeShell();
    // Posted without any user info, so the shell has to cope with the key being absent as well as
    // with a value of the wrong type.
    NotificationCenter::defaultCenter().post(MurnavelNotification::hubNavigate());
    EXPECT_EQ(shell->selection(), HubDestination::today);
}

// A deep link shows its page and the sidebar's highlight at once; a click fades them in.
TEST_F(HubShellTest, DeepLinksSwitchWithoutAnimation)
{
    // Animations have to be on here, otherwise the missing fade after the deep link would prove
    // nothing about the link.
    HubTransition::setAnimationsEnabled(true);
    auto shell = makeShell();
    navigate(QStringLiteral("vibe"));
    ASSERT_EQ(shell->selection(), HubDestination::vibe);
    EXPECT_EQ(shell->pageFade(), nullptr);
    EXPECT_EQ(shell->chrome()->graphicsEffect(), nullptr);
    for (const HubDestination d : {HubDestination::vibe, HubDestination::today}) {
        const HubTransition* fade = shell->sidebar()->row(d)->selectionFade();
        EXPECT_FALSE(fade->isRunning());
        // A fade at rest stands at 1.0 for the selected row and at 0.0 for the others, so both the
        // new row and the one just left must already have arrived.
        EXPECT_EQ(fade->value(), d == HubDestination::vibe ? 1.0 : 0.0);
    }

    // The same change of page made by a click has to start both fades, which shows that the
    // difference lies in the way of navigating.
    shell->sidebar()->row(HubDestination::inserts)->click();
    ASSERT_EQ(shell->selection(), HubDestination::inserts);
    EXPECT_TRUE(shell->pageFade() && shell->pageFade()->isRunning());
    EXPECT_TRUE(shell->sidebar()->row(HubDestination::inserts)->selectionFade()->isRunning());
}

TEST_F(HubShellTest, AShownSettingsPageSwitchesCategoryWithoutBeingRebuilt)
{
    auto shell = makeShell();
    navigate(QStringLiteral("dictation"));
    TestSettingsPage* page = settingsPage(*shell);
    ASSERT_NE(page, nullptr);
    navigate(QStringLiteral("appearance"));
    // The same pointer as before means that the category was changed in place; a rebuilt page
    // would lose whatever state it held.
    EXPECT_EQ(settingsPage(*shell), page);
    EXPECT_EQ(page->category, QStringLiteral("appearance"));
    // "settings" clears what was pending; the shown page keeps its category.
    navigate(QStringLiteral("settings"));
    EXPECT_EQ(page->category, QStringLiteral("appearance"));
}

TEST_F(HubShellTest, ATabForAShownTranscriptsPageWaitsUntilItIsBuiltAgain)
{
    auto shell = makeShell();
    navigate(QStringLiteral("history"));
    QWidget* page = shell->page();
    navigate(QStringLiteral("streak"));
    EXPECT_EQ(shell->page(), page);
    // The page on show was built with "activity" and is not told about the new tab, so "streak"
    // stays pending.
    EXPECT_EQ(shell->pendingHistoryTab(), QStringLiteral("streak"));
    // Leaving and coming back makes the shell build the page anew, and only then is the pending
    // tab handed over and cleared.
    shell->select(HubDestination::today);
    shell->select(HubDestination::history);
    EXPECT_EQ(built.last().tab, QStringLiteral("streak"));
    EXPECT_EQ(shell->pendingHistoryTab(), std::nullopt);
}

TEST_F(HubShellTest, SidebarRowsSelectPagesAndSettingsOnlyOpensTheSettingsWindow)
{
    auto shell = makeShell();
    shell->sidebar()->row(HubDestination::inserts)->click();
    EXPECT_EQ(pageName(*shell), QStringLiteral("hub-page-inserts"));
    EXPECT_TRUE(shell->sidebar()->row(HubDestination::inserts)->isSelected());

    // The settings row does not select anything: it posts a request through the session, and
    // selection and highlight stay with inserts. Only a deep link shows Settings inside the hub.
    shell->sidebar()->row(HubDestination::settings)->click();
    EXPECT_EQ(shell->selection(), HubDestination::inserts);
    EXPECT_TRUE(shell->sidebar()->row(HubDestination::inserts)->isSelected());
    EXPECT_FALSE(shell->sidebar()->row(HubDestination::settings)->isSelected());
    ASSERT_EQ(session.posts.size(), 1);
    EXPECT_EQ(session.posts.first().first, QStringLiteral("murnavel.openSettingsWindow"));
    EXPECT_TRUE(session.posts.first().second.isEmpty());
}

TEST_F(HubShellTest, EveryAppearanceRefreshesTheFiguresAndAsksTheFeedbackPrompt)
{
    int changes = 0;
    // Connected before the shell exists so that a change announced while it is first shown is
    // counted.
    QObject::connect(&session, &HubSession::changed, [&] { ++changes; });
    auto shell = makeShell(TestCard().factory());
    // At least one, since the exact number of announcements is not part of the rule.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(session.feedbackPromptChecks, 1);
    EXPECT_FALSE(shell->showPrivacyOnboarding()) << "the flag was set";
    // Hiding and showing counts as a second appearance, which takes the number of checks from 1 to
    // 2.
    shell->hide();
    shell->show();
    EXPECT_EQ(session.feedbackPromptChecks, 2);
}

TEST_F(HubShellTest, FirstRunOverlayTurnsCrashReportsOnWithGotIt)
{
    testplatform::defaults().remove(QStringLiteral("hasSeenPrivacyOnboarding"));
    ASSERT_FALSE(session.preferences().sendCrashReports());
    TestCard card;
    auto shell = makeShell(card.factory());
    ASSERT_TRUE(shell->showPrivacyOnboarding());
    ASSERT_NE(shell->privacyOverlay(), nullptr);
    EXPECT_EQ(shell->privacyOverlay()->geometry(), shell->rect());
    ASSERT_TRUE(card.args && card.args->sendCrashReports);
    // The card offers the choice as on although the stored setting is still off. Nothing is stored
    // until the user continues, as the check after the click shows.
    EXPECT_TRUE(card.args->sendCrashReports->get());

    // A click on the dim layer outside the card leaves it open.
    QTest::mouseClick(shell->privacyOverlay(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(shell->showPrivacyOnboarding());

    shell->privacyOverlay()->findChild<QPushButton*>()->click();
    EXPECT_FALSE(shell->showPrivacyOnboarding());
    EXPECT_TRUE(session.preferences().sendCrashReports());
    EXPECT_TRUE(testplatform::defaults().boolReading(QStringLiteral("sendCrashReports")));
    // The mark is stored in seconds while the clock gives milliseconds, hence the division. The
    // equality holds because the test clock stands still between the click and this line.
    EXPECT_DOUBLE_EQ(testplatform::defaults().doubleReading(QStringLiteral("murnavel.crashReports.sentThrough")),
                     testplatform::clock().now().toMSecsSinceEpoch() / 1000.0);
    EXPECT_TRUE(testplatform::defaults().boolReading(QStringLiteral("hasSeenPrivacyOnboarding")));
    EXPECT_EQ(session.announcements, 1);
}

TEST_F(HubShellTest, TheOverlayWritesOnlyTheFlagWhenTheChoiceMatchesOrCannotBeMade)
{
    struct Row
    {
        const char* name;
        bool dsnParses;
        bool storedSetting;
        // Set when the user moves the switch on the card; nullopt leaves the choice as the card
        // offered it.
        std::optional<bool> userChoice;
        bool firstRun;   // else shown by "murnavel.showPrivacyOnboarding"
    };
    // In the first row the card starts at on, the user sets it to off, and that equals the stored
    // off. In the second there is no choice to make. In the third the card starts from the stored
    // on and is left alone. None of them has a new setting to write.
    const QList<Row> rows{
        {"choice switched off", true, false, false, true},
        {"no DSN", false, false, std::nullopt, true},
        {"shown again with the setting on", true, true, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the flag the row before has written; with it still set, the next first run would
        // show no overlay.
        testplatform::reset();
        FakeHubSession fresh;
        fresh.setCrashReportsConfigured(row.dsnParses);
        fresh.preferences().setSendCrashReports(row.storedSetting);
        if (!row.firstRun)
            testplatform::defaults().setValue(QStringLiteral("hasSeenPrivacyOnboarding"), true);
        TestCard card;
        // Declared after the session and the card so that it is destroyed before them.
        HubShellView shell(fresh, recordingPages(built));
        shell.setPrivacyCardFactory(card.factory());
        shell.resize(1200, 800);
        shell.show();
        // With the flag already set the shell opens uncovered, and the overlay comes only with the
        // notification.
        if (!row.firstRun) {
            EXPECT_FALSE(shell.showPrivacyOnboarding());
            NotificationCenter::defaultCenter().post(MurnavelNotification::showPrivacyOnboarding());
        }
        ASSERT_TRUE(shell.showPrivacyOnboarding());
        ASSERT_TRUE(card.args);
        EXPECT_EQ(card.args->sendCrashReports.has_value(), row.dsnParses);
        if (card.args->sendCrashReports && row.firstRun)
            EXPECT_TRUE(card.args->sendCrashReports->get());
        if (card.args->sendCrashReports && !row.firstRun)
            EXPECT_EQ(card.args->sendCrashReports->get(), row.storedSetting);
        if (row.userChoice)
            card.args->sendCrashReports->set(*row.userChoice);
        card.args->onContinue();
        EXPECT_FALSE(shell.showPrivacyOnboarding());
        // Continuing must leave the setting, the announcements and the sent-through mark alone;
        // the onboarding flag is the one thing written.
        EXPECT_EQ(fresh.preferences().sendCrashReports(), row.storedSetting);
        EXPECT_EQ(fresh.announcements, 0);
        EXPECT_FALSE(testplatform::defaults().object(QStringLiteral("murnavel.crashReports.sentThrough")).isValid());
        EXPECT_TRUE(testplatform::defaults().boolReading(QStringLiteral("hasSeenPrivacyOnboarding")));
    }
}

TEST_F(HubShellTest, ReviewPrivacySettingsOpensSettingsAtDataAndPrivacy)
{
    testplatform::defaults().remove(QStringLiteral("hasSeenPrivacyOnboarding"));
    TestCard card;
    auto shell = makeShell(card.factory());
    // Moves away from the dashboard first, so the checks at the end can show that the highlight
    // passes from vibe to settings.
    shell->select(HubDestination::vibe);
    ASSERT_TRUE(card.args);
    // Called straight from the captured args. It has to close the overlay and move the hub to
    // Settings in one go.
    card.args->onOpenPrivacySettings();
    EXPECT_FALSE(shell->showPrivacyOnboarding());
    ASSERT_NE(settingsPage(*shell), nullptr);
    EXPECT_EQ(settingsPage(*shell)->category, QStringLiteral("privacy"));
    EXPECT_TRUE(shell->sidebar()->row(HubDestination::settings)->isSelected());
    EXPECT_FALSE(shell->sidebar()->row(HubDestination::vibe)->isSelected());
}

TEST_F(HubShellTest, NavigationUnderTheOverlayChangesThePageAndKeepsTheOverlay)
{
    testplatform::defaults().remove(QStringLiteral("hasSeenPrivacyOnboarding"));
    auto shell = makeShell(TestCard().factory());
    ASSERT_TRUE(shell->showPrivacyOnboarding());
    navigate(QStringLiteral("vocabulary"));
    EXPECT_EQ(pageName(*shell), QStringLiteral("hub-page-vocabulary"));
    EXPECT_TRUE(shell->showPrivacyOnboarding());
    // The page changes beneath the overlay, so the overlay must still be visible and not merely
    // flagged as shown.
    EXPECT_TRUE(shell->privacyOverlay()->isVisible());
}

TEST_F(HubShellTest, WithoutAPrivacyCardThereIsNoOverlayAndTheFlagStaysUnset)
{
    testplatform::defaults().remove(QStringLiteral("hasSeenPrivacyOnboarding"));
    auto shell = makeShell();
    EXPECT_FALSE(shell->showPrivacyOnboarding());
    EXPECT_EQ(shell->privacyOverlay(), nullptr);
    // The key must be absent, not just false: the notice was never shown, so a later start with a
    // card still counts as a first run.
    EXPECT_FALSE(testplatform::defaults().object(QStringLiteral("hasSeenPrivacyOnboarding")).isValid());
}

TEST_F(HubShellTest, AWidePageStopsAt920AtTheLeadingEdge)
{
    auto shell = makeShell();
    shell->resize(1600, 800);
    // Lets the layout that follows from the resize run before the page is measured.
    QCoreApplication::processEvents();
    // Next to a sidebar of 228 a window of 1600 leaves 1372, well over the limit, so it is the
    // limit and not the window that sets the width here.
    EXPECT_EQ(shell->page()->width(), HubPanelChrome::maxPageWidth);
    EXPECT_EQ(shell->page()->mapTo(shell->chrome(), QPoint(0, 0)).x(), 24);
}
