/*
 * Resolves the private folder for temporary audio and builds unique file names inside it; a folder
 * that cannot be ensured travels through both functions as an empty string.
 */
#include "platform/audiotempfolder.h"

#include "platform/environment.h"
#include "platform/privatefiles.h"
#include "platform/service.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace AudioTempFolder {

QString path()
{
    const auto& env = platform::service<Environment>();
    QString cache = env.value(QStringLiteral("XDG_CACHE_HOME")).value_or(QString());
    // A relative cache path counts as unset, since it would depend on the working directory.
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        cache = env.homePath() + QStringLiteral("/.cache");
    const QString folder = cache + QStringLiteral("/Murnavel/audio-temp");
    // Tightened on every call: a folder made by an older build or by hand may be open.
    if (!PrivateFiles::ensureFolder(cache + QStringLiteral("/Murnavel")) || !PrivateFiles::ensureFolder(folder))
        return {};
    return folder;
}

// Only makes the name, without creating the file. The extension comes without its dot.
QString newFilePath(QStringView extension)
{
    const QString folder = path();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/murnavel-dict-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + extension.toString();
}

} // namespace AudioTempFolder
