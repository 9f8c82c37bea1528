/*
 * Holds finished results as plain values, with no link back to the buckets they came from.
 * UsageFigures builds the small structs, and the today snapshot gathers them with the counters
 * into one value that can be copied and compared whole; history days are separate, one for each
 * day of the chart. An unset optional means the figure does not exist, which is different from 0.
 * The comparisons are defaulted, so a new member takes part in equality without further code.
 */
#pragma once

#include "history/usagesessionrecord.h"

#include <QList>
#include <QString>

#include <optional>

// The values the hub's Today dashboard shows, rebuilt from the usage store at every refresh.

struct UsagePowerHour
{
    int hour = 0;              // 0...23
    qint64 keystrokes = 0;
    QString rangeLabel;        // "9am–10am"
    friend bool operator==(const UsagePowerHour&, const UsagePowerHour&) = default;
};

struct UsagePersonalRecordBadge
{
    QString id;                // "words", "keystrokes" or "peakWPM"
    QString title;
    QString detail;
    friend bool operator==(const UsagePersonalRecordBadge&, const UsagePersonalRecordBadge&) = default;
};

struct UsageProductiveDaySummary
{
    QString dayLabel;          // "Today", "Yesterday" or "Mon, Mar 3"
    qint64 keystrokes = 0;
    qint64 words = 0;
    QString periodLabel;       // "This week" or "This month"
    friend bool operator==(const UsageProductiveDaySummary&, const UsageProductiveDaySummary&) = default;
};

struct UsageRealWorldEquivalent
{
    // Whole pages and emails, rounded down, so small word counts give 0.
    qint64 pagesToday = 0;
    qint64 emailsToday = 0;
    qint64 pagesAllTime = 0;
    QString todayLabel;
    QString lifetimeLabel;
    friend bool operator==(const UsageRealWorldEquivalent&, const UsageRealWorldEquivalent&) = default;
};

struct UsageTodayHighlights
{
    qint64 peakWPM = 0;
    // Unset while no hour has any keystrokes.
    std::optional<UsagePowerHour> powerHour;
    UsageRealWorldEquivalent realWorld;
    QList<UsagePersonalRecordBadge> recordBadges;
    // Unset when no day of the period has keystrokes; the same goes for the month.
    std::optional<UsageProductiveDaySummary> mostProductiveWeek;
    std::optional<UsageProductiveDaySummary> mostProductiveMonth;
    friend bool operator==(const UsageTodayHighlights&, const UsageTodayHighlights&) = default;
};

struct UsageLabelCount
{
    QString label;
    qint64 count = 0;
    friend bool operator==(const UsageLabelCount&, const UsageLabelCount&) = default;
};

struct UsageAppShare
{
    QString name;
    // Share of the keystrokes in all applications, rounded, so a list need not add up to 100.
    qint64 percent = 0;
    friend bool operator==(const UsageAppShare&, const UsageAppShare&) = default;
};

struct UsageKeyHeat
{
    int keyCode = 0;
    // That key may be one without a position on the heat map, in which case no entry reaches 1.
    double frequency = 0;      // 0...1 of the day's most pressed key
    friend bool operator==(const UsageKeyHeat&, const UsageKeyHeat&) = default;
};

struct UsageTodaySnapshot
{
    qint64 keystrokes = 0;
    // Unset when the earlier value is missing or below 1, as deltaPercent has no base then.
    std::optional<qint64> keystrokesDeltaPercent;
    qint64 words = 0;
    std::optional<qint64> wordsDeltaPercent;
    qint64 aiRewrites = 0;
    std::optional<qint64> aiRewritesDelta;
    qint64 timeSavedMinutes = 0;
    qint64 keystrokesSaved = 0;
    qint64 lifetimeKeystrokesSaved = 0;
    bool lifetimeKeystrokesSavedIsEstimate = false;
    // Starts with 24 zeros, so it can be indexed by hour before the first refresh.
    QList<qint64> hourlyKeystrokes = QList<qint64>(24, 0);
    QList<UsageLabelCount> topChips;          // at most 8
    QList<UsageAppShare> appBreakdown;        // at most 4
    QList<UsageLabelCount> rewriteBreakdown;  // label = the rewrite kind's chip label
    UsageTodayHighlights highlights;
    QList<UsageSessionRecord> recentSessions; // at most 5
    QList<UsageKeyHeat> keyHeatmap;           // 30 entries once built
    qint64 currentStreak = 0;
    qint64 chipAcceptancePercent = 0;
    double avgAILatencySeconds = 0;
    qint64 dictationCount = 0;
    qint64 peakWPM = 0;
    qint64 totalWords = 0;
    qint64 dictationWPM = 0;
    qint64 averageTypingWPM = 0;
    qint64 combinedWPM = 0;

    // What the dashboard shows before the first refresh.
    [[nodiscard]] static UsageTodaySnapshot empty();

    friend bool operator==(const UsageTodaySnapshot&, const UsageTodaySnapshot&) = default;
};

// One day of the 30-day history chart.
struct UsageHistoryDay
{
    // historyDays sets this to the day key, which is unique within the chart.
    QString id;
    QString dayKey;
    qint64 keystrokes = 0;
    qint64 words = 0;
    qint64 rewrites = 0;
    qint64 dictations = 0;
    qint64 chipAccepts = 0;
    // Also 0 for a day whose bucket has no saved-keystroke count, though timeSavedMinutes may then
    // be above 0.
    qint64 keystrokesSaved = 0;
    qint64 timeSavedMinutes = 0;
    friend bool operator==(const UsageHistoryDay&, const UsageHistoryDay&) = default;
};
