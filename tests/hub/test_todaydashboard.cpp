/*
 * Checks the dashboard page against a fixed usage file, against an empty installation and under a
 * stream of typed words. Figures go from the usage store through its snapshot into cards and
 * labels, which the tests find by object name and compare as text. Clock, time zone and locale are
 * fixed in SetUp(), because times, days and number formats on the page depend on them. The last
 * two tests are about cost: how often an open page rebuilds and how often it paints.
 */
#include "history/usageanalyticsstore.h"
#include "support/fakes/hub/fakehubsession.h"
#include "hub/hubliverefresh.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubmetriccard.h"
#include "hub/todaydashboardview.h"
#include "support/testplatform.h"
#include "usagefixture.h"

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {



class TodayDashboardTest : public ::testing::Test
{
protected:
    // 19:00 UTC in January is 14:00 in New York, so "today" is 15 January in both zones. This has
    // to be set before a session is made, or the figures would be sorted into days by the real
    // date.
    void SetUp() override
    {
        useNewYorkTime();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        testplatform::clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(19, 0), Qt::UTC));
        testplatform::userIdentity().setFullUserName(QStringLiteral("Blue Sky Morning"));
    }

    // Keeps the order in which findChildren() meets the labels, so the lists in the tests check
    // the order on the page as well as the texts.
    QStringList texts(const QWidget& root, const QString& name)
    {
        QStringList out;
        for (QLabel* l : root.findChildren<QLabel*>(name))
            out << l->text();
        return out;
    }

    QString text(const QWidget& root, const QString& name)
    {
        QLabel* l = root.findChild<QLabel*>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
};

} // namespace

TEST_F(TodayDashboardTest, ShowsTheFiguresOfTheUsageFile)
{
    // Stops early when the process does not use New York time, since each hour expected below
    // would then be off.
    ASSERT_EQ(QDateTime(QDate(2026, 1, 15), QTime(14, 0)).offsetFromUtc(), -5 * 3600) << "run with TZ=America/New_York";
    // Written before the session is made, so that its usage starts from this file.
    testplatform::writeFile(testplatform::dataPath() + QStringLiteral("/usage.json"), usageFixture);
    FakeHubSession session;
    const UsageTodaySnapshot& s = session.usage().todaySnapshot();
    // Confirms that the fixture was loaded; without this a failed load would show up as a long row
    // of wrong labels.
    ASSERT_EQ(s.totalWords, 14);
    TodayDashboardView view(session);
    view.resize(872, 1200);
    view.show();

    EXPECT_EQ(text(view, QStringLiteral("dashboard-greeting")), QStringLiteral("Welcome back, Blue"));
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("dashboard-banner")), nullptr);
    EXPECT_EQ(text(view, QStringLiteral("dashboard-hero-figure")), QStringLiteral("40"));
    EXPECT_EQ(text(view, QStringLiteral("dashboard-hero-today")), QStringLiteral("≈ 0 emails worth of words"));
    EXPECT_EQ(texts(view, QStringLiteral("dashboard-pill-label")),
              (QStringList{QStringLiteral("3 day streak"), QStringLiteral("Power hour · 2pm–3pm")}));

    const QList<HubMetricCard*> cards = view.findChildren<HubMetricCard*>();
    // The cards are read by index below, so their number is asserted first.
    ASSERT_EQ(cards.size(), 5);
    QStringList titles, values;
    for (HubMetricCard* card : cards) {
        titles << card->fields().title;
        values << card->fields().value;
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Total words"), QStringLiteral("Dictations"), QStringLiteral("AI rewrites"),
                                   QStringLiteral("Keystrokes saved"), QStringLiteral("Time saved")}));
    EXPECT_EQ(values.mid(0, 4),
              (QStringList{QStringLiteral("14"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1.3K")}));
    // Compared with the snapshot and not with a fixed text, so this checks how the card shows the
    // figure and not how it is worked out.
    EXPECT_EQ(values[4], QString::number(s.timeSavedMinutes) + u'm');
    // Seven bars, each a share of the highest day: the last is the peak at 1.0, the two before it
    // reached a half and a quarter of it, and days without words stay at 0.
    EXPECT_EQ(cards[0]->fields().sparkline, (QList<double>{0, 0, 0, 0, 0.25, 0.5, 1.0}));
    EXPECT_EQ(cards[2]->fields().delta, std::optional<qint64>(-2)) << "one rewrite today, three yesterday";
    EXPECT_FALSE(cards[2]->fields().deltaIsPercent);
    ASSERT_NE(cards[2]->deltaBadge(), nullptr);
    // The arrow carries the sign, so the badge shows 2 and not -2.
    EXPECT_EQ(cards[2]->deltaBadge()->text(), QStringLiteral("\u2193 2"));
    for (int i : {0, 1, 3, 4})
        EXPECT_EQ(cards[i]->fields().delta, std::nullopt);

    QList<QColor> chipColours;
    for (HubCapsuleLabel* chip : view.findChildren<HubCapsuleLabel*>(QStringLiteral("dashboard-chip")))
        chipColours << chip->textColour();
    EXPECT_EQ(texts(view, QStringLiteral("dashboard-chip")),
              (QStringList{QStringLiteral("hello"), QStringLiteral("there"), QStringLiteral("world"), QStringLiteral("fix")}));
    EXPECT_EQ(chipColours, (QList<QColor>{HubDesignTokens::violet(), HubDesignTokens::coral(), HubDesignTokens::mint(),
                                          HubDesignTokens::ink2()}));

    EXPECT_EQ(texts(view, QStringLiteral("dashboard-app-name")), (QStringList{QStringLiteral("TextEdit"), QStringLiteral("Mail")}));
    EXPECT_EQ(texts(view, QStringLiteral("dashboard-app-percent")), (QStringList{QStringLiteral("75%"), QStringLiteral("25%")}));

    EXPECT_EQ(texts(view, QStringLiteral("dashboard-session-time")),
              (QStringList{QStringLiteral("3:07pm"), QStringLiteral("9:05am"), QStringLiteral("5:30pm")}));
    EXPECT_EQ(texts(view, QStringLiteral("dashboard-session-keys")),
              (QStringList{QStringLiteral("100 keys"), QStringLiteral("1 keys"), QStringLiteral("20 keys")}));
    EXPECT_EQ(texts(view, QStringLiteral("dashboard-session-badge")),
              (QStringList{QStringLiteral("AI"), QStringLiteral("Type"), QStringLiteral("Mic")}));
    // Dividers stand between the sessions only, so three sessions have two.
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("dashboard-sessions"))->findChildren<HubDivider*>().size(), 2);
}

TEST_F(TodayDashboardTest, AFreshInstallShowsTheGettingStartedTexts)
{
    // Without a name the greeting falls back to "there".
    testplatform::userIdentity().setFullUserName(QString());
    FakeHubSession session;
    TodayDashboardView view(session);
    view.resize(872, 1200);
    view.show();
    // A first visit: no "back", and a streak pill of 0 days.
    EXPECT_EQ(text(view, QStringLiteral("dashboard-greeting")), QStringLiteral("Welcome, there"));
    // The banner is shown as long as no word has been counted; it is also looked up again after
    // the first word.
    ASSERT_NE(view.findChild<QWidget*>(QStringLiteral("dashboard-banner")), nullptr);
    EXPECT_EQ(texts(view, QStringLiteral("dashboard-shortcut")),
              (QStringList{QStringLiteral("Ctrl+Alt+K"), QStringLiteral("Ctrl+Alt+D")}));
    EXPECT_EQ(text(view, QStringLiteral("dashboard-hero-figure")), QStringLiteral("\u2014"));
    EXPECT_EQ(text(view, QStringLiteral("dashboard-hero-today")), QStringLiteral("Start typing to see equivalents"));
    EXPECT_EQ(text(view, QStringLiteral("dashboard-hero-lifetime")), QStringLiteral("Your lifetime total grows as you type"));
    EXPECT_EQ(texts(view, QStringLiteral("dashboard-pill-label")), QStringList{QStringLiteral("0 day streak")});
    EXPECT_EQ(text(view, QStringLiteral("dashboard-chips-empty")), QStringLiteral("No chips yet today"));
    EXPECT_EQ(text(view, QStringLiteral("dashboard-apps-empty")), QStringLiteral("Start typing in any app"));
    EXPECT_EQ(text(view, QStringLiteral("dashboard-sessions-empty")),
              QStringLiteral("Sessions appear after you type, dictate, or run AI"));

    // The first counted word hides the banner at the next change.
    session.usage().recordWord(1);
    // Checked without moving the clock: the first change after opening is shown at once, and only
    // those that follow closely have to wait.
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("dashboard-banner")), nullptr);
    EXPECT_EQ(text(view, QStringLiteral("dashboard-greeting")), QStringLiteral("Welcome back, there"));
    // One word leaves the dash in place, so this figure does not follow the word count.
    EXPECT_EQ(text(view, QStringLiteral("dashboard-hero-figure")), QStringLiteral("\u2014"));
}

TEST_F(TodayDashboardTest, PureRules)
{
    EXPECT_EQ(TodayDashboardView::firstName(QStringLiteral("Ada Lovelace")), QStringLiteral("Ada"));
    // A name of spaces only is returned as it is; the fallback is for the empty name.
    EXPECT_EQ(TodayDashboardView::firstName(QStringLiteral("   ")), QStringLiteral("   "));
    EXPECT_EQ(TodayDashboardView::firstName(QString()), QStringLiteral("there"));
    EXPECT_EQ(TodayDashboardView::heroFigure(1234), QStringLiteral("1234"));
    // Negative figures become a dash, while 1234 above is printed without a thousands separator.
    EXPECT_EQ(TodayDashboardView::heroFigure(-3), QStringLiteral("\u2014"));

    // An empty history gives seven low bars of 0.15, so the chart is not blank. Days that exist
    // but hold only zeros give bars of 0 instead, as the rewrites check below shows.
    EXPECT_EQ(TodayDashboardView::sparkline({}, &UsageHistoryDay::words), QList<double>(7, 0.15));
    QList<UsageHistoryDay> days(30);
    days[0].words = 5;
    // The history runs from the newest day back, the chart from old to new: the 5 words of days[0]
    // end up in the last bar, and only the newest 7 of the 30 days are used.
    EXPECT_EQ(TodayDashboardView::sparkline(days, &UsageHistoryDay::words), (QList<double>{0, 0, 0, 0, 0, 0, 1.0}));
    EXPECT_EQ(TodayDashboardView::sparkline(days, &UsageHistoryDay::rewrites), QList<double>(7, 0));
    // Two days fill the right end and the five missing ones count as 0.
    EXPECT_EQ(TodayDashboardView::sparkline(days.mid(0, 2), &UsageHistoryDay::words),
              (QList<double>{0, 0, 0, 0, 0, 0, 1.0}));

    // The four chip colours repeat, so chip 5 has the colour of chip 1.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(TodayDashboardView::chipColour(i), TodayDashboardView::chipColour(i % 4));
    EXPECT_EQ(TodayDashboardView::appColour(3), HubDesignTokens::ink3());
    EXPECT_EQ(TodayDashboardView::chipColour(3), HubDesignTokens::ink2());

    UsageTodaySnapshot s = UsageTodaySnapshot::empty();
    s.currentStreak = 1;
    s.highlights.powerHour = UsagePowerHour{14, 10, QStringLiteral("2pm–3pm")};
    s.highlights.recordBadges = {{QStringLiteral("peakWPM"), QStringLiteral("New speed record"), QString()},
                                 {QStringLiteral("words"), QStringLiteral("New words record"), QString()}};
    QStringList labels;
    for (const TodayDashboardView::Pill& pill : TodayDashboardView::heroPills(s))
        labels << pill.label;
    // Two record badges are set but only the first becomes a pill, after the streak and the power
    // hour.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("1 day streak"), QStringLiteral("Power hour · 2pm–3pm"),
                                   QStringLiteral("New speed record")}));
}

// Typing announces a change on nearly every key; an open page rebuilds once per refresh
// interval, not at all while hidden or minimized, and shows the latest figures when it comes
// back.
TEST_F(TodayDashboardTest, TypingRefreshesTheOpenPageOncePerIntervalAndNeverOffScreen)
{
    using namespace std::chrono_literals;
    FakeHubSession session;
    TodayDashboardView view(session);
    view.resize(872, 1200);
    view.show();
    // Looks the card up afresh on each call, because a refresh replaces it and an old pointer
    // would dangle.
    const auto wordsCard = [&view]() -> HubMetricCard* {
        for (HubMetricCard* card : view.findChildren<HubMetricCard*>())
            if (card->fields().title == u"Total words")
                return card;
        return nullptr;
    };
    int rebuilds = 0;
    // Turns null when the card is destroyed, which is how the loop below notices a rebuild.
    QPointer<HubMetricCard> seen = wordsCard();
    const auto type = [&](int keys) {
        for (int i = 0; i < keys; ++i) {
            session.usage().recordWord(1);
            testplatform::clock().advance(50ms);
            // Looked at after each key, so a rebuild is counted at the step in which it happens.
            if (!seen) {
                seen = wordsCard();
                ++rebuilds;
            }
        }
    };
    type(1); // the first word takes the getting-started banner away
    // Taken after the first word, since that word changes the greeting. From here on the label
    // must survive all refreshes, which the pointer comparison below checks.
    const QWidget* greeting = view.findChild<QWidget*>(QStringLiteral("dashboard-greeting"));
    // Leaves out the rebuild caused by the first word.
    rebuilds = 0;
    type(199); // 10 s at 20 keys a second
    const int intervals = int(10s / HubLiveRefresh::liveFiguresInterval);
    // One rebuild either way is allowed, because 199 keys at 50 ms make 9.95 s and the typing need
    // not begin at the start of an interval.
    EXPECT_GE(rebuilds, intervals - 1);
    EXPECT_LE(rebuilds, intervals + 1);
    // Gives a change still waiting its turn the time to be shown, so the card reaches the full 1 +
    // 199 words.
    testplatform::clock().advance(HubLiveRefresh::liveFiguresInterval);
    EXPECT_EQ(wordsCard()->fields().value, QStringLiteral("200"));
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("dashboard-greeting")), greeting) << "unchanged parts stay";

    for (const bool minimize : {false, true}) {
        SCOPED_TRACE(minimize ? "minimized" : "hidden");
        if (minimize)
            view.setWindowState(Qt::WindowMinimized);
        else
            view.hide();
        rebuilds = 0;
        // The watched card is taken anew after hiding, so a rebuild before this point is not
        // counted.
        seen = wordsCard();
        // 40 keys take 2 s on the test clock and bring the total to 240 in the first round and 280
        // in the second.
        type(40);
        EXPECT_EQ(rebuilds, 0);
        if (minimize)
            view.setWindowState(Qt::WindowNoState);
        else
            view.show();
        EXPECT_EQ(wordsCard()->fields().value, QString::number(minimize ? 280 : 240)) << "caught up at once";
    }
}

// A live refresh replaces the parts whose figures changed and paints the page once: each paint
// draws the raised cards' whole content again, and a part shown a turn later than it was laid
// out painted the page twice.
TEST_F(TodayDashboardTest, ARefreshPaintsThePageOnce)
{
    using namespace std::chrono_literals;
    testplatform::writeFile(testplatform::dataPath() + QStringLiteral("/usage.json"), usageFixture);
    FakeHubSession session;
    TodayDashboardView view(session);
    view.resize(872, 1200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The comparison adds 1 for a paint event and 0 for anything else.
            paints += event->type() == QEvent::Paint;
            // False passes the event on, so the view still paints as usual.
            return false;
        }
    } counter;
    view.installEventFilter(&counter);
    for (const int words : {1, 2}) {
        SCOPED_TRACE(words);
        // Lets a full interval pass so that the next word is shown at once and does not wait its
        // turn.
        testplatform::clock().advance(HubLiveRefresh::liveFiguresInterval);
        // Paints left over from opening the page or from the round before have to be done before
        // the counter is set back.
        QTest::qWait(50);
        counter.paints = 0;
        session.usage().recordWord(words); // the words card and the hero change
        // Runs the event loop long enough for a second paint to arrive, if there were one, before
        // the count is read.
        QTest::qWait(100);
        EXPECT_EQ(counter.paints, 1);
    }
}
