/*
 * Derives the dashboard's numbers and texts from day buckets, which it reads and leaves unchanged.
 * Rankings sort a count map by size and then cut it to the length shown. Figures over a span of
 * dates turn each date into a day key and look that up, so a day without a bucket must be handled
 * at the lookup. Percentages rule out an unusable divisor first and round last. Record badges take
 * two steps: one function works out the identifiers, another makes texts from those stored in the
 * bucket, so new ones must be stored before they can show.
 */
#include "history/usagefigures.h"

#include "history/abbreviatedcount.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace UsageFigures {

namespace {

constexpr qint64 wordsPerPage = 250;
constexpr qint64 wordsPerEmail = 50;

// Largest count first; equal counts keep the map's (key) order.
QList<UsageLabelCount> byCount(const QMap<QString, qint64>& map)
{
    QList<UsageLabelCount> list;
    for (auto it = map.begin(); it != map.end(); ++it)
        list.append({it.key(), it.value()});
    // The sort has to be stable: with std::sort, entries of equal count could swap places, and
    // near a cut made by mid() one could displace the other.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
    return list;
}

} // namespace

// The value must be finite and fit a qint64, as converting anything else is undefined; callers
// therefore exclude zero divisors beforehand. 2.5 gives 3 and -2.5 gives -3.
qint64 nearest(double value)
{
    return qint64(std::round(value));
}

qint64 wordsPerMinute(qint64 words, double seconds)
{
    // A very short time would inflate the rate (2 words in 1 s would read as 120), and 0 s would
    // divide by zero.
    if (seconds < 3 || words <= 0)
        return 0;
    // 50 words in 90 s are 50 / 1.5 = 33.3, so 33.
    const qint64 wpm = nearest(double(words) / (seconds / 60.0));
    return wpm < 1 ? 0 : wpm;
}

qint64 timeSavedMinutes(const UsageDailyBucket& bucket, qint64 typingWPM)
{
    // A bucket that carries a saved-keystroke count uses it alone, even when it is 0; the estimate
    // below serves only buckets where it is unset.
    if (bucket.keystrokesSaved) {
        if (*bucket.keystrokesSaved < 1)
            return 0;
        const qint64 speed = typingWPM >= 1 ? typingWPM : 20;
        // Six keystrokes stand for one word: 600 saved keystrokes at 40 WPM are 600 / 240 = 2.5
        // minutes, rounded to 3.
        return nearest(double(*bucket.keystrokesSaved) / double(speed * 6));
    }
    // An accept counts 10 seconds, a rewrite 2 minutes and a dictation 3. Adding 30 before the
    // integer division rounds the seconds to the nearest minute: 9 accepts, 1 rewrite and 1
    // dictation give 120 / 60 + 2 + 3 = 7.
    return (bucket.chipAccepts * 10 + 30) / 60 + 2 * bucket.rewriteTotal() + 3 * bucket.dictationCount;
}

// The change relative to the previous value: 150 after 120 gives 25, 90 after 120 gives -25.
// Without a previous value of at least 1 there is no base to compare with, so the result is unset
// rather than 0.
std::optional<qint64> deltaPercent(qint64 current, std::optional<qint64> previous)
{
    if (!previous || *previous < 1)
        return std::nullopt;
    return nearest(double(current - *previous) / double(*previous) * 100.0);
}

QList<UsageLabelCount> mergeTopChips(const UsageDailyBucket& today)
{
    // Works on a copy. Rewrite labels are lower-cased to meet the keys of chipLabelCounts, so
    // "Shorten" with 3 and "shorten" with 2 become one entry of 5.
    QMap<QString, qint64> merged = today.chipLabelCounts;
    for (auto it = today.rewriteCounts.begin(); it != today.rewriteCounts.end(); ++it)
        merged[it.key().toLower()] += it.value();
    return byCount(merged).mid(0, 8);
}

QList<UsageAppShare> appBreakdown(const UsageDailyBucket& today)
{
    const auto sorted = byCount(today.appKeystrokes);
    // The total covers every application, not just the four returned, so the percentages may add
    // up to less than 100.
    qint64 total = 0;
    for (const auto& e : sorted)
        total += e.count;
    if (total < 2)
        total = 1;
    QList<UsageAppShare> out;
    for (const auto& e : sorted.mid(0, 4))
        out.append({e.label, nearest(double(e.count) / double(total) * 100.0)});
    return out;
}

QList<UsageLabelCount> rewriteBreakdown(const UsageDailyBucket& today)
{
    return byCount(today.rewriteCounts);
}

QList<UsageKeyHeat> buildHeatmap(const QMap<QString, qint64>& keyCounts)
{
    // The scale is the largest count in the whole map, including keys that have no place on the
    // heat map. If such a key has 200 presses and code 0 has 50, code 0 gets 0.25 and no position
    // need reach 1.
    qint64 divisor = 0;
    for (qint64 n : keyCounts)
        divisor = std::max(divisor, n);
    if (divisor < 2)
        divisor = 1;
    QList<UsageKeyHeat> out;
    out.reserve(int(heatmapKeyCodes.size()));
    // One entry per position in the order of heatmapKeyCodes; a key never pressed gets 0, so the
    // result's length does not depend on the input.
    for (int code : heatmapKeyCodes)
        out.append({code, double(keyCounts.value(QString::number(code), 0)) / double(divisor)});
    return out;
}

std::optional<UsagePowerHour> computePowerHour(const QList<qint64>& hourly)
{
    if (hourly.isEmpty())
        return std::nullopt;
    const auto best = std::max_element(hourly.begin(), hourly.end()); // first of the largest
    if (*best <= 0)
        return std::nullopt;
    // The index is the hour, so the list must start at midnight with one entry per hour.
    const int hour = int(best - hourly.begin());
    return UsagePowerHour{hour, *best, UsageCalendar::hourRangeLabel(hour)};
}

qint64 chipAcceptancePercent(const UsageDailyBucket& today)
{
    // Accepts without a recorded offer count as full acceptance; this also keeps the divisor below
    // at 1 or more.
    if (today.chipOffers < 1)
        return today.chipAccepts >= 1 ? 100 : 0;
    // Accepts can outnumber offers: 5 of 4 would be 125, and is capped at 100.
    return std::min<qint64>(100, nearest(double(today.chipAccepts) / double(today.chipOffers) * 100.0));
}

double averageLatencySeconds(const UsageDailyBucket& today)
{
    if (today.aiLatencyMs.isEmpty())
        return 0;
    double sum = 0;
    for (qint64 ms : today.aiLatencyMs)
        sum += double(ms);
    // Mean in milliseconds, then seconds: 800 and 1300 give 1.05.
    return sum / double(today.aiLatencyMs.size()) / 1000.0;
}

QList<UsageHistoryDay> historyDays(const Buckets& buckets, const QDateTime& now, qint64 typingWPM)
{
    const QDate today = UsageCalendar::localDate(now);
    QList<UsageHistoryDay> out;
    for (int offset = 0; offset < 30; ++offset) {
        const QString key = UsageCalendar::dayKey(today.addDays(-offset));
        const auto it = buckets.constFind(key);
        const UsageDailyBucket bucket = it != buckets.cend() ? *it : UsageDailyBucket::empty(key);
        // The key serves as both id and dayKey. A bucket without keystrokesSaved shows 0 there,
        // while its minutes can still come from the estimate in timeSavedMinutes.
        out.append({key, key, bucket.keystrokes, bucket.words, bucket.rewriteTotal(), bucket.dictationCount,
                    bucket.chipAccepts, bucket.keystrokesSaved.value_or(0),
                    it != buckets.cend() ? timeSavedMinutes(bucket, typingWPM) : 0});
    }
    return out;
}

qint64 currentStreak(const Buckets& buckets, const QDateTime& now)
{
    const QDate today = UsageCalendar::localDate(now);
    qint64 count = 0;
    QDate day = today;
    while (day.isValid()) {
        const auto it = buckets.constFind(UsageCalendar::dayKey(day));
        if (it != buckets.cend() && it->isActive()) {
            // Walks back until a day fails. Only today may be inactive without ending the walk:
            // with today empty and the two days before active, the result is 2; with yesterday
            // empty as well, it is 0.
            ++count;
        } else if (count > 0 || day != today) {
            break;
        }
        day = day.addDays(-1);
    }
    return count;
}

qint64 activeDaysThisMonth(const Buckets& buckets, const QDateTime& now)
{
    const QDate today = UsageCalendar::localDate(now);
    const QDate first(today.year(), today.month(), 1);
    qint64 count = 0;
    for (int d = 0; d < today.daysInMonth(); ++d) {
        const auto it = buckets.constFind(UsageCalendar::dayKey(first.addDays(d)));
        // Tests the flag alone, which is narrower than the isActive() used for the streak and the
        // total.
        if (it != buckets.cend() && it->hadActivity)
            ++count;
    }
    return count;
}

qint64 totalActiveDays(const Buckets& buckets)
{
    return std::count_if(buckets.cbegin(), buckets.cend(), [](const auto& b) { return b.isActive(); });
}

std::optional<UsageProductiveDaySummary> mostProductiveDay(const Buckets& buckets, UsageCalendar::Period period,
                                                           const QDateTime& now)
{
    // Points into the caller's map, which stays unchanged here, so the pointer holds until the
    // summary is built.
    const UsageDailyBucket* best = nullptr;
    for (const QString& key : UsageCalendar::dayKeys(period, now)) {
        const auto it = buckets.constFind(key);
        if (it == buckets.cend())
            continue;
        // The strict comparison leaves a tie with the day that dayKeys lists first.
        if (!best || it->keystrokes > best->keystrokes)
            best = &*it;
    }
    // Days are ranked by keystrokes, so a period with dictated words but no keystrokes has no
    // productive day.
    if (!best || best->keystrokes < 1)
        return std::nullopt;
    return UsageProductiveDaySummary{UsageCalendar::friendlyDayLabel(best->dayKey, now), best->keystrokes, best->words,
                                     period == UsageCalendar::Period::week ? QStringLiteral("This week")
                                                                           : QStringLiteral("This month")};
}

UsageRealWorldEquivalent realWorldEquivalent(qint64 todayWords, qint64 lifetimeWords)
{
    UsageRealWorldEquivalent r;
    // Whole units only, rounded down: 260 words are 1 page and 5 emails.
    r.pagesToday = todayWords / wordsPerPage;
    r.emailsToday = todayWords / wordsPerEmail;
    r.pagesAllTime = lifetimeWords / wordsPerPage;
    const QString approx = QStringLiteral("\u2248 ");
    // Pages are named once there is at least one, emails below that: 120 words give 0 pages and so
    // "2 emails".
    if (todayWords < 1)
        r.todayLabel = QStringLiteral("Start typing to see equivalents");
    else if (r.pagesToday < 1)
        r.todayLabel = approx + QString::number(r.emailsToday) + QStringLiteral(" email")
            + (r.emailsToday == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" worth of words");
    else
        r.todayLabel = approx + QString::number(r.pagesToday) + QStringLiteral(" page")
            + (r.pagesToday == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" today");
    r.lifetimeLabel = lifetimeWords < 1 ? QStringLiteral("Your lifetime total grows as you type")
                                        : approx + abbreviatedCount(r.pagesAllTime) + QStringLiteral(" pages all-time");
    return r;
}

QStringList earnedBadgeIDs(const UsageDailyBucket& bucket, const PersonalRecords& records)
{
    // Starts from the identifiers already held, so a badge once earned stays; the set prevents
    // duplicates. A record must be beaten, not equalled, so the records passed in must not yet
    // include this bucket's own values.
    QSet<QString> ids(bucket.recordBadgeIDs.cbegin(), bucket.recordBadgeIDs.cend());
    if (bucket.words > 0 && records.words < bucket.words)
        ids.insert(QStringLiteral("words"));
    if (bucket.keystrokes > 0 && records.keystrokes < bucket.keystrokes)
        ids.insert(QStringLiteral("keystrokes"));
    if (bucket.peakWPM && *bucket.peakWPM > 0 && records.peakWPM < *bucket.peakWPM)
        ids.insert(QStringLiteral("peakWPM"));
    // QSet has no defined order; sorting makes equal sets give equal lists.
    QStringList sorted(ids.cbegin(), ids.cend());
    sorted.sort();
    return sorted;
}

QList<UsagePersonalRecordBadge> badges(const UsageDailyBucket& bucket)
{
    QList<UsagePersonalRecordBadge> out;
    for (const QString& id : bucket.recordBadgeIDs) {
        // The details show the bucket's present values, which may have grown since the badge was
        // earned.
        if (id == u"words")
            out.append({id, QStringLiteral("New words record"), abbreviatedCount(bucket.words) + QStringLiteral(" words today")});
        else if (id == u"keystrokes")
            out.append({id, QStringLiteral("New keystrokes record"),
                        abbreviatedCount(bucket.keystrokes) + QStringLiteral(" keys today")});
        else if (id == u"peakWPM")
            out.append({id, QStringLiteral("New speed record"),
                        QString::number(bucket.peakWPM.value_or(0)) + QStringLiteral(" WPM peak today")});
    }
    return out;
}

} // namespace UsageFigures

UsageTodaySnapshot UsageTodaySnapshot::empty()
{
    UsageTodaySnapshot s;
    // Fills in the two prompt texts for zero words; the default members would leave both labels
    // blank.
    s.highlights.realWorld = UsageFigures::realWorldEquivalent(0, 0);
    return s;
}
