#pragma once

#include "history/usagedailybucket.h"
#include "history/usagesessionrecord.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <optional>

// Everything "usage.json" holds. Decoding fills absent optional members from their fallbacks,
// so a decoded value always has every counter set.
struct UsageFileContents
{
    QMap<QString, UsageDailyBucket> buckets;
    QList<UsageSessionRecord> sessions; // newest first
    qint64 bestStreak = 0;
    qint64 lifetimeWords = 0;
    qint64 lifetimeDictationWords = 0;
    double lifetimeDictationSeconds = 0;
    qint64 lifetimeTypedWords = 0;
    double lifetimeTypingSeconds = 0;
    qint64 recordWords = 0;
    qint64 recordKeystrokes = 0;
    qint64 recordPeakWPM = 0;
    qint64 lifetimeKeystrokesSaved = 0;
    qint64 estimatedKeystrokesSavedBase = 0;

    static constexpr int maxBuckets = 90;
    static constexpr int maxSessions = 50;

    friend bool operator==(const UsageFileContents&, const UsageFileContents&) = default;

    // Keeps the maxBuckets greatest day keys, however far apart they are.
    void pruneOldBuckets();

    [[nodiscard]] QByteArray encode() const;
    // Decodes the whole file or nothing: one bad bucket or session makes it unreadable.
    [[nodiscard]] static std::optional<UsageFileContents> decode(const QByteArray& json);
};
