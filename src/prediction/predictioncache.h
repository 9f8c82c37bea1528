#pragma once

#include "prediction/predictionresult.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Recently built local suggestion lists by request key: most recently stored or used first,
// at most `capacity` entries, each valid for `ttl` seconds. Times come from the platform Clock.
class PredictionCache
{
public:
    struct Value
    {
        PredictionResult result;
        qint64 partialWordLen = 0;
        QDateTime storedAt;
        friend bool operator==(const Value&, const Value&) = default;
    };

    static constexpr qsizetype defaultCapacity = 64;
    static constexpr qint64 defaultTtlSeconds = 60;

    explicit PredictionCache(qsizetype capacity = defaultCapacity, qint64 ttlSeconds = defaultTtlSeconds)
        : m_capacity(capacity), m_ttlSeconds(ttlSeconds) {}

    // The entry for `key`, moved to the front; a stale one (older than ttl) is dropped.
    [[nodiscard]] std::optional<Value> lookup(const QString& key);
    void store(const QString& key, const Value& value);

    [[nodiscard]] qsizetype size() const { return m_entries.size(); }
    [[nodiscard]] QStringList keys() const;

private:
    QList<QPair<QString, Value>> m_entries;
    qsizetype m_capacity;
    qint64 m_ttlSeconds;
};
