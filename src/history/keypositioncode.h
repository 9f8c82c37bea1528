#pragma once

#include <optional>

// The macOS virtual key code of a position of the on-screen key grid, for the keystroke heat
// map. Character keys (the letters of Dvorak, Colemak, Colemak-DH and AZERTY, and the
// punctuation of every layout) must be counted under the code of where they sit, not under
// their character's value: "," is 44, which is the slash key's code, and "." is 46, the M key's.
//
// `row` is the grid row: 0 the number row, 1 to 3 the letter rows. `column` counts the keys
// of that row from 0, leaving out the row's leading escape, tab, caps lock or shift key.
// None outside the grid (return, the right shift, the delete key, ...).
[[nodiscard]] std::optional<int> keyPositionCode(int row, int column);
