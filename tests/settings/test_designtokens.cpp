/*
 * Checks how DesignTokens turns a theme preset into colours and a keyboard typeface into a font.
 * Fixed presets are compared with a table of expected colours, while the custom preset is built
 * from UserPreferences and has its focus accent adjusted for contrast with the keys. That kind of
 * adjustment is also tested on its own through contrastSafeAccent(), with contrastRatio() as the
 * measure.
 */
#include "settings/designtokens.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <gtest/gtest.h>

using namespace DesignTokens;

namespace {

// Colours are 24-bit hex values. softOpacity is the alpha put on the accent to get accentSoft, and
// dark selects which pair of traffic colours is expected.
struct PaletteRow
{
    ThemePreset preset;
    quint32 panel, key, pressed, ink, accent, focus;
    double softOpacity;
    bool dark, bold;
};

} // namespace

TEST(DesignTokens, FixedPalettes)
{
    // The focus colour equals the accent except for champagne and boldPop, which have their own.
    // The soft opacity is 0.22 except for paperInk (0.18) and boldPop (0.28).
    const std::vector<PaletteRow> rows{
        {ThemePreset::paperInk, 0xF5F0E6, 0xFFFFFF, 0xE8E6E1, 0x3C2D1E, 0xC77A3F, 0xC77A3F, 0.18, false, false},
        {ThemePreset::midnightSlate, 0x111827, 0x1F2937, 0x374151, 0xE5E7EB, 0x60A5FA, 0x60A5FA, 0.22, true, false},
        {ThemePreset::roseQuartz, 0xF6EDEE, 0xFFF9FA, 0xF0D9DF, 0x4A2D3A, 0xCD5C8B, 0xCD5C8B, 0.22, false, false},
        {ThemePreset::forestMist, 0xE9F2EA, 0xF7FCF8, 0xD8E9D8, 0x1F3A2C, 0x3F8A63, 0x3F8A63, 0.22, false, false},
        {ThemePreset::oceanBreeze, 0xEAF3FA, 0xF8FCFF, 0xD8E8F5, 0x163650, 0x2D7FC1, 0x2D7FC1, 0.22, false, false},
        {ThemePreset::obsidianGold, 0x0E0E12, 0x1C1C22, 0x2A2A32, 0xEDE6D6, 0xD4AF37, 0xD4AF37, 0.22, true, false},
        {ThemePreset::champagne, 0xF3EBDD, 0xFBF6EC, 0xEADFCB, 0x4A3F2E, 0xB08D57, 0x7A5E33, 0.22, false, false},
        {ThemePreset::royalPlum, 0x1E1526, 0x2C1F38, 0x3D2C4D, 0xEDE4F2, 0xCBA6E8, 0xCBA6E8, 0.22, true, false},
        {ThemePreset::nordicFrost, 0xEDF1F5, 0xFAFCFE, 0xDDE5EC, 0x2B3A4A, 0x4C7A9E, 0x4C7A9E, 0.22, false, false},
        {ThemePreset::emeraldNoir, 0x0C1512, 0x14241E, 0x1F362D, 0xE3EFE8, 0x34C98D, 0x34C98D, 0.22, true, false},
        {ThemePreset::boldPop, 0xF7F5FF, 0xFFFFFF, 0xE4DCF7, 0x1F1633, 0xFF8A1F, 0x7553FF, 0.28, false, true},
    };
    const UserPreferences prefs(testplatform::defaults());
    for (const auto& r : rows) {
        SCOPED_TRACE(toRaw(r.preset).toStdString());
        const ThemePalette p = palette(r.preset, prefs);
        EXPECT_EQ(p.panelSurface, colorFromHex(r.panel));
        EXPECT_EQ(p.keyFill, colorFromHex(r.key));
        EXPECT_EQ(p.keyPressedFill, colorFromHex(r.pressed));
        EXPECT_EQ(p.ink, colorFromHex(r.ink));
        EXPECT_EQ(p.accent, colorFromHex(r.accent));
        EXPECT_EQ(p.focusAccent, colorFromHex(r.focus));
        EXPECT_EQ(p.accentSoft, colorFromHex(r.accent, r.softOpacity));
        EXPECT_EQ(p.trafficPeach, colorFromHex(r.dark ? 0xF59E8B : 0xE8A598));
        EXPECT_EQ(p.trafficOchre, colorFromHex(r.dark ? 0xF5C46B : 0xD4B56A));
        EXPECT_EQ(p.boldOutline, r.bold);
        // The strongest outline checked below is boldPop's at 0.60, so the bound sits slightly
        // higher to leave room for rounding in the alpha channel.
        EXPECT_LT(p.keyOuterStroke.alphaF(), 0.61);
    }
    // One sample of each outline style: black at 0.10 on a light palette, white at 0.16 on a dark
    // one, and the palette's own ink at 0.60 for the bold one.
    EXPECT_EQ(palette(ThemePreset::paperInk, prefs).keyOuterStroke, colorFromHex(0, 0.10));
    EXPECT_EQ(palette(ThemePreset::midnightSlate, prefs).keyOuterStroke, colorFromHex(0xFFFFFF, 0.16));
    EXPECT_EQ(palette(ThemePreset::boldPop, prefs).keyOuterStroke, colorFromHex(0x1F1633, 0.60));
}

TEST(DesignTokens, CustomPaletteFromTheSettings)
{
    UserPreferences prefs(testplatform::defaults());
    const ThemePalette p = palette(ThemePreset::custom, prefs);
    EXPECT_EQ(p.panelSurface, colorFromHex(0xF0E8D4));
    EXPECT_EQ(p.keyFill, colorFromHex(0xFAF5E8));
    // The pressed fill is the key fill at 0.86 opacity, so it follows the key colour without a
    // setting of its own.
    EXPECT_EQ(p.keyPressedFill, colorFromHex(0xFAF5E8, 0.86));
    EXPECT_EQ(p.ink, colorFromHex(0x3C2D1E));
    // 3.07 is just above the 3.0 that the focus accent needs, which is why the next check expects
    // the accent unchanged. A slightly lighter default accent would break both.
    EXPECT_NEAR(contrastRatio(p.accent, p.keyFill), 3.07, 0.01);
    EXPECT_EQ(p.focusAccent, p.accent) << "the default accent already contrasts enough";
    EXPECT_EQ(p.accentSoft, colorFromHex(0xC77A3F, 0.22));
    EXPECT_EQ(p.keyOuterStroke, colorFromHex(0x3C2D1E, 0.16));
    EXPECT_FALSE(p.boldOutline);

    // An accent equal to the keys is darkened until it contrasts; bits above 23 are ignored.
    prefs.setCustomAccentHex(0xFF000000 | 0xFAF5E8);
    // The accent now matches the default key fill, a contrast of 1. The accent itself keeps the
    // chosen colour; the darkening applies to focusAccent.
    const ThemePalette same = palette(ThemePreset::custom, prefs);
    EXPECT_EQ(same.accent, colorFromHex(0xFAF5E8));
    EXPECT_GE(contrastRatio(same.focusAccent, same.keyFill), 3.0);
    EXPECT_LT(same.focusAccent.valueF(), same.accent.valueF());
}

TEST(DesignTokens, ContrastSafeAccentStepsBrightnessThenFallsBack)
{
    const QColor light = colorFromHex(0xFAF5E8), dark = colorFromHex(0x1F2937);
    struct Case
    {
        const char* name;
        QColor accent, background;
        double ratio;
        bool darker;
    };
    // The direction depends on the background: on light keys the accent gets darker, on dark keys
    // lighter. Starting from the background colour itself is the hardest case, as the contrast
    // begins at 1.
    const std::vector<Case> cases{
        {"same as light keys", light, light, 3.0, true},
        {"same as dark keys", dark, dark, 3.0, false},
        {"mid grey on light keys", colorFromHex(0xAAAAAA), light, 4.5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor out = contrastSafeAccent(c.accent, c.background, c.ratio);
        EXPECT_GE(contrastRatio(out, c.background), c.ratio);
        EXPECT_EQ(out.valueF() < c.accent.valueF(), c.darker);
        // The first step that reaches the ratio: one step less would not.
        QColor previous = out;
        // Undoes one brightness step of 0.02 while keeping hue and saturation. The clamp is needed
        // because setHsvF() rejects values outside 0 to 1.
        previous.setHsvF(out.hsvHueF(), out.hsvSaturationF(), std::clamp(out.valueF() + (c.darker ? 0.02f : -0.02f), 0.f, 1.f));
        EXPECT_LT(contrastRatio(previous, c.background), c.ratio);
    }
    // Black on white reaches 21, so no colour can meet a ratio of 30. The search then ends at the
    // extreme that lies in its direction, black or white.
    EXPECT_EQ(contrastSafeAccent(light, light, 30), QColor(Qt::black)) << "unreachable on light keys";
    EXPECT_EQ(contrastSafeAccent(dark, dark, 30), QColor(Qt::white)) << "unreachable on dark keys";
    // A colour that already meets the ratio must come back exactly as it was, without a brightness
    // step.
    const QColor enough = colorFromHex(0x000080);
    EXPECT_EQ(contrastSafeAccent(enough, light, 3.0), enough);
}

TEST(DesignTokens, LightForegroundOnDarkColours)
{
    EXPECT_TRUE(prefersLightForeground(colorFromHex(0x111827)));
    EXPECT_FALSE(prefersLightForeground(colorFromHex(0xF5F0E6)));
    // An invalid QColor has components of zero and would look black, yet it must not ask for a
    // light foreground.
    EXPECT_FALSE(prefersLightForeground(QColor()));
}

TEST(DesignTokens, TypefacesMapOntoInstalledFonts)
{
    struct Case
    {
        KeyboardTypeface typeface;
        QFont::Weight weight;
        QString family;
        QFont::Weight expectedWeight;
    };
    const QString sans = QStringLiteral("DejaVu Sans");
    // The first three typefaces and newYork pass the requested weight through. avenirNext maps it:
    // Bold becomes DemiBold and Medium stays, while Black and Light both end up as Normal. The
    // expected families require the DejaVu fonts on the machine that runs the test.
    const std::vector<Case> cases{
        {KeyboardTypeface::sfPro, QFont::Bold, sans, QFont::Bold},
        {KeyboardTypeface::sfRounded, QFont::Normal, sans, QFont::Normal},
        {KeyboardTypeface::sfMono, QFont::Medium, QStringLiteral("DejaVu Sans Mono"), QFont::Medium},
        {KeyboardTypeface::newYork, QFont::Normal, QStringLiteral("DejaVu Serif"), QFont::Normal},
        {KeyboardTypeface::avenirNext, QFont::Black, sans, QFont::Normal},
        {KeyboardTypeface::avenirNext, QFont::Bold, sans, QFont::DemiBold},
        {KeyboardTypeface::avenirNext, QFont::Medium, sans, QFont::Medium},
        {KeyboardTypeface::avenirNext, QFont::Light, sans, QFont::Normal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toRaw(c.typeface).toStdString());
        const QFont f = globalFont(15, c.weight, c.typeface);
        // value(0) yields an empty string for an empty family list, so a missing family fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(f.families().value(0), c.family);
        EXPECT_EQ(f.weight(), c.expectedWeight);
        EXPECT_EQ(f.pixelSize(), 15);
    }
}
