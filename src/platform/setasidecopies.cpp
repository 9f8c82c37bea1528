/*
 * Names, makes, finds and deletes the copies kept beside a store file. moveAside() and copyAside()
 * both take their target from freshPath() and report failure as an empty path. existing() finds
 * copies by file name alone, and removeAll() deletes what it lists.
 */
#include "platform/setasidecopies.h"

#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SetAsideCopies {

QString freshPath(const QString& path, const QDateTime& now, QStringView marker)
{
    // The stamp counts whole seconds, so two copies made in the same second need the number added
    // below.
    const QString base = path + marker.toString() + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    // exists() follows links and is false for one whose target is gone, hence the second test. The
    // unnumbered name counts as the first, so numbering starts at 2.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

QString moveAside(const QString& path, const QDateTime& now, QStringView marker)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    const QString target = freshPath(path, now, marker);
    // QFile::rename never replaces an existing file, so a copy made meanwhile is safe too.
    return QFile::rename(path, target) ? target : QString();
}

QString copyAside(const QString& path, const QDateTime& now, QStringView marker)
{
    const QString target = freshPath(path, now, marker);
    // QFile::copy never replaces an existing file, and gives the copy the original's permissions.
    return QFile::copy(path, target) ? target : QString();
}

QStringList existing(const QString& path)
{
    const QFileInfo file(path);
    const QString name = file.fileName();
    // A path ending in a slash has no file name; the bare markers would then match files that are
    // not its copies.
    if (name.isEmpty())
        return {};
    const QString unreadable = name + QStringLiteral(".unreadable-");
    const QString corrupt = name + QStringLiteral(".corrupt");
    QStringList out;
    const QDir folder = file.absoluteDir();
    // Copies of a dot file are hidden themselves, and links without a target are listed only with
    // System.
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // For "a.json" this takes "a.json.corrupt" and "a.json.corrupt-2" but not
        // "a.json.corrupted".
        if (entry.startsWith(unreadable) || entry == corrupt || entry.startsWith(corrupt + QLatin1Char('-')))
            out.append(folder.filePath(entry));
    }
    return out;
}

bool removeAll(const QString& path)
{
    static const Log log(u"store.file");
    bool all = true;
    for (const QString& copy : existing(path)) {
        // One failure does not end the loop; the remaining copies are still deleted.
        if (!QFile::remove(copy)) {
            log.error(u"could not delete the set-aside copy %1", {pub(copy)});
            all = false;
        }
    }
    return all;
}

} // namespace SetAsideCopies
