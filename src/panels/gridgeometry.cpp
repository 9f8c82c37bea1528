/*
 * Does 64-bit arithmetic that stops at the limits instead of wrapping; the far edges of a
 * rectangle are built on it.
 */
#include "panels/gridgeometry.h"

#include <QtNumeric>

#include <limits>

namespace GridArithmetic {

namespace {
constexpr qint64 maxValue = std::numeric_limits<qint64>::max();
constexpr qint64 minValue = std::numeric_limits<qint64>::min();
} // namespace

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // A sum overflows only when both operands have the same sign, so b alone tells the direction.
    if (qAddOverflow(a, b, &sum))
        return b > 0 ? maxValue : minValue;
    return sum;
}

qint64 saturatingSub(qint64 a, qint64 b)
{
    qint64 difference = 0;
    // Subtracting a negative b can only overflow upwards.
    if (qSubOverflow(a, b, &difference))
        return b < 0 ? maxValue : minValue;
    return difference;
}

qint64 saturatingMul(qint64 a, qint64 b)
{
    qint64 product = 0;
    if (qMulOverflow(a, b, &product))
        return (a < 0) != (b < 0) ? minValue : maxValue;
    return product;
}

} // namespace GridArithmetic

qint64 GridRect::right() const
{
    return GridArithmetic::saturatingAdd(x, width);
}

qint64 GridRect::bottom() const
{
    return GridArithmetic::saturatingAdd(y, height);
}
