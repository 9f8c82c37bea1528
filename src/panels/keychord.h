#pragma once

#include "panels/panelkeycatalog.h"

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <optional>

// One key press of a custom key: a macOS virtual key code and the raw event-flag bits set on
// its key-down and key-up (Shift 0x20000, Control 0x40000, Option 0x80000, Command 0x100000).
// Bits the catalog does not know pass through unchanged.
struct KeyChord
{
    quint16 keyCode = 0;
    quint64 modifiers = 0;

    // As Linux desktops print a chord: the modifier names, then the key's short label, joined with "+"
    // ("Ctrl+Shift+F1"); a code the catalog does not know reads "Key <code>".
    [[nodiscard]] QString displayString(const std::optional<PanelKeyCatalog::LayoutTable>& layout) const;

    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

[[nodiscard]] inline size_t qHash(const KeyChord& chord, size_t seed = 0) noexcept
{
    return qHashMulti(seed, chord.keyCode, chord.modifiers);
}

template <>
struct std::hash<KeyChord>
{
    size_t operator()(const KeyChord& chord) const noexcept { return qHash(chord); }
};
