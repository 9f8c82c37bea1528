#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

// Reading and writing the JSON files of the dictionary and the inserts: their date and UUID
// encodings, the atomic write, and setting aside a file that could not be decoded.
namespace StorageFile {

// Dates are stored as seconds since 2001-01-01 00:00:00 UTC, a floating-point number.
[[nodiscard]] double encodeDate(const QDateTime& date);
[[nodiscard]] QDateTime decodeDate(double seconds);

// UUIDs are written in upper case and read in either case.
[[nodiscard]] QString encodeUuid(const QUuid& id);
[[nodiscard]] std::optional<QUuid> decodeUuid(const QJsonValue& value);

enum class ReadStatus { ok, missing, unreadable };
struct ReadResult
{
    ReadStatus status = ReadStatus::missing;
    QByteArray bytes;
};
[[nodiscard]] ReadResult read(const QString& path);

// Writes to a temporary file that then replaces `path`. False when anything failed; the old
// file is then untouched.
bool writeAtomically(const QString& path, const QByteArray& bytes);

// Renames `path` to "<path>.unreadable-<time>" so that the next save does not overwrite
// what the user may still want back. Returns the new path, or empty when nothing was moved.
QString setAside(const QString& path, const QDateTime& now);

} // namespace StorageFile
