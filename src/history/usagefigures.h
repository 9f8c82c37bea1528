#pragma once

#include "history/usagecalendar.h"
#include "history/usagedailybucket.h"
#include "history/usagesnapshot.h"

#include <QMap>

#include <optional>

// The dashboard's figures, computed from the usage store's buckets and counters. Pure
// functions: the store decides when to call them and what to keep.
namespace UsageFigures {

using Buckets = QMap<QString, UsageDailyBucket>;

// Halves away from zero.
[[nodiscard]] qint64 nearest(double value);

// Whole words per minute, 0 below 3 s of measured time, without words or below 1.
[[nodiscard]] qint64 wordsPerMinute(qint64 words, double seconds);
// Minutes saved on a day; typingWPM below 1 counts as 20.
[[nodiscard]] qint64 timeSavedMinutes(const UsageDailyBucket& bucket, qint64 typingWPM);
[[nodiscard]] std::optional<qint64> deltaPercent(qint64 current, std::optional<qint64> previous);
[[nodiscard]] QList<UsageLabelCount> mergeTopChips(const UsageDailyBucket& today);
[[nodiscard]] QList<UsageAppShare> appBreakdown(const UsageDailyBucket& today);
[[nodiscard]] QList<UsageLabelCount> rewriteBreakdown(const UsageDailyBucket& today);
[[nodiscard]] QList<UsageKeyHeat> buildHeatmap(const QMap<QString, qint64>& keyCounts);
[[nodiscard]] std::optional<UsagePowerHour> computePowerHour(const QList<qint64>& hourly);
[[nodiscard]] qint64 chipAcceptancePercent(const UsageDailyBucket& today);
[[nodiscard]] double averageLatencySeconds(const UsageDailyBucket& today);

// The 30 days of the chart, today first, empty days included.
[[nodiscard]] QList<UsageHistoryDay> historyDays(const Buckets& buckets, const QDateTime& now, qint64 typingWPM);

// Consecutive active days ending today, or yesterday while today has no activity yet.
[[nodiscard]] qint64 currentStreak(const Buckets& buckets, const QDateTime& now);
// Days of this month whose bucket has hadActivity set.
[[nodiscard]] qint64 activeDaysThisMonth(const Buckets& buckets, const QDateTime& now);
[[nodiscard]] qint64 totalActiveDays(const Buckets& buckets);
[[nodiscard]] std::optional<UsageProductiveDaySummary> mostProductiveDay(const Buckets& buckets,
                                                                         UsageCalendar::Period period, const QDateTime& now);
[[nodiscard]] UsageRealWorldEquivalent realWorldEquivalent(qint64 todayWords, qint64 lifetimeWords);

struct PersonalRecords
{
    qint64 words = 0;
    qint64 keystrokes = 0;
    qint64 peakWPM = 0;
};
// The badge identifiers the bucket earns against the records, added to those it has, in
// ascending text order.
[[nodiscard]] QStringList earnedBadgeIDs(const UsageDailyBucket& bucket, const PersonalRecords& records);
// The badges of the bucket's identifiers, in stored order; unknown identifiers are left out.
[[nodiscard]] QList<UsagePersonalRecordBadge> badges(const UsageDailyBucket& bucket);

// The positions of the heat map, as macOS virtual key codes: Q...P, A...;, Z.../.
inline constexpr std::array<int, 30> heatmapKeyCodes{12, 13, 14, 15, 17, 16, 32, 34, 31, 35, 0,  1,  2,  3,  5,
                                                     4,  38, 40, 37, 41, 6,  7,  8,  9,  11, 45, 46, 43, 47, 44};

} // namespace UsageFigures
