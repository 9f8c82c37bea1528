#pragma once

#include "history/storefile.h"
#include "history/usageappname.h"
#include "history/usagefile.h"
#include "history/usagesnapshot.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class Timer;

// The local usage statistics: per-day counters, per-application sessions, typing speed, the
// lifetime totals and personal records, saved as "usage.json" in the data folder half a
// second after the last change, and the dashboard figures derived from them. Main thread only.
//
// Every recording operation changes today's bucket (the local day of the Clock's now), then
// refreshes the published figures and arms the debounced save. The records, badges and
// streaks follow at once; the dashboard's figures are derived from them when next read, as
// the keyboard records every key and nobody may look.
class UsageAnalyticsStore : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds persistDelay{500};
    static constexpr QStringView fileName = u"usage.json";
    static constexpr double sessionIdleSeconds = 300;
    static constexpr double typingPauseSeconds = 3;
    static constexpr double burstWindowSeconds = 3;

    // Loads the file and refreshes the figures once.
    explicit UsageAnalyticsStore(QObject* parent = nullptr);
    ~UsageAnalyticsStore() override;

    // The process's store, created and loaded on first use.
    static UsageAnalyticsStore& shared();

    // Where the application name of a recording comes from when the caller names none.
    void setAppSources(UsageAppSources sources);

    // Recording. An application name of none means the frontmost application.
    void recordKeystroke(std::optional<int> keyCode, const std::optional<QString>& appDisplayName);
    void recordWord(qint64 count);
    void recordChipAccept(const QString& label, qint64 keystrokesSaved);
    void recordChipOffers(qint64 count);
    // `chipLabel` is the rewrite kind's chip label, kept as it is.
    void recordRewrite(const QString& chipLabel, qint64 latencyMs, const std::optional<QString>& appDisplayName);
    void recordDictation(const std::optional<QString>& appDisplayName, qint64 wordCount, qint64 characterCount,
                         double speakingSeconds);
    void flushIdleSessionsIfNeeded();
    void eraseAllData();
    void refreshPublished();

    void schedulePersist();
    void persistNow();
    // Writes a pending save at once; the shell calls it when the application quits.
    void saveNow();

    // Published figures.
    [[nodiscard]] const UsageTodaySnapshot& todaySnapshot() const
    {
        derivePublishedFigures();
        return m_todaySnapshot;
    }
    [[nodiscard]] const QList<UsageHistoryDay>& historyDays() const
    {
        derivePublishedFigures();
        return m_historyDays;
    }
    [[nodiscard]] qint64 currentStreak() const { return m_currentStreak; }
    [[nodiscard]] qint64 bestStreak() const { return m_data.bestStreak; }
    [[nodiscard]] qint64 activeDaysThisMonth() const
    {
        derivePublishedFigures();
        return m_activeDaysThisMonth;
    }
    [[nodiscard]] qint64 totalActiveDays() const;

    // The stored state (tests and the dashboard's detail views read it).
    [[nodiscard]] const UsageFileContents& data() const { return m_data; }
    [[nodiscard]] std::optional<QString> openSessionApp() const { return m_openSessionApp; }
    [[nodiscard]] qint64 openSessionKeys() const { return m_openSessionKeys; }
    [[nodiscard]] UsageSessionKind openSessionKind() const { return m_openSessionKind; }

    [[nodiscard]] QString currentAppDisplayName() const;

Q_SIGNALS:
    // Any published figure was reassigned.
    void changed();

private:
    void load();
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] QString todayKey() const;
    [[nodiscard]] UsageDailyBucket todayBucket() const;
    UsageDailyBucket& todayBucketForUpdate();
    [[nodiscard]] std::optional<UsageDailyBucket> yesterdayBucket() const;
    void store(const UsageDailyBucket& bucket);
    void touchSession(const QString& app, UsageSessionKind kind);
    void finalizeSession(const QString& app, UsageSessionKind kind);
    void noteBurstKeystroke();
    void seedKeystrokesSavedIfUntracked(UsageDailyBucket& bucket) const;
    [[nodiscard]] UsageDailyBucket syncRecordBadges(UsageDailyBucket bucket);
    void updatePersonalRecords(const UsageDailyBucket& today);
    [[nodiscard]] UsageTodaySnapshot buildTodaySnapshot() const;
    void derivePublishedFigures() const;
    [[nodiscard]] qint64 typingWPM() const;
    void changedAndSave();

    UsageFileContents m_data;
    StoreFile m_file;
    UsageAppSources m_appSources;
    std::unique_ptr<Timer> m_persistTimer;

    // Derived on the first read after a change (m_figuresStale).
    mutable UsageTodaySnapshot m_todaySnapshot = UsageTodaySnapshot::empty();
    mutable QList<UsageHistoryDay> m_historyDays;
    mutable qint64 m_activeDaysThisMonth = 0;
    mutable bool m_figuresStale = false;
    qint64 m_currentStreak = 0;

    // Memory only: a relaunch starts with no open session and no burst.
    std::optional<QString> m_openSessionApp;
    qint64 m_openSessionKeys = 0;
    UsageSessionKind m_openSessionKind = UsageSessionKind::typing;
    std::optional<QDateTime> m_lastActivityAt;
    qint64 m_burstKeyCount = 0;
    std::optional<QDateTime> m_burstStartedAt;
    std::optional<QDateTime> m_lastTypingKeystrokeAt;
};
