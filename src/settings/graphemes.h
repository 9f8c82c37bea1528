#pragma once

#include <QString>

// Counting and cutting text by user-perceived characters (grapheme clusters), the unit in
// which deletions by keystroke are counted.
namespace Graphemes {

[[nodiscard]] int count(const QString& text);
// `text` without its last `n` user-perceived characters.
[[nodiscard]] QString droppingLast(const QString& text, int n);
// The first `n` user-perceived characters of `text`.
[[nodiscard]] QString first(const QString& text, int n);
// The last `n` user-perceived characters of `text`.
[[nodiscard]] QString last(const QString& text, int n);

} // namespace Graphemes
