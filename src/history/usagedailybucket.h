#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The usage counters of one local calendar day, stored in "usage.json" under its day key.
struct UsageDailyBucket
{
    QString dayKey;                       // "yyyy-MM-dd"
    qint64 keystrokes = 0;
    qint64 words = 0;                     // typed plus dictated
    QMap<QString, qint64> rewriteCounts;  // rewrite chip label -> count
    qint64 dictationCount = 0;
    qint64 chipAccepts = 0;
    qint64 chipOffers = 0;
    QList<qint64> aiLatencyMs;            // at most maxLatencies, in order recorded
    QList<qint64> hourlyKeystrokes = QList<qint64>(24, 0);
    QMap<QString, qint64> keyCounts;      // macOS virtual key code in decimal -> presses
    QMap<QString, qint64> appKeystrokes;  // application display name -> presses
    QMap<QString, qint64> chipLabelCounts; // lower-cased chip label -> accepts
    bool hadActivity = false;
    std::optional<qint64> peakWPM;
    QStringList recordBadgeIDs;
    std::optional<qint64> keystrokesSaved;

    static constexpr int maxLatencies = 200;

    [[nodiscard]] static UsageDailyBucket empty(const QString& dayKey);

    // Any sign that the user did something that day, offers aside.
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] qint64 rewriteTotal() const;

    friend bool operator==(const UsageDailyBucket&, const UsageDailyBucket&) = default;

    [[nodiscard]] QJsonObject toJson() const;
    // Strict: a missing required member or a wrong type gives none.
    [[nodiscard]] static std::optional<UsageDailyBucket> fromJson(const QJsonValue& value);
};
