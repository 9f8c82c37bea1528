#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Copies of a store file that could not be decoded, kept beside it rather than overwritten so
// the user can still recover them by hand. The names are ours, so an erase of all data can
// find them again and take them too.
namespace SetAsideCopies {

// A free name for a copy of `path` set aside at `now`: "<path>.unreadable-<UTC time>", then
// "-2", "-3", ... while that is taken.
[[nodiscard]] QString freshPath(const QString& path, const QDateTime& now);

// The copies of `path` in its folder, by the names this application gives them:
// "<name>.unreadable-…" and "<name>.corrupt" (or "<name>.corrupt-…").
[[nodiscard]] QStringList existing(const QString& path);

// Deletes every copy of `path`; false when one could not be deleted.
bool removeAll(const QString& path);

} // namespace SetAsideCopies
