#pragma once

#include "settings/keyboardkey.h"

#include <QString>

#include <optional>

// Quartz event flag bits read by the key model (macOS values; they are stored data).
namespace EventFlags {
inline constexpr quint64 maskAlphaShift = 0x10000;
inline constexpr quint64 maskShift = 0x20000;
inline constexpr quint64 maskControl = 0x40000;
inline constexpr quint64 maskAlternate = 0x80000;
inline constexpr quint64 maskCommand = 0x100000;
} // namespace EventFlags

// What a key types while Option is held (US layout): used to relabel keys while the on-screen
// Option key is latched, to mark dead keys, and to predict what a tap adds to the text.
struct KeyboardOptionGlyphs
{
    QString option;
    std::optional<QString> optionShift;
    bool isDeadKey = false;

    bool operator==(const KeyboardOptionGlyphs&) const = default;

    // By key identifier first, then by the identifier's letter suffix.
    [[nodiscard]] static std::optional<KeyboardOptionGlyphs> glyphs(const KeyboardKey& key);
    // The text a tap of `key` adds under `flags`, or none when it adds no text we can tell
    // (a dead key, a modifier, space, arrows, ...).
    [[nodiscard]] static std::optional<QString> emittedGlyph(const KeyboardKey& key, quint64 flags);
    // What a dead key's accent (its Option glyph, such as "´") makes of the next character
    // typed: the precomposed character ("é" for "e"), or none when the two do not combine
    // into one character.
    [[nodiscard]] static std::optional<QString> composedWithDeadKey(const QString& accent, const QString& next);
};
