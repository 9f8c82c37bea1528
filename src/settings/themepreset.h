/*
 * Defines two closed sets of keyboard appearance choices, themes and typefaces, and ties each
 * choice to a text identifier. The RawEnumCases specialisations hold those identifiers as
 * compile-time tables, while displayName gives a theme its English label, so a theme has two
 * independent spellings: midnightSlate is "midnightSlate" in the table and "Midnight Slate" on
 * screen. A new theme has to be added to the enum, the table and the switch together.
 */
#pragma once

#include "settings/rawenum.h"

// The colour themes of the keyboard, in the order the appearance page lists them.
enum class ThemePreset {
    paperInk,
    midnightSlate,
    roseQuartz,
    forestMist,
    oceanBreeze,
    obsidianGold,
    champagne,
    royalPlum,
    nordicFrost,
    emeraldNoir,
    boldPop,
    custom,
};

template <>
struct RawEnumCases<ThemePreset>
{
    // The array's length and element type are deduced from the pairs. Each literal decays to a
    // const char16_t pointer, so names of different lengths still give one pair type.
    static constexpr std::array cases{
        std::pair{ThemePreset::paperInk, u"paperInk"},
        std::pair{ThemePreset::midnightSlate, u"midnightSlate"},
        std::pair{ThemePreset::roseQuartz, u"roseQuartz"},
        std::pair{ThemePreset::forestMist, u"forestMist"},
        std::pair{ThemePreset::oceanBreeze, u"oceanBreeze"},
        std::pair{ThemePreset::obsidianGold, u"obsidianGold"},
        std::pair{ThemePreset::champagne, u"champagne"},
        std::pair{ThemePreset::royalPlum, u"royalPlum"},
        std::pair{ThemePreset::nordicFrost, u"nordicFrost"},
        std::pair{ThemePreset::emeraldNoir, u"emeraldNoir"},
        std::pair{ThemePreset::boldPop, u"boldPop"},
        std::pair{ThemePreset::custom, u"custom"},
    };
};

[[nodiscard]] inline QString displayName(ThemePreset preset)
{
    // There is no default label, so a compiler that checks enum switches can point out a theme
    // without a label.
    switch (preset) {
    case ThemePreset::paperInk: return QStringLiteral("Paper & Ink");
    case ThemePreset::midnightSlate: return QStringLiteral("Midnight Slate");
    case ThemePreset::roseQuartz: return QStringLiteral("Rose Quartz");
    case ThemePreset::forestMist: return QStringLiteral("Forest Mist");
    case ThemePreset::oceanBreeze: return QStringLiteral("Ocean Breeze");
    case ThemePreset::obsidianGold: return QStringLiteral("Obsidian Gold");
    case ThemePreset::champagne: return QStringLiteral("Champagne");
    case ThemePreset::royalPlum: return QStringLiteral("Royal Plum");
    case ThemePreset::nordicFrost: return QStringLiteral("Nordic Frost");
    case ThemePreset::emeraldNoir: return QStringLiteral("Emerald Noir");
    case ThemePreset::boldPop: return QStringLiteral("Bold Pop");
    case ThemePreset::custom: return QStringLiteral("Custom");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the label
    // is then a null string.
    return {};
}

// The typefaces offered for the key labels (their names are the macOS faces; designtokens.h
// maps them onto fonts this system has).
enum class KeyboardTypeface { sfPro, sfRounded, sfMono, newYork, avenirNext };

template <>
struct RawEnumCases<KeyboardTypeface>
{
    // Nothing here ties the array's length to the enum, so a new typeface needs its own pair.
    static constexpr std::array cases{
        std::pair{KeyboardTypeface::sfPro, u"sfPro"},
        std::pair{KeyboardTypeface::sfRounded, u"sfRounded"},
        std::pair{KeyboardTypeface::sfMono, u"sfMono"},
        std::pair{KeyboardTypeface::newYork, u"newYork"},
        std::pair{KeyboardTypeface::avenirNext, u"avenirNext"},
    };
};
