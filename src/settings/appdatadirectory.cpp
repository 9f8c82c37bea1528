/*
 * Caches the chosen path under a mutex, so threads that ask at the same time get one answer, and
 * the attempt to create the folder comes before the first return.
 */
#include "settings/appdatadirectory.h"

#include "platform/environment.h"
#include "platform/privatefiles.h"
#include "platform/service.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

QMutex g_mutex;
std::optional<QString> g_path;

QString choosePath()
{
    const Environment& env = platform::service<Environment>();
    // An override set to an empty text counts as unset.
    if (const auto custom = env.value(QStringLiteral("MURNAVEL_DATA_DIR")); custom && !custom->isEmpty())
        return QDir::cleanPath(*custom);
    // Here presence alone decides: even an empty marker selects the test folder.
    if (env.value(QStringLiteral("XCTestConfigurationFilePath")))
        return QDir(env.tempPath()).filePath(QStringLiteral("MurnavelTests"));
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir(env.homePath()).filePath(QStringLiteral(".local/share"));
    return QDir(base).filePath(QStringLiteral("Murnavel"));
}

} // namespace

QString AppDataDirectory::path()
{
    QMutexLocker lock(&g_mutex);
    if (!g_path) {
        g_path = choosePath();
        PrivateFiles::ensureFolder(*g_path);
    }
    return *g_path;
}

QString AppDataDirectory::filePath(const QString& name)
{
    // path() takes the lock itself; holding the non-recursive mutex here would deadlock.
    return QDir(path()).filePath(name);
}

void AppDataDirectory::resetForTesting()
{
    QMutexLocker lock(&g_mutex);
    g_path.reset();
}
