/*
 * Checks how the settings shell picks its page and keeps sidebar, title and page in step. A
 * category can come from the name given at construction, from a HubPendingValue or from a click on
 * a row, and the tests compare what each route does. The pending value is shared by test and
 * shell: the shell empties it when it recognises the name and leaves it alone otherwise. The last
 * test sends a request along the same route through a complete hub.
 */
#include "hub/hubpages.h"
#include "hub/hubshellview.h"
#include "hub/settings/settingshubpages.h"
#include "hub/settings/settingspanelview.h"
#include "hub/kit/hubtransition.h"
#include "settingsfixture.h"

#include <QEnterEvent>
#include <QVariantAnimation>
#include <QLabel>

namespace {

class SettingsShellTest : public SettingsFixture
{
protected:
    HubPendingValue pending;

    // Shells made here share the fixture's one pending value, so a request set by a test reaches
    // the shell that is alive. The size is fixed before showing, and the caller owns the result.
    std::unique_ptr<SettingsPanelView> makeShell(const std::optional<QString>& initial = std::nullopt)
    {
        auto shell = std::make_unique<SettingsPanelView>(session, services, pending, initial);
        shell->resize(1040, 720);
        shell->show();
        return shell;
    }
};

TEST_F(SettingsShellTest, SidebarListsTheCategoriesInTheirGroups)
{
    auto shell = makeShell();
    EXPECT_EQ(shell->sidebarTexts(),
              QStringList({u"SETTINGS"_s, u"General"_s, u"Appearance"_s, u"Dictation"_s, u"Accessibility"_s, u"ACCOUNT"_s, u"Account"_s,
                           u"Data & Privacy"_s, u"Diagnostics"_s}));
    EXPECT_EQ(shell->footerLabel()->text(), QStringLiteral("Murnavel v0.1"));
    // The new version is read by a second shell built after the change; a footer already on screen
    // is not expected to follow.
    services.appVersion = QStringLiteral("2.3.1");
    EXPECT_EQ(makeShell()->footerLabel()->text(), QStringLiteral("Murnavel v2.3.1"));
}

TEST_F(SettingsShellTest, FirstPageFollowsTheRequestedRawValue)
{
    // No name and "general" both lead to the keyboard category, whose title is General. Enum name,
    // requested name and title are therefore three separate things and are checked separately.
    const struct
    {
        std::optional<QString> name;
        SettingsCategory expected;
        QString title;
    } cases[] = {
        {std::nullopt, SettingsCategory::keyboard, u"General"_s},
        {u"general"_s, SettingsCategory::keyboard, u"General"_s},
        {u"diagnostics"_s, SettingsCategory::diagnostics, u"Diagnostics"_s},
        {u"accessibility"_s, SettingsCategory::accessibility, u"Accessibility"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or(QStringLiteral("(none)")).toStdString());
        auto shell = makeShell(c.name);
        EXPECT_EQ(shell->category(), c.expected);
        EXPECT_EQ(shell->titleLabel()->text(), c.title);
        // The page's object name is built from the category's raw value, not from its title.
        EXPECT_EQ(shell->page()->objectName(), u"settings-page-"_s + SettingsCategories::rawValue(c.expected));
    }
}

TEST_F(SettingsShellTest, PendingCategoryIsTakenOnlyWhenItNamesOne)
{
    auto shell = makeShell();
    // Takes effect before set returns: the category is checked on the next line with no event loop
    // run between. Emptying the value keeps the same request from being used again.
    pending.set(QStringLiteral("privacy"));
    EXPECT_EQ(shell->category(), SettingsCategory::privacy);
    EXPECT_FALSE(pending.value().has_value());
    EXPECT_EQ(shell->titleLabel()->text(), QStringLiteral("Data & Privacy"));

    // Names are matched exactly, including case, so "Privacy" fails where "privacy" worked. An
    // unknown name changes nothing: the page stays and the value remains pending for whoever can
    // use it.
    for (const QString& unknown : {QStringLiteral("Privacy"), QStringLiteral("vocabulary")}) {
        SCOPED_TRACE(unknown.toStdString());
        pending.set(unknown);
        EXPECT_EQ(shell->category(), SettingsCategory::privacy);
        EXPECT_EQ(pending.value(), unknown);
    }

    // A request made before a shell exists is taken as it appears.
    shell.reset();
    pending.set(u"dictation"_s);
    // This shell is not shown, so construction alone has to be enough to take the waiting request.
    auto later = std::make_unique<SettingsPanelView>(session, services, pending);
    EXPECT_EQ(later->category(), SettingsCategory::dictation);
    EXPECT_FALSE(pending.value().has_value());
}

TEST_F(SettingsShellTest, RowClickRebuildsThePageAndLeavesThePendingValue)
{
    auto shell = makeShell();
    // A name that no category has stays pending, which lets the end of the test show that a click
    // neither uses nor clears it.
    pending.set(QStringLiteral("nonsense"));
    // Kept for its address alone. The click may delete this page, so the pointer is compared
    // afterwards and not dereferenced.
    QWidget* general = shell->page();
    // Rows hold the categories without the group headings: Appearance is entry 2 in sidebarTexts,
    // after "SETTINGS" and General, but row 1 here.
    SettingsSidebarRow* appearance = shell->rows().at(1);
    click(appearance);
    EXPECT_EQ(shell->category(), SettingsCategory::appearance);
    EXPECT_TRUE(appearance->isCurrent());
    EXPECT_NE(shell->page(), general);
    EXPECT_EQ(pending.value(), QStringLiteral("nonsense"));
}

// A click moves the pill over 0.15 s; a category asked for by name shows at once.
TEST_F(SettingsShellTest, OnlyAClickAnimatesThePill)
{
    // Enabled before the shell is built, so a count of zero below means that the shell chose not
    // to animate, not that animations were off.
    HubTransition::setAnimationsEnabled(true);
    auto shell = makeShell();
    const auto running = [&shell] {
        int count = 0;
        for (SettingsSidebarRow* row : shell->rows())
            count += row->currentFade()->isRunning() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(running(), 0) << "the first page shows at once";
    pending.set(QStringLiteral("privacy"));
    ASSERT_EQ(shell->category(), SettingsCategory::privacy);
    EXPECT_EQ(running(), 0);
    // With no fade running the values must already be final: 1.0 on the current row and 0.0 on the
    // others. A pill left halfway would pass the count above but fail here.
    for (SettingsSidebarRow* row : shell->rows())
        EXPECT_EQ(row->currentFade()->value(), row->isCurrent() ? 1.0 : 0.0);

    SettingsSidebarRow* appearance = shell->rows().at(1);
    click(appearance);
    // Asserted rather than expected, because the next two lines dereference the animation.
    ASSERT_NE(appearance->currentFade()->runningAnimation(), nullptr);
    EXPECT_EQ(appearance->currentFade()->runningAnimation()->duration(), 150);
    EXPECT_EQ(appearance->currentFade()->runningAnimation()->easingCurve().type(), QEasingCurve::OutQuad);
}

TEST_F(SettingsShellTest, HoverStaysOnTheRowEnteredLastWhateverTheOrderOfNotices)
{
    auto shell = makeShell();
    SettingsSidebarRow* first = shell->rows().at(0);
    SettingsSidebarRow* second = shell->rows().at(1);
    // The events are sent straight to the row and handled before sendEvent returns, so the test
    // fixes their order, which a real pointer would not allow.
    const auto enter = [](QWidget* row) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(row, &event);
    };
    const auto leave = [](QWidget* row) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(row, &event);
    };
    // The second row is entered before the first reports its leave. That late leave must not clear
    // the hover, which by then belongs to the second row.
    enter(first);
    enter(second);
    leave(first);
    EXPECT_EQ(shell->hoveredCategory(), second->category());
    // The same rule in the other direction: after the hover has moved to the first row, a repeated
    // leave from the second is ignored. A leave counts just for the row that holds the hover.
    leave(second);
    enter(first);
    leave(second);
    EXPECT_EQ(shell->hoveredCategory(), first->category());
    EXPECT_TRUE(first->isHovered());
    EXPECT_FALSE(second->isHovered());
}

} // namespace

namespace {

TEST_F(SettingsShellTest, HubSettingsPageTakesTheHubsPendingCategory)
{
    testplatform::defaults().setValue(u"hasSeenPrivacyOnboarding"_s, true);
    HubPageTable pages = HubPageTable::standard();
    SettingsHubPages::install(pages, services);
    HubShellView hub(session, pages);
    hub.resize(1200, 800);
    hub.show();
    // Set before the settings page is selected, so the request waits in the hub and is taken when
    // the panel is built.
    hub.pendingSettingsCategory().set(u"privacy"_s);
    hub.select(HubDestination::settings);
    // The hub's page may wrap the panel or be the panel itself. findChild looks at descendants and
    // not at the page, hence the cast as a second try.
    auto* shell = hub.page() ? hub.page()->findChild<SettingsPanelView*>() : nullptr;
    if (!shell)
        shell = qobject_cast<SettingsPanelView*>(hub.page());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->category(), SettingsCategory::privacy);
    EXPECT_FALSE(hub.pendingSettingsCategory().value().has_value());
    // A later deep link switches the shown shell.
    hub.pendingSettingsCategory().set(u"accessibility"_s);
    EXPECT_EQ(shell->category(), SettingsCategory::accessibility);

    // The hub moves to another page here, so the shell pointer is not used past this point.
    hub.select(HubDestination::customKeys);
    EXPECT_NE(hub.page()->findChild<QWidget*>(u"custom-keys-open-editor"_s), nullptr);
}

} // namespace
