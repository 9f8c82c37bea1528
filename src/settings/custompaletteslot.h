#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

// One saved custom palette: four 0xRRGGBB colours under a name. Stored as a JSON object with
// the members "id" (UUID text), "name", "panelHex", "keyHex", "inkHex", "accentHex", all
// required, written in that order.
struct CustomPaletteSlot
{
    QUuid id;
    QString name;
    std::uint32_t panelHex = 0;
    std::uint32_t keyHex = 0;
    std::uint32_t inkHex = 0;
    std::uint32_t accentHex = 0;

    friend bool operator==(const CustomPaletteSlot&, const CustomPaletteSlot&) = default;

    [[nodiscard]] QByteArray toJson() const;
    // Nothing when a member is missing, of the wrong type, or out of range.
    [[nodiscard]] static std::optional<CustomPaletteSlot> fromJson(const QJsonValue& value);
};
