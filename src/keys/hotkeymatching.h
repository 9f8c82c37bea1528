#pragma once

#include "platform/eventtaps.h"
#include "platform/hotkeychord.h"

// Whether a global key press runs a keyboard chord: the modifiers in bits 16 to 31 must be
// exactly the chord's, and the key must be the chord's key code or type the chord's character
// (so the chord follows its letter across keyboard layouts).
[[nodiscard]] bool matchesKey(const HotkeyChord& chord, const GlobalKeyEvent& event);

// Bits 16 to 31 of a flag set: the device-independent modifiers that take part in matching.
[[nodiscard]] constexpr quint64 chordModifierBits(quint64 flags) { return flags & 0xFFFF0000ull; }
