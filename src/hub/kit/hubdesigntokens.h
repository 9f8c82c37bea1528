#pragma once

#include <QColor>

// The hub's colours: a pale lavender canvas, white cards with a dark ink outline and hard
// shadow, violet-grey text and a few bright accents. Fixed sRGB values that do not follow the
// system's light or dark appearance. Tokens with equal values are separate on purpose: each
// names a role.
namespace HubDesignTokens {

[[nodiscard]] inline QColor canvas() { return QColor(0xF7, 0xF5, 0xFF); }
[[nodiscard]] inline QColor navSurface() { return QColor(0xF7, 0xF5, 0xFF); }
[[nodiscard]] inline QColor surface() { return QColor(0xFF, 0xFF, 0xFF); }
[[nodiscard]] inline QColor sidebarGlass() { return QColor(0xFF, 0xFF, 0xFF); }
[[nodiscard]] inline QColor settingsGroupFill() { return QColor(0xFF, 0xFF, 0xFF); }
[[nodiscard]] inline QColor settingsPillFill() { return QColor(0xFF, 0xFF, 0xFF); }
[[nodiscard]] inline QColor ink() { return QColor(0x1F, 0x16, 0x33); }
[[nodiscard]] inline QColor ink2() { return QColor(0x4A, 0x41, 0x63); }
[[nodiscard]] inline QColor ink3() { return QColor(0x6E, 0x65, 0x87); }
[[nodiscard]] inline QColor border() { return QColor(0x1F, 0x16, 0x33); }
[[nodiscard]] inline QColor border2() { return QColor(0x1F, 0x16, 0x33); }
[[nodiscard]] inline QColor borderLight() { return QColor::fromRgbF(0x1F / 255.0, 0x16 / 255.0, 0x33 / 255.0, 0.14); }
[[nodiscard]] inline QColor pop() { return QColor(0xFF, 0x8A, 0x1F); }
[[nodiscard]] inline QColor lime() { return QColor(0xC2, 0xEF, 0x4E); }
[[nodiscard]] inline QColor blurple() { return QColor(0x75, 0x53, 0xFF); }
[[nodiscard]] inline QColor violet() { return QColor(0x65, 0x44, 0xF0); }
[[nodiscard]] inline QColor violetSoft() { return QColor(0xE4, 0xDC, 0xF7); }
[[nodiscard]] inline QColor toggleOffTrack() { return QColor(0xE4, 0xDC, 0xF7); }
[[nodiscard]] inline QColor coral() { return QColor(0xB8, 0x52, 0x0A); }
[[nodiscard]] inline QColor mint() { return QColor(0x3F, 0x7A, 0x1E); }
[[nodiscard]] inline QColor rose() { return QColor(0xC2, 0x30, 0x4A); }

} // namespace HubDesignTokens
