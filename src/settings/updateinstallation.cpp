#include "settings/updateinstallation.h"

#include "settings/updatefeed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr QLatin1StringView currentName("current");
constexpr QLatin1StringView versionsName("versions");

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The root when `programPath` is <root>/versions/<v>/bin/murnavel and <root>/current names <v>.
std::optional<QString> laidOutRoot(const QString& programPath)
{
    const QString program = QFileInfo(programPath).canonicalFilePath();
    if (program.isEmpty())
        return std::nullopt;
    QDir versionDir = QFileInfo(program).dir();
    if (versionDir.dirName() != u"bin" || !versionDir.cdUp())
        return std::nullopt;
    QDir versions = versionDir;
    if (!versions.cdUp() || versions.dirName() != versionsName)
        return std::nullopt;
    QDir root = versions;
    if (!root.cdUp())
        return std::nullopt;
    const QFileInfo current(root.filePath(currentName));
    if (!current.isSymLink() || current.canonicalFilePath() != versionDir.canonicalPath())
        return std::nullopt;
    return root.canonicalPath();
}

// Makes the renames and links in `folder` durable.
void syncFolder(const QString& folder)
{
    if (const int fd = ::open(native(folder).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool writable(const QString& folder)
{
    return ::access(native(folder).constData(), W_OK | X_OK) == 0;
}

} // namespace

std::optional<UpdateInstallation> UpdateInstallation::locate(const QString& programPath, WhyNot* whyNot)
{
    const std::optional<QString> root = laidOutRoot(programPath);
    if (root && writable(*root) && writable(*root + u'/' + versionsName))
        return UpdateInstallation(*root);
    if (whyNot)
        *whyNot = root || !writable(QFileInfo(programPath).absolutePath()) ? WhyNot::notWritable : WhyNot::notLaidOut;
    return std::nullopt;
}

QString UpdateInstallation::stagingFolder() const
{
    return m_root + QStringLiteral("/.staging");
}

QString UpdateInstallation::program() const
{
    return m_root + u'/' + currentName + QStringLiteral("/bin/murnavel");
}

QString UpdateInstallation::currentVersionFolder() const
{
    return QFileInfo(m_root + u'/' + currentName).canonicalFilePath();
}

bool UpdateInstallation::install(const QString& staged, const QString& version, QString& reason) const
{
    // The version names a folder: only what a version may hold (digits, letters, dots, "-").
    if (!UpdateFeed::Version::parse(version)) {
        reason = QStringLiteral("\"%1\" is no version").arg(version);
        return false;
    }
    const QFileInfo program(staged + QStringLiteral("/bin/murnavel"));
    if (!program.isFile() || !program.isExecutable()) {
        reason = QStringLiteral("the update holds no bin/murnavel to run");
        return false;
    }
    const QString versions = m_root + u'/' + versionsName;
    const QString target = versions + u'/' + version;
    const QString previous = currentVersionFolder();
    if (QFileInfo(target).canonicalFilePath() == previous) {
        reason = QStringLiteral("version %1 is the one in use").arg(version);
        return false;
    }
    // A tree of that name left by an earlier attempt was never current: it goes.
    if (QFileInfo::exists(target) && !QDir(target).removeRecursively()) {
        reason = QStringLiteral("%1 cannot be replaced").arg(target);
        return false;
    }
    if (::rename(native(staged).constData(), native(target).constData()) != 0) {
        reason = QStringLiteral("the update cannot be moved into place: %1").arg(errnoText());
        return false;
    }
    // The tree's files were synced when it was unpacked; its new name is made to last here.
    syncFolder(versions);
    // The switch: a new link beside "current", renamed over it in one step.
    const QString next = m_root + QStringLiteral("/current.next");
    ::unlink(native(next).constData());
    const QByteArray relative = native(versionsName + u'/' + version);
    if (::symlink(relative.constData(), native(next).constData()) != 0
        || ::rename(native(next).constData(), native(m_root + u'/' + currentName).constData()) != 0) {
        reason = QStringLiteral("the new version cannot be made current: %1").arg(errnoText());
        ::unlink(native(next).constData());
        return false;
    }
    syncFolder(m_root);
    // Kept: the new tree and the one just replaced (the running program's). Others go.
    const QDir folder(versions);
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString path = entry.canonicalFilePath();
        if (path != previous && path != QFileInfo(target).canonicalFilePath())
            QDir(entry.filePath()).removeRecursively();
    }
    QDir(stagingFolder()).removeRecursively();
    return true;
}
