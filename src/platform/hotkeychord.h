#pragma once

#include <QString>

#include <cstdint>

// One global shortcut: a key with modifiers, or a mouse button with modifiers.
struct HotkeyChord
{
    // macOS virtual key code (40 is K, 38 is J, 2 is D); 0 means match by character.
    std::uint16_t keyCode = 0;
    // Modifier-flag bits; only bits 16 to 31 take part in matching: caps lock 0x10000,
    // shift 0x20000, control 0x40000, option 0x80000, command 0x100000, numeric pad 0x200000,
    // help 0x400000, function 0x800000.
    std::uint64_t modifiers = 0;
    // The key's character without modifiers, lower case; empty means no character match.
    QString character;
    // Negative: a keyboard chord. 0 left, 1 right, 2 and above the other buttons.
    int mouseButton = -1;

    friend bool operator==(const HotkeyChord&, const HotkeyChord&) = default;
};
