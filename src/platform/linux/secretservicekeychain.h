#pragma once

#include "platform/keychain.h"

#include <chrono>

// The keychain on Linux: the Secret Service (GNOME Keyring, KWallet) through QtKeychain.
// Each call waits for its job in a local event loop, bounded so a missing or locked service
// fails instead of hanging. A job outlives a wait that ran out and takes the late answer itself.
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
