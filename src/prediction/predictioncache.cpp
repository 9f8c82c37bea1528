/*
 * Keeps cached lists in order of recency: store and lookup both move their entry to the front, and
 * store trims from the back, so the entry unused for longest goes first.
 */
#include "prediction/predictioncache.h"

#include "platform/clock.h"
#include "platform/service.h"

std::optional<PredictionCache::Value> PredictionCache::lookup(const QString& key)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).first != key)
            continue;
        // Taken out before the age test, so a stale entry is already gone when nullopt is
        // returned.
        auto entry = m_entries.takeAt(i);
        const qint64 ageMs = entry.second.storedAt.msecsTo(platform::service<Clock>().now());
        if (ageMs > m_ttlSeconds * 1000)
            return std::nullopt;
        m_entries.prepend(entry);
        return entry.second;
    }
    return std::nullopt;
}

void PredictionCache::store(const QString& key, const Value& value)
{
    m_entries.removeIf([&](const auto& entry) { return entry.first == key; });
    m_entries.prepend({key, value});
    while (m_entries.size() > m_capacity)
        m_entries.removeLast();
}

QStringList PredictionCache::keys() const
{
    QStringList keys;
    for (const auto& entry : m_entries)
        keys.append(entry.first);
    return keys;
}
