/*
 * Keeps one ID token and its expiry behind a mutex, so that a writer on another thread cannot
 * leave a reader with a mismatched pair.
 */
#include "account/idtokencache.h"

#include <QMutexLocker>

void IDTokenCache::set(const QString& token, const QDateTime& expiresAt)
{
    QMutexLocker locker(&m_lock);
    m_token = token;
    m_expiresAt = expiresAt;
}

void IDTokenCache::clear()
{
    QMutexLocker locker(&m_lock);
    m_token.reset();
    m_expiresAt = QDateTime();
}

std::optional<QString> IDTokenCache::token(const QDateTime& now, std::chrono::seconds margin) const
{
    QMutexLocker locker(&m_lock);
    if (!m_token || !m_expiresAt.isValid())
        return std::nullopt;
    // With a 60-second margin, a token expiring at 12:00:00 is refused from 11:59:00 on.
    if (m_expiresAt <= now.addSecs(margin.count()))
        return std::nullopt;
    return m_token;
}

QDateTime IDTokenCache::expiresAt() const
{
    QMutexLocker locker(&m_lock);
    return m_expiresAt;
}

IDTokenCache& AuthTokens::cache()
{
    static IDTokenCache cache;
    return cache;
}
