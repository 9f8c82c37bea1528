#pragma once

#include "settings/keyboardkey.h"

#include <QList>
#include <QString>

// Builders of the three letter rows of the layouts other than QWERTY. Their letter keys are
// `character` keys: they type their letter whatever the system's input source is.
namespace AlternativeKeyboardLayouts {

[[nodiscard]] QList<KeyRow> dvorakLetterRows();
[[nodiscard]] QList<KeyRow> colemakLetterRows();
[[nodiscard]] QList<KeyRow> colemakDHLetterRows();
[[nodiscard]] QList<KeyRow> azertyLetterRows();

// The pieces the rows are made of; `ns` is the layout's (or, for letters, the row's) prefix.
[[nodiscard]] KeyboardKey tab(const QString& ns);
[[nodiscard]] KeyRow row1RightEdge(const QString& ns);
[[nodiscard]] KeyRow row3RightPunctuation(const QString& ns);
[[nodiscard]] KeyRow lowercaseLetters(const QString& ns, QStringView chars);
[[nodiscard]] KeyRow buildRow2(const QString& ns, const KeyRow& cells, const KeyRow& rightEdge);
[[nodiscard]] KeyRow buildRow3(const QString& ns, const KeyRow& cells, const KeyRow& rightPunct);

} // namespace AlternativeKeyboardLayouts
