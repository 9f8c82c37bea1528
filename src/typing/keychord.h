#pragma once

#include <QtGlobal>

// A key with modifiers that a custom panel key presses: a macOS virtual key code and raw
// event flags.
struct KeyChord
{
    quint16 keyCode = 0;
    quint64 modifiers = 0;
    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};
