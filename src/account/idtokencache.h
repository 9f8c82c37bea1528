#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <chrono>
#include <optional>

// The current Firebase ID token and its expiry, readable from any thread.
class IDTokenCache
{
public:
    void set(const QString& token, const QDateTime& expiresAt);
    void clear();
    // The token when it expires more than `margin` after `now`; reading never refreshes.
    [[nodiscard]] std::optional<QString> token(const QDateTime& now, std::chrono::seconds margin) const;
    [[nodiscard]] QDateTime expiresAt() const;

private:
    mutable QMutex m_lock;
    std::optional<QString> m_token;
    QDateTime m_expiresAt;   // invalid = the distant past
};

namespace AuthTokens {

// The process's one cache; the auth session writes it, batch uploads read it (60 s margin).
[[nodiscard]] IDTokenCache& cache();

} // namespace AuthTokens
