/*
 * Chooses plain digits, thousands or millions by the absolute value, keeping the sign.
 */
#include "history/abbreviatedcount.h"

#include <QLocale>

#include <cmath>

namespace {

QString compact(double value, QStringView suffix)
{
    const double rounded = std::round(value * 10.0) / 10.0;
    // A whole result loses its decimal: 1960 becomes 1.96, rounds to 2.0 and prints as "2K".
    if (rounded == std::trunc(rounded))
        return QString::number(qint64(rounded)) + suffix.toString();
    return QString::number(rounded, 'f', 1) + suffix.toString();
}

} // namespace

QString abbreviatedCount(qint64 n)
{
    const double magnitude = std::fabs(double(n));
    if (magnitude < 1000) {
        const QString text = QLocale().toString(n);
        return text.isEmpty() ? QString::number(n) : text;
    }
    if (magnitude >= 1'000'000)
        return compact(double(n) / 1'000'000.0, u"M");
    return compact(double(n) / 1000.0, u"K");
}
