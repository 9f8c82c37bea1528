#pragma once

#include <QString>

// Edits of the typing mirror that follow a key the field applies by itself.
namespace TypingMirrorEdits {

// How many characters Option-Delete removes from the end of `text`: the trailing whitespace
// and the word before it (letters, numbers, "'" and "-"); at least one character.
[[nodiscard]] int wordDeletionLength(const QString& text);

} // namespace TypingMirrorEdits
