/*
 * Collects the version, system and machine texts from build macros, QSysInfo and the kernel's DMI
 * entry, with placeholders for a blank build number or model.
 */
#include "reports/appversion.h"
#include "reports/buildnumber.h"

#include <QFile>
#include <QSysInfo>

namespace AppVersion {

QString shortVersion()
{
    return QStringLiteral(MURNAVEL_VERSION);
}

QString buildNumber()
{
    const QString number = QStringLiteral(MURNAVEL_BUILD_NUMBER).trimmed();
    return number.isEmpty() ? QStringLiteral("?") : number;
}

QString operatingSystem()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", ") + QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion();
}

QString hardwareModel()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // The kernel's text ends in a newline; trimming removes it and turns a blank name into
    // "unknown".
    const QString model = QString::fromUtf8(file.readAll()).trimmed();
    return model.isEmpty() ? QStringLiteral("unknown") : model;
}

} // namespace AppVersion
