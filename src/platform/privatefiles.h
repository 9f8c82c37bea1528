#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The files and folders that hold the user's data: readable by the owner only (files 0600,
// folders 0700), written atomically, and never replaced by something that would lose what
// they hold. Every failure message names the file.
namespace PrivateFiles {

// Creates the folder (and its missing parents) and narrows it to 0700. False when it does
// not exist afterwards.
bool ensureFolder(const QString& path);

// Narrows a file to 0600 and a folder to 0700, and everything inside a folder likewise, so
// that what an older version left readable to others is closed at start. Symbolic links are
// not followed.
void narrowTree(const QString& path);

enum class ReadStatus { ok, missing, unreadable };
struct ReadResult
{
    ReadStatus status = ReadStatus::missing;
    QByteArray bytes;
    // Why an unreadable file could not be read, naming it.
    QString error;
};
// The whole file. A file that exists but cannot be opened or read is `unreadable`: callers
// must then leave it in place and write nothing over it.
[[nodiscard]] ReadResult read(const QString& path);

// Writes to a temporary file (0600) in the same folder, then renames it over `path`; the
// folder, when missing, is made with ensureFolder(). False when anything failed, the old file untouched;
// `error` then says what, naming the file.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace PrivateFiles
