/*
 * Builds the colour set of a theme and the label font, and does the contrast arithmetic behind
 * them. palette uses literal colours for the built-in themes and reads the preferences for the
 * custom one, whose focus colour goes through contrastSafeAccent. That function measures contrast
 * from relative luminance and, where it falls short, shifts the HSV value step by step until the
 * ratio is met. The only lasting state is the default colours, function-local constants built on
 * first call.
 */
#include "settings/designtokens.h"

#include "settings/userpreferences.h"

#include <algorithm>
#include <cmath>

namespace DesignTokens {

namespace {

// All three parts run from 0 to 1; the hue is a fraction of a full turn, so 1/3 is green.
struct Hsv
{
    double h = 0, s = 0, v = 0;
};

// The hue follows from which channel is largest and from the difference of the other two. Greys
// have no delta, so their hue stays 0, and black gets saturation 0 instead of a division by zero.
Hsv toHsv(double r, double g, double b)
{
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    Hsv out;
    out.v = max;
    out.s = max > 0 ? delta / max : 0;
    if (delta > 0) {
        double h;
        if (max == r)
            h = std::fmod((g - b) / delta, 6.0);
        else if (max == g)
            h = (b - r) / delta + 2;
        else
            h = (r - g) / delta + 4;
        h /= 6;
        // Hues between magenta and red come out negative and wrap round: r 1, g 0, b 0.5 gives
        // -0.5 sixths, or -0.083, stored as 0.917.
        out.h = h < 0 ? h + 1 : h;
    }
    return out;
}

// Inverse of toHsv. chroma is the span from the smallest to the largest channel, x is how far the
// middle channel lies above the smallest, and m is the smallest itself, added to all three at the
// end.
QColor fromHsv(const Hsv& c)
{
    const double h6 = c.h * 6;
    const double chroma = c.v * c.s;
    const double x = chroma * (1 - std::abs(std::fmod(h6, 2.0) - 1));
    const double m = c.v - chroma;
    double r = 0, g = 0, b = 0;
    // The modulo folds hue 1, which gives 6, back to sector 0. Hue 0.917 at full saturation and
    // value lands in sector 5 with x at 0.5, which is r 1, g 0, b 0.5 again.
    switch (int(h6) % 6) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
    }
    return QColor::fromRgbF(float(r + m), float(g + m), float(b + m));
}

// Undoes the sRGB curve for one channel from 0 to 1, because the luminance weights hold only for
// linear light.
double linear(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The palette is filled by position, so the order here must match the fields of ThemePalette; two
// swapped colours would still compile. softOpacity applies to the accent colour and gives
// accentSoft.
ThemePalette fixed(quint32 panel, quint32 key, quint32 pressed, quint32 inkHex, quint32 accentHex, quint32 focus,
                   double softOpacity, QColor stroke, bool dark, bool boldOutline = false)
{
    return ThemePalette{
        colorFromHex(panel),
        colorFromHex(key),
        colorFromHex(pressed),
        colorFromHex(inkHex),
        colorFromHex(accentHex),
        colorFromHex(focus),
        colorFromHex(accentHex, softOpacity),
        stroke,
        // Dark themes share brighter decorative colours.
        colorFromHex(dark ? 0xF59E8B : 0xE8A598),
        colorFromHex(dark ? 0xF5C46B : 0xD4B56A),
        boldOutline,
    };
}

QColor white(double opacity) { return colorFromHex(0xFFFFFF, opacity); }

} // namespace

QColor colorFromHex(quint32 rgb, double opacity)
{
    QColor c(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    c.setAlphaF(float(opacity));
    return c;
}

const QColor& panelSurface() { static const QColor c = colorFromHex(0xF5F0E6); return c; }
const QColor& keyFill() { static const QColor c = colorFromHex(0xFFFFFF); return c; }
const QColor& keyPressed() { static const QColor c = colorFromHex(0xE8E6E1); return c; }
const QColor& ink() { static const QColor c = colorFromHex(0x3C2D1E); return c; }
const QColor& accent() { static const QColor c = colorFromHex(0xC77A3F); return c; }
const QColor& accentSoft() { static const QColor c = colorFromHex(0xC77A3F, 0.18); return c; }
const QColor& trafficPeach() { static const QColor c = colorFromHex(0xE8A598); return c; }
const QColor& trafficOchre() { static const QColor c = colorFromHex(0xD4B56A); return c; }

ThemePalette palette(ThemePreset preset, const UserPreferences& preferences)
{
    switch (preset) {
    case ThemePreset::paperInk:
        return ThemePalette{panelSurface(), keyFill(), keyPressed(), ink(), accent(), accent(), accentSoft(),
                            colorFromHex(0x000000, 0.10), trafficPeach(), trafficOchre(), false};
    case ThemePreset::midnightSlate:
        return fixed(0x111827, 0x1F2937, 0x374151, 0xE5E7EB, 0x60A5FA, 0x60A5FA, 0.22, white(0.16), true);
    case ThemePreset::roseQuartz:
        return fixed(0xF6EDEE, 0xFFF9FA, 0xF0D9DF, 0x4A2D3A, 0xCD5C8B, 0xCD5C8B, 0.22, colorFromHex(0x4A2D3A, 0.15), false);
    case ThemePreset::forestMist:
        return fixed(0xE9F2EA, 0xF7FCF8, 0xD8E9D8, 0x1F3A2C, 0x3F8A63, 0x3F8A63, 0.22, colorFromHex(0x1F3A2C, 0.15), false);
    case ThemePreset::oceanBreeze:
        return fixed(0xEAF3FA, 0xF8FCFF, 0xD8E8F5, 0x163650, 0x2D7FC1, 0x2D7FC1, 0.22, colorFromHex(0x163650, 0.15), false);
    case ThemePreset::obsidianGold:
        return fixed(0x0E0E12, 0x1C1C22, 0x2A2A32, 0xEDE6D6, 0xD4AF37, 0xD4AF37, 0.22, white(0.14), true);
    case ThemePreset::champagne:
        return fixed(0xF3EBDD, 0xFBF6EC, 0xEADFCB, 0x4A3F2E, 0xB08D57, 0x7A5E33, 0.22, colorFromHex(0x4A3F2E, 0.15), false);
    case ThemePreset::royalPlum:
        return fixed(0x1E1526, 0x2C1F38, 0x3D2C4D, 0xEDE4F2, 0xCBA6E8, 0xCBA6E8, 0.22, white(0.16), true);
    case ThemePreset::nordicFrost:
        return fixed(0xEDF1F5, 0xFAFCFE, 0xDDE5EC, 0x2B3A4A, 0x4C7A9E, 0x4C7A9E, 0.22, colorFromHex(0x2B3A4A, 0.15), false);
    case ThemePreset::emeraldNoir:
        return fixed(0x0C1512, 0x14241E, 0x1F362D, 0xE3EFE8, 0x34C98D, 0x34C98D, 0.22, white(0.14), true);
    case ThemePreset::boldPop:
        return fixed(0xF7F5FF, 0xFFFFFF, 0xE4DCF7, 0x1F1633, 0xFF8A1F, 0x7553FF, 0.28, colorFromHex(0x1F1633, 0.60), false,
                     true);
    // Custom leaves the switch for the code below, and so would a preset without a case here: it
    // would be drawn with the stored custom colours.
    case ThemePreset::custom: break;
    }
    const QColor key = colorFromHex(preferences.customKeyHex());
    const QColor customInk = colorFromHex(preferences.customInkHex());
    const QColor customAccent = colorFromHex(preferences.customAccentHex());
    // Only the focus colour is held to a contrast of 3 against the key fill; the plain accent
    // stays as chosen. The pressed fill is the key colour at reduced opacity, so it depends on
    // what is drawn behind it.
    return ThemePalette{
        colorFromHex(preferences.customPanelHex()),
        key,
        colorFromHex(preferences.customKeyHex(), 0.86),
        customInk,
        customAccent,
        contrastSafeAccent(customAccent, key, 3.0),
        colorFromHex(preferences.customAccentHex(), 0.22),
        colorFromHex(preferences.customInkHex(), 0.16),
        trafficPeach(),
        trafficOchre(),
        false,
    };
}

double relativeLuminance(const QColor& color)
{
    const QColor c = color.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // With the lighter colour on top the argument order does not matter and the result is at least
    // 1. The 0.05 keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Hue and saturation are kept and only the brightness moves, so a shifted colour still resembles
// the accent. An invalid background is measured as white and an invalid accent as black.
QColor contrastSafeAccent(const QColor& accent, const QColor& background, double minimumRatio)
{
    const QColor bg = background.isValid() ? background.toRgb() : QColor(Qt::white);
    const QColor fg = accent.isValid() ? accent.toRgb() : QColor(Qt::black);
    // An accent that passes is returned as given, opacity included, whereas shifted colours are
    // opaque.
    if (contrastRatio(fg, bg) >= minimumRatio)
        return accent;
    const QColor black(Qt::black), white(Qt::white);
    // Ties go to black.
    const bool darken = contrastRatio(black, bg) >= contrastRatio(white, bg);
    // The better of black and white reaches about 4.58 or more on any background, so a minimum of
    // 3 can be met; one above 4.58 may not be.
    const QColor fallback = darken ? black : white;
    const double step = darken ? -0.02 : 0.02;
    Hsv hsv = toHsv(fg.redF(), fg.greenF(), fg.blueF());
    // Fifty steps of 0.02 span the whole range of the value. Full value need not be bright enough:
    // pure blue reaches only 2.44 on black, and then the fallback is returned.
    for (int attempt = 0; attempt < 50; ++attempt) {
        hsv.v = std::clamp(hsv.v + step, 0.0, 1.0);
        const QColor candidate = fromHsv(hsv);
        if (contrastRatio(candidate, bg) >= minimumRatio)
            return candidate;
        if (hsv.v <= 0 || hsv.v >= 1)
            break;
    }
    return fallback;
}

// Compares the contrast of white with that of black; the two are equal at a luminance of about
// 0.179, so only darker colours give true.
bool prefersLightForeground(const QColor& color)
{
    if (!color.isValid())
        return false;
    const double l = relativeLuminance(color);
    return 1.05 / (l + 0.05) > (l + 0.05) / 0.05;
}

// A typeface without a case would keep the default family and weight, with the size still applied.
QFont globalFont(double size, QFont::Weight weight, KeyboardTypeface typeface)
{
    QFont font;
    switch (typeface) {
    case KeyboardTypeface::sfPro:
    case KeyboardTypeface::sfRounded:
        font.setFamilies({QStringLiteral("DejaVu Sans")});
        font.setStyleHint(QFont::SansSerif);
        font.setWeight(weight);
        break;
    case KeyboardTypeface::sfMono:
        font.setFamilies({QStringLiteral("DejaVu Sans Mono")});
        font.setStyleHint(QFont::Monospace);
        font.setWeight(weight);
        break;
    case KeyboardTypeface::newYork:
        font.setFamilies({QStringLiteral("DejaVu Serif")});
        font.setStyleHint(QFont::Serif);
        font.setWeight(weight);
        break;
    case KeyboardTypeface::avenirNext:
        // A geometric sans comes in three cuts only: demi bold, medium and regular (which also
        // stands for the heavier and the lighter weights).
        font.setFamilies({QStringLiteral("DejaVu Sans")});
        font.setStyleHint(QFont::SansSerif);
        if (weight == QFont::DemiBold || weight == QFont::Bold)
            font.setWeight(QFont::DemiBold);
        else if (weight == QFont::Medium)
            font.setWeight(QFont::Medium);
        else
            font.setWeight(QFont::Normal);
        break;
    }
    // Sizes are logical pixels, as on the platform the layouts were drawn for.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

} // namespace DesignTokens
