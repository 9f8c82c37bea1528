#pragma once

#include "platform/keychain.h"

#include <chrono>

// The keychain on Linux: the Secret Service (GNOME Keyring, KWallet) through QtKeychain.
// Each call waits for its job in a local event loop, bounded so a missing or locked service
// fails instead of hanging. Jobs run one at a time: one whose wait ran out before it started is
// dropped (a reported failure changes nothing); one already out when its wait ran out takes the
// late answer itself, and until it does every call fails at once instead of waiting behind it.
class SecretServiceKeychain : public Keychain
{
public:
    explicit SecretServiceKeychain(std::chrono::milliseconds timeout = std::chrono::seconds(10))
        : m_timeout(timeout)
    {
    }

    [[nodiscard]] ReadResult read(const QString& service, const QString& account) override;
    Status write(const QString& service, const QString& account, const QByteArray& secret,
                 QString* errorText = nullptr) override;
    Status remove(const QString& service, const QString& account) override;
    void removeInBackground(const QString& service, const QString& account) override;

private:
    std::chrono::milliseconds m_timeout;
};
