#include "history/usagecalendar.h"

#include <limits>

#include <QLocale>

namespace UsageCalendar {

namespace {

// The local wall clock as a UTC date-time. Converting to local time reads the time-zone file
// every call, and the usage figures ask for today's date on every refresh and the hour on
// every key. Zones change their offset only at quarter hours, so the offset is kept per
// quarter hour of UTC time (and per thread).
QDateTime localClock(const QDateTime& at)
{
    constexpr qint64 quarterHour = 15 * 60 * 1000;
    thread_local qint64 cachedQuarter = std::numeric_limits<qint64>::min();
    thread_local int cachedOffset = 0;
    const qint64 msecs = at.toMSecsSinceEpoch();
    const qint64 quarter = msecs >= 0 ? msecs / quarterHour : (msecs - quarterHour + 1) / quarterHour;
    if (quarter != cachedQuarter) {
        cachedOffset = at.toLocalTime().offsetFromUtc();
        cachedQuarter = quarter;
    }
    return QDateTime::fromMSecsSinceEpoch(msecs + qint64(cachedOffset) * 1000, Qt::UTC);
}

} // namespace

QDate localDate(const QDateTime& at)
{
    if (!at.isValid())
        return {};
    return localClock(at).date();
}

int localHour(const QDateTime& at)
{
    if (!at.isValid())
        return 0;
    return localClock(at).time().hour();
}

QString dayKey(const QDate& date)
{
    // Every refresh formats a few hundred keys (streak walk, chart, week, month), once per
    // keystroke; the general date formatter costs about a microsecond each, this a fraction.
    const int year = date.year();
    if (!date.isValid() || year < 0 || year > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    const auto digit = [](int n) { return QChar(u'0' + n); };
    const int month = date.month();
    const int day = date.day();
    const QChar text[10] = {digit(year / 1000), digit(year / 100 % 10), digit(year / 10 % 10), digit(year % 10), u'-',
                            digit(month / 10), digit(month % 10), u'-', digit(day / 10), digit(day % 10)};
    return QString(text, 10);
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
