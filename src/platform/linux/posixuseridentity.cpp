/*
 * Looks up the account of the real user id in the password database; a failed lookup or an unknown
 * id gives an empty name.
 */
#include "platform/linux/posixuseridentity.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

QString PosixUserIdentity::fullUserName() const
{
    // sysconf() returns -1 when it has no limit to suggest, so 16384 bytes serve then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_gecos)
        return {};
    return fullNameFromGecos(QString::fromLocal8Bit(found->pw_gecos));
}

QString PosixUserIdentity::computerName() const
{
    return QSysInfo::machineHostName();
}

QString PosixUserIdentity::fullNameFromGecos(const QString& gecos)
{
    return gecos.section(u',', 0, 0).trimmed();
}
