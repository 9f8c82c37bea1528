/*
 * Counts keystrokes, words, chips, rewrites and dictations into one bucket per local day plus
 * lifetime totals, and derives the dashboard figures from them. A recording call updates today's
 * bucket, in some cases the open session too, and ends in changedAndSave. That brings badges,
 * records and streak up to date, marks the other figures stale, emits changed() and restarts the
 * save timer. The next read of a stale figure rebuilds the snapshot, while the timer prunes old
 * days and writes the file. An open session lives in memory until idleness or a change of
 * application closes it.
 */
#include "history/usageanalyticsstore.h"

#include "history/usagecalendar.h"
#include "history/usagefigures.h"
#include "platform/clock.h"
#include "platform/service.h"

#include <QSet>
#include <QUuid>

namespace {

// Negative when `to` is earlier, as after the clock was set back; 1500 ms gives 1.5.
double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

// Application names compare as text: canonically equivalent spellings are one application.
bool sameText(const QString& a, const QString& b)
{
    // Plain equality comes first, so the usual case of identical names normalizes nothing.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

UsageAnalyticsStore::UsageAnalyticsStore(QObject* parent) : QObject(parent), m_file(fileName.toString())
{
    // The timer must exist before refreshPublished, which arms it when a badge or record changes;
    // load comes first so that the figures describe the stored data.
    m_persistTimer = platform::service<Clock>().createTimer(this);
    m_persistTimer->setSingleShot(true);
    connect(m_persistTimer.get(), &Timer::timeout, this, &UsageAnalyticsStore::persistNow);
    load();
    refreshPublished();
}

// Defined here because the header only forward-declares Timer, and unique_ptr needs the complete
// type to delete it.
UsageAnalyticsStore::~UsageAnalyticsStore() = default;

UsageAnalyticsStore& UsageAnalyticsStore::shared()
{
    // Never deleted, so no destructor runs at exit; a save still pending then depends on saveNow.
    static auto* store = new UsageAnalyticsStore;
    return *store;
}

void UsageAnalyticsStore::setAppSources(UsageAppSources sources)
{
    m_appSources = std::move(sources);
}

QString UsageAnalyticsStore::currentAppDisplayName() const
{
    // Calling an empty std::function would throw, so until setAppSources supplies one the
    // application is none and the name becomes "Other".
    const auto app = m_appSources.frontmostApplication ? m_appSources.frontmostApplication() : std::nullopt;
    return usageAppDisplayName(app, m_appSources.profileDisplayName);
}

// With no file, or one that does not decode, m_data keeps its empty defaults; the undecodable case
// is also reported to m_file.
void UsageAnalyticsStore::load()
{
    const auto bytes = m_file.read();
    if (!bytes)
        return;
    if (auto decoded = UsageFileContents::decode(*bytes))
        m_data = std::move(*decoded);
    else
        m_file.markUndecodable();
}

QDateTime UsageAnalyticsStore::now() const
{
    return platform::service<Clock>().now();
}

QString UsageAnalyticsStore::todayKey() const
{
    return UsageCalendar::dayKey(now());
}

// Returns a copy, and an empty bucket for a day without one, so that merely reading never adds a
// day to the stored data.
UsageDailyBucket UsageAnalyticsStore::todayBucket() const
{
    const QString key = todayKey();
    UsageDailyBucket bucket = m_data.buckets.value(key, UsageDailyBucket::empty(key));
    // Counting an hour must never index outside a list that an edited file made short.
    if (bucket.hourlyKeystrokes.size() < 24)
        bucket.hourlyKeystrokes.resize(24, 0);
    // store() files a bucket under its own dayKey, so a differing key read from the file would
    // send the copy to another day.
    bucket.dayKey = key;
    return bucket;
}

std::optional<UsageDailyBucket> UsageAnalyticsStore::yesterdayBucket() const
{
    // Steps back one calendar day rather than 24 hours, which stays right when a daylight-saving
    // change makes a day 23 or 25 hours long.
    const QString key = UsageCalendar::dayKey(UsageCalendar::localDate(now()).addDays(-1));
    const auto it = m_data.buckets.constFind(key);
    if (it == m_data.buckets.cend())
        return std::nullopt;
    return *it;
}

// Creates the day if needed and returns a reference into m_data.buckets. Finish using it before
// anything inserts or removes buckets, as store() and pruning do.
UsageDailyBucket& UsageAnalyticsStore::todayBucketForUpdate()
{
    // Changed in place: a copy shares its counts with the stored bucket, so adding one key
    // to it copied every count of the day.
    const QString key = todayKey();
    auto it = m_data.buckets.find(key);
    if (it == m_data.buckets.end())
        it = m_data.buckets.insert(key, UsageDailyBucket::empty(key));
    if (it->hourlyKeystrokes.size() < 24)
        it->hourlyKeystrokes.resize(24, 0);
    it->dayKey = key;
    return *it;
}

void UsageAnalyticsStore::store(const UsageDailyBucket& bucket)
{
    m_data.buckets.insert(bucket.dayKey, bucket);
}

// Last step of a recording: listeners of changed() run during the refresh, so the bucket and
// totals must be complete by then.
void UsageAnalyticsStore::changedAndSave()
{
    refreshPublished();
    schedulePersist();
}

void UsageAnalyticsStore::recordKeystroke(std::optional<int> keyCode, const std::optional<QString>& appDisplayName)
{
    const QString app = appDisplayName ? *appDisplayName : currentAppDisplayName();
    const QDateTime at = now();
    if (m_lastTypingKeystrokeAt) {
        const double pause = secondsBetween(*m_lastTypingKeystrokeAt, at);
        // Only pauses above 0 and up to 3 seconds count as typing. Keys at 0, 0.4 and 10 seconds
        // add 0.4; the 9.6-second gap is left out.
        if (pause > 0 && pause <= typingPauseSeconds)
            m_data.lifetimeTypingSeconds += pause;
    }
    m_lastTypingKeystrokeAt = at;

    // Must precede the m_openSessionKeys increment: it may close the old session and zero the
    // count, and this key belongs to the new one.
    touchSession(app, UsageSessionKind::typing);
    UsageDailyBucket& b = todayBucketForUpdate();
    b.keystrokes += 1;
    b.hadActivity = true;
    // localHour gives 0 to 23, and todayBucketForUpdate guarantees at least 24 entries.
    b.hourlyKeystrokes[UsageCalendar::localHour(at)] += 1;
    if (keyCode)
        b.keyCounts[QString::number(*keyCode)] += 1;
    b.appKeystrokes[app] += 1;
    m_openSessionKeys += 1;
    // Runs after the bucket is updated, since it may copy today's bucket and store it back whole;
    // the reference b is not used afterwards.
    noteBurstKeystroke();
    changedAndSave();
}

// Measures speed over a window that starts at the burst's first key, not at the previous one. A
// key more than 3 seconds after that start opens a new burst with a count of 1.
void UsageAnalyticsStore::noteBurstKeystroke()
{
    const QDateTime at = now();
    if (!m_burstStartedAt || secondsBetween(*m_burstStartedAt, at) > burstWindowSeconds) {
        m_burstStartedAt = at;
        m_burstKeyCount = 1;
        return;
    }
    m_burstKeyCount += 1;
    // The first four keys give no speed, as so few would make a jumpy peak.
    if (m_burstKeyCount <= 4)
        return;
    // The floor of 0.1 seconds prevents division by zero when keys share a timestamp. Ten keys in
    // 1.5 seconds give 10 / 5 * 60 / 1.5 = 80 words per minute.
    const double elapsed = std::max(secondsBetween(*m_burstStartedAt, at), 0.1);
    // Five keystrokes make a word.
    const auto speed = qint64(double(m_burstKeyCount) / 5.0 * 60.0 / elapsed);
    UsageDailyBucket b = todayBucket();
    if ((!b.peakWPM && speed > 0) || (b.peakWPM && *b.peakWPM < speed)) {
        b.peakWPM = speed;
        store(b);
    }
}

void UsageAnalyticsStore::recordWord(qint64 count)
{
    if (count <= 0)
        return;
    UsageDailyBucket& b = todayBucketForUpdate();
    b.words += count;
    b.hadActivity = true;
    // Typed words go into both totals: the general one, and the one typingWPM divides by the
    // typing time.
    m_data.lifetimeWords += count;
    m_data.lifetimeTypedWords += count;
    changedAndSave();
}

// Gives a bucket without a saved count an estimate from its earlier activity. With 200 dictated
// words over 10 dictations the average is 20, so 3 dictations and 5 accepted chips give 20 * 3 * 6
// + 5 * 4 = 380. A count already present, even 0, is kept.
void UsageAnalyticsStore::seedKeystrokesSavedIfUntracked(UsageDailyBucket& bucket) const
{
    if (bucket.keystrokesSaved)
        return;
    qint64 dictations = 0;
    for (const auto& b : m_data.buckets)
        dictations += b.dictationCount;
    const qint64 perDictation = dictations >= 1 ? m_data.lifetimeDictationWords / dictations : 0;
    bucket.keystrokesSaved = perDictation * bucket.dictationCount * 6 + bucket.chipAccepts * 4;
}

void UsageAnalyticsStore::recordChipAccept(const QString& label, qint64 keystrokesSaved)
{
    UsageDailyBucket& b = todayBucketForUpdate();
    // Seed before counting this accept; otherwise the estimate would include it and its saving
    // would be added twice.
    seedKeystrokesSavedIfUntracked(b);
    b.chipAccepts += 1;
    const qint64 saved = keystrokesSaved < 1 ? 0 : keystrokesSaved;
    b.keystrokesSaved = b.keystrokesSaved.value_or(0) + saved;
    m_data.lifetimeKeystrokesSaved += saved;
    // Lower-casing makes labels that differ only in case share one count.
    b.chipLabelCounts[label.toLower()] += 1;
    b.hadActivity = true;
    touchSession(currentAppDisplayName(), UsageSessionKind::typing);
    changedAndSave();
}

void UsageAnalyticsStore::recordChipOffers(qint64 count)
{
    // A negative count can only be a caller's mistake; it must not eat earlier offers.
    if (count <= 0)
        return;
    // Offers alone leave hadActivity unset and touch no session.
    UsageDailyBucket& b = todayBucketForUpdate();
    b.chipOffers += count;
    changedAndSave();
}

void UsageAnalyticsStore::recordRewrite(const QString& chipLabel, qint64 latencyMs, const std::optional<QString>& appDisplayName)
{
    touchSession(appDisplayName ? *appDisplayName : currentAppDisplayName(), UsageSessionKind::ai);
    UsageDailyBucket& b = todayBucketForUpdate();
    b.rewriteCounts[chipLabel] += 1;
    // Once the list is full, later latencies of the day are dropped, while the rewrites themselves
    // are still counted.
    if (b.aiLatencyMs.size() < UsageDailyBucket::maxLatencies)
        b.aiLatencyMs.append(latencyMs);
    b.hadActivity = true;
    changedAndSave();
}

void UsageAnalyticsStore::recordDictation(const std::optional<QString>& appDisplayName, qint64 wordCount,
                                          qint64 characterCount, double speakingSeconds)
{
    touchSession(appDisplayName ? *appDisplayName : currentAppDisplayName(), UsageSessionKind::dictation);
    UsageDailyBucket& b = todayBucketForUpdate();
    // Seeded before the counters below change, so the estimate covers earlier dictations only.
    seedKeystrokesSavedIfUntracked(b);
    b.dictationCount += 1;
    // Every dictated character is a keystroke saved.
    const qint64 saved = characterCount < 1 ? 0 : characterCount;
    b.keystrokesSaved = b.keystrokesSaved.value_or(0) + saved;
    m_data.lifetimeKeystrokesSaved += saved;
    if (wordCount > 0) {
        b.words += wordCount;
        m_data.lifetimeWords += wordCount;
        // Kept apart from lifetimeTypedWords, so dictation does not raise the typing speed.
        m_data.lifetimeDictationWords += wordCount;
    }
    if (speakingSeconds > 0)
        m_data.lifetimeDictationSeconds += speakingSeconds;
    b.hadActivity = true;
    changedAndSave();
}

// Extends the open session, or closes it and opens another, after 300 idle seconds or on a change
// of application.
void UsageAnalyticsStore::touchSession(const QString& app, UsageSessionKind kind)
{
    const QDateTime at = now();
    if (m_lastActivityAt && m_openSessionApp && secondsBetween(*m_lastActivityAt, at) >= sessionIdleSeconds) {
        // Finalize before reassigning: the call reads the old application through a reference into
        // m_openSessionApp.
        finalizeSession(*m_openSessionApp, m_openSessionKind);
        m_openSessionApp = app;
        m_openSessionKeys = 0;
        m_openSessionKind = kind;
    } else if (m_openSessionApp) {
        if (sameText(*m_openSessionApp, app)) {
            // A typing session becomes an ai or dictation session at its first rewrite or
            // dictation, and keeps that kind.
            if (kind != UsageSessionKind::typing && m_openSessionKind == UsageSessionKind::typing)
                m_openSessionKind = kind;
        } else {
            finalizeSession(*m_openSessionApp, m_openSessionKind);
            m_openSessionApp = app;
            m_openSessionKeys = 0;
            m_openSessionKind = kind;
        }
    } else {
        // The key count is already 0 here, since each place that clears m_openSessionApp zeroes it
        // too.
        m_openSessionApp = app;
        m_openSessionKind = kind;
    }
    // Updated last, because the idle test above needs the previous activity's time.
    m_lastActivityAt = at;
}

// Drops a typing session without keys, such as one opened by a chip accept alone; ai and dictation
// sessions are kept even with 0 keys. Newest go first, so the resize cuts off the oldest.
void UsageAnalyticsStore::finalizeSession(const QString& app, UsageSessionKind kind)
{
    if (m_openSessionKeys <= 0 && kind == UsageSessionKind::typing)
        return;
    m_data.sessions.prepend({QUuid::createUuid(), now(), app, m_openSessionKeys, kind});
    if (m_data.sessions.size() > UsageFileContents::maxSessions)
        m_data.sessions.resize(UsageFileContents::maxSessions);
}

void UsageAnalyticsStore::flushIdleSessionsIfNeeded()
{
    if (!m_lastActivityAt || !m_openSessionApp || secondsBetween(*m_lastActivityAt, now()) < sessionIdleSeconds)
        return;
    finalizeSession(*m_openSessionApp, m_openSessionKind);
    m_openSessionApp.reset();
    // touchSession sets the kind but not the key count when it opens a session from none, so the
    // count must be zeroed here.
    m_openSessionKeys = 0;
}

void UsageAnalyticsStore::eraseAllData()
{
    m_data = UsageFileContents{};
    // Otherwise a key pressed within 3 seconds would add its pause to the emptied total.
    m_lastTypingKeystrokeAt.reset();
    // The open session, the idle clock and the burst go too: otherwise the session typed
    // before the erase would come back into the emptied list when it closes.
    m_openSessionApp.reset();
    m_openSessionKeys = 0;
    m_openSessionKind = UsageSessionKind::typing;
    m_lastActivityAt.reset();
    m_burstKeyCount = 0;
    m_burstStartedAt.reset();
    m_file.remove();
    m_file.removeSetAsideCopies();
    refreshPublished();
}

qint64 UsageAnalyticsStore::typingWPM() const
{
    return UsageFigures::wordsPerMinute(m_data.lifetimeTypedWords, m_data.lifetimeTypingSeconds);
}

qint64 UsageAnalyticsStore::totalActiveDays() const
{
    return UsageFigures::totalActiveDays(m_data.buckets);
}

UsageDailyBucket UsageAnalyticsStore::syncRecordBadges(UsageDailyBucket bucket)
{
    const QStringList earned = UsageFigures::earnedBadgeIDs(
        bucket, {m_data.recordWords, m_data.recordKeystrokes, m_data.recordPeakWPM});
    // Compared as sets, so a mere difference in order causes neither a store nor a save.
    if (QSet<QString>(earned.cbegin(), earned.cend())
        == QSet<QString>(bucket.recordBadgeIDs.cbegin(), bucket.recordBadgeIDs.cend()))
        return bucket;
    bucket.recordBadgeIDs = earned;
    store(bucket);
    schedulePersist();
    return bucket;
}

// Records only rise: with a record of 500 words, a day at 520 sets 520 and a later day at 300
// changes nothing.
void UsageAnalyticsStore::updatePersonalRecords(const UsageDailyBucket& today)
{
    bool rose = false;
    const auto raise = [&rose](qint64& record, qint64 value) {
        if (record < value) {
            record = value;
            rose = true;
        }
    };
    raise(m_data.recordWords, today.words);
    raise(m_data.recordKeystrokes, today.keystrokes);
    raise(m_data.recordPeakWPM, today.peakWPM.value_or(0));
    if (rose)
        schedulePersist();
}

UsageTodaySnapshot UsageAnalyticsStore::buildTodaySnapshot() const
{
    using namespace UsageFigures;
    const QDateTime at = now();
    const UsageDailyBucket today = todayBucket();
    const auto yesterday = yesterdayBucket();

    UsageTodaySnapshot s;
    s.aiRewrites = today.rewriteTotal();
    s.topChips = mergeTopChips(today);
    s.appBreakdown = appBreakdown(today);
    s.rewriteBreakdown = rewriteBreakdown(today);
    s.keyHeatmap = buildHeatmap(today.keyCounts);

    s.highlights.peakWPM = today.peakWPM.value_or(0);
    s.highlights.powerHour = computePowerHour(today.hourlyKeystrokes);
    s.highlights.realWorld = realWorldEquivalent(today.words, m_data.lifetimeWords);
    s.highlights.recordBadges = badges(today);
    s.highlights.mostProductiveWeek = mostProductiveDay(m_data.buckets, UsageCalendar::Period::week, at);
    s.highlights.mostProductiveMonth = mostProductiveDay(m_data.buckets, UsageCalendar::Period::month, at);

    const qint64 typing = typingWPM();
    s.chipAcceptancePercent = chipAcceptancePercent(today);
    s.avgAILatencySeconds = averageLatencySeconds(today);
    s.timeSavedMinutes = timeSavedMinutes(today, typing);
    s.keystrokes = today.keystrokes;
    s.words = today.words;
    s.keystrokesDeltaPercent = deltaPercent(today.keystrokes, yesterday ? std::optional(yesterday->keystrokes) : std::nullopt);
    s.wordsDeltaPercent = deltaPercent(today.words, yesterday ? std::optional(yesterday->words) : std::nullopt);
    // Without a bucket for yesterday the delta keeps its default; s.aiRewrites must already be
    // set.
    if (yesterday)
        s.aiRewritesDelta = s.aiRewrites - yesterday->rewriteTotal();
    s.keystrokesSaved = today.keystrokesSaved.value_or(0);
    s.lifetimeKeystrokesSaved = m_data.lifetimeKeystrokesSaved;
    s.lifetimeKeystrokesSavedIsEstimate = m_data.estimatedKeystrokesSavedBase > 0;
    s.hourlyKeystrokes = today.hourlyKeystrokes;
    // mid() returns fewer when the list is shorter; the open session is not in it.
    s.recentSessions = m_data.sessions.mid(0, 5);
    s.currentStreak = UsageFigures::currentStreak(m_data.buckets, at);
    s.dictationCount = today.dictationCount;
    s.peakWPM = today.peakWPM.value_or(0);
    s.totalWords = m_data.lifetimeWords;
    s.dictationWPM = wordsPerMinute(m_data.lifetimeDictationWords, m_data.lifetimeDictationSeconds);
    s.averageTypingWPM = typing;
    s.combinedWPM = s.dictationWPM + s.averageTypingWPM;
    return s;
}

void UsageAnalyticsStore::refreshPublished()
{
    const QDateTime at = now();
    // Badges are judged against the records before they rise, so the day that beats a
    // record earns its badge.
    updatePersonalRecords(syncRecordBadges(todayBucket()));
    m_currentStreak = UsageFigures::currentStreak(m_data.buckets, at);
    if (m_data.bestStreak < m_currentStreak)
        m_data.bestStreak = m_currentStreak;
    // Set before the signal, so a slot that reads a figure gets a fresh one.
    m_figuresStale = true;
    Q_EMIT changed();
}

// Fills the mutable caches together, so several reads after one change cost one derivation. Only
// refreshPublished marks them stale; passing midnight alone does not.
void UsageAnalyticsStore::derivePublishedFigures() const
{
    if (!m_figuresStale)
        return;
    m_figuresStale = false;
    const QDateTime at = now();
    m_todaySnapshot = buildTodaySnapshot();
    m_historyDays = UsageFigures::historyDays(m_data.buckets, at, typingWPM());
    m_activeDaysThisMonth = UsageFigures::activeDaysThisMonth(m_data.buckets, at);
}

void UsageAnalyticsStore::schedulePersist()
{
    m_persistTimer->start(persistDelay);
}

void UsageAnalyticsStore::persistNow()
{
    // Stopping the timer keeps a direct call from being followed by a second write of the same
    // data.
    m_persistTimer->stop();
    m_data.pruneOldBuckets();
    m_file.write(m_data.encode());
}

void UsageAnalyticsStore::saveNow()
{
    // An inactive timer means no save is pending, so nothing is written.
    if (m_persistTimer->isActive())
        persistNow();
}
