#include "platform/audiotempfolder.h"

#include "platform/environment.h"
#include "platform/service.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace AudioTempFolder {

QString path()
{
    const auto& env = platform::service<Environment>();
    QString cache = env.value(QStringLiteral("XDG_CACHE_HOME")).value_or(QString());
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        cache = env.homePath() + QStringLiteral("/.cache");
    const QString folder = cache + QStringLiteral("/Murnavel/audio-temp");
    if (!QDir().mkpath(folder))
        return {};
    // Tightened on every call: a folder made by an older build or by hand may be open.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString newFilePath(QStringView extension)
{
    const QString folder = path();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/murnavel-dict-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + extension.toString();
}

} // namespace AudioTempFolder
