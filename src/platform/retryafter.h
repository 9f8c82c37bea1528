#pragma once

#include <QByteArrayView>

#include <chrono>
#include <optional>

// The delta-seconds form of an HTTP "Retry-After" (and of a rate-limit header's seconds).
namespace RetryAfter {

// The longest wait an answer is taken to ask for: far beyond any real one, and well within
// what a date or a count of milliseconds holds, so a huge value neither overflows nor wraps
// into a short wait.
inline constexpr std::chrono::seconds longest{std::chrono::hours(24 * 365 * 10)};

// Decimal digits only (surrounding white space allowed), capped at `longest`, however many
// digits; none for anything else (a date, a sign, an empty value).
[[nodiscard]] std::optional<std::chrono::seconds> deltaSeconds(QByteArrayView value);

} // namespace RetryAfter
