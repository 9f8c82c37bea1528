#pragma once

#include "settings/designtokens.h"
#include "settings/themepreset.h"

// What the emoji picker hands down to the controls it draws: the theme's colours, the font
// scale (themeFontScale), the typeface and whether motion is reduced.
struct EmojiPickerLook
{
    DesignTokens::ThemePalette theme;
    double scale = 1.0;
    KeyboardTypeface typeface = KeyboardTypeface::sfPro;
    bool reduceMotion = false;

    friend bool operator==(const EmojiPickerLook&, const EmojiPickerLook&) = default;
};

// A palette colour at an opacity.
[[nodiscard]] inline QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}
