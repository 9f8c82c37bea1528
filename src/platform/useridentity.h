#pragma once

#include <QString>

// Who is logged in on this computer, as the operating system names them: the hub's footer
// and greeting show it (the computer's user, not the signed-in account). Read afresh on
// every call.
class UserIdentity
{
public:
    virtual ~UserIdentity() = default;

    // The account's full name; empty when the system records none.
    [[nodiscard]] virtual QString fullUserName() const = 0;
    // The computer's name; empty when the system gives none.
    [[nodiscard]] virtual QString computerName() const = 0;
};
