#pragma once

#include "platform/useridentity.h"

// The full name is the first comma-separated field of the account's GECOS entry (the rest
// holds room and telephone numbers); the computer's name is the host name.
class PosixUserIdentity : public UserIdentity
{
public:
    [[nodiscard]] QString fullUserName() const override;
    [[nodiscard]] QString computerName() const override;

    // The full name within a GECOS field.
    [[nodiscard]] static QString fullNameFromGecos(const QString& gecos);
};
