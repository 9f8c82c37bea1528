/*
 * Checks that the full name is cut from the account's GECOS text at the first comma, and that the
 * real computer reports a name.
 */
#include "platform/linux/posixuseridentity.h"

#include <gtest/gtest.h>

TEST(PosixUserIdentity, TheFullNameIsTheFirstGecosField)
{
    EXPECT_EQ(PosixUserIdentity::fullNameFromGecos(QStringLiteral("Blue Sky,Room 4,555-0100,,")), QStringLiteral("Blue Sky"));
    EXPECT_EQ(PosixUserIdentity::fullNameFromGecos(QStringLiteral("Ada Lovelace")), QStringLiteral("Ada Lovelace"));
    // An empty first field gives an empty name; the later fields are not searched for a
    // substitute.
    EXPECT_EQ(PosixUserIdentity::fullNameFromGecos(QStringLiteral(",,,")), QString());
    EXPECT_EQ(PosixUserIdentity::fullNameFromGecos(QString()), QString());
    // The real account answers without failing; the computer has a name.
    PosixUserIdentity identity;
    (void)identity.fullUserName();
    EXPECT_FALSE(identity.computerName().isEmpty());
}
