#include "platform/privatefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace PrivateFiles {

namespace {

constexpr auto fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto folderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

void narrow(const QFileInfo& info)
{
    if (info.isSymLink())
        return;
    const auto wanted = info.isDir() ? QFileDevice::Permissions(folderMode) : QFileDevice::Permissions(fileMode);
    // Qt reports the owner's bits twice (as owner and as user): compare only the real ones.
    const auto mask = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                      | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                      | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const auto current = info.permissions() & mask;
    // Only ever take bits away: a file the owner made unreadable on purpose stays so.
    const auto narrowed = current & wanted;
    if (narrowed != current)
        QFile::setPermissions(info.filePath(), narrowed);
}

} // namespace

bool ensureFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    narrow(QFileInfo(path));
    return true;
}

void narrowTree(const QString& path)
{
    const QFileInfo root(path);
    if (!root.exists() || root.isSymLink())
        return;
    narrow(root);
    if (!root.isDir())
        return;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        narrow(it.fileInfo());
    }
}

ReadResult read(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {ReadStatus::missing, {}, {}};
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        const QString reason = info.isDir() ? QStringLiteral("it is a folder") : file.errorString();
        return {ReadStatus::unreadable, {}, QStringLiteral("cannot read %1: %2").arg(path, reason)};
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {ReadStatus::unreadable, {}, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    return {ReadStatus::ok, std::move(bytes), {}};
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
        return false;
    };
    // A folder made here is ours and owner-only; one that exists is left as it is (it may be
    // any folder a setting pointed at).
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir() && !ensureFolder(folder))
        return fail(QStringLiteral("cannot create the folder %1").arg(folder));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Before any byte goes in: the temporary file takes the place of the old one as it is.
    file.setPermissions(fileMode);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace PrivateFiles
