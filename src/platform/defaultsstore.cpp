/*
 * Holds the part of the defaults store that does not depend on where values are kept: bringing
 * values to the stored kinds, and the readings that convert between them. Each reading fetches its
 * value through the virtual object() and switches on the exact type, so a subclass gets them all
 * by supplying object(). That method must return normalized values: a plain int, for instance,
 * would match no case and read as 0, false or none.
 */
#include "platform/defaultsstore.h"

#include <cmath>
#include <limits>

// An absent key yields an invalid QVariant, which kindOf() turns into none.
std::optional<DefaultsStore::Kind> DefaultsStore::kind(const QString& key) const
{
    return kindOf(object(key));
}

std::optional<DefaultsStore::Kind> DefaultsStore::kindOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return Kind::Boolean;
    case QMetaType::LongLong: return Kind::Integer;
    case QMetaType::Double: return Kind::Double;
    case QMetaType::QString: return Kind::String;
    case QMetaType::QByteArray: return Kind::Data;
    case QMetaType::QDateTime: return Kind::Date;
    case QMetaType::QStringList: return Kind::StringArray;
    default: return std::nullopt;
    }
}

QVariant DefaultsStore::normalized(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QStringList:
        return value;
    case QMetaType::QDateTime:
        // The instant stays the same; only its representation moves to UTC.
        return value.toDateTime().toUTC();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    // Values above the signed 64-bit maximum become doubles, so their kind changes and low digits
    // may be lost; 2^63 is the first such value.
    case QMetaType::ULongLong: {
        const auto v = value.toULongLong();
        if (v > quint64(std::numeric_limits<qint64>::max()))
            return QVariant(double(v));
        return QVariant(qint64(v));
    }
    case QMetaType::Float:
        return QVariant(double(value.toFloat()));
    // One element that is not a string rejects the whole list, while an empty list becomes an
    // empty string list, not an invalid value.
    case QMetaType::QVariantList: {
        QStringList strings;
        for (const QVariant& element : value.toList()) {
            if (element.typeId() != QMetaType::QString)
                return {};
            strings.append(element.toString());
        }
        return strings;
    }
    default:
        return {};
    }
}

// Writes one key at a time in list order, so a later duplicate wins. A store that must make the
// batch a single change has to override this.
void DefaultsStore::setValues(const QList<QPair<QString, QVariant>>& values)
{
    for (const auto& [key, value] : values)
        setValue(key, value);
}

bool DefaultsStore::boolReading(const QString& key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::LongLong: return v.toLongLong() != 0;
    case QMetaType::Double: return v.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        if (s.compare(u"YES", Qt::CaseInsensitive) == 0 || s.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        // Any nonzero whole number counts as true, so "2" is true, but "1.5" does not parse as an
        // integer and reads as false.
        const qint64 n = s.toLongLong(&ok);
        return ok && n != 0;
    }
    default: return false;
    }
}

std::optional<QString> DefaultsStore::stringReading(const QString& key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    // Seventeen significant digits let any finite double survive the round trip: 40.0 gives "40",
    // and 0.1 gives "0.10000000000000001".
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return std::nullopt;
    }
}

double DefaultsStore::doubleReading(const QString& key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong: return double(v.toLongLong());
    case QMetaType::Double: return v.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    default: return 0.0;
    }
}

qint64 DefaultsStore::integerReading(const QString& key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Converting an out-of-range double to an integer is undefined, so the range is tested
        // first. The bound is 2^63, which no longer fits, hence >=, while -2^63 still does, hence
        // the strict <.
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
            return 0;
        return qint64(d);
    }
    case QMetaType::QString: {
        bool ok = false;
        const QString s = v.toString().trimmed();
        // Whole numbers are tried first because a double would lose digits above 2^53:
        // "9007199254740993" would end in 2. The fallback takes "40.7" as 40 and "1e3" as 1000.
        const qint64 n = s.toLongLong(&ok);
        if (ok)
            return n;
        const double d = s.toDouble(&ok);
        return ok && std::isfinite(d) && std::abs(d) < 9.2e18 ? qint64(d) : 0;
    }
    default: return 0;
    }
}

// No conversion here, nor in the date and list readings below: a value of another kind reads as
// none.
std::optional<QByteArray> DefaultsStore::dataReading(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QDateTime> DefaultsStore::dateReading(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return std::nullopt;
}

// A stored empty list comes back as an empty list, distinct from the none of an absent key.
std::optional<QStringList> DefaultsStore::stringArrayReading(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    return std::nullopt;
}
