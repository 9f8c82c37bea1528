#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Day arithmetic of the usage figures: local calendar days of the current time zone, stepped
// by calendar days (never by 24 hours, so a daylight-saving change gives no gap or repeat).
namespace UsageCalendar {

enum class Period { week, month };

[[nodiscard]] QDate localDate(const QDateTime& at);
// The hour of the local clock, 0 to 23.
[[nodiscard]] int localHour(const QDateTime& at);
// "yyyy-MM-dd" of the local day.
[[nodiscard]] QString dayKey(const QDateTime& at);
[[nodiscard]] QString dayKey(const QDate& date);
// "Today", "Yesterday" or "Mon, Mar 3"; a key that is no date comes back unchanged.
[[nodiscard]] QString friendlyDayLabel(const QString& key, const QDateTime& now);
// The day keys of this week (from the locale's first weekday) or this month, through today.
[[nodiscard]] QStringList dayKeys(Period period, const QDateTime& now);
// "9am–10am", "11pm–12am".
[[nodiscard]] QString hourRangeLabel(int hour);

} // namespace UsageCalendar
