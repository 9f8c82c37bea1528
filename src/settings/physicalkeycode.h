#pragma once

#include "settings/keyboardkey.h"

#include <QString>
#include <QStringView>

#include <optional>

// The letter a key identifier ends in: the last non-empty period-separated piece when it is a
// single ASCII letter, in lower case. "q.q" -> "q", "z.." -> "z", "dvorak.r1.3" -> none.
[[nodiscard]] std::optional<QChar> physicalLetterSuffix(QStringView id);

// The US ANSI macOS virtual key code behind a key, for posting a character key as a real key
// press (so that Option is applied to it by the system).
namespace PhysicalKeyCode {

// The code of a `virtual` key, or the US ANSI code of a one-character `character` key.
[[nodiscard]] std::optional<quint16> code(const KeyboardKey& key);
// code(), else the code of the identifier's letter suffix.
[[nodiscard]] std::optional<quint16> codeForInjection(const KeyboardKey& key);
// The unshifted US ANSI character map (letters, digits and eleven punctuation marks).
[[nodiscard]] std::optional<quint16> codeForCharacter(QChar character);

} // namespace PhysicalKeyCode
