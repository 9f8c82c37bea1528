#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Generic-password items identified by service and account (the Secret Service on Linux).
// Calls block until the backend answers or gives up (except removeInBackground); they are rare
// (sign-in, launch).
class Keychain
{
public:
    enum class Status { Ok, NotFound, Failed };

    struct ReadResult
    {
        Status status = Status::NotFound;
        QByteArray secret;
        QString errorText;   // never holds the secret
    };

    virtual ~Keychain() = default;

    [[nodiscard]] virtual ReadResult read(const QString& service, const QString& account) = 0;
    // Adds the item or replaces its secret. Returns Ok or Failed with a reason in `errorText`.
    virtual Status write(const QString& service, const QString& account, const QByteArray& secret,
                         QString* errorText = nullptr) = 0;
    // Deleting an item that does not exist gives NotFound, not Failed.
    virtual Status remove(const QString& service, const QString& account) = 0;
    // Starts a removal and returns at once, for clean-ups nobody waits on; the outcome is not
    // reported. Backends that answer at once simply remove.
    virtual void removeInBackground(const QString& service, const QString& account) { (void)remove(service, account); }
};
