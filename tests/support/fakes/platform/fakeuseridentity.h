/*
 * Returns the full user name and computer name last set by the test; both are null strings until
 * then.
 */
#pragma once

#include "platform/useridentity.h"

class FakeUserIdentity : public UserIdentity
{
public:
    [[nodiscard]] QString fullUserName() const override { return m_fullName; }
    [[nodiscard]] QString computerName() const override { return m_computerName; }

    void setFullUserName(const QString& name) { m_fullName = name; }
    void setComputerName(const QString& name) { m_computerName = name; }

private:
    QString m_fullName;
    QString m_computerName;
};
