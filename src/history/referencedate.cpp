#include "history/referencedate.h"

#include <cmath>

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceEpochMs = 978'307'200'000;
// About ±285,000 years: far past any plausible date, well inside what QDateTime holds.
constexpr double maxMagnitudeMs = 9.0e15;

} // namespace

double ReferenceDate::toSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

std::optional<QDateTime> ReferenceDate::fromSeconds(double seconds)
{
    const double ms = std::round(seconds * 1000.0);
    if (!std::isfinite(ms) || std::fabs(ms) > maxMagnitudeMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(ms) + referenceEpochMs, Qt::UTC);
}
