#pragma once

#include <QString>

// The compact text of a count: 999, 1K, 1.5K, 12.3K, 2M, -1.5K. Below 1000 the number is
// written by the user's locale; above, always with a period.
[[nodiscard]] QString abbreviatedCount(qint64 n);
