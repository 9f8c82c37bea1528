#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

// The date and UUID encodings of the JSON files of the dictionary and the inserts.
namespace StorageFile {

// Dates are stored as seconds since 2001-01-01 00:00:00 UTC, a floating-point number.
[[nodiscard]] double encodeDate(const QDateTime& date);
[[nodiscard]] QDateTime decodeDate(double seconds);

// UUIDs are written in upper case and read in either case.
[[nodiscard]] QString encodeUuid(const QUuid& id);
[[nodiscard]] std::optional<QUuid> decodeUuid(const QJsonValue& value);

} // namespace StorageFile
