#pragma once

#include "settings/themepreset.h"

#include <QColor>
#include <QFont>

class UserPreferences;

// The colours and fonts every themed view draws with.
namespace DesignTokens {

// One theme's colour set.
struct ThemePalette
{
    QColor panelSurface;
    QColor keyFill;
    QColor keyPressedFill;
    QColor ink;
    QColor accent;
    // The accent as used on keyFill; for the custom theme adjusted to contrast with it.
    QColor focusAccent;
    QColor accentSoft;
    QColor keyOuterStroke;
    QColor trafficPeach;
    QColor trafficOchre;
    bool boldOutline = false;

    friend bool operator==(const ThemePalette&, const ThemePalette&) = default;
};

// The constant colours of the default theme (Paper & Ink).
[[nodiscard]] const QColor& panelSurface();
[[nodiscard]] const QColor& keyFill();
[[nodiscard]] const QColor& keyPressed();
[[nodiscard]] const QColor& ink();
[[nodiscard]] const QColor& accent();
[[nodiscard]] const QColor& accentSoft();
[[nodiscard]] const QColor& trafficPeach();
[[nodiscard]] const QColor& trafficOchre();

// An opaque colour from 0xRRGGBB (bits above 23 ignored), with the given opacity.
[[nodiscard]] QColor colorFromHex(quint32 rgb, double opacity = 1.0);

// The palette of a theme; the settings are read only for `custom`.
[[nodiscard]] ThemePalette palette(ThemePreset preset, const UserPreferences& preferences);

// WCAG 2 relative luminance (opacity ignored) and contrast ratio.
[[nodiscard]] double relativeLuminance(const QColor& color);
[[nodiscard]] double contrastRatio(const QColor& a, const QColor& b);

// The accent, or a darker or brighter version of it, or else black or white, so that it
// reaches `minimumRatio` against `background`.
[[nodiscard]] QColor contrastSafeAccent(const QColor& accent, const QColor& background, double minimumRatio);

// True when white text contrasts better than black on `color`.
[[nodiscard]] bool prefersLightForeground(const QColor& color);

// The label font of a typeface, `size` in logical pixels. The macOS faces map onto the DejaVu
// family, with a generic style hint when it is missing.
[[nodiscard]] QFont globalFont(double size, QFont::Weight weight, KeyboardTypeface typeface);

} // namespace DesignTokens
