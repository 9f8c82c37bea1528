/*
 * Exercises the usage statistics at two levels. The pure functions in UsageFigures, UsageCalendar
 * and abbreviatedCount are called with hand-built day buckets and an explicit time.
 * UsageAnalyticsStore is tested end to end: a test sets the clock, may write a usage file, builds
 * a store, records words, then reads the snapshot, the stored data or the saved JSON. The clock
 * and the usage file have to be in place before the store is built, because its figures come from
 * both. Dates cluster around early March 2026, close to a month end and a daylight saving change.
 */
#include "history/abbreviatedcount.h"
#include "history/usageanalyticsstore.h"
#include "history/usagefigures.h"
#include "historytesthelpers.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace historytest;
using UsageCalendar::Period;

namespace {

const QString usageFile() { return dataFile(QStringLiteral("usage.json")); }

// Leaves hadActivity as empty() sets it, so such a day shows activity through its keystrokes
// alone. The streak test relies on this to tell the two kinds of active day apart.
UsageDailyBucket day(const QString& key, qint64 keystrokes = 0, qint64 words = 0)
{
    UsageDailyBucket b = UsageDailyBucket::empty(key);
    b.keystrokes = keystrokes;
    b.words = words;
    return b;
}

// Files each day under its own dayKey, so the order of the list does not matter and a caller must
// give each day a distinct key.
UsageFigures::Buckets bucketsOf(std::initializer_list<UsageDailyBucket> list)
{
    UsageFigures::Buckets out;
    for (const auto& b : list)
        out.insert(b.dayKey, b);
    return out;
}

// Goes through the real encoder, so the store reads the same format that it saves. Call it before
// constructing the store that should see the contents.
void writeUsage(const UsageFileContents& c)
{
    testplatform::writeFile(usageFile(), c.encode());
}

TEST(UsageSnapshot, WithNoDataEverythingIsZero)
{
    setNow(local(2026, 3, 4, 10));
    UsageAnalyticsStore store;
    const UsageTodaySnapshot& s = store.todaySnapshot();
    EXPECT_EQ(s.keystrokes, 0);
    // With nothing to compare against, a delta is absent rather than zero, which keeps "no change"
    // distinct from "unknown".
    EXPECT_FALSE(s.keystrokesDeltaPercent || s.wordsDeltaPercent || s.aiRewritesDelta);
    EXPECT_TRUE(s.topChips.isEmpty() && s.appBreakdown.isEmpty() && s.rewriteBreakdown.isEmpty());
    // The heat map keeps its 30 entries even with no keys counted, and the frequencies come out as
    // 0 instead of a division by a zero maximum.
    ASSERT_EQ(s.keyHeatmap.size(), 30);
    for (const auto& heat : s.keyHeatmap)
        EXPECT_EQ(heat.frequency, 0.0);
    EXPECT_FALSE(s.highlights.powerHour.has_value());
    EXPECT_EQ(s.highlights.realWorld, UsageTodaySnapshot::empty().highlights.realWorld);
    EXPECT_EQ(UsageTodaySnapshot::empty().highlights.realWorld.lifetimeLabel,
              QStringLiteral("Your lifetime total grows as you type"));

    // The chart runs newest first and fills in days that have no bucket: index 0 is March 4, and
    // index 29 is 29 days earlier, February 3.
    const auto& chart = store.historyDays();
    ASSERT_EQ(chart.size(), 30);
    EXPECT_EQ(chart.first().dayKey, QStringLiteral("2026-03-04"));
    EXPECT_EQ(chart.last().dayKey, QStringLiteral("2026-02-03"));
    for (const auto& d : chart)
        EXPECT_EQ(d.keystrokes + d.words + d.timeSavedMinutes, 0);
    EXPECT_FALSE(exists(usageFile())) << "creating the store writes nothing";
}

TEST(UsageSnapshot, DeltasCompareWithYesterdaysBucket)
{
    // An empty yesterdayKeys means no bucket is written for yesterday at all, which differs from a
    // bucket holding zero keystrokes. The delta is the expected keystroke change in percent, and
    // rewriteDelta says whether a rewrite difference should exist.
    struct Row
    {
        const char* name;
        std::optional<qint64> yesterdayKeys;
        qint64 todayKeys;
        std::optional<qint64> delta;
        bool rewriteDelta;
    };
    // The percentage needs a nonzero base, while the rewrite difference needs only a bucket for
    // yesterday, so the second row has one without the other. For 200 then 150 the change is -50 /
    // 200 = -25%; for 3 then 4 it is 33.3%, rounded to 33.
    const Row rows[] = {
        {"no bucket yesterday", std::nullopt, 10, std::nullopt, false},
        {"yesterday without keystrokes", 0, 10, std::nullopt, true},
        {"fewer today", 200, 150, -25, true},
        {"rounded", 3, 4, 33, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh platform, and the clock is set after the reset so that March 4 is
        // today when the store is built.
        testplatform::reset();
        setNow(local(2026, 3, 4, 10));
        UsageFileContents c;
        auto today = day(QStringLiteral("2026-03-04"), row.todayKeys);
        today.rewriteCounts = {{QStringLiteral("Fix"), 2}};
        c.buckets.insert(today.dayKey, today);
        if (row.yesterdayKeys) {
            auto yesterday = day(QStringLiteral("2026-03-03"), *row.yesterdayKeys);
            yesterday.rewriteCounts = {{QStringLiteral("Fix"), 5}};
            c.buckets.insert(yesterday.dayKey, yesterday);
        }
        writeUsage(c);
        UsageAnalyticsStore store;
        EXPECT_EQ(store.todaySnapshot().keystrokesDeltaPercent, row.delta);
        EXPECT_EQ(store.todaySnapshot().aiRewritesDelta.has_value(), row.rewriteDelta);
        if (row.rewriteDelta) {
            // Rewrites are compared as a plain difference, not a percentage: 2 today minus 5
            // yesterday is -3.
            EXPECT_EQ(*store.todaySnapshot().aiRewritesDelta, -3);
        }
    }
}

TEST(UsageFigures, ChipAcceptanceAndApplicationShares)
{
    struct Row
    {
        qint64 offers, accepts, percent;
    };
    // 2 of 3 is 66.7%, rounded to 67. The result is capped at 100, as 12 accepts for 10 offers
    // shows, and an accept without a counted offer gives 100 instead of dividing by zero. With
    // neither offers nor accepts it is 0.
    for (const Row& row : {Row{3, 2, 67}, Row{0, 1, 100}, Row{10, 12, 100}, Row{0, 0, 0}, Row{8, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << row.accepts << " of " << row.offers);
        UsageDailyBucket b;
        b.chipOffers = row.offers;
        b.chipAccepts = row.accepts;
        EXPECT_EQ(UsageFigures::chipAcceptancePercent(b), row.percent);
    }

    UsageDailyBucket b;
    b.appKeystrokes = {{QStringLiteral("A"), 50}, {QStringLiteral("B"), 30}, {QStringLiteral("C"), 10},
                       {QStringLiteral("D"), 5}, {QStringLiteral("E"), 5}};
    const auto shares = UsageFigures::appBreakdown(b);
    // Only four applications are listed, but the percentages are shares of all 100 keystrokes: A
    // is 50 / 100 = 50, where dividing by the listed 95 would give 53. D and E tie for the last
    // place, so only the percentage of that entry is checked, not its name.
    ASSERT_EQ(shares.size(), 4);
    EXPECT_EQ(shares[0], (UsageAppShare{QStringLiteral("A"), 50}));
    EXPECT_EQ(shares[1].percent, 30);
    EXPECT_EQ(shares[2].percent, 10);
    EXPECT_EQ(shares[3].percent, 5);
    b.appKeystrokes = {{QStringLiteral("only"), 1}};
    EXPECT_EQ(UsageFigures::appBreakdown(b).first().percent, 100);
}

TEST(UsageFigures, TimeSavedFromCountedOrEstimatedSavings)
{
    struct Row
    {
        const char* name;
        std::optional<qint64> saved;
        qint64 chips, rewrites, dictations, typingWPM, minutes;
    };
    // An absent saved count selects the estimate from chips, rewrites and dictations; a count that
    // is present wins even at zero, so the last row gives 0 despite its 27 actions. A typing speed
    // of 0 means not yet known and falls back to a fixed pace: 600 keystrokes in 5 minutes is 120
    // a minute.
    const Row rows[] = {
        {"estimated", std::nullopt, 4, 1, 1, 0, 6},
        {"two chips round down", std::nullopt, 2, 0, 0, 0, 0},
        {"three chips round up", std::nullopt, 3, 0, 0, 0, 1},
        {"counted, no speed yet", 600, 0, 0, 0, 0, 5},
        {"counted at 40 wpm, half rounds up", 600, 0, 0, 0, 40, 3},
        {"counted nothing", 0, 9, 9, 9, 40, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UsageDailyBucket b;
        b.keystrokesSaved = row.saved;
        b.chipAccepts = row.chips;
        // A day without rewrites keeps an empty map rather than an entry with a count of zero.
        if (row.rewrites)
            b.rewriteCounts = {{QStringLiteral("Fix"), row.rewrites}};
        b.dictationCount = row.dictations;
        EXPECT_EQ(UsageFigures::timeSavedMinutes(b, row.typingWPM), row.minutes);
    }
}

TEST(UsageFigures, TopChipsMergeRewritesUnderTheirLowerCaseLabel)
{
    UsageDailyBucket b;
    b.chipLabelCounts = {{QStringLiteral("ask ai"), 1}, {QStringLiteral("the"), 2}};
    b.rewriteCounts = {{QStringLiteral("Ask AI"), 2}};
    // "Ask AI" is lower-cased before merging, so its 2 rewrites join the 1 chip already under "ask
    // ai". The total of 3 then sorts ahead of "the" with 2.
    const auto top = UsageFigures::mergeTopChips(b);
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0], (UsageLabelCount{QStringLiteral("ask ai"), 3}));
    // Twelve more labels bring the merged list to 14, well past the limit of 8.
    for (int i = 0; i < 12; ++i)
        b.chipLabelCounts.insert(QStringLiteral("w%1").arg(i), 1);
    EXPECT_EQ(UsageFigures::mergeTopChips(b).size(), 8);
}

TEST(UsageFigures, PowerHourAndHourLabels)
{
    QList<qint64> hours(24, 0);
    EXPECT_FALSE(UsageFigures::computePowerHour(hours).has_value());
    EXPECT_FALSE(UsageFigures::computePowerHour({}).has_value());
    // Two equal hours: the earlier one must win, so the answer does not depend on how the maximum
    // is searched. All-zero hours and an empty list both give no power hour.
    hours[9] = 5;
    hours[14] = 5;
    EXPECT_EQ(UsageFigures::computePowerHour(hours), (UsagePowerHour{9, 5, QStringLiteral("9am\u201310am")}));

    // Hours 11 and 23 are the cases where the end of the range crosses noon or midnight, and hours
    // 0 and 12 must both read as 12 rather than 0.
    const std::pair<int, const char16_t*> labels[] = {
        {0, u"12am\u20131am"}, {11, u"11am\u201312pm"}, {12, u"12pm\u20131pm"}, {23, u"11pm\u201312am"}};
    for (const auto& [hour, label] : labels) {
        SCOPED_TRACE(hour);
        EXPECT_EQ(UsageCalendar::hourRangeLabel(hour), QString::fromUtf16(label));
    }
}

TEST(UsageFigures, HeatMapIsPositionalAndScaledByTheBusiestKey)
{
    // The scale is the largest count among all keys passed in, here 10, so 5 becomes 0.5 and 1
    // becomes 0.1. Entries stay in fixed positions whatever the counts are, which is why they can
    // be checked by index.
    const auto heat = UsageFigures::buildHeatmap({{QStringLiteral("36"), 10}, {QStringLiteral("12"), 5}, {QStringLiteral("44"), 1}});
    ASSERT_EQ(heat.size(), 30);
    EXPECT_EQ(heat[0], (UsageKeyHeat{12, 0.5}));
    EXPECT_EQ(heat[29], (UsageKeyHeat{44, 0.1}));
    for (const auto& h : heat)
        EXPECT_LT(h.frequency, 1.0) << "return (36) is not on the map but sets the scale";
    EXPECT_EQ(UsageFigures::buildHeatmap({{QStringLiteral("0"), 1}})[10].frequency, 1.0);
}

TEST(UsageCalendar, DayKeysMatchTheDateFormatter)
{
    // Compares every day over 32 years, leap days included, with Qt's own formatter. ASSERT stops
    // at the first mismatch instead of reporting thousands.
    for (QDate d(1999, 1, 1); d < QDate(2031, 1, 1); d = d.addDays(1))
        ASSERT_EQ(UsageCalendar::dayKey(d), d.toString(QStringLiteral("yyyy-MM-dd")));
    // The year is padded to four digits; without that, keys would not have a fixed width or sort
    // by date.
    EXPECT_EQ(UsageCalendar::dayKey(QDate(12, 3, 4)), QStringLiteral("0012-03-04"));
    // 23:59 at UTC-5 is already 04:59 on March 5 in UTC, so dayKey has to convert back to local
    // time before it takes the date.
    EXPECT_EQ(UsageCalendar::dayKey(local(2026, 3, 4, 23, 59).toUTC()), QStringLiteral("2026-03-04")) << "the local day";
}

TEST(UsageCalendar, DayLabelsAndPeriods)
{
    const QDateTime wednesday = local(2026, 3, 4, 10);
    EXPECT_EQ(UsageCalendar::friendlyDayLabel(QStringLiteral("2026-03-04"), wednesday), QStringLiteral("Today"));
    EXPECT_EQ(UsageCalendar::friendlyDayLabel(QStringLiteral("2026-03-03"), wednesday), QStringLiteral("Yesterday"));
    EXPECT_EQ(UsageCalendar::friendlyDayLabel(QStringLiteral("2026-03-02"), wednesday), QStringLiteral("Mon, Mar 2"));
    // A key that does not parse as a date is returned unchanged.
    EXPECT_EQ(UsageCalendar::friendlyDayLabel(QStringLiteral("not a day"), wednesday), QStringLiteral("not a day"));

    // en_US weeks start on Sunday.
    EXPECT_EQ(UsageCalendar::dayKeys(Period::week, wednesday),
              (QStringList{QStringLiteral("2026-03-01"), QStringLiteral("2026-03-02"), QStringLiteral("2026-03-03"),
                           QStringLiteral("2026-03-04")}));
    EXPECT_EQ(UsageCalendar::dayKeys(Period::week, local(2026, 3, 1, 23, 59)), QStringList{QStringLiteral("2026-03-01")});
    EXPECT_EQ(UsageCalendar::dayKeys(Period::month, local(2026, 3, 1, 0, 5)), QStringList{QStringLiteral("2026-03-01")});
    // A period runs from its first day up to the given day and not beyond it, so on March 4 the
    // month has 4 keys.
    EXPECT_EQ(UsageCalendar::dayKeys(Period::month, wednesday).size(), 4);

    // The default locale is shared by the whole process, so the result is taken first and the US
    // locale restored before it is checked; later tests would otherwise inherit Monday weeks. With
    // Sunday weeks the same date would also yield March 1.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); // weeks from Monday
    const QStringList mondayOnly = UsageCalendar::dayKeys(Period::week, local(2026, 3, 2, 9));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(mondayOnly, QStringList{QStringLiteral("2026-03-02")});
}

TEST(UsageFigures, HistoryChartStepsByCalendarDaysAcrossDaylightSaving)
{
    ASSERT_EQ(local(2026, 3, 9).offsetFromUtc(), -4 * 3600) << "the test zone is pinned";
    ASSERT_EQ(local(2026, 3, 7).offsetFromUtc(), -5 * 3600);
    // Both times are chosen so that stepping back by 24 hours goes wrong. From 00:30 on March 9,
    // 24 hours back is 23:30 on March 7, because March 8 has only 23 hours, and that day would be
    // skipped. From 23:30 on November 2, 48 hours back is 00:30 on November 1, so the 25-hour day
    // would appear twice.
    for (const QDateTime& now : {local(2026, 3, 9, 0, 30), local(2026, 11, 2, 23, 30)}) {
        SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
        auto b = day(UsageCalendar::dayKey(now.date().addDays(-1)), 7);
        const auto chart = UsageFigures::historyDays(bucketsOf({b}), now, 0);
        ASSERT_EQ(chart.size(), 30);
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(chart[i].dayKey, UsageCalendar::dayKey(now.date().addDays(-i)));
        EXPECT_EQ(chart[1].keystrokes, 7);
    }
}

TEST(UsageFigures, StreaksCountConsecutiveActiveDays)
{
    const QDateTime now = local(2026, 3, 4, 10);
    // Sets hadActivity and no counts, so these days are active by the flag alone.
    const auto active = [](const char* key) {
        auto b = UsageDailyBucket::empty(QString::fromLatin1(key));
        b.hadActivity = true;
        return b;
    };
    auto keysOnly = day(QStringLiteral("2026-03-03"), 5);
    auto rewriteOnly = UsageDailyBucket::empty(QStringLiteral("2026-03-02"));
    rewriteOnly.rewriteCounts = {{QStringLiteral("Fix"), 1}};
    struct Row
    {
        const char* name;
        UsageFigures::Buckets buckets;
        qint64 streak;
    };
    // The count walks back from today, but an idle today does not break it yet: the walk may start
    // at yesterday, which gives 2 in the first row. Once yesterday is idle as well the streak is
    // 0. A day also counts through keystrokes or rewrites without the flag, whereas a stored
    // bucket with no sign of activity ends the run.
    const Row rows[] = {
        {"today idle, two days before active", bucketsOf({active("2026-03-03"), active("2026-03-02")}), 2},
        {"today active, yesterday not", bucketsOf({active("2026-03-04"), active("2026-03-02")}), 1},
        {"neither today nor yesterday", bucketsOf({active("2026-03-02"), active("2026-03-01")}), 0},
        {"other signs of activity", bucketsOf({active("2026-03-04"), keysOnly, rewriteOnly}), 3},
        {"offers alone end it", bucketsOf({active("2026-03-04"), UsageDailyBucket::empty(QStringLiteral("2026-03-03"))}), 1},
        {"across a month end", bucketsOf({active("2026-03-04"), active("2026-03-03"), active("2026-03-02"), active("2026-03-01"),
                                          active("2026-02-28")}),
         5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UsageFigures::currentStreak(row.buckets, now), row.streak);
    }

    // This month's days count hadActivity alone; the total counts every sign.
    const auto buckets = bucketsOf({active("2026-03-04"), keysOnly, active("2026-02-27")});
    EXPECT_EQ(UsageFigures::activeDaysThisMonth(buckets, now), 1);
    EXPECT_EQ(UsageFigures::totalActiveDays(buckets), 3);
}

TEST(UsageStreaks, BestStreakOnlyRises)
{
    // On March 10 the stored run of March 1 to 3 is long over, so the current streak starts at 0
    // while the stored best is 5.
    setNow(local(2026, 3, 10, 10));
    UsageFileContents c;
    c.bestStreak = 5;
    for (const char* key : {"2026-03-01", "2026-03-02", "2026-03-03"}) {
        auto b = UsageDailyBucket::empty(QString::fromLatin1(key));
        b.hadActivity = true;
        c.buckets.insert(b.dayKey, b);
    }
    writeUsage(c);
    UsageAnalyticsStore store;
    EXPECT_EQ(store.currentStreak(), 0);
    // Recording makes March 10 active, which starts a streak of 1 and raises the active days from
    // 3 to 4. The best streak stays at 5, since a shorter run must not lower it.
    store.recordWord(1);
    EXPECT_EQ(store.currentStreak(), 1);
    EXPECT_EQ(store.bestStreak(), 5);
    EXPECT_EQ(store.activeDaysThisMonth(), 4);
}

TEST(UsageRecords, BadgesAreEarnedOnceAndRecordsRise)
{
    setNow(local(2026, 3, 4, 10));
    UsageAnalyticsStore store;
    store.recordWord(10);
    ASSERT_EQ(store.todaySnapshot().highlights.recordBadges.size(), 1);
    EXPECT_EQ(store.todaySnapshot().highlights.recordBadges.first(),
              (UsagePersonalRecordBadge{QStringLiteral("words"), QStringLiteral("New words record"), QStringLiteral("10 words today")}));
    EXPECT_EQ(store.data().recordWords, 10);

    // The day now holds 20 words and beats the record it set itself a moment ago. The badge must
    // not be added a second time, but its detail text follows the new total.
    store.recordWord(10);
    EXPECT_EQ(store.todaySnapshot().highlights.recordBadges.size(), 1) << "the badge stays, once";
    EXPECT_EQ(store.todaySnapshot().highlights.recordBadges.first().detail, QStringLiteral("20 words today"));
    EXPECT_EQ(store.data().recordWords, 20);
    // Saving is delayed, so the clock has to move on before the file shows the new record.
    advance(500ms);
    EXPECT_EQ(readJson(usageFile()).object().value(u"recordWords").toInt(), 20);

    // The next day matches the record without beating it.
    setNow(local(2026, 3, 5, 10));
    // The same store carries on into a new day, where the count starts from zero. A total of 20
    // only equals the record, and a badge needs a strictly higher figure.
    store.recordWord(20);
    EXPECT_TRUE(store.todaySnapshot().highlights.recordBadges.isEmpty());
}

// The dashboard's figures are derived when read; what is stored follows every recording.
TEST(UsageRecords, RecordsAndBadgesFollowEachRecordingWhetherOrNotTheFiguresAreRead)
{
    setNow(local(2026, 3, 4, 10));
    UsageAnalyticsStore store;
    store.recordWord(10);
    store.recordWord(5);
    // The stored record and badge are checked before any snapshot is read, so they cannot depend
    // on the snapshot being worked out first.
    EXPECT_EQ(store.data().recordWords, 15);
    EXPECT_EQ(store.data().buckets.value(QStringLiteral("2026-03-04")).recordBadgeIDs, QStringList{QStringLiteral("words")});
    advance(500ms);
    EXPECT_EQ(readJson(usageFile()).object().value(u"recordWords").toInt(), 15);

    EXPECT_EQ(store.todaySnapshot().words, 15);
    // Recording between two reads shows that figures already derived once are derived again: 15
    // becomes 16 in both the count and the badge text.
    store.recordWord(1);
    EXPECT_EQ(store.todaySnapshot().words, 16);
    EXPECT_EQ(store.todaySnapshot().highlights.recordBadges.first().detail, QStringLiteral("16 words today"));
}

TEST(UsageRecords, ADayBeatingEveryRecordShowsThemInStoredOrder)
{
    setNow(local(2026, 3, 4, 10));
    UsageFileContents c;
    auto b = day(QStringLiteral("2026-03-04"), 999, 12'345);
    b.peakWPM = 87;
    b.hadActivity = true;
    // One badge is stored beforehand, so the newly earned ones have to be merged with it rather
    // than replace it.
    b.recordBadgeIDs = {QStringLiteral("streak")};
    c.buckets.insert(b.dayKey, b);
    c.recordWords = 1;
    c.recordKeystrokes = 1;
    c.recordPeakWPM = 1;
    c.lifetimeWords = 12'345;
    writeUsage(c);
    // Nothing is recorded in this test: the loaded day already beats the records of 1, so the
    // store has to award badges and raise records from the file's contents alone.
    UsageAnalyticsStore store;
    QStringList ids, details;
    for (const auto& badge : store.todaySnapshot().highlights.recordBadges) {
        ids.append(badge.id);
        details.append(badge.detail);
    }
    // The stored list is in alphabetical order with "streak" in third place. The snapshot keeps
    // that order but shows no badge for "streak".
    EXPECT_EQ(ids, (QStringList{QStringLiteral("keystrokes"), QStringLiteral("peakWPM"), QStringLiteral("words")}));
    EXPECT_EQ(details, (QStringList{QStringLiteral("999 keys today"), QStringLiteral("87 WPM peak today"),
                                    QStringLiteral("12.3K words today")}));
    EXPECT_EQ(store.data().buckets.first().recordBadgeIDs,
              (QStringList{QStringLiteral("keystrokes"), QStringLiteral("peakWPM"), QStringLiteral("streak"), QStringLiteral("words")}));
    EXPECT_EQ(store.data().recordPeakWPM, 87);
    advance(500ms);
    EXPECT_TRUE(exists(usageFile())) << "new badges and records are saved";

    // A day with all figures at zero earns nothing, even with no earlier records to beat.
    UsageDailyBucket noPeak = day(QStringLiteral("x"), 0, 0);
    EXPECT_TRUE(UsageFigures::earnedBadgeIDs(noPeak, {}).isEmpty());
}

TEST(UsageFigures, SpeedsNeedThreeSecondsAndAWord)
{
    EXPECT_EQ(UsageFigures::wordsPerMinute(50, 60), 50);
    // Below three seconds the speed is reported as 0, because a few words over a tiny time would
    // give a wildly high figure.
    EXPECT_EQ(UsageFigures::wordsPerMinute(50, 2.9), 0);
    EXPECT_EQ(UsageFigures::wordsPerMinute(0, 60), 0);
    EXPECT_EQ(UsageFigures::wordsPerMinute(1, 600), 0) << "below one word a minute";

    UsageFileContents c;
    c.lifetimeTypedWords = 40;
    c.lifetimeTypingSeconds = 60;
    writeUsage(c);
    UsageAnalyticsStore store;
    EXPECT_EQ(store.todaySnapshot().averageTypingWPM, 40);
    EXPECT_EQ(store.todaySnapshot().dictationWPM, 0);
    // With no dictation yet, the combined speed is simply the typing speed.
    EXPECT_EQ(store.todaySnapshot().combinedWPM, 40);

    testplatform::reset();
    c.lifetimeDictationWords = 240;
    c.lifetimeDictationSeconds = 120;
    writeUsage(c);
    // The combined figure adds the two speeds: 40 typed plus 240 / 2 = 120 dictated gives 160.
    // Pooling words and time instead would give 280 / 3, about 93.
    EXPECT_EQ(UsageAnalyticsStore().todaySnapshot().combinedWPM, 160);
}

TEST(UsageFigures, MostProductiveDayPrefersTheEarliestOfEqualDays)
{
    const QDateTime wednesday = local(2026, 3, 4, 10);
    // Monday and Tuesday tie on keystrokes, and Tuesday has more words, so a result of Monday
    // shows that words do not settle the tie. February 27 has the highest count but lies outside
    // both this week and this month.
    auto monday = day(QStringLiteral("2026-03-02"), 100, 20);
    auto tuesday = day(QStringLiteral("2026-03-03"), 100, 30);
    auto lastWeek = day(QStringLiteral("2026-02-27"), 500);
    const auto best = UsageFigures::mostProductiveDay(bucketsOf({monday, tuesday, lastWeek}), Period::week, wednesday);
    EXPECT_EQ(best, (UsageProductiveDaySummary{QStringLiteral("Mon, Mar 2"), 100, 20, QStringLiteral("This week")}));
    EXPECT_EQ(UsageFigures::mostProductiveDay(bucketsOf({tuesday, lastWeek}), Period::month, wednesday)->dayLabel,
              QStringLiteral("Yesterday"));
    // A day without keystrokes cannot be the most productive one, so the result is empty, just as
    // it is with no buckets.
    EXPECT_FALSE(UsageFigures::mostProductiveDay(bucketsOf({day(QStringLiteral("2026-03-04"))}), Period::week, wednesday));
    EXPECT_FALSE(UsageFigures::mostProductiveDay({}, Period::month, wednesday));
}

TEST(UsageFigures, RealWorldEquivalents)
{
    struct Row
    {
        qint64 today;
        const char16_t* label;
    };
    // Under 250 words the label counts emails of 50 words, and from 250 on pages of 250 words.
    // Both round down, so 49 is 0 emails and 249 is 4. Exactly one takes the singular, while 0
    // takes the plural.
    const Row rows[] = {{0, u"Start typing to see equivalents"},
                        {49, u"\u2248 0 emails worth of words"},
                        {50, u"\u2248 1 email worth of words"},
                        {249, u"\u2248 4 emails worth of words"},
                        {250, u"\u2248 1 page today"},
                        {500, u"\u2248 2 pages today"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.today);
        EXPECT_EQ(UsageFigures::realWorldEquivalent(row.today, 0).todayLabel, QString::fromUtf16(row.label));
    }
    EXPECT_EQ(UsageFigures::realWorldEquivalent(0, 100).lifetimeLabel, QStringLiteral("\u2248 0 pages all-time"));
    // 2,500,000 / 250 is 10,000 pages, which is then abbreviated to 10K.
    EXPECT_EQ(UsageFigures::realWorldEquivalent(0, 2'500'000).lifetimeLabel, QStringLiteral("\u2248 10K pages all-time"));
}

TEST(AbbreviatedCount, CompactsThousandsAndMillions)
{
    // The unit is picked from the size of the number before rounding, so 999,950 stays in
    // thousands: 999.95 rounds to 1000.0 and reads "1000K", not "1M". One decimal is kept, a
    // trailing ".0" is dropped, and negative numbers follow the same steps with their sign kept.
    const std::pair<qint64, const char*> rows[] = {{0, "0"},       {999, "999"},        {-999, "-999"},   {1000, "1K"},
                                                   {1500, "1.5K"}, {12'345, "12.3K"},   {-1500, "-1.5K"}, {999'950, "1000K"},
                                                   {2'000'000, "2M"}, {-2'345'678, "-2.3M"}};
    for (const auto& [n, text] : rows) {
        SCOPED_TRACE(n);
        EXPECT_EQ(abbreviatedCount(n), QString::fromLatin1(text));
    }
}

} // namespace
