/*
 * Checks the hub's sidebar on its own, without a shell around it: the badges of its rows, the user
 * footer, the support menu, the notice after copying the support address and the hover state. Pure
 * rules such as dashboardBadge() and userInitials() are tested through tables, the rest through a
 * live view over a fake session. Time-outs run on the test clock and move only when a test
 * advances it, while the notice's slide runs in real time and has to be waited for.
 */
#include "history/usagesnapshot.h"
#include "support/fakes/hub/fakehubsession.h"
#include "hub/hubliverefresh.h"
#include "hub/hubsidebarview.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubtransition.h"
#include "support/processhelper.h"
#include "support/testplatform.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

// Sets just the two figures the badge depends on and leaves the rest as empty() gives them.
UsageTodaySnapshot snapshot(qint64 peakWPM, qint64 words)
{
    UsageTodaySnapshot s = UsageTodaySnapshot::empty();
    s.highlights.peakWPM = peakWPM;
    s.words = words;
    return s;
}

// Gives null when no entry has exactly this text. The tests trigger the result directly, so the
// text must match to the last character, the ellipsis included.
QAction* action(QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

TEST(HubSidebar, Badges)
{
    struct Row
    {
        qint64 peak;
        qint64 words;
        std::optional<QString> badge;
    };
    // A peak above zero wins over the words, so 87 with 5000 words gives "87". Without a peak the
    // word count is shown, shortened from a thousand up: 999 stays as it is, 1234 becomes "1.2K".
    // Two zeros give no badge at all.
    const QList<Row> rows{
        {87, 5000, QStringLiteral("87")},
        {0, 1234, QStringLiteral("1.2K")},
        {0, 999, QStringLiteral("999")},
        {0, 0, std::nullopt},
        {1, 0, QStringLiteral("1")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.peak * 100000 + row.words);
        EXPECT_EQ(HubSidebarView::dashboardBadge(snapshot(row.peak, row.words)), row.badge);
    }

    FakeHubSession session;
    HubSidebarView sidebar(session);
    sidebar.show();
    HubNavRow* settings = sidebar.row(HubDestination::settings);
    EXPECT_EQ(settings->badge(), std::nullopt);
    // The warning badge must appear without the sidebar being shown again, so it has to come from
    // the session's change signal.
    session.setAccessibilityTrusted(false);
    EXPECT_EQ(settings->badge(), QStringLiteral("!"));
    EXPECT_EQ(settings->badgeColour(), HubDesignTokens::rose());
    session.setAccessibilityTrusted(true);
    testplatform::clock().advance(HubLiveRefresh::liveFiguresInterval); // the second change in a row waits its turn
    EXPECT_EQ(settings->badge(), std::nullopt);
    EXPECT_EQ(sidebar.row(HubDestination::today)->badgeColour(), HubDesignTokens::violet());
}

TEST(HubSidebar, Initials)
{
    struct Row
    {
        const char16_t* name;
        const char16_t* initials;
    };
    // Takes the first letter of the first two words, splitting at spaces but not at a tab, so
    // "blue\tsky" gives one letter. Letters are whole characters: "e" with a combining accent
    // keeps its accent. Upper case can lengthen the result, as the sharp s turns into "SS" and
    // gives "SSB". The empty name and the name of spaces have different fallbacks.
    const QList<Row> rows{
        {u"blue sky morning", u"BS"},
        {u"Ada", u"A"},
        {u"  blue   sky  ", u"BS"},
        {u"   ", u"MV"},
        {u"", u"MU"},
        {u"\u00E9mile zola", u"\u00C9Z"},
        {u"e\u0301mile", u"E\u0301"},
        {u"blue\tsky", u"B"},
        {u"\u00DFen b", u"SSB"},
    };
    for (const Row& row : rows) {
        const QString name = QString::fromUtf16(row.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(HubSidebarView::userInitials(name), QString::fromUtf16(row.initials));
    }
}

TEST(HubSidebar, FooterShowsTheComputersUser)
{
    testplatform::userIdentity().setFullUserName(QStringLiteral("Blue Sky"));
    testplatform::userIdentity().setComputerName(QStringLiteral("studio"));
    FakeHubSession session;
    HubSidebarView sidebar(session);
    sidebar.show();
    EXPECT_EQ(sidebar.findChild<QLabel*>(QStringLiteral("hub-user-initials"))->text(), QStringLiteral("BS"));
    EXPECT_EQ(sidebar.findChild<QLabel*>(QStringLiteral("hub-user-name"))->text(), QStringLiteral("Blue Sky"));
    EXPECT_EQ(sidebar.findChild<QLabel*>(QStringLiteral("hub-computer-name"))->text(), QStringLiteral("studio"));

    testplatform::userIdentity().setFullUserName(QString());
    testplatform::userIdentity().setComputerName(QString());
    // The footer reads the identity again when the sidebar is shown, so the new names need a hide
    // and a show to appear.
    sidebar.hide();
    sidebar.show();
    EXPECT_EQ(sidebar.findChild<QLabel*>(QStringLiteral("hub-user-name"))->text(), QStringLiteral("Murnavel user"));
    EXPECT_EQ(sidebar.findChild<QLabel*>(QStringLiteral("hub-computer-name"))->text(), QStringLiteral("Computer"));
    EXPECT_EQ(sidebar.findChild<QLabel*>(QStringLiteral("hub-user-initials"))->text(), QStringLiteral("MU"));
}

TEST(HubSidebar, SupportMenuPostsItsRequests)
{
    FakeHubSession session;
    HubSidebarView sidebar(session);
    // Built without a parent, so the pointer here owns the menu.
    std::unique_ptr<QMenu> menu(sidebar.buildSupportMenu(nullptr));
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Report a bug…"), QStringLiteral("Request a feature…"),
                                  QStringLiteral("Give feedback…"), QStringLiteral("-"), QStringLiteral("Copy support email")}));

    action(*menu, QStringLiteral("Report a bug…"))->trigger();
    action(*menu, QStringLiteral("Request a feature…"))->trigger();
    action(*menu, QStringLiteral("Give feedback…"))->trigger();
    // Asserted before the posts are read by index.
    ASSERT_EQ(session.posts.size(), 3);
    EXPECT_EQ(session.posts[0].first, QStringLiteral("murnavel.openBugReport"));
    EXPECT_EQ(session.posts[0].second, (QVariantMap{{QStringLiteral("kind"), QStringLiteral("bug")}}));
    EXPECT_EQ(session.posts[1].second, (QVariantMap{{QStringLiteral("kind"), QStringLiteral("feature")}}));
    EXPECT_EQ(session.posts[2].first, QStringLiteral("murnavel.openFeedback"));
    EXPECT_TRUE(session.posts[2].second.isEmpty());
    // The menu only posts requests and must not move the selection.
    EXPECT_EQ(sidebar.selection(), HubDestination::today);
}

TEST(HubSidebar, TheCopiedNoticeStaysUntilThreeSecondsAfterTheLastCopy)
{
    testplatform::environment().set(QStringLiteral("MURNAVEL_SUPPORT_EMAIL"), QStringLiteral("help@example.org"));
    FakeHubSession session;
    HubSidebarView sidebar(session);
    sidebar.resize(228, 800);
    sidebar.show();
    EXPECT_FALSE(sidebar.emailCopiedView()->isVisible());

    sidebar.copySupportEmail();
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("help@example.org"));
    EXPECT_TRUE(sidebar.emailCopiedView()->isVisible());
    // It slides in easing out over 0.2 s (and, below, out easing in).
    const auto expectSlide = [&](QEasingCurve::Type curve) {
        // A failed assertion leaves only this lambda; the test itself goes on.
        const QVariantAnimation* slide = sidebar.emailCopiedSlide()->runningAnimation();
        ASSERT_NE(slide, nullptr);
        EXPECT_EQ(slide->duration(), 200);
        EXPECT_EQ(slide->easingCurve().type(), curve);
        // Waits in real time for the slide to end. The notice does not run out meanwhile, since
        // its three seconds are counted on the test clock.
        EXPECT_TRUE(testprocess::waitUntil([&] { return !sidebar.emailCopiedSlide()->isRunning(); }, std::chrono::seconds(2)));
        EXPECT_EQ(sidebar.emailCopiedView()->graphicsEffect(), nullptr) << "no effect once it rests";
    };
    expectSlide(QEasingCurve::OutQuad);
    EXPECT_TRUE(sidebar.emailCopiedView()->isVisible());
    EXPECT_EQ(sidebar.emailCopiedView()->accessibleName(), QStringLiteral("Support email copied: help@example.org"));
    const std::optional<QUuid> first = sidebar.emailCopiedNotice();

    testplatform::clock().advance(std::chrono::seconds(2));
    sidebar.copySupportEmail();
    // Each copy gets an id of its own, which keeps the time-out of an earlier copy from ending a
    // later notice.
    EXPECT_NE(sidebar.emailCopiedNotice(), first);
    testplatform::clock().advance(std::chrono::seconds(2));
    EXPECT_TRUE(sidebar.emailCopiedView()->isVisible()) << "4 s after the first copy, 2 s after the second";
    // Brings the time since the second copy to 3001 ms, just past the limit.
    testplatform::clock().advance(std::chrono::milliseconds(1001));
    EXPECT_EQ(sidebar.emailCopiedNotice(), std::nullopt);
    // The id is gone at once, but the view leaves only when its slide out has ended, so visibility
    // is checked after the wait.
    expectSlide(QEasingCurve::InQuad);
    EXPECT_FALSE(sidebar.emailCopiedView()->isVisible());
}

TEST(HubSidebar, HoverFollowsThePointerEvenWhenEnterComesBeforeLeave)
{
    FakeHubSession session;
    HubSidebarView sidebar(session);
    HubNavRow* first = sidebar.row(HubDestination::today);
    HubNavRow* second = sidebar.row(HubDestination::history);
    Q_EMIT first->hoverEntered();
    Q_EMIT second->hoverEntered();
    // The late leave of the first row must not clear the hover the second has already taken; only
    // a leave from the row that holds it does.
    Q_EMIT first->hoverLeft();
    EXPECT_EQ(sidebar.hoveredDestination(), HubDestination::history);
    EXPECT_TRUE(second->isHovered());
    EXPECT_FALSE(first->isHovered());
    Q_EMIT second->hoverLeft();
    EXPECT_EQ(sidebar.hoveredDestination(), std::nullopt);
}
