#pragma once

#include <QString>
#include <QStringView>

// Where recordings and converted audio wait until their owner takes or deletes them.
//
// Not the shared temporary folder: a dictation is private, and /tmp is readable by and
// predictable to every local user. The folder is "Murnavel/audio-temp" in the user's cache
// folder ($XDG_CACHE_HOME, else ~/.cache), created owner-only (0700); files in it are created
// owner-only (0600) by their writers.
namespace AudioTempFolder {

// The folder, created when missing; empty when it cannot be created.
[[nodiscard]] QString path();
// A fresh "murnavel-dict-<UUID>.<extension>" path in the folder (UUID in upper case).
[[nodiscard]] QString newFilePath(QStringView extension);

} // namespace AudioTempFolder
