/*
 * Turns a saved palette into JSON text and back; reading is all or nothing, so one bad member
 * discards the whole slot and no half-filled palette is returned.
 */
#include "settings/custompaletteslot.h"

#include "settings/orderedjson.h"

#include <QJsonObject>

#include <cmath>

namespace {

// A colour is a whole JSON number that fits 32 bits unsigned.
std::optional<std::uint32_t> hexValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range is checked before the cast below, since converting an out-of-range double to an
    // unsigned integer is undefined. 255 passes, while 255.5, -1 and 4294967296 do not.
    if (std::trunc(d) != d || d < 0 || d > 4294967295.0)
        return std::nullopt;
    return std::uint32_t(d);
}

} // namespace

QByteArray CustomPaletteSlot::toJson() const
{
    // The colours are widened to qint64 because a 32-bit unsigned value above 2147483647 does not
    // fit a signed int.
    return OrderedJsonObject()
        .add(u"id", id.toString(QUuid::WithoutBraces).toUpper())
        .add(u"name", name)
        .add(u"panelHex", qint64(panelHex))
        .add(u"keyHex", qint64(keyHex))
        .add(u"inkHex", qint64(inkHex))
        .add(u"accentHex", qint64(accentHex))
        .toJson();
}

std::optional<CustomPaletteSlot> CustomPaletteSlot::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue idValue = o.value(u"id");
    const QJsonValue nameValue = o.value(u"name");
    if (!idValue.isString() || !nameValue.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(idValue.toString());
    // Text that does not parse as a UUID gives a null id, and the all-zero UUID is null too, so
    // neither is accepted.
    if (id.isNull())
        return std::nullopt;
    const auto panel = hexValue(o.value(u"panelHex"));
    const auto key = hexValue(o.value(u"keyHex"));
    const auto ink = hexValue(o.value(u"inkHex"));
    const auto accent = hexValue(o.value(u"accentHex"));
    if (!panel || !key || !ink || !accent)
        return std::nullopt;
    return CustomPaletteSlot{id, nameValue.toString(), *panel, *key, *ink, *accent};
}
