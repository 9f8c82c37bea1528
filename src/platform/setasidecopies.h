#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

// Copies of a store file that could not be decoded, kept beside it rather than overwritten so
// the user can still recover them by hand. The names are ours, so an erase of all data can
// find them again and take them too.
namespace SetAsideCopies {

// A free name for a copy of `path` set aside at `now`: "<path><marker><UTC time>" (marker
// ".unreadable-" or ".corrupt-"), then "-2", "-3", ... while that is taken.
[[nodiscard]] QString freshPath(const QString& path, const QDateTime& now, QStringView marker = u".unreadable-");

// Renames `path` to freshPath(), so an earlier copy is never replaced. Returns the new path,
// or empty when nothing was moved (missing file, or the rename failed).
QString moveAside(const QString& path, const QDateTime& now, QStringView marker = u".unreadable-");

// Copies `path` to freshPath() and leaves it in place (the store is about to replace it).
// Returns the copy's path, or empty when nothing was copied.
QString copyAside(const QString& path, const QDateTime& now, QStringView marker = u".unreadable-");

// The copies of `path` in its folder, by the names this application gives them:
// "<name>.unreadable-…" and "<name>.corrupt" (or "<name>.corrupt-…").
[[nodiscard]] QStringList existing(const QString& path);

// Deletes every copy of `path`; false when one could not be deleted.
bool removeAll(const QString& path);

} // namespace SetAsideCopies
