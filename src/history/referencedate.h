#pragma once

#include <QDateTime>

#include <optional>

// Dates in "transcriptions.json" and "usage.json" are seconds since 2001-01-01 00:00:00 UTC,
// with a fraction. Both stores share that encoding, so it lives here once.
namespace ReferenceDate {

[[nodiscard]] double toSeconds(const QDateTime& date);
// None for a value that no QDateTime can hold (far beyond any real date).
[[nodiscard]] std::optional<QDateTime> fromSeconds(double seconds);

} // namespace ReferenceDate
