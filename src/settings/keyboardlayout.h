#pragma once

#include "settings/keyboardkey.h"

#include <QList>

#include <optional>

// The built-in rows of the on-screen keyboard (QWERTY), built once on first use.
namespace KeyboardLayout {

// Media row, number row, the three QWERTY letter rows, bottom row.
[[nodiscard]] const QList<KeyRow>& rows();

[[nodiscard]] const KeyRow& mediaRow();
// Replaces the media row, position for position, while the function layer is on.
[[nodiscard]] const KeyRow& functionKeyRow();
[[nodiscard]] const KeyRow& numberRow();
[[nodiscard]] const KeyRow& qwertyRow1();
[[nodiscard]] const KeyRow& qwertyRow2();
[[nodiscard]] const KeyRow& qwertyRow3();
[[nodiscard]] const KeyRow& bottomRow();

// Drawn by the arrow cluster in place of "b.arrows".
[[nodiscard]] const KeyboardKey& arrowLeft();
[[nodiscard]] const KeyboardKey& arrowRight();
[[nodiscard]] const KeyboardKey& arrowUp();
[[nodiscard]] const KeyboardKey& arrowDown();

// The F-key shown in place of a media-row key while the function layer is on. It keeps the
// media key's identifier and width; keys outside the media row have none.
[[nodiscard]] std::optional<KeyboardKey> functionLayerKey(const KeyboardKey& key);

} // namespace KeyboardLayout
