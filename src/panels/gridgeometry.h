#pragma once

#include <QtGlobal>

// Geometry in whole cells of a panel's grid: origin at the top left, x to the right, y
// downwards. A frame covers the columns x … x + width − 1 and the rows y … y + height − 1.
// Values come from a file that may have been edited by hand, so arithmetic on them saturates
// (saturatingAdd and friends) rather than overflowing.

struct GridSize
{
    qint64 columns = 0;
    qint64 rows = 0;
    friend bool operator==(const GridSize&, const GridSize&) = default;
};

struct GridRect
{
    qint64 x = 0;
    qint64 y = 0;
    qint64 width = 0;
    qint64 height = 0;

    [[nodiscard]] qint64 right() const;   // x + width
    [[nodiscard]] qint64 bottom() const;  // y + height

    friend bool operator==(const GridRect&, const GridRect&) = default;
};

namespace GridArithmetic {
[[nodiscard]] qint64 saturatingAdd(qint64 a, qint64 b);
[[nodiscard]] qint64 saturatingSub(qint64 a, qint64 b);
[[nodiscard]] qint64 saturatingMul(qint64 a, qint64 b);
} // namespace GridArithmetic
