#include "history/usagecalendar.h"

#include <QLocale>

namespace UsageCalendar {

QDate localDate(const QDateTime& at)
{
    return at.toLocalTime().date();
}

QString dayKey(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString dayKey(const QDateTime& at)
{
    return dayKey(localDate(at));
}

QString friendlyDayLabel(const QString& key, const QDateTime& now)
{
    const QDate date = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return key;
    const QDate today = localDate(now);
    if (date == today)
        return QStringLiteral("Today");
    if (date == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return QLocale().toString(date, QStringLiteral("ddd, MMM d"));
}

QStringList dayKeys(Period period, const QDateTime& now)
{
    const QDate today = localDate(now);
    QDate first;
    if (period == Period::week) {
        const int firstWeekday = int(QLocale().firstDayOfWeek());
        first = today.addDays(-((today.dayOfWeek() - firstWeekday + 7) % 7));
    } else {
        first = QDate(today.year(), today.month(), 1);
    }
    QStringList keys;
    for (QDate d = first; d.isValid() && d <= today; d = d.addDays(1))
        keys.append(dayKey(d));
    return keys;
}

QString hourRangeLabel(int hour)
{
    // By the hour's number rather than by adding an hour to a clock time, so the label of the
    // repeated hour of a daylight-saving change still reads "1am–2am".
    const auto text = [](int h) {
        h = ((h % 24) + 24) % 24;
        const int twelve = h % 12 == 0 ? 12 : h % 12;
        return QString::number(twelve) + (h < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
    };
    return text(hour) + QChar(0x2013) + text(hour + 1);
}

} // namespace UsageCalendar
